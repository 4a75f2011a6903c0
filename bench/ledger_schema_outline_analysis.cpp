// The export analysis on a large drawing: makes the drawing entities of a
// register file with the drawing import, edits them as the planner
// benchmarks do (every hundredth parcel, building and boundary point moved),
// then, in the same run, times the eight EGiB choice lists of the
// differential export alone and analiza_eksportu over the same entities,
// which runs each of them once besides its own counting, recognition and
// numbering work (each twice, alternated; the quicker run counts), and the
// pieces of that own work.
//
//   bench_ledger_schema_outline_analysis <file>
//
// Prints the times and their ratio; exits 1 when the analysis takes more
// than 1.2 times the choice lists alone.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>

#include "bench/ledger_change_outline_edits.hpp"
#include "common/core/console.hpp"
#include "host/identifier_realms/identifier_realms.hpp"
#include "host/office_system_traits/office_system_traits.hpp"
#include "host/submission_repairs/submission_repairs.hpp"
#include "operat/ledger_schema_outline/ledger_schema_outline.hpp"
#include "sketchboard/delta_publisher/delta_publisher.hpp"

namespace {

namespace dp = kal::sketchboard::delta_publisher;
using kal::Value;
using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

/// The eight choice lists, each once; the number of rows they give.
std::size_t choice_lists(const kal::bench::EntityList& entities, const std::string& source) {
    std::size_t rows = 0;
    rows += dp::znajdz_dzialki_dla_zmienionych_konturow_egib(entities).size();
    rows += dp::znajdz_dzialki_egib_do_wyboru(entities).size();
    rows += dp::znajdz_pomijane_dzialki_egib(entities).size();
    rows += dp::znajdz_budynki_egib_do_wyboru(entities).size();
    rows += dp::znajdz_dzialki_egib_do_przeliczenia_pola(entities).size();
    rows += dp::znajdz_niejednoznaczne_dziedziczenie_jrg2_egib(entities, source, true).size();
    rows += dp::znajdz_przypisania_kw_egib(entities, source, true).size();
    rows += dp::znajdz_niejednoznaczne_dziedziczenie_adresow_egib(entities, source, true).size();
    return rows;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "uzycie: bench_ledger_schema_outline_analysis <plik>\n";
        return 2;
    }
    kal::bench::register_planner_standins_and_load();
    kal::host::identifier_realms::register_standin();
    kal::host::office_system_traits::register_standin();
    kal::host::submission_repairs::register_standin();
    const std::string source = argv[1];

    kal::bench::EntityList entities = kal::bench::import_drawing(argv[1]);
    const kal::bench::PlannerEdits edits = kal::bench::edit_planner_drawing(entities);

    const kal::console::ConsoleMute mute;
    // Alternated twice, the quicker run of each counts, so that neither
    // gains from running after the other.
    double lists_s = 0.0;
    double analysis_s = 0.0;
    std::size_t rows = 0;
    Value analiza;
    for (int round = 0; round < 2; ++round) {
        auto start = clock_type::now();
        rows = choice_lists(entities, source);
        const double lists_round = seconds_since(start);
        start = clock_type::now();
        analiza = kal::operat::ledger_schema_outline::analiza_eksportu(entities, source);
        const double analysis_round = seconds_since(start);
        lists_s = round == 0 ? lists_round : std::min(lists_s, lists_round);
        analysis_s = round == 0 ? analysis_round : std::min(analysis_s, analysis_round);
    }

    // The analysis's own work besides the lists, piece by piece.
    namespace lso = kal::operat::ledger_schema_outline;
    const auto timed = [](auto&& work) {
        const auto begin = clock_type::now();
        work();
        return seconds_since(begin);
    };
    const double counts_s = timed([&] { lso::bazy_ze_zmianami(entities); });
    const double lines_s = timed([&] { lso::zmiany_konturow_i_punktow(entities); });
    const double codes_s = timed([&] { lso::changed_codes(entities); });
    const double contours_s = timed([&] { lso::detail::contour_number_plan(entities); });
    const double buildings_s = timed([&] { lso::detail::id_budynkow_plan(entities); });
    const double bases_s = timed([&] { lso::detail::new_bases_without_namespace(entities); });
    const double namespaces_s =
        timed([&] { kal::host::identifier_realms::suggest_iip_namespaces(entities, source); });
    const double system_s = timed([&] { kal::host::office_system_traits::detect_system(source); });

    const double ratio = lists_s > 0.0 ? analysis_s / lists_s : 0.0;
    std::printf(
        "encje: %zu, zmienione dzialki: %zu, budynki: %zu, punkty: %zu, wiersze list: %zu\n",
        entities.size(), edits.moved_parcels, edits.moved_buildings, edits.moved_points, rows);
    std::printf("listy wyboru: %.3f s, analiza_eksportu: %.3f s, stosunek: %.3f (limit 1.2)\n",
                lists_s, analysis_s, ratio);
    std::printf("w tym: liczby %.3f s, zmiany konturow i punktow %.3f s, kody %.3f s, numery "
                "konturow %.3f s, "
                "id budynkow %.3f s, bazy bez przestrzeni %.3f s, przestrzenie nazw %.3f s, system "
                "%.3f s\n",
                counts_s, lines_s, codes_s, contours_s, buildings_s, bases_s, namespaces_s,
                system_s);
    std::printf("dzialki w analizie: %zu, zmiany konturow i punktow: %zu\n",
                analiza["dzialki"].size(), analiza["zmiany_konturow_punktow"].size());
    return ratio <= 1.2 ? 0 : 1;
}
