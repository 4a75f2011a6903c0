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
#include <string>
#include <vector>

#include "common/core/console.hpp"
#include "common/core/plugin.hpp"
#include "host/arc_vertices/arc_vertices.hpp"
#include "host/control_point_glyphs/control_point_glyphs.hpp"
#include "host/coordinate_rounding/coordinate_rounding.hpp"
#include "host/feature_code_tables/feature_code_tables.hpp"
#include "host/fill_void_cleanup/fill_void_cleanup.hpp"
#include "host/graphic_annotations/graphic_annotations.hpp"
#include "host/intake_stamps/intake_stamps.hpp"
#include "host/level_specs/level_specs.hpp"
#include "host/map_ratio/map_ratio.hpp"
#include "host/polygon_holes/polygon_holes.hpp"
#include "host/register_features/register_features.hpp"
#include "host/register_field_rules/register_field_rules.hpp"
#include "host/register_palettes/register_palettes.hpp"
#include "host/sheet_items/sheet_items.hpp"
#include "host/symbol_catalog/symbol_catalog.hpp"
#include "host/topo_symbology/topo_symbology.hpp"
#include "host/utility_glyphs/utility_glyphs.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"
#include "sketchboard/feature_bridge/feature_bridge.hpp"
#include "sketchboard/feature_bridge/internal.hpp"

namespace fb = kal::sketchboard::feature_bridge;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "uzycie: bench_feature_bridge_enrich <plik>\n";
        return 2;
    }
    namespace h = kal::host;
    h::sheet_items::register_standin();
    h::register_features::register_standin();
    h::intake_stamps::register_standin();
    h::topo_symbology::register_standin();
    h::map_ratio::register_standin();
    h::polygon_holes::register_standin();
    h::fill_void_cleanup::register_standin();
    h::coordinate_rounding::register_standin();
    h::arc_vertices::register_standin();
    h::graphic_annotations::register_standin();
    h::register_field_rules::register_standin();
    h::register_palettes::register_standin();
    h::level_specs::register_standin();
    h::symbol_catalog::register_standin();
    h::control_point_glyphs::register_standin();
    h::utility_glyphs::register_standin();
    h::feature_code_tables::register_standin();

    using clock = std::chrono::steady_clock;
    const auto t0 = clock::now();
    kal::sketchboard::drawing_loader::RORIZUImporter reader;
    std::vector<fb::GMLObjectPtr> objects;
    {
        const kal::console::ConsoleMute mute;
        objects = reader.import_file(argv[1]);
    }
    const auto t1 = clock::now();
    if (reader.presentation_objects) {
        objects = *reader.presentation_objects;
    }
    std::vector<fb::GMLObjectPtr> current;
    for (const auto& obj : objects) {
        if (!obj->koniec_obiekt.empty() || obj->koniec_wersja_obiekt.empty()) {
            current.push_back(obj);
        }
    }
    fb::GmlFileImporter importer;
    importer._gml_objects = current;
    importer._edge_all_gml_objects = current;
    const auto palettes =
        kal::plugin::require_module<h::register_palettes::Api>(h::register_palettes::MODULE_NAME);
    const fb::ColorTable colours = fb::detail::colour_table(palettes->GESUT_COLORS);
    fb::EntityList entities;
    for (const auto& obj : current) {
        importer._edge_context_object = obj;
        for (const auto& entity : importer._convert_object(*obj, colours, {}, {}, {})) {
            entities.push_back(entity);
        }
    }
    importer._edge_context_object.reset();
    importer._resolve_address_refs(current, entities);
    importer._match_egde_vertices_to_egpg(current, entities);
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

    const double read_s = std::chrono::duration<double>(t1 - t0).count();
    const double enrich_s = std::chrono::duration<double>(t3 - t2).count();
    const double recoded_s = std::chrono::duration<double>(t4 - t3).count();
    const double ratio = read_s > 0 ? (enrich_s + recoded_s) / read_s : 0.0;
    std::cout << "obiekty: " << current.size() << ", obszary: " << areas.size() << ", nowe encje: " << made
              << ", po przekodowaniu na EGBT i OTBJ: " << recoded_made << "\n";
    std::printf("odczyt drawing_loader: %6.2f s\nwzbogacenie obszarow:  %6.2f s\nprzekodowane (EGBT, OTBJ): "
                "%6.2f s\nrazem: %.2f x odczyt (limit 2)\n",
                read_s, enrich_s, recoded_s, ratio);
    return ratio <= 2.0 ? 0 : 1;
}
