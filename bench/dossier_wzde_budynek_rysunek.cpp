// The parcels under every building of a large register file, found among
// the drawing entities as the export step planner asks for them, against
// drawing_loader's read of the same file in the same run, for the benchmark
// of the building change list made from drawing change records.
//
//   bench_dossier_wzde_budynek_rysunek <register.gml> <work dir>
//
// Times the read of the file (the reference), makes the drawing entities,
// then times the parcel search of every building (EGBU entity with an
// outline) as ledger_schema_outline runs it: the console silenced, the
// parcels of the whole entity list indexed once, each building's points
// searched in turn.  A sample of the buildings is also searched alone
// (`znajdz_dzialki_budynku_z_encji` over the whole list, the box of each
// parcel tested before its polygon is built), which must give the same
// parcels.  Prints the times and the counts; exit 1 when the search of every
// building takes more than 0.5 times the read, when the two searches differ,
// or when no building stands on a parcel.

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "bench/delta_publisher_standins.hpp"
#include "bench/dossier_bench.hpp"
#include "bench/timed_read.hpp"
#include "common/core/console.hpp"
#include "dossier_core/dossier_core.hpp"
#include "dossier_core/shared_with_ledger_schema_outline.hpp"
#include "sketchboard/delta_publisher/shared_with_sheet_reader.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "uzycie: bench_dossier_wzde_budynek_rysunek <plik.gml> <katalog roboczy>\n";
        return 2;
    }
    namespace dp = kal::sketchboard::delta_publisher;
    namespace dcd = kal::dossier_core::detail;
    using kal::host::sheet_items::EntityPtr;
    kal::bench::load_delta_publisher();
    kal::bench::register_dossier_standins(std::string(argv[2]) + "/projekt.sqlite");

    auto [records, read_s] = kal::bench::timed_register_read(argv[1]);
    const std::vector<EntityPtr> entities = dp::entities_from_register_objects(records);
    records.clear();
    std::vector<EntityPtr> buildings;
    std::size_t parcels = 0;
    for (const EntityPtr& entity : entities) {
        if (entity->is_decoration || entity->points.size() < 3) {
            continue;
        }
        if (entity->gml_code == "EGBU") {
            buildings.push_back(entity);
        } else if (entity->gml_code == "EGDE") {
            ++parcels;
        }
    }

    // As ledger_schema_outline asks: one index of the list, every building's points.
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::vector<std::string>> found;
    found.reserve(buildings.size());
    {
        const kal::console::ConsoleMute mute;
        kal::dossier_core::ensure_loaded();
        dcd::EgdeParcelIndex index(entities);
        for (const EntityPtr& building : buildings) {
            found.push_back(index.znajdz(building->points));
        }
    }
    const double search_s = kal::bench::seconds_since(start);
    std::size_t on_parcels = 0;
    std::size_t hits = 0;
    for (const auto& ids : found) {
        on_parcels += ids.empty() ? 0 : 1;
        hits += ids.size();
    }

    // Single searches over the whole list for a sample of the buildings.
    const std::size_t step = buildings.size() / 200 + 1;
    std::size_t sampled = 0;
    std::size_t differing = 0;
    const auto single_start = std::chrono::steady_clock::now();
    {
        const kal::console::ConsoleMute mute;
        for (std::size_t i = 0; i < buildings.size(); i += step) {
            ++sampled;
            if (dcd::znajdz_dzialki_budynku_z_encji(buildings[i]->points, entities) != found[i]) {
                ++differing;
            }
        }
    }
    const double single_s = kal::bench::seconds_since(single_start);

    const double ratio = read_s > 0 ? search_s / read_s : 0.0;
    std::cout << "encje: " << entities.size() << ", budynki: " << buildings.size()
              << ", dzialki: " << parcels << "\n";
    std::printf("odczyt drawing_loader:          %7.2f s\n", read_s);
    std::printf("dzialki pod kazdym budynkiem:   %7.2f s (%.3f x odczyt, limit 0.5); budynki na "
                "dzialkach: %zu, "
                "trafienia: %zu\n",
                search_s, ratio, on_parcels, hits);
    std::printf("wyszukiwanie pojedyncze:        %7.3f s na %zu budynkow (%.2f ms na budynek), "
                "rozne wyniki: %zu\n",
                single_s, sampled,
                sampled > 0 ? single_s * 1000.0 / static_cast<double>(sampled) : 0.0, differing);
    return ratio <= 0.5 && differing == 0 && on_parcels > 0 ? 0 : 1;
}
