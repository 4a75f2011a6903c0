// The planner's plan building and answer carrying on a large drawing: makes
// the drawing entities of a register file with the drawing import, edits
// them as the drawing analysis benchmark does, times analizuj_bg over them,
// then builds the plan of the analysis (every second proposed parcel given
// as a subject parcel, so the others are neighbours) and answers every
// decision as a surveyor would ("zalecane" where one is recommended, else an
// option value; a neighbour is updated), each answer passed through sprawdz_odpowiedz and stored;
// then, in the same run, times the rebuild: zbuduj_plan of the same
// analysis, dziedzicz_odpowiedzi from the answered plan (with the neighbour
// round the host makes), and sprawdz_odpowiedz of every answer given.
//
//   bench_ledger_change_outline_plan <file>
//
// Prints the counts, the times and the ratio of the rebuild to the
// analysis; exits 1 when the rebuild takes more than 0.2 times the
// analysis, or when an answer did not follow into the rebuilt plan.

#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench/ledger_change_outline_edits.hpp"
#include "bench/window_cutter_import.hpp"
#include "common/core/console.hpp"
#include "common/value/py.hpp"
#include "operat/ledger_change_outline/ledger_change_outline.hpp"
#include "operat/ledger_schema_outline/ledger_schema_outline.hpp"

namespace {

namespace lco = kal::operat::ledger_change_outline;
using kal::Value;
using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

/// What a surveyor would answer to a decision.
Value answer_for(const std::string& id, const Value& decision) {
    if (id.rfind("sasiad:", 0) == 0) {
        return Value("aktualizuj_z_wzde");
    }
    if (kal::py::truthy(decision.get_or("recommended"))) {
        return Value("zalecane");
    }
    const Value kind = decision.get_or("kind");
    if (kind == Value("number")) {
        return Value("0,1234");
    }
    if (kind == Value("text") || kind == Value("subset")) {
        return Value("1");
    }
    const Value options = decision.get_or("options");
    if (kal::py::truthy(options)) {
        return options.elements().front()["value"];
    }
    return Value("tak");
}

/// Answers every open decision of the plan, as the host stores an answer,
/// calling dodaj_sasiada after a neighbour answer; the decisions a
/// neighbour adds are answered in the next round.  Returns each (decision,
/// raw answer) pair given.
std::vector<std::pair<Value, Value>> answer_all(Value& plan) {
    std::vector<std::pair<Value, Value>> given;
    for (bool open = true; open;) {
        open = false;
        for (const std::string& id : plan["decisions"].keys()) {
            const Value decision = plan["decisions"][id];
            if (!(decision["status"] == Value("open"))) {
                continue;
            }
            open = true;
            const Value raw = answer_for(id, decision);
            Value& stored = *plan.find_mutable("decisions")->find_mutable(id);
            stored.set("answer", lco::sprawdz_odpowiedz(decision, raw));
            stored.set("status", Value("answered"));
            stored.set("answered_by", Value("geodeta"));
            stored.set("answered_at", Value("2026-12-28 06:00"));
            given.emplace_back(decision, raw);
            if (id.rfind("sasiad:", 0) == 0) {
                lco::dodaj_sasiada(plan, Value(id.substr(7)));
            }
        }
    }
    lco::odswiez_statusy(plan);
    return given;
}

/// The number of decisions per id prefix (the text up to ":", or the id).
std::map<std::string, std::size_t> by_prefix(const Value& plan) {
    std::map<std::string, std::size_t> counts;
    for (const std::string& id : plan["decisions"].keys()) {
        ++counts[id.substr(0, id.find(':'))];
    }
    return counts;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "uzycie: bench_ledger_change_outline_plan <plik>\n";
        return 2;
    }
    kal::bench::register_planner_standins_and_load();

    lco::EntityList entities = kal::bench::import_drawing(argv[1]);
    const kal::bench::PlannerEdits edits = kal::bench::edit_planner_drawing(entities);

    const kal::console::ConsoleMute mute;
    auto start = clock_type::now();
    const Value analysis = lco::analizuj_bg(entities);
    const double analysis_s = seconds_since(start);

    Value subjects = Value::list();
    std::size_t proposed = 0;
    for (const Value& rec : analysis["dzialki"].elements()) {
        if (rec["wzde"] == Value("proponowane") && proposed++ % 2 == 0) {
            subjects.push_back(rec["numer"]);
        }
    }

    // The older plan, every decision answered.
    Value old_analysis = analysis;
    start = clock_type::now();
    Value old_plan = lco::zbuduj_plan(old_analysis, subjects);
    const double old_build_s = seconds_since(start);
    start = clock_type::now();
    const std::vector<std::pair<Value, Value>> given = answer_all(old_plan);
    const double answering_s = seconds_since(start);

    // The rebuild.
    Value new_analysis = analysis;
    start = clock_type::now();
    Value new_plan = lco::zbuduj_plan(new_analysis, subjects);
    const double build_s = seconds_since(start);

    start = clock_type::now();
    Value raport = lco::nowy_raport_dziedziczenia();
    std::size_t carried = 0;
    for (std::vector<std::string> round = lco::dziedzicz_odpowiedzi(new_plan, old_plan, raport);
         !round.empty(); round = lco::dziedzicz_odpowiedzi(new_plan, old_plan, raport)) {
        carried += round.size();
        const std::size_t before = new_plan["decisions"].size();
        for (const std::string& id : round) {
            if (id.rfind("sasiad:", 0) == 0) {
                lco::dodaj_sasiada(new_plan, Value(id.substr(7)));
            }
        }
        if (new_plan["decisions"].size() == before) {
            break;
        }
    }
    const double carry_s = seconds_since(start);

    start = clock_type::now();
    std::size_t checked = 0;
    for (const auto& [decision, raw] : given) {
        lco::sprawdz_odpowiedz(decision, raw);
        ++checked;
    }
    const double check_s = seconds_since(start);

    std::size_t open = 0;
    for (const auto& [id, decision] : new_plan["decisions"].as_map()) {
        (void)id;
        open += decision["status"] == Value("open") ? 1 : 0;
    }

    std::printf("encje: %zu (dzialki %zu, budynki %zu, punkty graniczne %zu)\n", entities.size(),
                edits.parcels, edits.buildings, edits.points);
    std::printf(
        "analiza: %zu dzialek (%zu proponowanych, %zu przedmiotowych), %zu budynkow, %zu punktow\n",
        analysis["dzialki"].size(), proposed, subjects.size(), analysis["budynki"].size(),
        analysis["punkty"].size());
    std::printf("decyzje planu: %zu, odpowiedzi: %zu;", old_plan["decisions"].size(), given.size());
    for (const auto& [prefix, count] : by_prefix(old_plan)) {
        std::printf(" %s %zu", prefix.c_str(), count);
    }
    std::printf("\n");
    std::printf("przeniesione: %zu, wygasle: %zu, otwarte po przeniesieniu: %zu\n", carried,
                raport["wygasle"].size(), open);
    std::printf("starszy plan: zbuduj_plan %.3f s, odpowiedzi %.3f s\n", old_build_s, answering_s);
    const double rebuild_s = build_s + carry_s + check_s;
    const double ratio = analysis_s > 0 ? rebuild_s / analysis_s : 0.0;
    std::printf(
        "zbuduj_plan: %.3f s, dziedzicz_odpowiedzi: %.3f s, sprawdz_odpowiedz (%zu): %.3f s\n",
        build_s, carry_s, checked, check_s);
    std::printf("analizuj_bg: %.3f s, przebudowa planu: %.3f s, stosunek: %.3f (limit 0.2)\n",
                analysis_s, rebuild_s, ratio);
    const bool all_carried = raport["wygasle"].size() == 0 && open == 0;
    if (!all_carried) {
        std::printf("BLAD: nie wszystkie odpowiedzi przeszly do nowego planu\n");
    }
    return ratio <= 0.2 && all_carried ? 0 : 1;
}
