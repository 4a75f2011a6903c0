// GML source fingerprint benchmark: the fingerprint of the new-state source
// file of project 1 of a database seeded by kalviron project init, taken
// RUNS times (default 2); prints the seconds of the fastest.
//
//   bench_dossier_fingerprint DB.sqlite [RUNS]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

#include "common/value/value.hpp"
#include "dossier_core/dossier_core.hpp"
#include "dossier_core/sources/sources.hpp"
#include "host/admin_boundary_checks/admin_boundary_checks.hpp"
#include "host/coordinate_rounding/coordinate_rounding.hpp"
#include "host/database/database.hpp"
#include "host/landuse_ordering/landuse_ordering.hpp"
#include "host/shape_builders/shape_builders.hpp"
#include "host/sheet_index/sheet_index.hpp"
#include "host/teryt/teryt.hpp"

namespace db = kal::host::database;
using kal::Value;

// Exit codes: 2 when the database argument is absent, 1 when anything derived from std::exception
// is thrown inside the try block, 0 once the result has been printed.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: bench_dossier_fingerprint DB.sqlite [RUNS]\n";
        return 2;
    }
    try {
        db::create_project_database(argv[1]);
        auto database = db::register_standin(argv[1]);
        kal::host::landuse_ordering::register_standin();
        kal::host::coordinate_rounding::register_standin();
        kal::host::shape_builders::register_standin();
        kal::host::teryt::register_standin();
        kal::host::admin_boundary_checks::register_standin();
        kal::host::sheet_index::register_standin();
        kal::dossier_core::load();
        // Zero or a negative RUNS becomes 1, so the loop below runs at least once and print is
        // filled. Text that does not start with a number makes std::stoi throw, which ends in the
        // handler with exit 1.
        const int runs = argc > 2 ? std::max(1, std::stoi(argv[2])) : 2;
        // Declared outside the block so that the path outlives the session; the session is closed
        // before any timing starts.
        Value path;
        {
            db::DbSession session(database->engine);
            path = kal::dossier_core::pobierz_dane_projektu(Value(1), session)
                       ->get_or("gml_stan_nowy_path");
        }
        // Far above any real duration, so the first run replaces it.
        double best = 1e300;
        Value print;
        for (int run = 0; run < runs; ++run) {
            const auto start = std::chrono::steady_clock::now();
            print = kal::dossier_core::detail::odcisk_pliku_gml(path);
            // Keeps the minimum, not the mean: runs of 0.9 s and 0.4 s report 0.4, so a slow first
            // run does not count once a later one is faster. The hash and size printed come from
            // the last run.
            best = std::min(
                best,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        std::printf("sha256: %s\nsize: %lld\nodcisk: %.3f s\n", print["sha256"].as_str().c_str(),
                    static_cast<long long>(print["size"].as_int()), best);
        return 0;
    } catch (const std::exception& failure) {
        std::cerr << "bench_dossier_fingerprint: " << failure.what() << "\n";
        return 1;
    }
}
