// Numbers of new contours, identifiers of new building versions, registers
// of new objects without a namespace, and the parcel-row readings.

#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "dossier_core/dossier_core.hpp"
#include "host/admin_boundary_checks/admin_boundary_checks.hpp"
#include "host/building_sheet_choices/building_sheet_choices.hpp"
#include "host/coordinate_rounding/coordinate_rounding.hpp"
#include "host/database/database.hpp"
#include "host/feature_code_tables/feature_code_tables.hpp"
#include "host/landuse_ordering/landuse_ordering.hpp"
#include "host/planning_adapter/planning_adapter.hpp"
#include "host/polygon_holes/polygon_holes.hpp"
#include "host/shape_builders/shape_builders.hpp"
#include "host/sheet_items/sheet_items.hpp"
#include "host/submission_repairs/submission_repairs.hpp"
#include "host/teryt/teryt.hpp"
#include "operat/ledger_change_outline/detail/bound_by_name.hpp"
#include "operat/ledger_change_outline/ledger_change_outline.hpp"
#include "operat/ledger_schema_outline/ledger_schema_outline.hpp"
#include "operat/ledger_schema_outline/new_objects.hpp"

namespace kal::operat::ledger_schema_outline {
namespace {

namespace lco = kal::operat::ledger_change_outline;
using kal::host::sheet_items::PointList;

// Corners run counterclockwise from the lower left, and the first one is not repeated at the end.
// The area is simply width times height, which is what the overlap and tolerance figures in the
// tests rely on.
PointList rect(double x0, double y0, double x1, double y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// Builds an entity as a polyline, so it passes for an outline and not a label; tests that need a
// text or a decoration change that afterwards. Left at their defaults, the attributes are an empty
// map and there are no points.
EntityPtr entity(const std::string& code, const std::string& status, const std::string& local_id,
                 const Value& attrs = Value::map(), const PointList& points = {}) {
    auto ent = kal::host::sheet_items::make_entity();
    ent->gml_code = code;
    ent->gml_status = status;
    ent->gml_local_id = local_id;
    ent->entity_type = "LWPOLYLINE";
    ent->gml_attributes = attrs;
    ent->points = points;
    return ent;
}

// An empty id leaves the id_budynku key out altogether, while a blank one such as "  " is stored
// as given, so both kinds of missing identifier can be tested. No original outline or original
// attributes are recorded here.
EntityPtr building(const std::string& status, const std::string& id, const std::string& local_id,
                   const PointList& points = rect(0, 0, 10, 10)) {
    return entity("EGBU", status, local_id,
                  id.empty() ? Value::map() : Value::map({{"id_budynku", Value(id)}}), points);
}

/// A building whose register attributes changed: more than its description.
EntityPtr changed_building(const std::string& id, const std::string& local_id,
                           const PointList& points) {
    // The status is "modified" and the storey count goes from 1 in the original attributes to 2 in
    // the current ones. That one difference is enough for detail::tylko_opis to return false even
    // when the outline has not moved.
    EntityPtr ent = building("modified", id, local_id, points);
    Value attrs = ent->gml_attributes;
    attrs.set("liczba_kondygnacji", Value(2));
    ent->gml_attributes = attrs;
    Value old = attrs;
    old.set("liczba_kondygnacji", Value(1));
    ent->gml_original_attributes = old;
    return ent;
}

// Unchanged parcels serve as the ground that buildings are matched against. The local id gets a
// "dz-" prefix, while the full identifier goes into the attribute from which the precinct and the
// short number are read.
EntityPtr parcel(const std::string& id, const PointList& points) {
    return entity("EGDE", "unchanged", "dz-" + id,
                  Value::map({{"identyfikator_dzialki", Value(id)}}), points);
}

class NewObjectsTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& registry = kal::plugin::Registry::instance();
        registry.reset_for_tests();
        kal::host::sheet_items::register_standin();
        kal::host::building_sheet_choices::register_standin();
        kal::host::feature_code_tables::register_standin();
        kal::host::planning_adapter::register_standin();
        kal::host::polygon_holes::register_standin();
        kal::host::submission_repairs::register_standin();
        // What dossier_core binds when its parcel search is loaded.
        kal::host::database::register_standin();
        kal::host::landuse_ordering::register_standin();
        kal::host::coordinate_rounding::register_standin();
        kal::host::shape_builders::register_standin();
        kal::host::teryt::register_standin();
        kal::host::admin_boundary_checks::register_standin();
        kal::dossier_core::unload_for_tests();
        lco::unload_for_tests();
        unload_for_tests();
        load();
    }
    // Unloads in the reverse of the order used in SetUp: this module first, then the change
    // planner, then dossier_core.
    void TearDown() override {
        unload_for_tests();
        lco::unload_for_tests();
        kal::dossier_core::unload_for_tests();
    }
};

// A plan row reduced to plain text, with the entity replaced by its local id, so that whole plans
// can be compared by value.
struct Row {
    std::string local_id;
    std::string label;
    std::string status;
    std::string proposed;
    bool operator==(const Row&) const = default;
};

// Lets GoogleTest print a readable row when a comparison fails, instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Row& row) {
    return out << row.local_id << " | " << row.label << " | " << row.status << " | "
               << row.proposed;
}

// Keeps the order of the plan, so the tests that compare these rows also check that proposals
// follow the order of the entities. Every row must point to an entity, as it is dereferenced
// without a check.
std::vector<Row> rows_of(const std::vector<BuildingIdPlanRow>& plan) {
    std::vector<Row> rows;
    for (const BuildingIdPlanRow& row : plan) {
        rows.push_back({row.entity->gml_local_id, row.label, row.status, row.proposed});
    }
    return rows;
}

// A new building gets the bare "auto_nr" and needs no parcel. A modified one needs a precinct,
// taken from its own identifier or from the parcel beneath it, and gets no row when neither gives
// one. Labels, decorations and deleted buildings are passed over.
TEST_F(NewObjectsTest, buildings_without_a_usable_identifier_get_a_proposal) {
    auto label = building("new", "", "etykieta1");
    label->entity_type = "mtext";
    auto decoration = building("new", "", "dekoracja");
    decoration->is_decoration = true;
    // The building numbered 0 lies at (100, 100), off the parcel, so its precinct 142101_1.0001
    // can come just from its own identifier. Number 17 and the new building's number 5 count as
    // usable and are left alone, and so are the two that already hold auto_nr.
    const EntityList entities = {
        parcel("142101_1.0001.123/4", rect(-5, -5, 15, 15)),
        building("new", "", "a1b2c3d4e5f6"),
        building("new", "142101_1.0001.5_BUD", "nowy-z-id"),
        building("modified", "142101_1.0001.0_BUD", "zero0000x", rect(100, 100, 110, 110)),
        building("modified", "142101_1.0001.17_BUD", "realny00"),
        building("modified", "", "bez-id-na-dzialce"),
        building("modified", "  ", "puste-na-dzialce"),
        // Overlapping the parcel by exactly 1 m2: no parcel, no precinct.
        building("modified", "", "poza0000", rect(14, 14, 16, 16)),
        building("modified", "", "daleko00", rect(500, 500, 510, 510)),
        building("new", "auto_nr", "juz00000"),
        building("modified", "142101_1.0001.auto_nr_BUD", "juz11111"),
        building("deleted", "", "usuniety"),
        label,
        decoration,
    };
    // Must exist before the plan is made, as the check at the end reads what was printed in
    // between.
    const kal::console::ConsoleCapture capture;
    // The label shows the old identifier, or "(brak)" when it is missing or blank, followed by the
    // first eight characters of the local id: "a1b2c3d4e5f6" becomes "a1b2c3d4".
    EXPECT_EQ(
        rows_of(detail::id_budynkow_plan(entities)),
        (std::vector<Row>{
            {"a1b2c3d4e5f6", "(brak) [a1b2c3d4]", "new", "auto_nr"},
            {"zero0000x", "142101_1.0001.0_BUD [zero0000]", "modified",
             "142101_1.0001.auto_nr_BUD"},
            {"bez-id-na-dzialce", "(brak) [bez-id-n]", "modified", "142101_1.0001.auto_nr_BUD"},
            {"puste-na-dzialce", "(brak) [puste-na]", "modified", "142101_1.0001.auto_nr_BUD"},
        }));
    // The parcel search is silent.
    EXPECT_EQ(capture.text(), "");
}

TEST_F(NewObjectsTest, subject_parcels_drop_only_description_changes_outside_them) {
    // The first two buildings count as description changes although they have no original outline.
    // The other two stand on parcel 200 as well, but a changed attribute or the status "new" keeps
    // them in the plan whatever the subject parcels are.
    const EntityList entities = {
        parcel("142101_1.0001.123/4", rect(0, 0, 10, 10)),
        parcel("142101_1.0001.200", rect(20, 0, 30, 10)),
        building("modified", "", "na-przedm", rect(1, 1, 9, 9)),
        building("modified", "", "na-innej0", rect(21, 1, 29, 9)),
        changed_building("", "zmieniony", rect(21, 1, 29, 9)),
        building("new", "", "nowy00000", rect(21, 1, 29, 9)),
    };
    struct Case {
        const char* note;
        Value przedmiotowe;
        std::vector<std::string> kept;
    };
    // A subject may be a short number or a full identifier. "123/4" matches the parcel in precinct
    // 0001, but "142101_1.0002.123/4" does not, because a full identifier has to agree in its
    // precinct too.
    const std::vector<Case> cases = {
        {"no subject parcels", Value(), {"na-przedm", "na-innej0", "zmieniony", "nowy00000"}},
        {"an empty set is none",
         Value::set(),
         {"na-przedm", "na-innej0", "zmieniony", "nowy00000"}},
        {"a short number", Value::set({Value("123/4")}), {"na-przedm", "zmieniony", "nowy00000"}},
        {"a full identifier",
         Value::set({Value("142101_1.0001.200")}),
         {"na-innej0", "zmieniony", "nowy00000"}},
        {"another precinct's number",
         Value::set({Value("142101_1.0002.123/4")}),
         {"zmieniony", "nowy00000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        std::vector<std::string> kept;
        for (const BuildingIdPlanRow& row : detail::id_budynkow_plan(entities, c.przedmiotowe)) {
            kept.push_back(row.entity->gml_local_id);
        }
        EXPECT_EQ(kept, c.kept);
    }
}

TEST_F(NewObjectsTest, a_description_change_moves_the_outline_by_at_most_the_shape_tolerance) {
    struct Case {
        double width;
        bool attribute_changed;
        bool description_only;
    };
    // The old outline is 10 x 10; the new one is `width` x 10.
    const Case cases[] = {
        {10.0, false, true},
        {10.000999, false, true}, // 0.00999 m2
        {10.0011, false, false},  // 0.011 m2
        {10.0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + (c.attribute_changed ? " with an attribute" : ""));
        EntityPtr ent = c.attribute_changed
                            ? changed_building("", "b", rect(0, 0, c.width, 10))
                            : building("modified", "", "b", rect(0, 0, c.width, 10));
        ent->gml_original_points = rect(0, 0, 10, 10);
        EXPECT_EQ(detail::tylko_opis(*ent), c.description_only);
    }
}

TEST_F(NewObjectsTest, a_shape_difference_of_exactly_the_tolerance_is_a_description_change) {
    // The planner's shape difference stood in, so that the boundary itself is
    // reached: a difference equal to the tolerance still counts as unmoved.
    auto& registry = kal::plugin::Registry::instance();
    // A copy of the registered planner, so that its other functions keep working and just the
    // shape difference is replaced. It takes effect after load() because the planner is looked up
    // in the registry when it is needed.
    auto planner =
        std::make_shared<lco::ModuleApi>(*registry.require<lco::ModuleApi>(lco::MODULE_NAME));
    // Shared with the lambda below, so the loop can set a new difference without registering the
    // planner again.
    auto difference = std::make_shared<double>(0.0);
    planner->shape_diff_m2 = [difference](const lco::Entity&) { return *difference; };
    registry.provide(lco::MODULE_NAME, planner);
    // Both outlines are identical, so a real measurement would give 0 each time. The false results
    // below can therefore come from nothing but the replaced function.
    const EntityPtr ent = building("modified", "", "b", rect(0, 0, 10, 10));
    ent->gml_original_points = rect(0, 0, 10, 10);
    // nextafter gives the closest double above or below the tolerance, which pins the comparison
    // as "less than or equal". NaN fails any such comparison, so an area that cannot be measured
    // is not taken for an unmoved outline.
    const std::pair<double, bool> cases[] = {
        {lco::SHAPE_TOL_M2, true},
        {std::nextafter(lco::SHAPE_TOL_M2, 1.0), false},
        {std::nextafter(lco::SHAPE_TOL_M2, 0.0), true},
        {std::numeric_limits<double>::quiet_NaN(), false},
    };
    for (const auto& [area, description_only] : cases) {
        SCOPED_TRACE(area);
        *difference = area;
        EXPECT_EQ(detail::tylko_opis(*ent), description_only);
    }
}

TEST_F(NewObjectsTest, a_failing_parcel_search_keeps_the_building_and_gives_no_precinct) {
    const EntityList entities = {
        parcel("142101_1.0001.200", rect(20, 0, 30, 10)),
        building("modified", "142101_1.0001.0_BUD", "zero-poza", rect(21, 1, 29, 9)),
        building("modified", "", "bez-id000", rect(21, 1, 29, 9)),
    };
    const Value subjects = Value::set({Value("123/4")});
    // With a working search both buildings are dropped, since they stand on parcel 200 and the
    // subject is 123/4. This is the baseline for the opposite result below.
    EXPECT_TRUE(detail::id_budynkow_plan(entities, subjects).empty());
    // dossier_core cannot load without its database.
    kal::plugin::Registry::instance().remove(kal::host::database::MODULE_NAME);
    // The plan above has already used the parcel search, so dossier_core has to be unloaded for
    // the next call to load it again and fail on the missing database.
    kal::dossier_core::unload_for_tests();
    // When the search fails, the building is treated as standing on a subject parcel, so a fault
    // cannot silently remove it from the plan.
    EXPECT_TRUE(detail::na_dzialce_przedmiotowej(*entities[1], entities, subjects));
    EXPECT_EQ(detail::obreb_budynku(*entities[1], entities), "");
    // Both buildings now pass the subject filter, but just the first gets a row: its precinct
    // comes from its own identifier. The second has no identifier and the failed search gives it
    // no precinct.
    EXPECT_EQ(rows_of(detail::id_budynkow_plan(entities, subjects)),
              (std::vector<Row>{{"zero-poza", "142101_1.0001.0_BUD [zero-poz]", "modified",
                                 "142101_1.0001.auto_nr_BUD"}}));
    // Without the planner's short numbers the test itself fails.
    kal::plugin::Registry::instance().remove(lco::MODULE_NAME);
    // A missing planner is not absorbed like a failed parcel search: the ImportError reaches the
    // caller.
    EXPECT_THROW(detail::na_dzialce_przedmiotowej(*entities[1], entities, subjects),
                 kal::ImportError);
}

// Building "b" covers 30 m2 of parcel 5 and 70 m2 of parcel 7, so its precinct is that of parcel
// 7. The identifier is cut at its last dot: "142101_1.0002.7" gives "142101_1.0002".
TEST_F(NewObjectsTest, the_precinct_is_that_of_the_largest_parcel_under_the_building) {
    const EntityList entities = {
        parcel("142101_1.0001.5", rect(0, 0, 3, 10)),
        parcel("142101_1.0002.7", rect(3, 0, 10, 10)),
        entity("EGDE", "unchanged", "bez-kropki", Value::map({{"numer_dzialki", Value("12")}}),
               rect(50, 0, 60, 10)),
        building("modified", "", "b", rect(0, 0, 10, 10)),
        building("modified", "", "c", rect(50, 0, 60, 10)),
    };
    EXPECT_EQ(detail::obreb_budynku(*entities[3], entities), "142101_1.0002");
    // A parcel number without "." is taken whole.
    EXPECT_EQ(detail::obreb_budynku(*entities[4], entities), "12");
    // The subject test is wider than the precinct choice: parcel 5 counts although it is the
    // smaller share of the building. No parcel numbered 6 lies under it, hence the false result.
    EXPECT_TRUE(detail::na_dzialce_przedmiotowej(*entities[3], entities, Value::set({Value("5")})));
    EXPECT_FALSE(
        detail::na_dzialce_przedmiotowej(*entities[3], entities, Value::set({Value("6")})));
}

TEST_F(NewObjectsTest, building_identifiers_are_written_once) {
    EntityPtr fresh = building("new", "", "a1b2c3d4");
    Value attrs = Value::map({{"liczba_kondygnacji", Value(2)}});
    fresh->gml_attributes = attrs;
    // Its attributes are null, not an empty map, so writing the identifier has to create the map
    // first.
    EntityPtr bare = building("new", "", "bez-map");
    bare->gml_attributes = Value();
    const EntityList entities = {parcel("142101_1.0001.9", rect(-1, -1, 11, 11)), fresh,
                                 building("modified", "142101_1.0001.0_BUD", "zero"), bare};
    // The report pairs the label from before the write with the identifier written, so the
    // building numbered 0 still appears under its old one.
    EXPECT_EQ(nadaj_id_budynkow(entities),
              Value::list({Value::map({{"budynek", Value("(brak) [a1b2c3d4]")},
                                       {"id_budynku", Value("auto_nr")}}),
                           Value::map({{"budynek", Value("142101_1.0001.0_BUD [zero]")},
                                       {"id_budynku", Value("142101_1.0001.auto_nr_BUD")}}),
                           Value::map({{"budynek", Value("(brak) [bez-map]")},
                                       {"id_budynku", Value("auto_nr")}})}));
    EXPECT_EQ(fresh->gml_attributes,
              Value::map({{"liczba_kondygnacji", Value(2)}, {"id_budynku", Value("auto_nr")}}));
    // The caller's old map is not changed: the entity got a new one.
    EXPECT_EQ(attrs, Value::map({{"liczba_kondygnacji", Value(2)}}));
    EXPECT_EQ(bare->gml_attributes, Value::map({{"id_budynku", Value("auto_nr")}}));
    // A second call finds nothing to do, because auto_nr counts as an identifier already assigned.
    // Running the step again is therefore harmless.
    EXPECT_EQ(nadaj_id_budynkow(entities), Value::list());
    EXPECT_TRUE(detail::id_budynkow_plan(entities).empty());
}

TEST_F(NewObjectsTest, contour_numbers_are_the_host_plan_written_as_text) {
    // The new contour starts with null attributes, and the number 7 is already in use, so it gets
    // 8. The number is stored as the text "8", in the same form as the existing ones.
    EntityPtr contour = entity("EGUG", "new", "k1", Value(), rect(0, 0, 1, 1));
    EntityPtr other = entity("EGUG", "unchanged", "k2", Value::map({{"id_uzytku", Value("7")}}));
    const EntityList entities = {other, contour};
    ASSERT_EQ(detail::contour_number_plan(entities).size(), 1u);
    EXPECT_EQ(nadaj_numery_konturow(entities),
              Value::list({Value::map({{"label", Value("EGUG [k1]")}, {"numer", Value("8")}})}));
    EXPECT_EQ(contour->gml_attributes, Value::map({{"id_uzytku", Value("8")}}));
    // Numbered now: nothing more to write, and nothing changes.
    EXPECT_EQ(nadaj_numery_konturow(entities), Value::list());
    EXPECT_EQ(other->gml_attributes, Value::map({{"id_uzytku", Value("7")}}));
    // The numbering depends on the submission_repairs module. Without it the call throws even
    // though no contour is left to number, so an empty list means "nothing to do" and not "could
    // not check".
    kal::plugin::Registry::instance().remove(kal::host::submission_repairs::MODULE_NAME);
    EXPECT_THROW(nadaj_numery_konturow(entities), kal::ImportError);
}

// Entities that are not new, already have a namespace, are decorations or carry an unknown code
// add no register. The entity type is compared with regard to case here: "TEXT" is left out, while
// "text" still counts.
TEST_F(NewObjectsTest, registers_of_new_objects_without_a_namespace) {
    EntityPtr with_namespace = entity("EGBU", "new", "b");
    with_namespace->gml_przestrzen_nazw = "PL.PZGiK.1004.EGiB";
    EntityPtr lower_text = entity("SUWO", "new", "t");
    lower_text->entity_type = "text";
    EntityPtr upper_text = entity("OTBU", "new", "u");
    upper_text->entity_type = "TEXT";
    EntityPtr decoration = entity("OTBU", "new", "d");
    decoration->is_decoration = true;
    const EntityList entities = {
        entity("EGDE", "modified", "m"), with_namespace, lower_text, upper_text, decoration,
        entity("XXXX", "new", "x")};
    // GESUT comes from the SUWO entity alone. Both OTBU entities are skipped, one as "TEXT" and
    // one as a decoration, so their register is absent.
    EXPECT_EQ(detail::new_bases_without_namespace(entities), std::set<std::string>{"GESUT"});
    EXPECT_EQ(detail::new_bases_without_namespace({entity("EGDE", "new", "n"), lower_text}),
              (std::set<std::string>{"EGIB", "GESUT"}));
}

TEST_F(NewObjectsTest, parcel_rows_read_as_required_and_short) {
    // The status is searched for "wymagana" anywhere in the text and without regard to case, so "x
    // wymagana" counts and the different ending in "wymagane" does not. A null or absent status
    // reads as not required.
    EXPECT_TRUE(
        detail::is_required(Value::map({{"status", Value("Wymagana nowa wersja - nowy punkt")}})));
    EXPECT_TRUE(detail::is_required(Value::map({{"status", Value("x wymagana")}})));
    EXPECT_FALSE(detail::is_required(Value::map({{"status", Value()}})));
    EXPECT_FALSE(detail::is_required(Value::map({{"status", Value("wymagane")}})));
    EXPECT_FALSE(detail::is_required(Value::map()));
    // The short number is what follows the last dot of id_dzialki. An empty id falls back to the
    // label, which is cut the same way; a label without a dot is returned whole, and a row with
    // neither gives an empty string.
    EXPECT_EQ(detail::short_(Value::map({{"id_dzialki", Value("142101_1.0001.123/4")}})), "123/4");
    EXPECT_EQ(detail::short_(
                  Value::map({{"id_dzialki", Value("")}, {"label", Value("142101_1.0001.9")}})),
              "9");
    EXPECT_EQ(detail::short_(Value::map({{"label", Value("dzialka bez ID")}})), "dzialka bez ID");
    EXPECT_EQ(detail::short_(Value::map()), "");
}

} // namespace
} // namespace kal::operat::ledger_schema_outline
