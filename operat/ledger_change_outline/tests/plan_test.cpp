/*
 * Checks how `zbuduj_plan` turns an analysis into a plan of steps, open decisions and warnings.
 * The analyses are written by hand, and each test changes only the few keys it is about, then
 * looks up steps by id and decisions by key. The build also writes to its input: it marks parcels
 * with `przedmiotowa` in the caller's own analysis, and several tests read that mark afterwards.
 * For the building questions a counting version of the building-sheet module is put into the
 * plugin registry and the planner is loaded again.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/value/py.hpp"
#include "host/building_sheet_choices/building_sheet_choices.hpp"
#include "operat/ledger_change_outline/ledger_change_outline.hpp"
#include "operat/ledger_change_outline/tests/fixture.hpp"
#include "operat/ledger_change_outline/tests/plan_fixture.hpp"

namespace kal::operat::ledger_change_outline {
namespace {

using testing::analysis_of;
using testing::parcel_asking_area;
using testing::parcel_record;
using testing::text_values;
using testing::with;
using ledger_change_outline_plan = testing::PlannerTest;
namespace bsc = kal::host::building_sheet_choices;

// The result refers to a step inside the plan, so the plan must outlive it. An unknown id throws,
// which makes a renamed or dropped step fail the test at the look-up.
const Value& step_of(const Value& plan, const char* id) {
    for (const Value& step : plan["steps"].elements()) {
        if (step["id"] == Value(id)) {
            return step;
        }
    }
    throw kal::KeyError(id);
}

// Builds a set, while other tests hand over a list from `text_values`; the plan builder has to
// accept both forms.
Value subjects(std::initializer_list<const char*> numbers) {
    Value set = Value::set();
    for (const char* number : numbers) {
        set.add(Value(number));
    }
    return set;
}

TEST_F(ledger_change_outline_plan, an_empty_analysis_gives_twelve_steps_and_their_statuses) {
    Value analysis = analysis_of(Value::list());
    const Value plan = zbuduj_plan(analysis);
    EXPECT_EQ(plan.keys(), (std::vector<std::string>{"version", "profile", "analysis", "steps",
                                                     "decisions", "warnings", "outputs"}));
    EXPECT_EQ(plan["version"], Value(1));
    EXPECT_EQ(plan["profile"], Value("egib_update"));
    EXPECT_EQ(plan["decisions"], Value::map());
    EXPECT_EQ(plan["warnings"], Value::list());
    EXPECT_EQ(plan["outputs"], Value::list());
    struct Expected {
        const char* id;
        const char* label;
        int stage;
        const char* status;
    };
    // Rows are compared with the steps by index, so their order is part of what is checked. Three
    // steps are ready even with nothing to report: the technical report, the comparison map and
    // the final PDF. The others have no items and are skipped.
    const std::vector<Expected> expected = {
        {"wzde_dzialki", "Wykazy zmian danych ewidencyjnych dzialek", 1, "skipped"},
        {"wzde_budynki", "Wykazy zmian danych ewidencyjnych budynkow", 1, "skipped"},
        {"sprawozdanie", "Sprawozdanie techniczne", 1, "ready"},
        {"gml_roznicowy", "GML roznicowy (EGIB wersjonowany, BDOT500, GESUT)", 1, "skipped"},
        {"txt_pikiety", "Pikiety do operatu (brakujace pikiety w zakresie + TXT wg baz)", 1,
         "skipped"},
        {"mapa_porownania", "Mapa porownania z terenem (BG + ramka + PDF)", 1, "ready"},
        {"szkic_polowy", "Szkic polowy do aktualizacji baz (BG + szablon + PDF)", 1, "skipped"},
        {"operat_pdf", "Zlozenie operatu PDF (okladka, spis tresci, dokumenty, numeracja stron)", 1,
         "ready"},
        {"wykaz_gruntowy", "Wykaz zmian gruntowych (podzial)", 2, "skipped"},
        {"wzde_punkty", "Wykazy zmian danych ewidencyjnych punktow granicznych", 1, "skipped"},
        {"wykaz_pg", "Wykaz wspolrzednych punktow granicznych (kategorie a/b/c)", 1, "skipped"},
        {"wykaz_szczegolow", "Wykaz wspolrzednych szczegolow terenowych (z TXT operatu)", 1,
         "skipped"},
    };
    // Stops the test when the sizes differ, because the loop below indexes both lists with the
    // same counter.
    ASSERT_EQ(plan["steps"].size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Value& step = plan["steps"][i];
        SCOPED_TRACE(expected[i].id);
        EXPECT_EQ(step.keys(),
                  (std::vector<std::string>{"id", "label", "stage", "items", "items_label",
                                            "status", "open_decisions"}));
        EXPECT_EQ(step["id"], Value(expected[i].id));
        EXPECT_EQ(step["label"], Value(expected[i].label));
        EXPECT_EQ(step["stage"], Value(expected[i].stage));
        EXPECT_EQ(step["status"], Value(expected[i].status));
        EXPECT_EQ(step["open_decisions"], Value(0));
    }
    // The steps that are ready without any input carry one fixed item each, so they are not taken
    // for steps without work. A step that depends on data, like `txt_pikiety`, has an empty list
    // here.
    EXPECT_EQ(step_of(plan, "sprawozdanie")["items"], text_values({"sprawozdanie"}));
    EXPECT_EQ(step_of(plan, "sprawozdanie")["items_label"], text_values({"sprawozdanie"}));
    EXPECT_EQ(step_of(plan, "mapa_porownania")["items"], text_values({"MAPA"}));
    EXPECT_EQ(step_of(plan, "operat_pdf")["items"], text_values({"OPERAT"}));
    EXPECT_EQ(step_of(plan, "txt_pikiety")["items"], Value::list());
}

TEST_F(ledger_change_outline_plan, changed_registers_points_and_splits_fill_their_steps) {
    Value analysis =
        analysis_of(Value::list(), Value::map({{"Dz9", Value("Dz1")}, {"Dz10", Value("Dz1")}}));
    // The registers are given out of order and with PRPOG among them. The difference step is
    // expected to list just EGIB and GESUT, in that order, so neither the map's order nor each of
    // its keys reaches the plan.
    analysis.set("bazy_ze_zmianami",
                 Value::map({{"GESUT", Value(1)}, {"PRPOG", Value(2)}, {"EGIB", Value(3)}}));
    // Two points that differ in their verdict: only the proposed one may become an item. The item
    // is its local id P1 and the label its number 1204, so a swap of the two fields would show.
    analysis.set("punkty", Value::list({Value::map({{"wzde", Value("proponowane")},
                                                    {"local_id", Value("P1")},
                                                    {"id_punktu", Value("1204")}}),
                                        Value::map({{"wzde", Value("brak_zmian_merytorycznych")},
                                                    {"local_id", Value("P2")},
                                                    {"id_punktu", Value("1205")}})}));
    const Value plan = zbuduj_plan(analysis);
    const Value bases = text_values({"EGIB", "GESUT"});
    EXPECT_EQ(step_of(plan, "gml_roznicowy")["items"], bases);
    EXPECT_EQ(step_of(plan, "gml_roznicowy")["items_label"], bases);
    // These steps carry one fixed word as their item and not the registers or points behind them.
    // With the empty analysis of the previous test the same steps have no items and are skipped.
    EXPECT_EQ(step_of(plan, "txt_pikiety")["items"], text_values({"TXT"}));
    EXPECT_EQ(step_of(plan, "szkic_polowy")["items"], text_values({"SZKIC"}));
    EXPECT_EQ(step_of(plan, "wykaz_szczegolow")["items"], text_values({"WYKAZ"}));
    EXPECT_EQ(step_of(plan, "wzde_punkty")["items"], text_values({"P1"}));
    EXPECT_EQ(step_of(plan, "wzde_punkty")["items_label"], text_values({"1204"}));
    EXPECT_EQ(step_of(plan, "wykaz_pg")["items"], text_values({"WYKAZ_PG"}));
    EXPECT_EQ(step_of(plan, "wykaz_pg")["status"], Value("ready"));
    // The split relations sorted by code point; a later-stage step with work.
    EXPECT_EQ(step_of(plan, "wykaz_gruntowy")["items"], text_values({"Dz10", "Dz9"}));
    EXPECT_EQ(step_of(plan, "wykaz_gruntowy")["items_label"], Value::list());
    // A stage 2 step with items reads `not_implemented`, whereas the same step without items was
    // `skipped` in the previous test. The status thus tells work that is waiting from no work at
    // all.
    EXPECT_EQ(step_of(plan, "wykaz_gruntowy")["status"], Value("not_implemented"));
    for (const Value& step : plan["steps"].elements()) {
        EXPECT_FALSE(step.contains("always"));
    }
}

TEST_F(ledger_change_outline_plan, without_subject_parcels_every_proposed_parcel_is_asked_about) {
    // Null, an empty set and an empty list all mean that the subject parcels are unknown. The
    // analysis is made anew in each pass, since the build leaves marks in it that would carry over
    // to the next one.
    for (const Value& given : {Value(), Value::set(), Value::list()}) {
        SCOPED_TRACE(kal::py::py_repr(given));
        Value analysis = analysis_of(Value::list(
            {parcel_record("D1", "809/2"),
             with(parcel_record("D2", "810"), {{"wzde", Value("brak_zmian_merytorycznych")}}),
             with(parcel_record("D3", "811"), {{"isd_spd_1", Value(true)}})}));
        const Value plan = zbuduj_plan(analysis, given);
        // Three states have to be kept apart: true or false once the subjects are known, null
        // while they are not, and no key at all for a parcel without a proposed change, such as
        // D2.
        EXPECT_TRUE(analysis["dzialki"][0].contains("przedmiotowa"));
        EXPECT_TRUE(analysis["dzialki"][0]["przedmiotowa"].is_none());
        EXPECT_FALSE(analysis["dzialki"][1].contains("przedmiotowa"));
        EXPECT_TRUE(analysis["dzialki"][2]["przedmiotowa"].is_none());
        EXPECT_EQ(step_of(plan, "wzde_dzialki")["items"], text_values({"D1", "D3"}));
        EXPECT_EQ(step_of(plan, "wzde_dzialki")["items_label"], text_values({"809/2", "811"}));
        EXPECT_EQ(plan["decisions"].keys(), std::vector<std::string>{"dzialki_przedmiotowe"});
        const Value& d = plan["decisions"]["dzialki_przedmiotowe"];
        // The suggested answer joins the numbers of the proposed parcels, "809/2, 811"; 810 is
        // missing because nothing is proposed for it. The list of options is empty, as the answer
        // is typed in as text.
        EXPECT_EQ(d, decision("dzialki_przedmiotowe", "wzde_dzialki", "projekt",
                              "Nie znam dzialek przedmiotowych tej pracy. Podaj ich numery po "
                              "przecinku - WZDE i zmiany atrybutow dotycza tylko ich "
                              "(Przykazanie 1).",
                              Value::list(), Value("809/2, 811"), "text"));
        EXPECT_EQ(step_of(plan, "wzde_dzialki")["status"], Value("needs_decision"));
        EXPECT_EQ(step_of(plan, "wzde_dzialki")["open_decisions"], Value(1));
        // Without known subjects no parcel can be called a neighbour, so no neighbour warning may
        // appear either.
        EXPECT_EQ(plan["warnings"], Value::list());
    }
}

TEST_F(ledger_change_outline_plan, given_subject_parcels_sort_out_the_neighbours) {
    // All four parcels would ask about their register area if they were subjects, so a missing
    // `pole:` decision shows that a parcel was treated as a neighbour. D2 and D3 differ in
    // `isd_spd_1`: true leads to a question, false to a warning only.
    Value analysis = analysis_of(
        Value::list({parcel_asking_area("D1", "809/2"),
                     with(parcel_asking_area("D2", "810"), {{"isd_spd_1", Value(true)}}),
                     with(parcel_asking_area("D3", "811"),
                          {{"powody", text_values({"zmiana granic (3.1 m2 roznicy)",
                                                   "zmiana pola ewidencyjnego"})}}),
                     parcel_asking_area("D4", "812/1")}),
        // 812/1 was split from 809/2, so it is a subject parcel too.
        Value::map({{"D4", Value("D1")}}));
    const Value plan = zbuduj_plan(analysis, subjects({"809/2"}));
    EXPECT_EQ(analysis["dzialki"][0]["przedmiotowa"], Value(true));
    EXPECT_EQ(analysis["dzialki"][1]["przedmiotowa"], Value(false));
    EXPECT_EQ(analysis["dzialki"][2]["przedmiotowa"], Value(false));
    EXPECT_EQ(analysis["dzialki"][3]["przedmiotowa"], Value(true));
    // Neighbours are no items of this step, not even D2, which has an open question of its own.
    EXPECT_EQ(step_of(plan, "wzde_dzialki")["items"], text_values({"D1", "D4"}));
    EXPECT_EQ(step_of(plan, "wzde_dzialki")["items_label"], text_values({"809/2", "812/1"}));
    // Decisions in analysis order: subject parcels get their own, the
    // neighbour with ISD 1 and SPD 1 the neighbour question.
    EXPECT_EQ(plan["decisions"].keys(),
              (std::vector<std::string>{"pole:D1", "sasiad:D2", "pole:D4"}));
    // The expected decision is made from a fresh record that includes the mark set to false,
    // because the build marks the parcel in the analysis as well.
    EXPECT_EQ(plan["decisions"]["sasiad:D2"],
              decyzja_sasiada(with(parcel_asking_area("D2", "810"),
                                   {{"isd_spd_1", Value(true)}, {"przedmiotowa", Value(false)}})));
    EXPECT_EQ(plan["warnings"],
              text_values({"Dzialka sasiednia 811: zmiana tylko na grafice (zmiana granic (3.1 "
                           "m2 roznicy), zmiana pola ewidencyjnego) - atrybuty bez zmian, bez "
                           "WZDE."}));
}

TEST_F(ledger_change_outline_plan, subject_parcels_match_by_full_identifier_too) {
    Value analysis = analysis_of(Value::list({parcel_record("D1", "809/2")}));
    // The caller may name a parcel by its full identifier instead of the short number. As the
    // subject is known and this record has no question of its own, no decision is left open.
    const Value plan = zbuduj_plan(analysis, text_values({"061304_5.0012.809/2"}));
    EXPECT_EQ(analysis["dzialki"][0]["przedmiotowa"], Value(true));
    EXPECT_EQ(step_of(plan, "wzde_dzialki")["items"], text_values({"D1"}));
    EXPECT_EQ(plan["decisions"], Value::map());
}

TEST_F(ledger_change_outline_plan, the_plan_holds_the_callers_analysis) {
    Value analysis = analysis_of(Value::list({parcel_record("D1", "809/2")}));
    const Value plan = zbuduj_plan(analysis, subjects({"809/2"}));
    EXPECT_EQ(plan["analysis"], analysis);
    // Equal content would also hold for a copy, so the address is compared as well: plan and
    // caller share one analysis, and a change made through either is seen in both.
    EXPECT_EQ(plan["analysis"].payload_address(), analysis.payload_address());
    EXPECT_EQ(plan["analysis"]["dzialki"][0]["przedmiotowa"], Value(true));
}

TEST_F(ledger_change_outline_plan, collision_warnings_come_first_with_their_plain_values) {
    Value analysis = analysis_of(
        Value::list({with(parcel_record("D3", "811"), {{"powody", text_values({"r"})}})}));
    // The three collisions cover the ways a value can be printed: a distance of 12.0 keeps its
    // decimal, a numeric point id appears as plain digits, and an empty or null `operat` drops the
    // brackets altogether.
    analysis.set("kolizje_oznaczen",
                 Value::list({Value::map({{"oznaczenie", Value("12")},
                                          {"punkt_zasobu", Value("061304_5.0012.12")},
                                          {"operat", Value("P.0613.2019.55")},
                                          {"odleglosc_m", Value(12.0)}}),
                              Value::map({{"oznaczenie", Value("13")},
                                          {"punkt_zasobu", Value(4411)},
                                          {"operat", Value("")},
                                          {"odleglosc_m", Value(3.4)}}),
                              Value::map({{"oznaczenie", Value("14")},
                                          {"punkt_zasobu", Value("7")},
                                          {"operat", Value()},
                                          {"odleglosc_m", Value(0.1)}})}));
    // The number "1" matches no parcel, which makes 811 a neighbour and adds its warning after
    // those about collisions.
    const Value plan = zbuduj_plan(analysis, subjects({"1"}));
    EXPECT_EQ(plan["warnings"],
              text_values({"Nowy punkt 12: to oznaczenie ma juz punkt zasobu 061304_5.0012.12 "
                           "(P.0613.2019.55), 12.0 m dalej - rozwaz inne oznaczenie nowego "
                           "punktu.",
                           "Nowy punkt 13: to oznaczenie ma juz punkt zasobu 4411, 3.4 m dalej - "
                           "rozwaz inne oznaczenie nowego punktu.",
                           "Nowy punkt 14: to oznaczenie ma juz punkt zasobu 7, 0.1 m dalej - "
                           "rozwaz inne oznaczenie nowego punktu.",
                           "Dzialka sasiednia 811: zmiana tylko na grafice (r) - atrybuty bez "
                           "zmian, bez WZDE."}));
    // The collision key may be missing entirely and then counts as no collisions. Naming 811 as
    // the subject removes the neighbour warning too, so the list ends up empty.
    analysis.erase("kolizje_oznaczen");
    EXPECT_EQ(zbuduj_plan(analysis, subjects({"811"}))["warnings"], Value::list());
}

/// The building-sheet module with call counters on the two members plan
/// building uses.
struct CountingSheet {
    // The counters are held by shared pointers because the functions placed in the registry keep
    // their own copies. Test and functions then see the same numbers, and the counters live on for
    // as long as either side holds them.
    std::shared_ptr<int> county_calls = std::make_shared<int>(0);
    std::shared_ptr<int> remembered_calls = std::make_shared<int>(0);
    std::shared_ptr<std::vector<std::string>> counties =
        std::make_shared<std::vector<std::string>>();

    void install() {
        auto api = std::make_shared<bsc::Api>();
        // The pointers themselves are captured, not `this`, so the function does not depend on the
        // `CountingSheet` object still being there. The call is passed on to the real look-up,
        // which leaves the plan's content as it would be without counting.
        api->powiat_z_identyfikatora = [county_calls = county_calls,
                                        counties = counties](const Value& id) {
            ++*county_calls;
            const std::string powiat = bsc::powiat_z_identyfikatora(id);
            counties->push_back(powiat);
            return powiat;
        };
        api->zapamietany = [remembered_calls = remembered_calls](const std::string& powiat) {
            ++*remembered_calls;
            return bsc::zapamietany(powiat);
        };
        kal::plugin::Registry::instance().provide<bsc::Api>(bsc::MODULE_NAME, api);
        // The order matters: the counting version is registered first, and the planner is unloaded
        // and loaded after that, so it starts up with the new provider in place.
        unload_for_tests();
        load();
    }
};

// The drawn area of 130 and the registered 120 differ on purpose, which gives each proposed
// building an area question. The premise decides whether the disclosure question comes on top.
Value building(const char* local_id, const char* id_budynku, Value premise) {
    return Value::map({{"local_id", Value(local_id)},
                       {"id_budynku", Value(id_budynku)},
                       {"status", Value("modified")},
                       {"zmiana_obrysu", Value(true)},
                       {"pow_zabudowy_geometria", Value("130")},
                       {"pow_zabudowy_atrybut", Value("120")},
                       {"przeslanka_nieujawnienia", std::move(premise)},
                       {"wzde", Value("proponowane")}});
}

TEST_F(ledger_change_outline_plan, buildings_get_their_area_and_disclosure_questions) {
    CountingSheet sheet;
    sheet.install();
    // The remembered choice has to be stored before the plan is built. Its key is the county 0613,
    // the same one that the look-up returns for B2's identifier.
    bsc::zapamietaj("0613", "nowy");
    Value analysis = analysis_of(Value::list({parcel_asking_area("D1", "809/2")}));
    // B1 has an empty identifier and no premise, B2 has both an identifier and a premise, and B3
    // is like B1 but has no proposed change, so it must cause neither a question nor a look-up.
    analysis.set("budynki", Value::list({building("B1", "", Value(false)),
                                         building("B2", "061304_5.0012.809/2.1_BUD",
                                                  Value("brak_identyfikatora")),
                                         with(building("B3", "x", Value(false)),
                                              {{"wzde", Value("brak_zmian_merytorycznych")}})}));
    const Value plan = zbuduj_plan(analysis);
    // Decisions follow the order of the build: first the parcels' own, then the question about
    // subject parcels, then the buildings one after another.
    EXPECT_EQ(plan["decisions"].keys(),
              (std::vector<std::string>{"pole:D1", "dzialki_przedmiotowe", "bud_pole:B1",
                                        "bud_pole:B2", "bud_stan:B2"}));
    // The empty identifier goes to the county look-up too; the remembered
    // choice is asked for only where a premise exists.
    EXPECT_EQ(*sheet.county_calls, 2);
    EXPECT_EQ(*sheet.counties, (std::vector<std::string>{"", "0613"}));
    EXPECT_EQ(*sheet.remembered_calls, 1);
    EXPECT_NE(plan["decisions"]["bud_stan:B2"]["question"].as_str().find(
                  "Ostatnio w tym powiecie dla budynku nieujawnionego wybrano identyfikator"),
              std::string::npos);
    const Value& step = step_of(plan, "wzde_budynki");
    EXPECT_EQ(step["items"], text_values({"B1", "B2"}));
    // With an empty identifier the label falls back to the local id, as for B1.
    EXPECT_EQ(step["items_label"], text_values({"B1", "061304_5.0012.809/2.1_BUD"}));
    EXPECT_EQ(step["status"], Value("needs_decision"));
    // Counts the two area questions and the one on disclosure. The parcel decisions in the same
    // plan belong to another step and must not be added here.
    EXPECT_EQ(step["open_decisions"], Value(3));
}

TEST_F(ledger_change_outline_plan, a_building_without_identifier_fails_the_build) {
    Value analysis = analysis_of(Value::list());
    Value b = building("B1", "", Value(false));
    // Removing the key is not the same as leaving it empty: an empty identifier is accepted in the
    // previous test, a missing one ends the build with a key error.
    b.erase("id_budynku");
    analysis.set("budynki", Value::list({b}));
    EXPECT_THROW(zbuduj_plan(analysis), kal::KeyError);
}

TEST_F(ledger_change_outline_plan, a_failing_parcel_ends_the_build_keeping_earlier_marks) {
    Value no_number = parcel_record("D2", "810");
    no_number.erase("numer");
    Value analysis = analysis_of(Value::list({parcel_record("D1", "809/2"), no_number}));
    // Parcels are marked one by one, and a failure does not undo the marks already set. D1 is
    // marked before D2 fails for lack of a number, so a caller that catches the error holds a
    // partly marked analysis.
    EXPECT_THROW(zbuduj_plan(analysis, subjects({"809/2"})), kal::KeyError);
    EXPECT_EQ(analysis["dzialki"][0]["przedmiotowa"], Value(true));
    // A number that is no text fails the recommended list of the question.
    Value analysis2 =
        analysis_of(Value::list({with(parcel_record("D1", "809/2"), {{"numer", Value(809)}})}));
    // No subjects are passed, so the build has to join the parcel numbers into the suggested
    // answer, and the numeric 809 is refused there instead of being turned into text.
    EXPECT_THROW(zbuduj_plan(analysis2), kal::TypeError);
}

} // namespace
} // namespace kal::operat::ledger_change_outline
