// Sketch enrichment of every area of a large register file against the
// register read of the same file, in one invocation: the read through
// drawing_loader (one thread), the conversion of every current object (not
// timed), then enrich_sketched_entity on a copy of every closed area's main
// entity as it is, and again recoded to EGBT (inner outlines) and to OTBJ
// (dot fills).  Prints the read and the enrichments; exits non-zero when the
// enrichments together take more than 2 times the read.
//
//   bench_feature_bridge_enrich <file>

#include <chrono>
#include <cstdio>
#include <iostream>

#include "bench/feature_bridge_drawing.hpp"

namespace fb = kal::sketchboard::feature_bridge;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "uzycie: bench_feature_bridge_enrich <plik>\n";
        return 2;
    }
    kal::bench::register_feature_bridge_standins();
    fb::GmlFileImporter importer;
    const auto drawing = kal::bench::convert_register_file(argv[1], importer);
    const auto& current = drawing.current;
    const auto& entities = drawing.entities;
    using clock = std::chrono::steady_clock;
    // Every area re-enriched: a copy of its main entity, as the editor
    // hands over a drawn or edited one.
    fb::EntityList areas;
    for (const auto& entity : entities) {
        if (!entity->is_decoration && entity->is_closed && entity->entity_type == "LWPOLYLINE" &&
            !entity->gml_code.empty()) {
            areas.push_back(entity->clone());
        }
    }
    const auto t2 = clock::now();
    std::size_t made = 0;
    for (const auto& area : areas) {
        made += importer.enrich_sketched_entity(area).size();
    }
    const auto t3 = clock::now();
    // The same areas recoded as the user may recode them: buildings with an
    // inner outline, then areas with a dot fill.
    std::size_t recoded_made = 0;
    for (const char* code : {"EGBT", "OTBJ"}) {
        for (const auto& area : areas) {
            area->gml_code = code;
            recoded_made += importer.enrich_sketched_entity(area).size();
        }
    }
    const auto t4 = clock::now();

    const double read_s = drawing.read_s;
    const double enrich_s = std::chrono::duration<double>(t3 - t2).count();
    const double recoded_s = std::chrono::duration<double>(t4 - t3).count();
    const double ratio = read_s > 0 ? (enrich_s + recoded_s) / read_s : 0.0;
    std::cout << "obiekty: " << current.size() << ", obszary: " << areas.size()
              << ", nowe encje: " << made << ", po przekodowaniu na EGBT i OTBJ: " << recoded_made
              << "\n";
    std::printf("odczyt drawing_loader: %6.2f s\nwzbogacenie obszarow:  %6.2f s\nprzekodowane "
                "(EGBT, OTBJ): "
                "%6.2f s\nrazem: %.2f x odczyt (limit 2)\n",
                read_s, enrich_s, recoded_s, ratio);
    return ratio <= 2.0 ? 0 : 1;
}
