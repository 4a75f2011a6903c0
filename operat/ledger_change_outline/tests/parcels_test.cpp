/*
 * Checks the parcel analysis on small hand-made drawings whose areas can be worked out by hand.
 * The helpers build entities that hold both a present state and a register snapshot;
 * `analizuj_dzialki` compares the two and returns a list of records, which the tests read by key.
 * Land-use contours go into the same drawing, since a parcel's geometric rows come from the
 * contours lying over it. The planning adapter is looked up through the process-wide plugin
 * registry, so the tests that remove it do so before the call. Later tests turn to the helper
 * functions for attribute changes, row rounding and bounding boxes.
 */
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/value/json.hpp"
#include "common/value/numbers.hpp"
#include "host/planning_adapter/planning_adapter.hpp"
#include "operat/ledger_change_outline/ledger_change_outline.hpp"
#include "operat/ledger_change_outline/tests/fixture.hpp"

namespace kal::operat::ledger_change_outline {
namespace {

using testing::entity;
using testing::square;
using ledger_change_outline_parcels = testing::PlannerTest;

// The order of the items matters, because the tests compare whole lists of reasons with it. An
// empty argument gives an empty list, which stands for "no reason found".
Value texts(std::initializer_list<const char*> items) {
    Value list = Value::list();
    for (const char* item : items) {
        list.push_back(Value(item));
    }
    return list;
}

/// A parcel with its register snapshot: the outline and attributes as given.
EntityPtr parcel(const std::string& status, PointList now, PointList before, Value attributes,
                 Value original) {
    EntityPtr ent = entity("EGDE", status, std::move(now), std::move(attributes));
    // Each parcel built here gets the same local id, so a test that needs to tell two parcels
    // apart by id has to set another one itself.
    ent->gml_local_id = "D1";
    ent->gml_original_points = std::move(before);
    ent->gml_original_attributes = std::move(original);
    return ent;
}

// A land-use contour whose code `ofu` is set in the present attributes only; no snapshot of
// attributes is given. Between the two states such a contour can therefore differ in outline, not
// in a recorded earlier code.
EntityPtr land_use(const std::string& status, PointList now, PointList before, const char* ofu) {
    EntityPtr ent = entity("EGUG", status, std::move(now), Value::map({{"ofu", Value(ofu)}}));
    ent->gml_original_points = std::move(before);
    return ent;
}

// The adapter is taken away first, so an empty result also shows that it is not required while
// there is no parcel to analyse. The last test in the file removes it in the same way and passes
// one parcel, which then fails.
TEST_F(ledger_change_outline_parcels, an_empty_drawing_binds_nothing) {
    kal::plugin::Registry::instance().remove(kal::host::planning_adapter::MODULE_NAME);
    EXPECT_EQ(analizuj_dzialki({}), Value::list());
}

TEST_F(ledger_change_outline_parcels, a_new_parcel_has_no_register_state) {
    // The side of 100 m gives 10,000 m2, which is 1 ha. The register area is written with a
    // decimal comma, "1,0", and has to read as the number 1.0; the parcel number 810 is the last
    // dotted part of the full identifier.
    const EntityPtr d = parcel("new", square(0, 0, 100), {},
                               Value::map({{"numer_dzialki", Value("061304_5.0012.810")},
                                           {"pole_ewidencyjne", Value("1,0")}}),
                               Value());
    const Value records = analizuj_dzialki({d});
    ASSERT_EQ(records.size(), 1u);
    const Value& r = records[0];
    // The vectors are compared in order, so the sequence of the keys is fixed here as well as
    // their names. Adding, dropping or moving a key in the record breaks this expectation.
    EXPECT_EQ(r.keys(), (std::vector<std::string>{"local_id",
                                                  "isd_spd_1",
                                                  "identyfikator",
                                                  "numer",
                                                  "status",
                                                  "pole_ewidencyjne_stare",
                                                  "pole_ewidencyjne_nowe",
                                                  "pow_geom_stara_ha",
                                                  "pow_geom_nowa_ha",
                                                  "roznica_ksztaltu_m2",
                                                  "ku_rejestr_stare",
                                                  "ku_rejestr_nowe",
                                                  "ku_geom_stare",
                                                  "ku_geom_nowe",
                                                  "ku_roznicowo",
                                                  "zmiana_ku_rejestr",
                                                  "zmiana_ku_geom",
                                                  "zmiana_atrybutow",
                                                  "zmiana_tylko_konturow",
                                                  "wzde",
                                                  "powody"}));
    EXPECT_EQ(r["numer"], Value("810"));
    EXPECT_EQ(r["status"], Value("new"));
    // The two kinds of area show a missing earlier state differently: the register area is null,
    // while the geometric area below is the number 0.0. Code reading the record must not treat the
    // pair alike.
    EXPECT_TRUE(r["pole_ewidencyjne_stare"].is_none());
    EXPECT_EQ(r["pole_ewidencyjne_nowe"], Value(1.0));
    EXPECT_EQ(r["pow_geom_stara_ha"], Value(0.0));
    // Outside PL-2000 and PL-1992 the planar area stands.
    EXPECT_EQ(r["pow_geom_nowa_ha"], Value(1.0));
    // With no earlier outline to compare, the shape difference stays at zero instead of counting
    // the whole parcel. That is why the reasons hold only the one for a new parcel and none about
    // boundaries.
    EXPECT_EQ(r["roznica_ksztaltu_m2"], Value(0.0));
    EXPECT_EQ(r["ku_rejestr_stare"], Value::list());
    EXPECT_EQ(r["ku_geom_stare"], Value::list());
    EXPECT_EQ(r["powody"], texts({"dzialka nowa"}));
    EXPECT_EQ(r["wzde"], Value("proponowane"));
    EXPECT_EQ(r["isd_spd_1"], Value(false));
}

TEST_F(ledger_change_outline_parcels, a_deleted_parcel_has_no_present_state) {
    // The attributes are passed as the present ones and the snapshot is left empty, yet the values
    // are expected in the `_stare` fields. For a deleted parcel the entity's own data is thus the
    // old state: 10 m by 10 m is 100 m2, or 0.01 ha.
    const Value attributes =
        Value::map({{"numer_dzialki", Value("5")}, {"pole_ewidencyjne", Value("0.01")}});
    const EntityPtr d = parcel("deleted", square(0, 0, 10), {}, attributes, Value());
    const Value r = analizuj_dzialki({d})[0];
    EXPECT_TRUE(r["pole_ewidencyjne_nowe"].is_none());
    EXPECT_EQ(r["pole_ewidencyjne_stare"], Value(0.01));
    EXPECT_EQ(r["pow_geom_nowa_ha"], Value(0.0));
    EXPECT_EQ(r["pow_geom_stara_ha"], Value(0.01));
    EXPECT_EQ(r["ku_rejestr_nowe"], Value::list());
    EXPECT_EQ(r["powody"], texts({"dzialka usunieta"}));
}

TEST_F(ledger_change_outline_parcels, the_boundary_reason_starts_above_the_shape_tolerance) {
    struct Case {
        double width;
        Value expected_reasons;
    };
    // The outlines differ by a strip 0.125 m high, so the width sets the difference: 0.08 x 0.125
    // = 0.01 m2 is still tolerated, 0.0808 x 0.125 = 0.0101 m2 is not. The message rounds to two
    // decimals, so it shows 0.01 even for the value above the limit.
    const std::vector<Case> cases = {
        {0.08, texts({})},
        {0.0808, texts({"zmiana granic (0.01 m2 roznicy)"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        // The same attribute stands on both sides, so the outline is the only thing that can give
        // a reason, and without one the record must fall to `brak_zmian_merytorycznych`.
        const EntityPtr d =
            parcel("modified", {{0, 0}, {c.width, 0}, {c.width, 10.125}, {0, 10.125}},
                   {{0, 0}, {c.width, 0}, {c.width, 10}, {0, 10}}, Value::map({{"a", Value(1)}}),
                   Value::map({{"a", Value(1)}}));
        const Value r = analizuj_dzialki({d})[0];
        EXPECT_EQ(r["powody"], c.expected_reasons);
        EXPECT_EQ(r["wzde"],
                  Value(c.expected_reasons.empty() ? "brak_zmian_merytorycznych" : "proponowane"));
    }
}

TEST_F(ledger_change_outline_parcels, an_infinite_shape_difference_is_written_inf) {
    // The earlier outline has just two points and encloses no area, so no finite difference can be
    // formed. The record holds null for it while the reason text spells out "inf", and no
    // settlement by difference is made.
    const EntityPtr d =
        parcel("modified", square(0, 0, 10), {{0, 0}, {1, 1}}, Value::map(), Value());
    const Value r = analizuj_dzialki({d})[0];
    EXPECT_TRUE(r["roznica_ksztaltu_m2"].is_none());
    EXPECT_EQ(r["powody"], texts({"zmiana granic (inf m2 roznicy)"}));
    EXPECT_EQ(r["ku_roznicowo"], Value::list());
}

TEST_F(ledger_change_outline_parcels, register_areas_change_beyond_half_a_square_metre) {
    struct Case {
        const char* before;
        const char* after;
        bool changed;
    };
    // Areas are in hectares, so half a square metre is 0.00005. From 1.2345 to 1.23454 is 0.00004
    // and passes as unchanged; to 1.2346 is 0.0001 and counts. The step to 1.23455 is nominally
    // the limit itself, but doubles of this size cannot hold that difference exactly, so the
    // expected result depends on how the subtraction rounds. In the last row 0.00005 is half of
    // 0.0001 in binary too, and the difference is exact.
    const std::vector<Case> cases = {{"1.2345", "1.23454", false},
                                     {"1.2345", "1.2346", true},
                                     {"1.2345", "1.23455", true},
                                     {"1.2345", "1.2345", false},
                                     // A difference of exactly the tolerance is no change.
                                     {"0.0001", "0.00005", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.after);
        const EntityPtr d = parcel("modified", square(0, 0, 10), square(0, 0, 10),
                                   Value::map({{"pole_ewidencyjne", Value(c.after)}}),
                                   Value::map({{"pole_ewidencyjne", Value(c.before)}}));
        const Value r = analizuj_dzialki({d})[0];
        // Only the presence of this one reason is tested, which leaves room for other reasons in
        // the same list.
        EXPECT_EQ(r["powody"].includes(Value("zmiana pola ewidencyjnego")), c.changed);
    }
}

TEST_F(ledger_change_outline_parcels,
       attribute_changes_skip_internal_keys_land_use_and_empty_addresses) {
    // Each key stands for one rule. A leading underscore marks an internal key, `klasouzytki` is
    // left out here, and an address filled in where the register had only a blank is no change.
    // Numbers compare by value, so 1 equals 1.0, but the text "1" differs from the number 1.
    const EntityPtr d =
        parcel("modified", square(0, 0, 10), square(0, 0, 10),
               Value::map({{"numer_kw", Value("KW/2")},
                           {"_wewn", Value(2)},
                           {"adres_miejscowosc", Value("Lublin")},
                           {"klasouzytki", Value::list()},
                           {"n", Value(1)},
                           {"t", Value("1")}}),
               Value::map({{"numer_kw", Value("KW/1")},
                           {"_wewn", Value(1)},
                           {"adres_miejscowosc", Value(" ")},
                           {"klasouzytki", Value::list({Value::map({{"ofu", Value("R")}})})},
                           {"n", Value(1.0)},
                           {"t", Value(1)}}));
    EXPECT_EQ(attr_changes(*d), (std::vector<std::string>{"numer_kw", "t"}));
    // Once the earlier address holds real text, the same present value counts as a change. The
    // names come back sorted, not in the order of the map.
    d->gml_original_attributes.set("adres_miejscowosc", Value("Swidnik"));
    EXPECT_EQ(attr_changes(*d), (std::vector<std::string>{"adres_miejscowosc", "numer_kw", "t"}));
    // A key on one side only reads as null on the other.
    d->gml_attributes.set("nowy", Value());
    // Zero is a value and differs from the null that stands for the missing key, so `nowy2` is
    // reported while `nowy`, null on both sides, is not.
    d->gml_attributes.set("nowy2", Value(0));
    EXPECT_EQ(attr_changes(*d),
              (std::vector<std::string>{"adres_miejscowosc", "nowy2", "numer_kw", "t"}));
    // An empty snapshot means there is nothing to compare with, so the result is empty; otherwise
    // each filled attribute would be listed as changed.
    d->gml_original_attributes = Value::map();
    EXPECT_TRUE(attr_changes(*d).empty());
}

TEST_F(ledger_change_outline_parcels,
       unchanged_parcels_are_taken_in_only_by_a_changed_contour_that_changes_their_rows) {
    // The parcel's register rows say R on the whole parcel.
    const Value registered = Value::map(
        {{"numer_dzialki", Value("7")},
         {"klasouzytki",
          Value::list({Value::map({{"ofu", Value("R")}, {"powierzchnia_ha", Value(0.01)}})})}});
    // The empty status and empty snapshot mean that the parcel itself was not edited. Whether it
    // gets a record then depends wholly on the contours passed along with it.
    const EntityPtr unchanged = parcel("", square(0, 0, 10), {}, registered, Value());
    // A land-use contour moved from the left half to cover the whole parcel.
    const EntityPtr moved =
        land_use("modified", square(0, 0, 10), {{0, 0}, {5, 0}, {5, 10}, {0, 10}}, "R");
    const EntityPtr other = land_use("", {{5, 0}, {10, 0}, {10, 10}, {5, 10}}, {}, "B");
    const Value records = analizuj_dzialki({unchanged, moved, other});
    ASSERT_EQ(records.size(), 1u);
    // The record says "modified" although the entity's own status is empty. The register flag
    // stays false because the parcel's attributes did not change; only the rows measured from the
    // contours did, with R growing from 0.005 ha to the whole 0.01 ha.
    EXPECT_EQ(records[0]["status"], Value("modified"));
    EXPECT_EQ(records[0]["zmiana_tylko_konturow"], Value(true));
    EXPECT_EQ(records[0]["powody"], texts({"zmiana konturow uzytkow/klasyfikacyjnych na dzialce"}));
    EXPECT_EQ(records[0]["zmiana_ku_rejestr"], Value(false));
    EXPECT_EQ(records[0]["zmiana_ku_geom"], Value(true));

    // A contour whose box only touches the parcel at an edge makes it a
    // candidate; its rows do not change, so there is no record.
    const EntityPtr touching = land_use("modified", square(10, 0, 5), square(10, 0, 6), "S");
    // The parcel ends at x = 10, where the contour begins, in its old and new outline alike. The
    // box test takes a shared edge as overlap, but the common area is zero both times, so the rows
    // stay equal.
    EXPECT_EQ(analizuj_dzialki({unchanged, touching}), Value::list());
    // A far contour leaves it alone, and so does an unchanged one.
    EXPECT_EQ(analizuj_dzialki({unchanged, land_use("new", square(100, 100, 5), {}, "S")}),
              Value::list());
    // This contour covers half of the parcel, but its status is empty. Overlap alone is not
    // enough: the contour must itself have changed.
    EXPECT_EQ(analizuj_dzialki({unchanged, other}), Value::list());
}

TEST_F(ledger_change_outline_parcels, decorations_texts_and_other_codes_are_never_analysed) {
    // The three entities are all new and have a valid outline, and each misses a single condition:
    // the first by its decoration flag, the second by its entity type, the third by its code.
    EntityPtr decoration = parcel("new", square(0, 0, 10), {}, Value::map(), Value());
    decoration->is_decoration = true;
    EntityPtr label = parcel("new", square(0, 0, 10), {}, Value::map(), Value());
    label->entity_type = "MTEXT";
    EntityPtr building = entity("EGBU", "new", square(0, 0, 10));
    EXPECT_EQ(analizuj_dzialki({decoration, label, building}), Value::list());
}

TEST_F(ledger_change_outline_parcels,
       land_use_rows_are_read_from_the_contours_and_settled_by_difference) {
    const Value registered = Value::map(
        {{"pole_ewidencyjne", Value("0.0100")},
         {"klasouzytki",
          Value::list({Value::map({{"ofu", Value("R")}, {"powierzchnia_ha", Value(0.005)}}),
                       Value::map({{"ofu", Value("B")}, {"powierzchnia_ha", Value(0.005)}})})}});
    // The same attributes serve as present state and snapshot, and the outline is kept too. Any
    // change in the record must therefore come from the contours, whose common border moves from x
    // = 5 to x = 6.
    const EntityPtr d =
        parcel("modified", square(0, 0, 10), square(0, 0, 10), registered, registered);
    const EntityPtr r_use = land_use("modified", {{0, 0}, {6, 0}, {6, 10}, {0, 10}},
                                     {{0, 0}, {5, 0}, {5, 10}, {0, 10}}, "R");
    const EntityPtr b_use = land_use("modified", {{6, 0}, {10, 0}, {10, 10}, {6, 10}},
                                     {{5, 0}, {10, 0}, {10, 10}, {5, 10}}, "B");
    // The capture has to exist before the analysis runs, since the checks at the end look at what
    // was printed during the call.
    const kal::console::ConsoleCapture capture;
    const Value r = analizuj_dzialki({d, r_use, b_use})[0];
    EXPECT_EQ(r["ku_geom_stare"][0]["powierzchnia_ha"], Value(0.005));
    EXPECT_EQ(r["ku_geom_nowe"][0]["powierzchnia_ha"], Value(0.006));
    EXPECT_EQ(r["ku_geom_nowe"][1]["powierzchnia_ha"], Value(0.004));
    EXPECT_EQ(r["zmiana_ku_geom"], Value(true));
    EXPECT_EQ(r["zmiana_ku_rejestr"], Value(false));
    ASSERT_EQ(r["ku_roznicowo"].size(), 2u);
    // The settled area is the register area plus the geometric change: R has 0.005 + (0.006 -
    // 0.005) = 0.006 ha, B has 0.005 - 0.001 = 0.004 ha. The sums are made in floating point, so a
    // small tolerance is allowed.
    EXPECT_NEAR(r["ku_roznicowo"][0]["powierzchnia_ha"].as_float(), 0.006, 1e-12);
    EXPECT_NEAR(r["ku_roznicowo"][1]["powierzchnia_ha"].as_float(), 0.004, 1e-12);
    // The contour computation and the ellipsoid area run in silence; the
    // check of the boundary points prints.
    EXPECT_EQ(capture.text().find("Klasouzytki"), std::string::npos);
    EXPECT_EQ(capture.text().find("POLE ELIPSOIDA"), std::string::npos);
    EXPECT_NE(capture.text().find("ISD/SPD"), std::string::npos);
}

/// "OFU:area" of each row, the areas with four decimals.
std::string settled_text(const Value& rows) {
    // No rows give an empty text, which is how the table below states that there was no
    // settlement. Fixed decimals make the comparison independent of the last bits of the sums.
    std::string text;
    for (const Value& row : rows.elements()) {
        text += (text.empty() ? "" : " ") + row["ofu"].as_str() + ":" +
                kal::py::fixed(row["powierzchnia_ha"].as_float(), 4);
    }
    return text;
}

TEST_F(ledger_change_outline_parcels, the_settlement_by_difference_follows_its_three_conditions) {
    // A parcel of 1 ha registered as R 0.3 and B 0.7; the contours split it
    // at x = r_before before the edit and at x = r_after after it.
    const auto registered = [](const char* precision) {
        // Built afresh for each state, so that present attributes and snapshot differ in nothing
        // but the accuracy code.
        return Value::map(
            {{"pole_ewidencyjne", Value("1.0000")},
             {"dokladnosc_reprezentacji_pola", Value(precision)},
             {"klasouzytki",
              Value::list({Value::map({{"ofu", Value("R")}, {"powierzchnia_ha", Value(0.3)}}),
                           Value::map({{"ofu", Value("B")}, {"powierzchnia_ha", Value(0.7)}})})}});
    };
    struct Case {
        const char* note;
        double width_now;
        const char* precision_before;
        const char* precision_now;
        double r_before;
        double r_after;
        std::string expected;
    };
    // In the first two rows R grows from 0.5000 to 0.5123 ha on the drawing, a change of 0.0123.
    // Added to the registered 0.3 it gives 0.3123 at a step of 0.0001, and 0.31 at a step of 0.01.
    // B loses the same amount from 0.7, so both rows still add up to 1 ha.
    const Case cases[] = {
        // The pre-edit accuracy (1: 0.0001 ha) gives the step, not the present one (2: 0.01 ha).
        {"pre-edit step", 100.0, "1", "2", 50.0, 51.23, "R:0.3123 B:0.6877"},
        {"pre-edit step, the other way", 100.0, "2", "1", 50.0, 51.23, "R:0.3100 B:0.6900"},
        // The unrounded geometric rows: R grows by 0.00002 ha, which the rows
        // rounded to four decimals would make 0.0001 ha.
        {"unrounded rows", 100.0, "1", "1", 50.004, 50.006, "R:0.3000 B:0.7000"},
        // A boundary change (1 m2) leaves no settlement.
        {"boundary changed", 100.01, "1", "1", 50.0, 51.23, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        // Mind the order of the arguments: `parcel` takes the present attributes before the
        // snapshot, whereas the table lists the earlier accuracy first. Swapped, the first two
        // cases would test the opposite rule.
        const EntityPtr d =
            parcel("modified", {{0, 0}, {c.width_now, 0}, {c.width_now, 100}, {0, 100}},
                   square(0, 0, 100), registered(c.precision_now), registered(c.precision_before));
        const EntityPtr r_use =
            land_use("modified", {{0, 0}, {c.r_after, 0}, {c.r_after, 100}, {0, 100}},
                     {{0, 0}, {c.r_before, 0}, {c.r_before, 100}, {0, 100}}, "R");
        // The present outline ends at `width_now` and the earlier one at 100, so R and B together
        // fill the parcel in both states, also when its boundary moved.
        const EntityPtr b_use = land_use(
            "modified", {{c.r_after, 0}, {c.width_now, 0}, {c.width_now, 100}, {c.r_after, 100}},
            {{c.r_before, 0}, {100, 0}, {100, 100}, {c.r_before, 100}}, "B");
        const kal::console::ConsoleCapture quiet;
        const Value r = analizuj_dzialki({d, r_use, b_use})[0];
        EXPECT_EQ(settled_text(r["ku_roznicowo"]), c.expected)
            << kal::json::dumps(r["ku_geom_nowe"]);
    }
}

TEST_F(ledger_change_outline_parcels, round_ku_and_boxes) {
    Value row = Value::map({{"ofu", Value("R")},
                            {"ozu", Value("")},
                            {"ozk", Value("")},
                            {"powierzchnia_ha", Value(0.12345678)},
                            {"x", Value(1)}});
    // Only the area is rounded, here from 0.12345678 to 0.1235. Keys that the function has no use
    // for, such as `x`, must come through unchanged.
    EXPECT_EQ(round_ku(Value::list({row})),
              Value::list({Value::map({{"ofu", Value("R")},
                                       {"ozu", Value("")},
                                       {"ozk", Value("")},
                                       {"powierzchnia_ha", Value(0.1235)},
                                       {"x", Value(1)}})}));
    EXPECT_THROW(round_ku(Value::list({Value(1)})), kal::TypeError);
    EXPECT_FALSE(bbox({}).has_value());
    // Boxes are given as lower corner and then upper corner. Meeting in the single point (1, 1)
    // already counts as overlap; a gap of 0.001 does not. No points give no box at all, not a box
    // of zero size.
    EXPECT_TRUE(bbox_overlap(BBox{0, 0, 1, 1}, BBox{1, 1, 2, 2}));
    EXPECT_FALSE(bbox_overlap(BBox{0, 0, 1, 1}, BBox{1.001, 0, 2, 1}));
}

TEST_F(ledger_change_outline_parcels, a_land_use_row_of_the_wrong_kind_is_named_in_polish) {
    // A row that is no object, and an area that is neither a number nor
    // its text: the refusal names the kind in Polish, never the runtime's
    // English type name.
    const auto with_area = [](const Value& area) {
        return Value::map({{"ofu", Value("R")}, {"powierzchnia_ha", area}});
    };
    struct Case {
        Value row;
        std::string expected;
    };
    const std::string row_no = "Klasoużytek nie jest obiektem (jest: ";
    const std::string area_no = "Powierzchnia klasoużytku nie jest liczbą (jest: ";
    // Texts and numbers are quoted with their value, while lists, objects and booleans are named
    // by kind alone. A null area is refused like any other wrong kind; it is not read as zero.
    const std::vector<Case> cases = {
        {Value(), row_no + "brak wartości (null))"},
        {Value("R"), row_no + "tekst 'R')"},
        {Value(7), row_no + "liczba 7)"},
        {Value(0.5), row_no + "liczba 0.5)"},
        {Value::list({Value(1)}), row_no + "lista)"},
        {Value(false), row_no + "wartość logiczna)"},
        {with_area(Value()), area_no + "brak wartości (null))"},
        {with_area(Value::map({{"ha", 1}})), area_no + "obiekt)"},
        {with_area(Value::list({Value(1)})), area_no + "lista)"},
    };
    // The word boundaries are needed because the Polish "lista" begins with "list"; without them
    // the correct messages would match.
    const std::regex english("\\b(NoneType|dict|str|list|int|float|bool)\\b");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // The message has to be read, so the exception is caught by hand. If `round_ku` returns
        // normally, the added failure reports it; without that line such a case would pass
        // unnoticed.
        try {
            round_ku(Value::list({c.row}));
            ADD_FAILURE() << "rounded";
        } catch (const kal::TypeError& e) {
            EXPECT_EQ(std::string(e.what()), c.expected);
            EXPECT_FALSE(std::regex_search(std::string(e.what()), english));
        }
    }
}

TEST_F(ledger_change_outline_parcels, a_missing_bridge_fails_the_analysis_of_a_parcel) {
    // With a parcel to analyse, the missing adapter must surface as an import error. A silent
    // empty list would look the same as a drawing without changes.
    kal::plugin::Registry::instance().remove(kal::host::planning_adapter::MODULE_NAME);
    const EntityPtr d = parcel("new", square(0, 0, 10), {}, Value::map(), Value());
    EXPECT_THROW(analizuj_dzialki({d}), kal::ImportError);
}

} // namespace
} // namespace kal::operat::ledger_change_outline
