// Registered and geometric areas, register-state views, shape change, the
// area list and the area recalculation.

#include <gtest/gtest.h>

#include "sketchboard/delta_publisher/delta_publisher.hpp"
#include "sketchboard/delta_publisher/tests/fixture.hpp"

using namespace kal::sketchboard::delta_publisher::testing;
namespace cr = kal::host::coordinate_rounding;

namespace {

// Compares the area written in a parcel's attributes with the area measured from its points, and
// follows what depends on the difference: the list offered for recalculation, the recalculation
// itself and the warning when an outline changed but its area didn't. Each parcel is registered
// first and edited afterwards, so its register outline and attributes stay available beside the
// current ones. The listing, the recalculation and the warning work on the same entities, and the
// last two take the keys of the chosen parcels. Outlines are simple rectangles, which lets the
// expected differences be worked out by hand.
class parcel_areas : public ModuleTest {};

// Index 2 is the upper right corner, the one the tests move to change an outline.
PointList rect(double x0, double y0, double w, double h) {
    return {{x0, y0}, {x0 + w, y0}, {x0 + w, y0 + h}, {x0, y0 + h}};
}

// The id goes into both the identifier and the local id, so "12" gives 061304_5.0001.12 and the
// key "dz12|v1".
EntityPtr parcel(const std::string& id, PointList points, Value pole,
                 const char* status = "from_gml") {
    auto ent = register_entity("EGDE", std::move(points),
                               Value::map({{"identyfikator_dzialki", Value("061304_5.0001." + id)},
                                           {"pole_ewidencyjne", std::move(pole)},
                                           {cr::SOURCE_GEOMETRY_DECIMALS_ATTR, Value(4)}}));
    // Set after the registration, which leaves the register state in place for every status.
    ent->gml_status = status;
    ent->gml_local_id = "dz" + id;
    ent->gml_version_id = "v1";
    return ent;
}

} // namespace

TEST_F(parcel_areas, registered_area_reads_a_decimal_comma_and_gives_zero_for_nothing) {
    const std::pair<Value, double> cases[] = {
        {Value("0,1234"), 0.1234}, {Value("0.5"), 0.5}, {Value(2), 2.0},
        {Value(""), 0.0},          {Value(), 0.0},      {Value("abc"), 0.0},
    };
    // Unreadable text counts as zero just like an empty one, so a caller can't tell the two apart
    // by the result.
    for (const auto& [pole, area] : cases) {
        EXPECT_DOUBLE_EQ(
            dpd::egib_parcel_registered_area_ha(*parcel("1", rect(0, 0, 10, 10), pole)), area);
    }
    // Here the attribute is absent, while the cases above include one that is present but empty.
    auto bare = parcel("1", rect(0, 0, 10, 10), Value());
    bare->gml_attributes = Value::map();
    EXPECT_DOUBLE_EQ(dpd::egib_parcel_registered_area_ha(*bare), 0.0);
}

TEST_F(parcel_areas, geometric_area_is_absent_without_the_ledger_or_a_measurable_outline) {
    auto ent = parcel("1", rect(0, 0, 100, 100), Value("1.0"));
    // 100 m by 100 m is 10 000 m2, that is 1 ha.
    EXPECT_DOUBLE_EQ(*dpd::egib_parcel_geometric_area_ha(*ent), 1.0);
    // Two points enclose nothing: the result is absent, not zero.
    ent->points = {{0, 0}, {1, 1}};
    EXPECT_FALSE(dpd::egib_parcel_geometric_area_ha(*ent));
    // Done last because nothing in this test puts the module back. The good outline is restored
    // next, so only the missing ledger can explain the absent result.
    kal::plugin::Registry::instance().remove(kal::host::lot_ledger::MODULE_NAME);
    ent->points = rect(0, 0, 100, 100);
    EXPECT_FALSE(dpd::egib_parcel_geometric_area_ha(*ent));
}

TEST_F(parcel_areas, shape_change_is_a_symmetric_difference_above_a_hundredth_of_a_square_metre) {
    struct Case {
        const char* name;
        double shift;
        bool changed;
    };
    // Moving one corner of a 10 m square sideways by s adds a triangle of 5 s.
    const Case cases[] = {
        {"unchanged", 0.0, false}, {"0.0095 m2", 0.0019, false}, {"0.0105 m2", 0.0021, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto ent = parcel("1", rect(0, 0, 10, 10), Value("0.01"), "modified");
        // The moved side is 10 m long, so the added triangle has 10 * s / 2 = 5 s: 0.0019 gives
        // 0.0095 m2 and 0.0021 gives 0.0105 m2, on either side of the 0.01 limit. Both shifts have
        // four decimals and survive the rounding of coordinates.
        ent->points[2].first += c.shift;
        EXPECT_EQ(dpd::parcel_shape_changed(*ent), c.changed);
    }
    auto drawn = parcel("1", rect(0, 0, 10, 10), Value("0.01"), "new");
    // Without a register outline there is nothing to compare with, so a drawn parcel doesn't count
    // as changed.
    drawn->gml_original_points.clear();
    EXPECT_FALSE(dpd::parcel_shape_changed(*drawn));
    auto broken = parcel("1", rect(0, 0, 10, 10), Value("0.01"), "modified");
    // The current points make no polygon. That counts as changed, so a broken outline isn't
    // mistaken for the register's.
    broken->points = {{0, 0}, {10, 0}};
    EXPECT_TRUE(dpd::parcel_shape_changed(*broken));
    // Points that round alike are the same outline.
    auto rounded = parcel("1", rect(0, 0, 10, 10), Value("0.01"), "modified");
    // 10.00004 becomes 10.0000 at the four decimals the parcel carries.
    rounded->points[2].first += 0.00004;
    EXPECT_FALSE(dpd::parcel_shape_changed(*rounded));
}

TEST_F(parcel_areas, register_state_views_and_contours) {
    // Registered as R with 100 m2, then edited to B with 200 m2, so a view that mixed the two
    // states would show it in either value.
    auto contour = register_entity("EGUG", rect(0, 0, 10, 10), Value::map({{"ofu", Value("R")}}));
    contour->points = rect(0, 0, 20, 10);
    contour->gml_attributes = Value::map({{"ofu", Value("B")}});
    const auto view = dpd::egib_source_state_view(*contour);
    EXPECT_EQ(view->points, rect(0, 0, 10, 10));
    EXPECT_EQ(view->gml_attributes["ofu"], Value("R"));
    EXPECT_EQ(view->gml_status, "from_gml");
    // The view is an entity of its own; the current outline must survive making it.
    EXPECT_EQ(contour->points, rect(0, 0, 20, 10));

    auto own = register_entity("EGUG", rect(0, 0, 5, 5), Value::map({{"ofu", Value("W")}}));
    // Without register points the view falls back to the current ones.
    own->gml_original_points.clear();
    own->gml_original_attributes = Value();
    own->gml_status = "new";
    EXPECT_EQ(dpd::egib_source_state_view(*own)->points, rect(0, 0, 5, 5));

    auto deleted = register_entity("EGUG", rect(30, 0, 10, 10), Value::map({{"ofu", Value("Ls")}}));
    deleted->gml_status = "deleted";
    // Nothing is left of the current outline, so this contour can enter the source state only
    // through its register points.
    deleted->points.clear();
    auto klass = register_entity("EGKK", rect(0, 0, 10, 10),
                                 Value::map({{"ozu", Value("R")}, {"ozk", Value("IV")}}));
    klass->points = rect(0, 0, 30, 10);
    klass->gml_attributes = Value::map({{"ozu", Value("Ps")}});
    auto historical = register_entity("EGKK", rect(0, 0, 10, 10));
    historical->gml_status = "historical";
    // The register state takes in the edited and the deleted contour, since the register had both,
    // and leaves out the new and the historical one. EGUG entities go to uzytki and EGKK entities
    // to klasy.
    const auto sets = dpd::egib_contours_source_state({contour, own, deleted, klass, historical});
    ASSERT_EQ(sets.uzytki.size(), 2u);
    EXPECT_EQ(sets.uzytki[0].entity->gml_attributes["ofu"], Value("R"));
    // The deleted contour with its 10 m square; the new one would have given 25 m2.
    EXPECT_NEAR(sets.uzytki[1].polygon->area(), 100.0, 1e-9);
    ASSERT_EQ(sets.klasy.size(), 1u);
    // 100 m2 from the register outline, not the 300 m2 of the edited one. The ozk checked next is
    // also gone from the current attributes.
    EXPECT_NEAR(sets.klasy[0].polygon->area(), 100.0, 1e-9);
    EXPECT_EQ(sets.klasy[0].entity->gml_attributes["ozk"], Value("IV"));
}

TEST_F(parcel_areas, the_area_list_counts_a_difference_strictly_above_one_square_metre) {
    struct Case {
        const char* name;
        double height;
        bool listed;
    };
    // Against 1.0000 ha, a height of 100.01 m gives 10 001 m2, a difference of 1 m2 that is still
    // left out, while 100.0101 m gives 1.01 m2 and is listed.
    const Case cases[] = {
        {"equal", 100.0, false}, {"1.0 m2", 100.01, false}, {"1.01 m2", 100.0101, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto ent = parcel("1", rect(0, 0, 100, c.height), Value("1.0000"));
        EXPECT_EQ(dp::znajdz_dzialki_egib_do_przeliczenia_pola({ent}).size(), c.listed ? 1u : 0u);
    }
}

TEST_F(parcel_areas, rows_of_the_area_list) {
    auto moved = parcel("12", rect(0, 0, 100, 100), Value("1.0000"), "modified");
    moved->points[2].second += 1.0; // one vertex 1 m outwards: +50 m2
    auto unchanged = parcel("13", rect(200, 0, 100, 101), Value("1.0000"));
    auto missing = parcel("14", rect(400, 0, 50, 50), Value(""));
    auto comma = parcel("15", rect(600, 0, 50, 50), Value("0,2600"));
    // A registered "0.0000" counts as no area, so the status below reads like that of an empty
    // one.
    auto fresh = parcel("16", rect(800, 0, 10, 10), Value("0.0000"), "new");
    auto deleted = parcel("17", rect(1000, 0, 10, 10), Value(""), "deleted");
    auto historical = parcel("18", rect(1200, 0, 10, 10), Value(""), "historical");
    // Three points on one line have no area to measure, so this parcel is left out along with the
    // deleted and the historical one.
    auto flat = parcel("19", {{0, 0}, {5, 0}, {10, 0}}, Value(""));
    const EntityList all = {moved, unchanged, missing, comma, fresh, deleted, historical, flat};
    const auto rows = dp::znajdz_dzialki_egib_do_przeliczenia_pola(all);
    std::vector<std::string> ids;
    for (const auto& row : rows) {
        ids.push_back(row["id_dzialki"].as_str());
    }
    // sort 0 first (new, moved), then by the size of the difference; equal
    // sizes (+100 and -100 m2) keep their order.
    EXPECT_EQ(ids,
              (std::vector<std::string>{"061304_5.0001.16", "061304_5.0001.12", "061304_5.0001.14",
                                        "061304_5.0001.13", "061304_5.0001.15"}));
    const auto& first = rows[1];
    // The vectors are compared in order, so the sequence of the keys is fixed too, not only their
    // presence.
    EXPECT_EQ(first.as_map().keys(), (std::vector<std::string>{"key",
                                                               "id_dzialki",
                                                               "label",
                                                               "detail",
                                                               "status",
                                                               "selectable",
                                                               "default_checked",
                                                               "przedmiotowa",
                                                               "pole_rozne",
                                                               "pole_rejestrowe_ha",
                                                               "pole_geometryczne_ha",
                                                               "roznica_m2",
                                                               "brak_pola_rejestrowego",
                                                               "klasouzytki_rozne",
                                                               "default_checked_klasouzytki",
                                                               "klasouzytki_edytowane_recznie",
                                                               "klasouzytki_metoda",
                                                               "klasouzytki_rejestr",
                                                               "klasouzytki_propozycja",
                                                               "klasouzytki_propozycja_nowe_pole",
                                                               "sort"}));
    EXPECT_EQ(first["status"].as_str(), "1.0000 ha -> 1.0050 ha (+50.0 m2), geometria zmieniona");
    // The changed outline ticks this row in advance. Row 3 differs by twice as much but stays
    // unticked because its outline is the register's.
    EXPECT_EQ(first["default_checked"], Value(true));
    EXPECT_NEAR(first["roznica_m2"].as_float(), 50.0, 1e-6);
    // No contours were passed in, so there is no land-use proposal and its text stays empty.
    EXPECT_EQ(first["klasouzytki_rejestr"], Value("brak"));
    EXPECT_EQ(first["klasouzytki_rozne"], Value(false));
    EXPECT_EQ(first["klasouzytki_propozycja"], Value(""));
    EXPECT_EQ(rows[3]["default_checked"], Value(false));
    EXPECT_EQ(rows[3]["sort"], Value(1));
    EXPECT_EQ(rows[3]["status"].as_str(),
              "1.0000 ha -> 1.0100 ha (+100.0 m2), geometria bez zmian");
    EXPECT_EQ(rows[2]["brak_pola_rejestrowego"], Value(true));
    EXPECT_EQ(rows[2]["pole_rozne"], Value(true));
    // With no registered area the whole 50 m by 50 m counts as the difference.
    EXPECT_NEAR(rows[2]["roznica_m2"].as_float(), 2500.0, 1e-6);
    EXPECT_EQ(rows[2]["status"].as_str(),
              "brak pola rejestrowego -> 0.2500 ha, geometria bez zmian");
    EXPECT_DOUBLE_EQ(rows[4]["pole_rejestrowe_ha"].as_float(), 0.26);
    EXPECT_EQ(rows[4]["status"].as_str(),
              "0.2600 ha -> 0.2500 ha (-100.0 m2), geometria bez zmian");
    // A new parcel is described as changed geometry, which also explains its place at the top.
    EXPECT_EQ(rows[0]["status"].as_str(),
              "brak pola rejestrowego -> 0.0100 ha, geometria zmieniona");
}

TEST_F(parcel_areas, subject_sets_absent_empty_and_given) {
    auto subject = parcel("12", rect(0, 0, 100, 100), Value("1.0000"), "modified");
    subject->points[2].second += 1.0;
    auto neighbour = parcel("13", rect(200, 0, 100, 100), Value("1.0000"), "modified");
    neighbour->points[2].second += 1.0;
    const EntityList all = {subject, neighbour};
    // Without a set every parcel counts as a subject one; the empty set below makes none of them
    // one.
    const auto absent = dp::znajdz_dzialki_egib_do_przeliczenia_pola(all);
    ASSERT_EQ(absent.size(), 2u);
    for (const auto& row : absent) {
        EXPECT_EQ(row["przedmiotowa"], Value(true));
        EXPECT_EQ(row["default_checked"], Value(true));
        EXPECT_EQ(row["status"].as_str().find("dzialka sasiednia"), std::string::npos);
    }
    const auto empty =
        dp::znajdz_dzialki_egib_do_przeliczenia_pola(all, std::unordered_set<std::string>{});
    for (const auto& row : empty) {
        EXPECT_EQ(row["przedmiotowa"], Value(false));
        EXPECT_EQ(row["default_checked"], Value(false));
        // An empty set names no subject, so there is no neighbour to speak of and the status gets
        // no such note.
        EXPECT_EQ(row["status"].as_str().find("dzialka sasiednia"), std::string::npos);
    }
    // A subject may be named by the last part of its identifier or by the whole of it.
    for (const char* name : {"12", "061304_5.0001.12"}) {
        const auto given = dp::znajdz_dzialki_egib_do_przeliczenia_pola(
            all, std::unordered_set<std::string>{name});
        // The set doesn't filter the list: the neighbour stays in it, unticked and with a note in
        // its status.
        ASSERT_EQ(given.size(), 2u);
        EXPECT_EQ(given[0]["przedmiotowa"], Value(true)) << name;
        EXPECT_EQ(given[1]["przedmiotowa"], Value(false)) << name;
        EXPECT_NE(given[1]["status"].as_str().find(
                      ", dzialka sasiednia - atrybuty tylko na wyrazne zyczenie"),
                  std::string::npos);
    }
    // A longer tail of the identifier is no match, so the comparison isn't a plain "ends with".
    EXPECT_EQ(dpd::is_subject_egib_parcel(*subject, std::unordered_set<std::string>{"0001.12"}),
              false);
}

TEST_F(parcel_areas, recalculation_writes_four_decimals_and_marks_unchanged_parcels_modified) {
    auto unchanged = parcel("12", rect(0, 0, 100, 100.5), Value("1,0"));
    auto fresh = parcel("13", rect(200, 0, 100, 100.5), Value("1.0"), "new");
    // 100 m by 100.01 m differs by only 1 m2, so even a chosen key leaves this parcel as it is.
    auto within = parcel("14", rect(400, 0, 100, 100.01), Value("1.0"));
    auto other = parcel("15", rect(600, 0, 100, 100.5), Value("1.0"));
    // Holds the attributes from before, to show below that the recalculation doesn't write through
    // to them.
    Value shared = unchanged->gml_attributes;
    const EntityList all = {unchanged, fresh, within, other};
    EXPECT_TRUE(dp::zastosuj_przeliczenie_pola_dzialek_egib(all, Value::list()).empty());
    EXPECT_TRUE(dp::zastosuj_przeliczenie_pola_dzialek_egib(all, Value()).empty());
    // An empty text in the list chooses nothing either.
    EXPECT_TRUE(dp::zastosuj_przeliczenie_pola_dzialek_egib(all, Value::list({Value("")})).empty());
    EXPECT_EQ(unchanged->gml_status, "from_gml");

    // The keys may come as a set as well as a list. Three are chosen, but dz14 is within the
    // limit, which leaves two rows.
    const auto rows = dp::zastosuj_przeliczenie_pola_dzialek_egib(
        all, Value::set({Value("dz12|v1"), Value("dz13|v1"), Value("dz14|v1")}));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].as_map().keys(),
              (std::vector<std::string>{"key", "id_dzialki", "pole_rejestrowe_ha",
                                        "pole_geometryczne_ha", "roznica_m2"}));
    EXPECT_NEAR(rows[0]["roznica_m2"].as_float(), 50.0, 1e-6);
    // 10 050 m2 is 1.005 ha, padded to four decimals.
    EXPECT_EQ(unchanged->gml_attributes["pole_ewidencyjne"], Value("1.0050"));
    EXPECT_EQ(unchanged->gml_status, "modified");
    EXPECT_EQ(shared["pole_ewidencyjne"], Value("1,0"));
    // A new parcel must stay new; "modified" would claim a register state it never had.
    EXPECT_EQ(fresh->gml_status, "new");
    // Not even the notation is touched: "1.0" isn't rewritten as "1.0000".
    EXPECT_EQ(within->gml_attributes["pole_ewidencyjne"], Value("1.0"));
    EXPECT_EQ(other->gml_status, "from_gml");

    // A key given as a number matches the same digits as text.
    auto bare = parcel("16", rect(800, 0, 10, 10), Value(""));
    // Without the local and version ids the key falls back to the parcel's identifier, here "7".
    bare->gml_local_id.clear();
    bare->gml_version_id.clear();
    bare->gml_attributes = Value::map({{"identyfikator_dzialki", Value("7")}});
    EXPECT_EQ(dp::zastosuj_przeliczenie_pola_dzialek_egib({bare}, Value::list({Value(7)})).size(),
              1u);
    EXPECT_EQ(bare->gml_attributes["pole_ewidencyjne"], Value("0.0100"));
}

TEST_F(parcel_areas, a_changed_outline_keeping_its_register_area_is_warned_until_a_key_decides) {
    struct Case {
        const char* name;
        double shift;
        const char* status;
        const char* area_now;
        bool decided;
        bool warned;
    };
    // Moving one corner of a 10 m square sideways by s adds a triangle of 5 s.
    const Case cases[] = {
        {"0.0095 m2: the outline counts as the register's", 0.0019, "modified", "0.0100", false,
         false},
        {"0.0105 m2: changed", 0.0021, "modified", "0.0100", false, true},
        {"one metre", 1.0, "modified", "0.0100", false, true},
        {"the area written the register's way", 1.0, "modified", "0,01", false, true},
        {"its key among the recalculated", 1.0, "modified", "0.0100", true, false},
        {"an area typed", 1.0, "modified", "0.0105", false, false},
        {"a new parcel", 1.0, "new", "0.0100", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Registered with "0.0100"; the shift and the area set below are the current state, so
        // each case differs from the register only in what its row says.
        auto ent = parcel("1", rect(0, 0, 10, 10), Value("0.0100"), c.status);
        ent->points[2].first += c.shift;
        Value attrs = ent->gml_attributes;
        // "0,01" equals the registered 0.0100 as a number, so it still counts as kept, while
        // 0.0105 is a decision of its own and ends the warning.
        attrs.set("pole_ewidencyjne", Value(c.area_now));
        ent->gml_attributes = attrs;
        Value stats = Value::map();
        dpd::warn_changed_outlines_keeping_area(
            stats, {ent}, c.decided ? Value::list({Value("dz1|v1")}) : Value::list());
        // The stats start without a warning list, so the default covers the cases where none was
        // created.
        EXPECT_EQ(stats.get_or("ostrzezenia", Value::list()).size(), c.warned ? 1u : 0u)
            << kal::py::py_str(stats);
    }
    auto moved = parcel("1", rect(0, 0, 10, 10), Value("0.0100"), "modified");
    moved->points[2].first += 1.0;
    Value stats = Value::map();
    // Absent keys mean the same as an empty list: nothing has been decided.
    dpd::warn_changed_outlines_keeping_area(stats, {moved}, Value());
    ASSERT_EQ(stats.get_or("ostrzezenia", Value::list()).size(), 1u);
    // The triangle of 5 m2 makes 105 m2, hence 0.0105 ha against 0.0100 ha. The text names the key
    // that would settle the matter.
    EXPECT_EQ(stats["ostrzezenia"].at(0).as_str(),
              "EGIB: działka 061304_5.0001.1 - obrys zmieniony, a poleEwidencyjne zostaje jak w "
              "zasobie: 0.0100 ha, z geometrii 0.0105 ha (+5.0 m2); klasoużytki też jak w "
              "zasobie. Bez decyzji nic nie przeliczono: przeliczenie z geometrii to klucz "
              "\"dz1|v1\" w recalculate_area_egib_parcel_keys pliku --choices.");
    // The function only warns; the area stays as it was.
    EXPECT_EQ(moved->gml_attributes["pole_ewidencyjne"], Value("0.0100"));
}
