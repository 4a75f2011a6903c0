/*
 * Checks which questions a parcel record raises, how they are worded and which answer is
 * recommended, and also the remarks on a parcel and the comparison of building areas. Most tests
 * take one base record that raises no question, lay a few JSON keys over it and look at the
 * returned decisions, whole or by id, option values and recommendation. The question ids start
 * with ku_zrodlo for the source of the land-use rows, pole for the register area and bilans for
 * rows that do not add up to it. Question texts are compared word for word, so a change of wording
 * has to be made here as well.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "operat/ledger_change_outline/detail/decisions_internal.hpp"
#include "operat/ledger_change_outline/ledger_change_outline.hpp"
#include "operat/ledger_change_outline/tests/fixture.hpp"

namespace kal::operat::ledger_change_outline {
namespace {

using ledger_change_outline_parcel_decisions = testing::PlannerTest;

/// An unchanged modified parcel of 0.5 ha, with the keys of `changes` set over it.
Value parcel(const char* changes = "{}") {
    // Old and new areas are all 0.5 ha, no flag is set and the row lists are empty, so this record
    // raises no question. Whatever a test gets back is therefore due to the keys it changed. An
    // empty ku_rejestr_nowe raises no balance question, although its sum of 0 is far from 0.5.
    Value rec = kal::json::parse(R"({
        "local_id": "PL.1", "numer": "12/3", "status": "modified",
        "ku_roznicowo": [], "zmiana_ku_rejestr": false, "zmiana_ku_geom": false,
        "ku_rejestr_nowe": [], "ku_geom_nowe": [], "roznica_ksztaltu_m2": 0.0,
        "isd_spd_1": false, "pole_ewidencyjne_stare": 0.5, "pole_ewidencyjne_nowe": 0.5,
        "pow_geom_stara_ha": 0.5, "pow_geom_nowa_ha": 0.5})");
    const Value overrides = kal::json::parse(changes);
    // Each key replaces the whole value, so a row list given in the changes is not merged with the
    // one in the base. A JSON null is stored as null; a test that needs a key to be absent has to
    // erase it from the result.
    for (const auto& [key, value] : overrides.as_map()) {
        rec.set(key, value);
    }
    return rec;
}

// The order of the decisions is kept, so comparing with a list of ids also checks which question
// comes first.
std::vector<std::string> ids(const Value& decisions) {
    std::vector<std::string> out;
    for (const Value& d : decisions.elements()) {
        out.push_back(d["id"].as_str());
    }
    return out;
}

// Order counts here too, because the options are compared in the sequence in which they are
// offered. Labels are left out and are checked only where a whole decision or option list is
// compared.
std::vector<std::string> option_values(const Value& d) {
    std::vector<std::string> out;
    for (const Value& o : d["options"].elements()) {
        out.push_back(o["value"].as_str());
    }
    return out;
}

// The comparison with keys() is between vectors, so it fixes the order of the keys in a decision
// as well as their names.
const std::vector<std::string> DECISION_KEYS = {"id",       "step",        "subject",     "kind",
                                                "question", "options",     "recommended", "status",
                                                "answer",   "answered_by", "answered_at"};

TEST_F(ledger_change_outline_parcel_decisions, land_use_text_writes_each_row_with_four_decimals) {
    // This word for an empty list also ends up inside questions, as in "Rozliczenie roznicowe:
    // brak".
    EXPECT_EQ(fmt_ku(Value::list()), "brak");
    // -0.00015 is held as -0.000149999...: rounded from the stored value, not the literal.
    EXPECT_EQ(fmt_ku(kal::json::parse(R"([
        {"ofu": "R", "ozu": "R", "ozk": "IIIa", "powierzchnia_ha": 0.12344},
        {"ofu": "dr", "ozu": "", "ozk": "", "powierzchnia_ha": "0.01"},
        {"ofu": "B", "ozu": "", "ozk": "IV", "powierzchnia_ha": 1},
        {"ofu": "Ls", "ozu": "Ls", "ozk": "", "powierzchnia_ha": -0.00015}])")),
              "R-RIIIa 0.1234, dr 0.0100, B 1.0000, Ls-Ls -0.0001");
    // A row that cannot be written fails the whole text instead of being skipped: TypeError when
    // it is no map, KeyError when ozk is missing, ValueError when the area is no number. A key
    // that is present but empty is fine, as the rows above show.
    EXPECT_THROW(fmt_ku(Value::list({Value("R 0.1")})), kal::TypeError);
    EXPECT_THROW(fmt_ku(kal::json::parse(R"([{"ofu": "R", "ozu": "R", "powierzchnia_ha": 1}])")),
                 kal::KeyError);
    EXPECT_THROW(
        fmt_ku(kal::json::parse(R"([{"ofu": "R", "ozu": "", "ozk": "", "powierzchnia_ha": "x"}])")),
        kal::ValueError);
}

TEST_F(ledger_change_outline_parcel_decisions, deleted_parcel_gets_no_question_whatever_it_holds) {
    // This record has only three keys, and for a live parcel the missing ones would raise
    // KeyError. The status must therefore be tested before the other keys are read.
    EXPECT_EQ(decyzje_dzialki(
                  kal::json::parse(R"({"local_id": "PL.9", "numer": "9", "status": "deleted"})")),
              Value::list());
    // Without the deleted status, the null area would lead to the number question and the contour
    // flag to the land-use question.
    EXPECT_EQ(decyzje_dzialki(parcel(R"({"status": "deleted", "pole_ewidencyjne_nowe": null,
                                        "zmiana_ku_geom": true})")),
              Value::list());
}

TEST_F(ledger_change_outline_parcel_decisions, new_parcel_asks_for_the_area_of_its_new_outline) {
    // The outline grows from 0.0 to 0.1236 ha, while the old register area is null. A null old
    // area is not taken as a register area that changed along with the outline, so the question is
    // still asked, and neither answer is recommended.
    const Value got = decyzje_dzialki(parcel(R"({
        "local_id": 7, "status": "new", "pow_geom_stara_ha": 0.0, "pow_geom_nowa_ha": 0.1236,
        "pole_ewidencyjne_stare": null, "pole_ewidencyjne_nowe": 0.1234})"));
    ASSERT_EQ(got.size(), 1u);
    const Value& d = got[0];
    EXPECT_EQ(d.keys(), DECISION_KEYS);
    EXPECT_EQ(d, kal::json::parse(R"({
        "id": "pole:7", "step": "wzde_dzialki", "subject": 7, "kind": "choice",
        "question": "Dzialka 12/3: granice sie zmienily (geometria 0.0000 -> 0.1236 ha), a pole ewidencyjne zostalo 0.1234 ha. Jakie pole przyjac w stanie nowym?",
        "options": [{"value": "zostaw", "label": "Zostaw 0.1234 ha"},
                    {"value": "z_geometrii", "label": "Z geometrii 0.1236 ha"}],
        "recommended": null, "status": "open", "answer": null, "answered_by": null,
        "answered_at": null})"));
    // The subject is the local id itself, not its text.
    EXPECT_TRUE(d["subject"].is_int());
}

TEST_F(ledger_change_outline_parcel_decisions, missing_register_area_is_asked_as_a_number_alone) {
    // The outline changed and the rows do not add up: only the number is asked.
    const Value got = decyzje_dzialki(parcel(R"({
        "pole_ewidencyjne_nowe": null, "pow_geom_nowa_ha": 0.6,
        "ku_rejestr_nowe": [{"ofu": "R", "ozu": "", "ozk": "", "powierzchnia_ha": 0.3}]})"));
    ASSERT_EQ(got.size(), 1u);
    // Without a register area there is no value to keep and nothing to hold the 0.3 ha of rows
    // against. The kind is therefore number, the options are empty and no balance question
    // follows.
    EXPECT_EQ(got[0], kal::json::parse(R"({
        "id": "pole:PL.1", "step": "wzde_dzialki", "subject": "PL.1", "kind": "number",
        "question": "Dzialka 12/3: brak pola ewidencyjnego w stanie nowym (z geometrii 0.6000 ha). Podaj pole w ha.",
        "options": [], "recommended": null, "status": "open", "answer": null,
        "answered_by": null, "answered_at": null})"));
}

TEST_F(ledger_change_outline_parcel_decisions,
       register_area_changed_with_the_outline_is_not_asked) {
    // The surveyor set the register area together with the outline; the rows
    // then no longer add up, which the balance question takes up.
    const Value got = decyzje_dzialki(parcel(R"({
        "pow_geom_nowa_ha": 0.6, "pole_ewidencyjne_nowe": 0.6,
        "ku_rejestr_nowe": [{"ofu": "R", "ozu": "", "ozk": "", "powierzchnia_ha": 0.3},
                            {"ofu": "dr", "ozu": "", "ozk": "", "powierzchnia_ha": 0.2}]})"));
    ASSERT_EQ(got.size(), 1u);
    // The register area moved from 0.5 to 0.6 with the outline, so no pole question is asked. The
    // rows still give 0.3 + 0.2 = 0.5 ha, which is 0.1 short of the new area, and fitting them to
    // it is the recommended answer.
    EXPECT_EQ(got[0], kal::json::parse(R"({
        "id": "bilans:PL.1", "step": "wzde_dzialki", "subject": "PL.1", "kind": "choice",
        "question": "Dzialka 12/3: suma klasouzytkow w rejestrze 0.5000 ha rozni sie od pola ewidencyjnego 0.6000 ha.",
        "options": [{"value": "wyrownaj", "label": "Wyrownaj proporcjonalnie do pola ewidencyjnego"},
                    {"value": "zostaw", "label": "Zostaw wartosci z rejestru"}],
        "recommended": "wyrownaj", "status": "open", "answer": null, "answered_by": null,
        "answered_at": null})"));
}

TEST_F(ledger_change_outline_parcel_decisions,
       changed_contours_alone_offer_the_register_or_nothing) {
    // There are no settlement rows, so roznicowo is not offered. A geometry row is present, but
    // the outline difference of 0.0 means unchanged boundaries, so z_geometrii is not offered
    // either. The register rows add up to 0.5 ha and fit the parcel.
    const Value got = decyzje_dzialki(parcel(R"({
        "zmiana_ku_geom": true,
        "ku_rejestr_nowe": [{"ofu": "R", "ozu": "R", "ozk": "IIIa", "powierzchnia_ha": 0.3},
                            {"ofu": "dr", "ozu": "", "ozk": "", "powierzchnia_ha": 0.2}],
        "ku_geom_nowe": [{"ofu": "R", "ozu": "R", "ozk": "IIIa", "powierzchnia_ha": 0.25}]})"));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].keys(), DECISION_KEYS);
    EXPECT_EQ(got[0], kal::json::parse(R"({
        "id": "ku_zrodlo:PL.1", "step": "wzde_dzialki", "subject": "PL.1", "kind": "choice",
        "question": "Dzialka 12/3: kontury uzytkow sie zmienily, ale rejestr klasouzytkow dzialki nie (R-RIIIa 0.3000, dr 0.2000). Rozliczenie roznicowe: brak. Ktore wartosci wpisac do stanu nowego?",
        "options": [{"value": "rejestr", "label": "Z rejestru dzialki bez zmian"},
                    {"value": "pomin", "label": "Nie tworz WZDE tej dzialki"}],
        "recommended": null, "status": "open", "answer": null, "answered_by": null,
        "answered_at": null})"));
}

TEST_F(ledger_change_outline_parcel_decisions,
       negative_settlement_row_is_warned_and_not_recommended) {
    // No outline difference recorded on a modified parcel: the boundaries changed.
    Value rec = parcel(R"({
        "zmiana_ku_geom": true,
        "ku_roznicowo": [{"ofu": "R", "ozu": "", "ozk": "", "powierzchnia_ha": 0.6},
                         {"ofu": "dr", "ozu": "", "ozk": "", "powierzchnia_ha": -0.1}],
        "ku_rejestr_nowe": [{"ofu": "R", "ozu": "", "ozk": "", "powierzchnia_ha": 0.5}],
        "ku_geom_nowe": [{"ofu": "R", "ozu": "", "ozk": "", "powierzchnia_ha": 0.45},
                         {"ofu": "dr", "ozu": "", "ozk": "", "powierzchnia_ha": 0.05}]})");
    // The key has to be erased and not set to zero: the 0.0 of the base record would mean
    // unchanged boundaries, and z_geometrii would disappear from the options.
    rec.erase("roznica_ksztaltu_m2");
    Value got = decyzje_dzialki(rec);
    ASSERT_EQ(got.size(), 1u);
    // The settlement rows add up to 0.6 - 0.1 = 0.5 ha, the full register area, so the total alone
    // would look right. The warning comes from the sign of the single row and names that row.
    EXPECT_EQ(got[0]["question"],
              Value("Dzialka 12/3: kontury uzytkow sie zmienily, ale rejestr klasouzytkow dzialki "
                    "nie (R 0.5000). Rozliczenie roznicowe: R 0.6000, dr -0.1000. UWAGA: "
                    "rozliczenie roznicowe daje ujemna powierzchnie: dr -0.1000. Ktore wartosci "
                    "wpisac do stanu nowego?"));
    EXPECT_EQ(got[0]["options"], kal::json::parse(R"([
        {"value": "z_geometrii", "label": "Z geometrii nowej (R 0.4500, dr 0.0500), jak klasouzytki w GML przy polu z geometrii"},
        {"value": "roznicowo", "label": "Pole ewidencyjne uzytku minus czesc wydzielona z geometrii"},
        {"value": "rejestr", "label": "Z rejestru dzialki bez zmian"},
        {"value": "pomin", "label": "Nie tworz WZDE tej dzialki"}])"));
    // The geometry is recommended although isd_spd_1 is false, because the settlement holds a
    // negative row.
    EXPECT_EQ(got[0]["recommended"], Value("z_geometrii"));

    // Without geometry rows the settlement is still offered, but nothing is recommended.
    rec.set("ku_geom_nowe", Value::list());
    got = decyzje_dzialki(rec);
    EXPECT_EQ(option_values(got[0]), (std::vector<std::string>{"roznicowo", "rejestr", "pomin"}));
    EXPECT_TRUE(got[0]["recommended"].is_none());

    // A row of zero is not negative.
    rec.set("ku_roznicowo", kal::json::parse(R"([
        {"ofu": "R", "ozu": "", "ozk": "", "powierzchnia_ha": 0.5},
        {"ofu": "dr", "ozu": "", "ozk": "", "powierzchnia_ha": 0.0}])"));
    got = decyzje_dzialki(rec);
    EXPECT_EQ(got[0]["question"].as_str().find("UWAGA"), std::string::npos);
    // Once no settlement row is below zero, the recommendation goes back to roznicowo, even with
    // no geometry rows to choose from.
    EXPECT_EQ(got[0]["recommended"], Value("roznicowo"));
}

TEST_F(ledger_change_outline_parcel_decisions, geometry_rows_are_recommended_over_the_settlement) {
    // Changed boundaries with geometry rows: the settlement stays recommended
    // unless every boundary point has ISD 1 and SPD 1.
    struct Case {
        // The changes are laid over a record shared by all cases. The options are listed in the
        // order in which they must be offered, and the recommended value is one of them.
        const char* changes;
        std::vector<std::string> options;
        const char* recommended;
    };
    const Case cases[] = {
        {R"({"roznica_ksztaltu_m2": 3.5})",
         {"z_geometrii", "roznicowo", "rejestr", "pomin"},
         "roznicowo"},
        {R"({"roznica_ksztaltu_m2": 3.5, "isd_spd_1": true})",
         {"z_geometrii", "roznicowo", "rejestr", "pomin"},
         "z_geometrii"},
        // An outline difference at the tolerance is no change of the boundaries.
        {R"({"roznica_ksztaltu_m2": 0.01, "isd_spd_1": true})",
         {"roznicowo", "rejestr", "pomin"},
         "roznicowo"},
        {R"({"roznica_ksztaltu_m2": 0.0100001})",
         {"z_geometrii", "roznicowo", "rejestr", "pomin"},
         "roznicowo"},
        // Only a modified parcel can have changed boundaries.
        {R"({"status": "new", "roznica_ksztaltu_m2": 3.5, "isd_spd_1": true})",
         {"roznicowo", "rejestr", "pomin"},
         "roznicowo"},
    };
    for (const Case& c : cases) {
        // Settlement, register and geometry rows are all the same 0.5 ha, so a difference in the
        // outcome can only come from the status, the outline difference or the point flag. The old
        // and new pow_geom areas stay equal, so an outline difference of 3.5 m2 raises no area
        // question and one decision is expected in each case.
        Value rec = parcel(R"({
            "zmiana_ku_geom": true,
            "ku_roznicowo": [{"ofu": "R", "ozu": "", "ozk": "", "powierzchnia_ha": 0.5}],
            "ku_rejestr_nowe": [{"ofu": "R", "ozu": "", "ozk": "", "powierzchnia_ha": 0.5}],
            "ku_geom_nowe": [{"ofu": "R", "ozu": "", "ozk": "", "powierzchnia_ha": 0.5}]})");
        const Value overrides = kal::json::parse(c.changes);
        for (const auto& [key, value] : overrides.as_map()) {
            rec.set(key, value);
        }
        const Value got = decyzje_dzialki(rec);
        ASSERT_EQ(got.size(), 1u) << c.changes;
        EXPECT_EQ(option_values(got[0]), c.options) << c.changes;
        EXPECT_EQ(got[0]["recommended"], Value(c.recommended)) << c.changes;
    }
}

TEST_F(ledger_change_outline_parcel_decisions, area_note_tells_whether_the_boundaries_changed) {
    // Boundaries changed and the register area kept: the area question follows.
    const Value changed = decyzje_dzialki(parcel(R"({
        "zmiana_ku_geom": true, "roznica_ksztaltu_m2": 12.0, "pow_geom_nowa_ha": 0.51,
        "ku_roznicowo": [{"ofu": "R", "ozu": "", "ozk": "", "powierzchnia_ha": 0.6},
                         {"ofu": "dr", "ozu": "", "ozk": "", "powierzchnia_ha": -0.1}],
        "ku_rejestr_nowe": [{"ofu": "R", "ozu": "", "ozk": "", "powierzchnia_ha": 0.5}]})"));
    // The land-use question comes before the area question, and its text refers ahead to the pole
    // decision. The area question is asked because the outline went from 0.5 to 0.51 ha while the
    // register stayed at 0.5.
    EXPECT_EQ(ids(changed), (std::vector<std::string>{"ku_zrodlo:PL.1", "pole:PL.1"}));
    EXPECT_EQ(changed[0]["question"],
              Value("Dzialka 12/3: kontury uzytkow sie zmienily, ale rejestr klasouzytkow dzialki "
                    "nie (R 0.5000). Rozliczenie roznicowe: R 0.6000, dr -0.1000. Pole "
                    "ewidencyjne 0.5000 ha, z grafiki 0.5100 ha - granice sie zmienily; przy polu "
                    "z geometrii (decyzja pole:) klasouzytki stanu nowego wynikaja z geometrii. "
                    "UWAGA: rozliczenie roznicowe daje ujemna powierzchnie: dr -0.1000. Ktore "
                    "wartosci wpisac do stanu nowego?"));

    const Value kept = decyzje_dzialki(parcel(R"({
        "zmiana_ku_geom": true, "pow_geom_stara_ha": 0.51, "pow_geom_nowa_ha": 0.51,
        "ku_roznicowo": [{"ofu": "R", "ozu": "", "ozk": "", "powierzchnia_ha": 0.5}],
        "ku_rejestr_nowe": [{"ofu": "R", "ozu": "", "ozk": "", "powierzchnia_ha": 0.5}]})"));
    // Both outline areas are 0.51 ha, so the outline did not move and no area question is asked.
    // The note in the text still appears, because it compares the register area of 0.5 with the
    // new outline, but it now says that the area stays.
    EXPECT_EQ(ids(kept), (std::vector<std::string>{"ku_zrodlo:PL.1"}));
    EXPECT_EQ(kept[0]["question"],
              Value("Dzialka 12/3: kontury uzytkow sie zmienily, ale rejestr klasouzytkow dzialki "
                    "nie (R 0.5000). Rozliczenie roznicowe: R 0.5000. Pole ewidencyjne 0.5000 ha, "
                    "z grafiki 0.5100 ha - bez ustalenia granic pole zostaje, a uzytki rozlicza "
                    "sie roznicowo. Ktore wartosci wpisac do stanu nowego?"));
}

TEST_F(ledger_change_outline_parcel_decisions,
       register_rows_deviate_from_the_settlement_from_2_m2) {
    struct Case {
        const char* settlement;
        const char* registered;
        double area;
        bool asked;
    };
    // One square metre is 0.0001 ha, so the bound of 0.00015 ha lies halfway between 1 and 2 m2.
    // Rounding noise in a difference such as 0.1001 - 0.1 therefore cannot change the result. The
    // two cases at the bound start from 0.0, which keeps their difference exact.
    const Case cases[] = {
        // 1 m2 on one key passes, 2 m2 do not.
        {R"([{"ofu": "R", "ozu": "", "ozk": "", "powierzchnia_ha": 0.1},
             {"ofu": "B", "ozu": "", "ozk": "", "powierzchnia_ha": 0.05}])",
         R"([{"ofu": "R", "ozu": "", "ozk": "", "powierzchnia_ha": 0.1001},
             {"ofu": "B", "ozu": "", "ozk": "", "powierzchnia_ha": 0.05}])",
         0.1501, false},
        {R"([{"ofu": "R", "ozu": "", "ozk": "", "powierzchnia_ha": 0.1},
             {"ofu": "B", "ozu": "", "ozk": "", "powierzchnia_ha": 0.05}])",
         R"([{"ofu": "R", "ozu": "", "ozk": "", "powierzchnia_ha": 0.1002},
             {"ofu": "B", "ozu": "", "ozk": "", "powierzchnia_ha": 0.05}])",
         0.1502, true},
        // The tolerance itself passes.
        {R"([{"ofu": "R", "ozu": "", "ozk": "", "powierzchnia_ha": 0.0}])",
         R"([{"ofu": "R", "ozu": "", "ozk": "", "powierzchnia_ha": 0.00015}])", 0.00015, false},
        {R"([{"ofu": "R", "ozu": "", "ozk": "", "powierzchnia_ha": 0.0}])",
         R"([{"ofu": "R", "ozu": "", "ozk": "", "powierzchnia_ha": 0.0001500001}])", 0.0001500001,
         true},
    };
    for (const Case& c : cases) {
        // Only the register flag is set, so the question depends on how far the rows are from the
        // settlement. The contour flag would raise it whatever the distance.
        Value rec = parcel(R"({"zmiana_ku_rejestr": true})");
        rec.set("ku_roznicowo", kal::json::parse(c.settlement));
        rec.set("ku_rejestr_nowe", kal::json::parse(c.registered));
        // The four areas are set to the sum of the register rows, for example 0.1001 + 0.05 =
        // 0.1501, so that neither the area question nor the balance question joins in.
        rec.set("pole_ewidencyjne_stare", Value(c.area));
        rec.set("pole_ewidencyjne_nowe", Value(c.area));
        rec.set("pow_geom_stara_ha", Value(c.area));
        rec.set("pow_geom_nowa_ha", Value(c.area));
        const Value got = decyzje_dzialki(rec);
        EXPECT_EQ(ids(got),
                  c.asked ? std::vector<std::string>{"ku_zrodlo:PL.1"} : std::vector<std::string>{})
            << c.registered;
    }
    Value rec = parcel(R"({
        "zmiana_ku_rejestr": true, "pole_ewidencyjne_nowe": 0.1502,
        "ku_roznicowo": [{"ofu": "R", "ozu": "", "ozk": "", "powierzchnia_ha": 0.1},
                         {"ofu": "B", "ozu": "", "ozk": "", "powierzchnia_ha": 0.05}],
        "ku_rejestr_nowe": [{"ofu": "R", "ozu": "", "ozk": "", "powierzchnia_ha": 0.1002},
                            {"ofu": "B", "ozu": "", "ozk": "", "powierzchnia_ha": 0.05}]})");
    // The remaining areas are brought to 0.1502, the sum of the register rows, so that the
    // question is about the deviation from the settlement alone.
    rec.set("pow_geom_stara_ha", Value(0.1502));
    rec.set("pow_geom_nowa_ha", Value(0.1502));
    rec.set("pole_ewidencyjne_stare", Value(0.1502));
    const Value got = decyzje_dzialki(rec);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]["question"],
              Value("Dzialka 12/3: rejestr klasouzytkow po edycji (R 0.1002, B 0.0500) odbiega o "
                    "wiecej niz 1 m2 od rozliczenia roznicowego (R 0.1000, B 0.0500). Ktore "
                    "wartosci wpisac do stanu nowego?"));
    // The geometry is not offered, since this record has no geometry rows and its boundaries did
    // not change.
    EXPECT_EQ(option_values(got[0]), (std::vector<std::string>{"roznicowo", "rejestr", "pomin"}));
    EXPECT_EQ(got[0]["recommended"], Value("roznicowo"));
}

TEST_F(ledger_change_outline_parcel_decisions, asked_land_use_source_suppresses_the_balance) {
    // The rows add up to 0.4 ha of 0.5 ha, but the land-use source is asked.
    const Value got = decyzje_dzialki(parcel(R"({
        "zmiana_ku_geom": true,
        "ku_rejestr_nowe": [{"ofu": "R", "ozu": "", "ozk": "", "powierzchnia_ha": 0.4}]})"));
    EXPECT_EQ(ids(got), (std::vector<std::string>{"ku_zrodlo:PL.1"}));
    // The same rows without the contour flag: no land-use question is asked, and the missing 0.1
    // ha now raises the balance question.
    const Value without = decyzje_dzialki(parcel(R"({
        "ku_rejestr_nowe": [{"ofu": "R", "ozu": "", "ozk": "", "powierzchnia_ha": 0.4}]})"));
    EXPECT_EQ(ids(without), (std::vector<std::string>{"bilans:PL.1"}));
}

TEST_F(ledger_change_outline_parcel_decisions, area_tolerance_is_inclusive_at_every_comparison) {
    struct Case {
        const char* changes;
        std::vector<std::string> ids;
    };
    // The tolerance is 0.00005 ha, half a square metre, and each comparison is tried at the bound
    // and just above it. One side is 0.0 so that the difference is exactly the literal; 0.50005 -
    // 0.5 would carry a rounding error and could miss the bound.
    const Case cases[] = {
        // The outline moved by exactly the tolerance: unchanged.
        {R"({"pow_geom_stara_ha": 0.0, "pow_geom_nowa_ha": 0.00005,
             "pole_ewidencyjne_stare": 0.0, "pole_ewidencyjne_nowe": 0.0})",
         {}},
        {R"({"pow_geom_stara_ha": 0.0, "pow_geom_nowa_ha": 0.0000500001,
             "pole_ewidencyjne_stare": 0.0, "pole_ewidencyjne_nowe": 0.0})",
         {"pole:PL.1"}},
        // The register area moved by exactly the tolerance: not the surveyor's change.
        {R"({"pow_geom_stara_ha": 0.0, "pow_geom_nowa_ha": 0.1,
             "pole_ewidencyjne_stare": 0.0, "pole_ewidencyjne_nowe": 0.00005})",
         {"pole:PL.1"}},
        {R"({"pow_geom_stara_ha": 0.0, "pow_geom_nowa_ha": 0.1,
             "pole_ewidencyjne_stare": 0.0, "pole_ewidencyjne_nowe": 0.0000500001})",
         {}},
        // Rows off the register area by exactly the tolerance: balanced.
        {R"({"pow_geom_stara_ha": 0.0, "pow_geom_nowa_ha": 0.0, "pole_ewidencyjne_nowe": 0.0,
             "ku_rejestr_nowe": [{"ofu": "R", "ozu": "", "ozk": "", "powierzchnia_ha": 0.00005}]})",
         {}},
        {R"({"pow_geom_stara_ha": 0.0, "pow_geom_nowa_ha": 0.0, "pole_ewidencyjne_nowe": 0.0,
             "ku_rejestr_nowe": [{"ofu": "R", "ozu": "", "ozk": "", "powierzchnia_ha": 0.0000500001}]})",
         {"bilans:PL.1"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ids(decyzje_dzialki(parcel(c.changes))), c.ids) << c.changes;
    }

    // The area note of the land-use question: the tolerance itself gives none.
    const char* base = R"({"zmiana_ku_geom": true, "pole_ewidencyjne_stare": 0.0,
                           "pole_ewidencyjne_nowe": 0.0, "pow_geom_stara_ha": 0.00005,
                           "pow_geom_nowa_ha": 0.00005})";
    Value rec = parcel(base);
    // The search text has a capital P and a space on both sides, so it finds the note and not
    // other mentions of the register area within a sentence.
    EXPECT_EQ(decyzje_dzialki(rec)[0]["question"].as_str().find(" Pole ewidencyjne "),
              std::string::npos);
    rec.set("pow_geom_stara_ha", Value(0.0000500001));
    rec.set("pow_geom_nowa_ha", Value(0.0000500001));
    // An area just above 0.00005 is written as 0.0001 with four decimals, so the two numbers in
    // the note visibly differ.
    EXPECT_NE(decyzje_dzialki(rec)[0]["question"].as_str().find(
                  " Pole ewidencyjne 0.0000 ha, z grafiki 0.0001 ha - bez ustalenia granic"),
              std::string::npos);
}

TEST_F(ledger_change_outline_parcel_decisions, missing_keys_fail_the_call) {
    // These keys are needed even for a parcel that raises no question. Reading them later, only
    // when a question needs them, would let an incomplete record pass unnoticed.
    for (const char* key : {"local_id", "numer", "status", "zmiana_ku_rejestr", "zmiana_ku_geom",
                            "pole_ewidencyjne_nowe", "pow_geom_nowa_ha", "pow_geom_stara_ha"}) {
        // A fresh record is built for each key, so that exactly one key is missing at a time.
        Value rec = parcel();
        rec.erase(key);
        EXPECT_THROW(decyzje_dzialki(rec), kal::KeyError) << key;
    }
    // The settlement rows are optional.
    Value rec = parcel();
    rec.erase("ku_roznicowo");
    // A missing list of settlement rows behaves like an empty one.
    EXPECT_EQ(decyzje_dzialki(rec), Value::list());
}

TEST_F(ledger_change_outline_parcel_decisions,
       settlement_rows_are_read_even_when_nothing_is_asked) {
    // No land-use flag is set, so no land-use question follows; a settlement
    // row whose area cannot be read still fails the call instead of passing
    // unnoticed.
    struct Case {
        const char* row;
        const char* error;
    };
    // Three ways in which an area cannot be read, each with its own error: text that is no number,
    // a null, and no area key at all.
    const Case cases[] = {
        {R"({"ofu": "R", "ozu": "", "ozk": "", "powierzchnia_ha": "x"})", "ValueError"},
        {R"({"ofu": "R", "ozu": "", "ozk": "", "powierzchnia_ha": null})", "TypeError"},
        {R"({"ofu": "R", "ozu": "", "ozk": ""})", "KeyError"},
    };
    for (const Case& c : cases) {
        Value rec = parcel();
        rec.set("ku_roznicowo", Value::list({kal::json::parse(c.row)}));
        // This word stays if nothing is thrown, so a failed comparison shows which error came
        // instead, or that none came. An exception of another type leaves the try block and fails
        // the test by itself.
        std::string raised = "nothing";
        try {
            decyzje_dzialki(rec);
        } catch (const kal::KeyError&) {
            raised = "KeyError";
        } catch (const kal::TypeError&) {
            raised = "TypeError";
        } catch (const kal::ValueError&) {
            raised = "ValueError";
        }
        EXPECT_EQ(raised, c.error) << c.row;
    }
    // Readable rows with nothing changed give no question.
    Value rec = parcel();
    rec.set("ku_roznicowo",
            kal::json::parse(R"([{"ofu": "R", "ozu": "", "ozk": "", "powierzchnia_ha": "-0.1"}])"));
    // The area "-0.1" is text that can be read and is negative, but the warning about negative
    // rows belongs to the land-use question, which is not asked here.
    EXPECT_EQ(decyzje_dzialki(rec), Value::list());
}

TEST_F(ledger_change_outline_parcel_decisions, remark_on_register_rows_off_the_geometry_by_5_m2) {
    struct Case {
        const char* changes;
        bool remark;
    };
    // The bound is 0.0005 ha, or 5 m2, for each land use, and a difference of exactly that much
    // gives no remark. Starting from 0.0 keeps the difference exact; the cases at 0.3 stay clear
    // of the bound with 4 and 6 m2. An empty register list gives no remark even when the geometry
    // has rows.
    const Case cases[] = {
        {R"({"ku_rejestr_nowe": [{"ofu": "R", "ozu": "", "ozk": "", "powierzchnia_ha": 0.0}],
             "ku_geom_nowe": [{"ofu": "R", "ozu": "", "ozk": "", "powierzchnia_ha": 0.0005}]})",
         false},
        {R"({"ku_rejestr_nowe": [{"ofu": "R", "ozu": "", "ozk": "", "powierzchnia_ha": 0.0}],
             "ku_geom_nowe": [{"ofu": "R", "ozu": "", "ozk": "", "powierzchnia_ha": 0.0005000001}]})",
         true},
        {R"({"ku_rejestr_nowe": [{"ofu": "R", "ozu": "", "ozk": "", "powierzchnia_ha": 0.3}],
             "ku_geom_nowe": [{"ofu": "R", "ozu": "", "ozk": "", "powierzchnia_ha": 0.3004}]})",
         false},
        {R"({"ku_rejestr_nowe": [{"ofu": "R", "ozu": "", "ozk": "", "powierzchnia_ha": 0.3}],
             "ku_geom_nowe": [{"ofu": "R", "ozu": "", "ozk": "", "powierzchnia_ha": 0.3006}]})",
         true},
        // Another set of land uses always differs.
        {R"({"ku_rejestr_nowe": [{"ofu": "R", "ozu": "", "ozk": "", "powierzchnia_ha": 0.3}],
             "ku_geom_nowe": [{"ofu": "B", "ozu": "", "ozk": "", "powierzchnia_ha": 0.3}]})",
         true},
        // With settlement rows the land-use question covers it.
        {R"({"ku_rejestr_nowe": [{"ofu": "R", "ozu": "", "ozk": "", "powierzchnia_ha": 0.3}],
             "ku_geom_nowe": [{"ofu": "B", "ozu": "", "ozk": "", "powierzchnia_ha": 0.3}],
             "ku_roznicowo": [{"ofu": "R", "ozu": "", "ozk": "", "powierzchnia_ha": 0.3}]})",
         false},
        {R"({"ku_rejestr_nowe": [],
             "ku_geom_nowe": [{"ofu": "B", "ozu": "", "ozk": "", "powierzchnia_ha": 0.3}]})",
         false},
    };
    for (const Case& c : cases) {
        Value rec = parcel(c.changes);
        // The flag is set after the changes of the case and each case runs twice. With the flag
        // off there is no remark, not even for rows that gave one a moment before.
        rec.set("zmiana_ku_rejestr", Value(true));
        EXPECT_EQ(uwagi_dzialki(rec).size(), c.remark ? 1u : 0u) << c.changes;
        rec.set("zmiana_ku_rejestr", Value(false));
        EXPECT_TRUE(uwagi_dzialki(rec).empty()) << c.changes;
    }
    const TextList remark = uwagi_dzialki(parcel(R"({
        "zmiana_ku_rejestr": true,
        "ku_rejestr_nowe": [{"ofu": "R", "ozu": "R", "ozk": "IVa", "powierzchnia_ha": 0.3}],
        "ku_geom_nowe": [{"ofu": "R", "ozu": "R", "ozk": "IVa", "powierzchnia_ha": 0.31}]})"));
    // The rows are 0.01 ha apart, which is 100 m2. They are written in the same form as in the
    // questions, and the remark is plain text without an id or options.
    EXPECT_EQ(remark, (TextList{"Dzialka 12/3: rejestr (R-RIVa 0.3000) odbiega od geometrii "
                                "(R-RIVa 0.3100) o wiecej niz 5 m2 na uzytek."}));
    // The tests stop at the first that fails: later keys are not read.
    EXPECT_TRUE(
        uwagi_dzialki(kal::json::parse(R"({"numer": "1", "zmiana_ku_rejestr": false})")).empty());
}

TEST_F(ledger_change_outline_parcel_decisions, same_building_area_means_less_than_half_a_metre) {
    struct Case {
        Value a;
        Value b;
        bool same;
    };
    // The limit is strict: 120.5 against 120 is off by exactly 0.5 and is not the same, while
    // 120.49999 is. Text may have a decimal comma, outer spaces or an exponent, so "1.202e2" is
    // 120.2 and lies 0.2 from 120. Null, empty or unreadable text never matches, not even itself,
    // and neither do "inf" and "nan", since inf - inf is NaN and NaN is not below any limit.
    const Case cases[] = {
        {Value("120,4"), Value("120"), true},  {Value("120,5"), Value("120"), false},
        {Value("119,5"), Value("120"), false}, {Value("120.49999"), Value("120"), true},
        {Value(""), Value("120"), false},      {Value(" 120 "), Value("1.202e2"), true},
        {Value(120.4), Value(120), true},      {Value(), Value("120"), false},
        {Value("abc"), Value("abc"), false},   {Value("inf"), Value("inf"), false},
        {Value("nan"), Value("nan"), false},   {Value("12,0,4"), Value("12"), false},
    };
    for (const Case& c : cases) {
        // Each pair is compared both ways round, because the answer must not depend on which area
        // comes first.
        EXPECT_EQ(same_area_m2(c.a, c.b), c.same)
            << kal::py::py_repr(c.a) << " " << kal::py::py_repr(c.b);
        EXPECT_EQ(same_area_m2(c.b, c.a), c.same)
            << kal::py::py_repr(c.b) << " " << kal::py::py_repr(c.a);
    }
}

} // namespace
} // namespace kal::operat::ledger_change_outline
