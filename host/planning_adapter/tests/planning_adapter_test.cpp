/*
 * Checks the land-use, boundary-point and subdivision answers against small drawings whose results
 * can be worked out by hand. Two helpers build the entities in memory, and the parcel queries take
 * the whole list together with the parcel asked about. Coordinates are metres and row areas
 * hectares, so a 50 by 50 piece reads 0.25. The last two tests cover the hold that index_entities
 * returns: answers under it must equal those of the plain scan, and the list is edited only while
 * no hold on it is alive.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "host/planning_adapter/planning_adapter.hpp"
#include "host/polygon_holes/polygon_holes.hpp"

namespace kal::host::planning_adapter {
namespace {

using sheet_items::EntityPtr;
using sheet_items::PointList;

// The ring is closed, with its first corner repeated as the fifth point, and runs counterclockwise
// from the lower left corner for a positive side.
PointList square(double x, double y, double side) {
    return {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}, {x, y}};
}

// Only EGPG becomes a point; any other code becomes a polyline, so a test that needs another
// entity type overwrites it afterwards. The local id is not set here, and tests that read ids back
// assign their own.
EntityPtr entity(const std::string& code, PointList points, Value attributes = Value::map()) {
    auto ent = sheet_items::make_entity();
    ent->entity_type = code == "EGPG" ? "POINT" : "LWPOLYLINE";
    ent->gml_code = code;
    ent->points = std::move(points);
    ent->gml_attributes = std::move(attributes);
    return ent;
}

TEST(planning_adapter, polygons_carry_the_holes_of_the_attributes) {
    Value attributes = Value::map();
    // The hole is given without repeating its first corner. It measures 2 by 2, so the area
    // expected below is 100 - 4 = 96.
    polygon_holes::set_attr_interior_rings_xy(attributes, {{{2, 2}, {4, 2}, {4, 4}, {2, 4}}});
    const auto with_hole = entity_polygon_with_holes(*entity("EGDE", square(0, 0, 10), attributes),
                                                     &kal::geom::polygon);
    ASSERT_TRUE(with_hole);
    EXPECT_DOUBLE_EQ(with_hole->area(), 96.0);
    // An outline that runs out and back along one line encloses nothing, so the result is empty
    // rather than a polygon of zero area.
    EXPECT_FALSE(
        entity_polygon_with_holes(*entity("EGDE", {{0, 0}, {1, 1}, {0, 0}}), &kal::geom::polygon));
}

TEST(planning_adapter, land_use_rows_are_the_pieces_of_the_contours_on_the_parcel) {
    const EntityPtr parcel = entity("EGDE", square(0, 0, 100));
    // A land-use contour over the left half and beyond, a soil-class contour
    // over its lower half; a second land-use contour far away.
    const EntityPtr use = entity("EGUG", {{-10, -10}, {50, -10}, {50, 110}, {-10, 110}},
                                 Value::map({{"ofu", Value("R")}}));
    const EntityPtr cls = entity("EGKK", {{-10, -10}, {50, -10}, {50, 50}, {-10, 50}},
                                 Value::map({{"ozu", Value("R")}, {"ozk", Value("IVa")}}));
    const EntityPtr far = entity("EGUG", square(1000, 1000, 10), Value::map({{"ofu", Value("B")}}));
    // This text entity covers the whole parcel and carries a land-use code, so it would add a row
    // if the entity type were not looked at.
    auto label = entity("EGUG", square(0, 0, 100), Value::map({{"ofu", Value("X")}}));
    label->entity_type = "TEXT";
    const std::vector<EntityPtr> entities = {parcel, use, cls, far, label};
    const kal::console::ConsoleCapture capture;
    const Value rows = pobierz_klasouzytki_dzialki(entities, *parcel);
    EXPECT_NE(capture.text(), "");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["ofu"], Value("R"));
    EXPECT_EQ(rows[0]["ozk"], Value("IVa"));
    EXPECT_NEAR(rows[0]["powierzchnia_ha"].as_float(), 0.25, 1e-12);
    // The part of the land-use contour under no soil class still gets its row, with an empty text
    // for the class attribute.
    EXPECT_EQ(rows[1]["ozu"], Value(""));
    EXPECT_NEAR(rows[1]["powierzchnia_ha"].as_float(), 0.25, 1e-12);
    // When no contour reaches the parcel the answer is the boolean false, not an empty list, so
    // callers have to tell the two apart.
    EXPECT_EQ(pobierz_klasouzytki_dzialki({parcel, far}, *parcel), Value(false));
}

TEST(planning_adapter, a_bow_tie_parcel_or_contour_keeps_both_lobes) {
    // The parcel's outline crosses itself at (50, 50): lobes of 0.25 ha to
    // the left and to the right.  A contour drawn as a bow-tie too.
    const EntityPtr parcel = entity("EGDE", {{0, 0}, {100, 100}, {100, 0}, {0, 100}, {0, 0}});
    // The contour reaches 10 m past the parcel on every side, so the row's area is that of the
    // parcel itself: two triangles of 100 * 50 / 2 = 2500 square metres. The lobes turn in
    // opposite directions, so a plain signed area of the outline would come to 0.
    const EntityPtr use = entity("EGUG", square(-10, -10, 120), Value::map({{"ofu", Value("R")}}));
    const Value rows = pobierz_klasouzytki_dzialki({parcel, use}, *parcel);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NEAR(rows[0]["powierzchnia_ha"].as_float(), 0.5, 1e-12);

    // The roles are swapped here: the parcel is plain and the contour crosses itself. Both lobes
    // must end up in one row, not in two.
    const EntityPtr square_parcel = entity("EGDE", square(0, 0, 100));
    const EntityPtr bow_tie_use = entity("EGUG", {{0, 0}, {100, 100}, {100, 0}, {0, 100}, {0, 0}},
                                         Value::map({{"ofu", Value("Ls")}}));
    const Value pieces = pobierz_klasouzytki_dzialki({square_parcel, bow_tie_use}, *square_parcel);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_NEAR(pieces[0]["powierzchnia_ha"].as_float(), 0.5, 1e-12);
}

TEST(planning_adapter, boundary_points_need_isd_and_spd_of_one) {
    const EntityPtr parcel = entity("EGDE", square(0, 0, 10));
    // The 1 is given as a text in one attribute and as a number in the other; both forms have to
    // pass.
    const EntityPtr a =
        entity("EGPG", {{0, 0}}, Value::map({{"isd", Value("1")}, {"spd", Value(1)}}));
    // This point lies 5 mm outside the right edge and still counts as on the outline.
    const EntityPtr b =
        entity("EGPG", {{10.005, 5}}, Value::map({{"isd", Value("1")}, {"spd", Value("1")}}));
    // The 2s would fail the check, but the point is 5 m from every edge and is left out, so two
    // points are counted.
    const EntityPtr inside =
        entity("EGPG", {{5, 5}}, Value::map({{"isd", Value("2")}, {"spd", Value("2")}}));
    EXPECT_EQ(sprawdz_isd_spd_dzialki({parcel, a, b, inside}, *parcel)["all_ok"], Value(true));
    EXPECT_EQ(sprawdz_isd_spd_dzialki({parcel, a, b, inside}, *parcel)["punkty"], Value(2));
    // The point sits on a corner and only its spd is wrong, which is enough to fail the parcel and
    // have the point listed by its local id.
    const EntityPtr bad =
        entity("EGPG", {{10, 10}}, Value::map({{"isd", Value("1")}, {"spd", Value("3")}}));
    bad->gml_local_id = "P9";
    const Value verdict = sprawdz_isd_spd_dzialki({parcel, a, bad}, *parcel);
    EXPECT_EQ(verdict["all_ok"], Value(false));
    EXPECT_EQ(verdict["niespelniajace"], Value::list({Value("P9")}));
    // A parcel without boundary points fails; having nothing to check is not a pass.
    EXPECT_EQ(sprawdz_isd_spd_dzialki({parcel}, *parcel)["all_ok"], Value(false));
}

TEST(planning_adapter, a_subdivision_links_children_to_their_parents) {
    // The link comes from the child's attribute alone: D1 is not in the list, yet it is reported
    // as the parent. The entity without the attribute stays out of the relations.
    auto child = entity("EGDE", square(0, 0, 5),
                        Value::map({{"dzialka_przed_podzialem_local_id", Value("D1")}}));
    child->gml_local_id = "D1a";
    auto other = entity("EGDE", square(5, 0, 5));
    other->gml_local_id = "D2";
    const Value found = wykryj_podzial({child, other});
    EXPECT_EQ(found, Value::map({{"is_subdivision", Value(true)},
                                 {"relations", Value::map({{"D1a", Value("D1")}})}}));
    EXPECT_EQ(wykryj_podzial({other})["is_subdivision"], Value(false));
}

TEST(planning_adapter, a_held_list_answers_as_the_scan_in_list_order) {
    // Contours out of spatial order, one touching a parcel's box at a corner
    // only, a decoration and a text that never count, points on and off the
    // outlines: each parcel's rows and points come out as the scan gives them.
    std::vector<EntityPtr> entities;
    // The first two parcels share the edge x = 10; the third stands apart, and only the decoration
    // reaches it.
    const std::vector<EntityPtr> parcels = {entity("EGDE", square(0, 0, 10)),
                                            entity("EGDE", square(10, 0, 10)),
                                            entity("EGDE", square(40, 40, 10))};
    entities.insert(entities.end(), parcels.begin(), parcels.end());
    // This contour covers the second parcel completely. The soil class from (12, 2) to (15, 5)
    // takes 9 of its 100 square metres, which gives the two rows expected further down.
    entities.push_back(entity("EGUG", square(5, -5, 20), Value::map({{"ofu", Value("Ls")}})));
    entities.push_back(entity("EGUG", square(-5, -5, 10), Value::map({{"ofu", Value("R")}})));
    entities.push_back(entity("EGUG", square(20, 10, 5), Value::map({{"ofu", Value("B")}})));
    entities.push_back(
        entity("EGKK", square(0, 0, 7), Value::map({{"ozu", Value("R")}, {"ozk", Value("IIIa")}})));
    entities.push_back(
        entity("EGKK", square(12, 2, 3), Value::map({{"ozu", Value("Ls")}, {"ozk", Value("V")}})));
    auto decoration = entity("EGUG", square(0, 0, 50), Value::map({{"ofu", Value("X")}}));
    decoration->is_decoration = true;
    entities.push_back(decoration);
    for (const auto& [x, y] : PointList{{0, 0}, {10, 5}, {20, 20}, {15, 0.005}, {5, 5}, {50, 45}}) {
        entities.push_back(
            entity("EGPG", {{x, y}}, Value::map({{"isd", Value(1)}, {"spd", Value(1)}})));
        // The size is read after the push, so the ids run from P10 to P15.
        entities.back()->gml_local_id = "P" + std::to_string(entities.size());
    }
    // The answers are taken before any hold exists, so they come from the scan. Each parcel adds
    // two, land use at 2 * i and points at 2 * i + 1.
    std::vector<Value> scanned;
    for (const EntityPtr& parcel : parcels) {
        scanned.push_back(pobierz_klasouzytki_dzialki(entities, *parcel));
        scanned.push_back(sprawdz_isd_spd_dzialki(entities, *parcel));
    }
    ASSERT_EQ(scanned[2].size(), 2u);          // Ls over the soil class, Ls bare; B only touches
    ASSERT_EQ(scanned[3]["punkty"], Value(2)); // on the shared edge and 5 mm off the lower one
    // The hold needs a name: as an unnamed temporary it would be destroyed at the end of this
    // statement, before the queries run.
    const auto hold = index_entities(entities);
    for (int round = 0; round < 2; ++round) { // the second round answers from read shapes
        for (std::size_t i = 0; i < parcels.size(); ++i) {
            EXPECT_EQ(pobierz_klasouzytki_dzialki(entities, *parcels[i]), scanned[2 * i]) << i;
            EXPECT_EQ(sprawdz_isd_spd_dzialki(entities, *parcels[i]), scanned[2 * i + 1]) << i;
        }
    }
}

TEST(planning_adapter, an_edit_after_the_hold_is_gone_is_seen) {
    const EntityPtr parcel = entity("EGDE", square(0, 0, 10));
    const EntityPtr use = entity("EGUG", square(0, 0, 5), Value::map({{"ofu", Value("R")}}));
    std::vector<EntityPtr> entities = {parcel, use};
    {
        // Two holds on the same list overlap here, and the query has to work with both alive. The
        // contour is 5 by 5, hence 0.0025 ha.
        const auto outer = index_entities(entities);
        const auto inner = index_entities(entities);
        EXPECT_NEAR(pobierz_klasouzytki_dzialki(entities, *parcel)[0]["powierzchnia_ha"].as_float(),
                    0.0025, 1e-12);
    }
    // The same list, edited in place: the contour now covers the whole parcel.
    use->points = square(0, 0, 10);
    // The full 10 by 10 gives 0.01 ha; a shape kept from the earlier holds would still give
    // 0.0025.
    EXPECT_NEAR(pobierz_klasouzytki_dzialki(entities, *parcel)[0]["powierzchnia_ha"].as_float(),
                0.01, 1e-12);
    // A contour added to the list after a hold went is found too.
    { const auto hold = index_entities(entities); }
    // The new contour lies inside the first one, and each of them still gives its own row.
    entities.push_back(entity("EGUG", square(5, 0, 5), Value::map({{"ofu", Value("B")}})));
    const auto hold = index_entities(entities);
    EXPECT_EQ(pobierz_klasouzytki_dzialki(entities, *parcel).size(), 2u);
}

} // namespace
} // namespace kal::host::planning_adapter
