// The contour, inheritance, derived-version and label operations the parcel
// selection calls.

#include <gtest/gtest.h>

#include "sketchboard/delta_publisher/tests/fixture.hpp"

using namespace kal::sketchboard::delta_publisher::testing;

namespace {

// Builds small drawing entities with round coordinates and compares what the dpd functions return
// for them with values that can be worked out by hand. The contour tests run in two stages:
// active_egib_contours reduces a list of entities to the land-use and class contours in force, and
// spatial_klasouzytki_for_parcel overlays those sets on a parcel to give rows with areas in
// hectares. The other tests call number parsing, polygon building, synthetic neighbour versions
// and label comparison directly. Several tests edit an entity after registering it and call again,
// so the order of statements within a test matters.
class parcel_support : public ModuleTest {};

// Gives four corners starting at (x0, y0), with no repeated closing point. The edge from the last
// corner back to the first is therefore implied, and the synthetic neighbour test depends on that
// edge.
PointList rect(double x0, double y0, double w, double h) {
    return {{x0, y0}, {x0 + w, y0}, {x0 + w, y0 + h}, {x0, y0 + h}};
}

// Status and local id are assigned after registration, so they replace whatever the fixture put
// there. An empty local_id makes a contour without an identity.
EntityPtr contour(const char* code, const char* local_id, PointList points, Value attrs,
                  const char* status = "from_gml") {
    auto ent = register_entity(code, std::move(points), std::move(attrs));
    ent->gml_status = status;
    ent->gml_local_id = local_id;
    return ent;
}

} // namespace

TEST_F(parcel_support, lenient_numbers_area_texts_and_the_first_attribute_present) {
    // One comma is read as the decimal sign, but a space or a second comma makes the whole text
    // count as 0.0 instead of being read in part.
    const std::pair<Value, double> numbers[] = {{Value("12,5"), 12.5},   {Value("1 234,5"), 0.0},
                                                {Value("1,234,5"), 0.0}, {Value(), 0.0},
                                                {Value("-3"), -3.0},     {Value(7), 7.0}};
    for (const auto& [value, number] : numbers) {
        EXPECT_DOUBLE_EQ(dpd::float_or_zero(value), number) << kal::py::py_repr(value);
    }
    // Areas are rounded to four decimals and lose their trailing zeros: 1.23456 becomes 1.2346 and
    // 12.0 becomes 12. At the lower end 0.00004 falls to 0, while 0.00005 rounds up to 0.0001.
    const std::pair<double, const char*> areas[] = {
        {1.23456, "1.2346"}, {12.0, "12"}, {0.1, "0.1"}, {0.00004, "0"}, {0.00005, "0.0001"}};
    for (const auto& [area, text] : areas) {
        EXPECT_EQ(dpd::format_area_ha(area), text);
    }
    // Empty text and None are passed over, but the number 0 counts as present, so the search ends
    // at "c". With no names, or with no map to search, the result is empty text and not None.
    const Value attrs = Value::map({{"a", Value("")}, {"b", Value()}, {"c", Value(0)}});
    EXPECT_EQ(dpd::pick_attr(attrs, {"a", "b", "c"}), Value(0));
    EXPECT_EQ(dpd::pick_attr(attrs, {}), Value(""));
    EXPECT_EQ(dpd::pick_attr(Value(), {"a"}), Value(""));
}

TEST_F(parcel_support, entity_polygons_open_repair_and_keep_their_holes) {
    // The fifth point lies 0.0005 from the first, so the ring is closed only approximately. It
    // must still give a polygon of 10 x 10 = 100.
    auto square = register_entity("EGDE", {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0.0005}});
    auto polygon = dpd::entity_to_shapely_polygon(*square);
    ASSERT_TRUE(polygon);
    EXPECT_DOUBLE_EQ(polygon->area(), 100.0);
    // This map only holds one ring for a moment. The next statement wraps the ring in a list,
    // because interior_rings is a list of rings. The 2 x 2 hole then leaves 100 - 4 = 96.
    Value attrs = Value::map({{"interior_rings", pts({{2, 2}, {4, 2}, {4, 4}, {2, 4}})}});
    square->gml_attributes =
        Value::map({{"interior_rings", Value::list({attrs["interior_rings"]})}});
    const auto holed = dpd::entity_to_shapely_polygon(*square);
    ASSERT_TRUE(holed);
    EXPECT_DOUBLE_EQ(dpd::shapely_area_m2(&*holed), 96.0);
    // Three points on one straight line enclose no area, and two points cannot form a ring. Both
    // cases give an empty result, and a null polygon has area 0.
    auto line = register_entity("EGDE", {{0, 0}, {5, 0}, {10, 0}});
    EXPECT_FALSE(dpd::entity_to_shapely_polygon(*line));
    auto pair = register_entity("EGDE", {{0, 0}, {5, 0}});
    EXPECT_FALSE(dpd::entity_to_shapely_polygon(*pair));
    EXPECT_DOUBLE_EQ(dpd::shapely_area_m2(nullptr), 0.0);
}

TEST_F(parcel_support, contours_in_force_one_per_identity_by_priority) {
    // Seven entities leave three land-use contours. The edited copy replaces the source copy under
    // the shared id u1, the deleted u2 drops out, and the two contours without an id stay separate
    // although their attributes are equal. The building belongs to neither set.
    auto source = contour("EGUG", "u1", rect(0, 0, 10, 10), Value::map({{"ofu", Value("R")}}));
    auto edited =
        contour("EGUG", "u1", rect(0, 0, 20, 10), Value::map({{"ofu", Value("R")}}), "modified");
    auto deleted =
        contour("EGUG", "u2", rect(0, 0, 10, 10), Value::map({{"ofu", Value("B")}}), "deleted");
    auto klass = contour("EGKK", "k1", rect(0, 0, 10, 10),
                         Value::map({{"ozu", Value("R")}, {"ozk", Value("IV")}}));
    auto anonymous_a = contour("EGUG", "", rect(0, 0, 1, 1), Value::map({{"ofu", Value("W")}}));
    auto anonymous_b = contour("EGUG", "", rect(2, 0, 1, 1), Value::map({{"ofu", Value("W")}}));
    auto building = register_entity("EGBU", rect(0, 0, 5, 5));
    const auto sets = dpd::active_egib_contours(
        {source, edited, deleted, klass, anonymous_a, anonymous_b, building});
    ASSERT_EQ(sets.uzytki.size(), 3u);
    EXPECT_EQ(sets.uzytki[0].entity, edited);
    EXPECT_EQ(sets.uzytki[1].entity, anonymous_a);
    ASSERT_EQ(sets.klasy.size(), 1u);
    // A preferred source copy (10) still loses to the modified copy (20).
    EXPECT_EQ(dpd::active_egib_contours({source, edited}, {source}).uzytki[0].entity, edited);
    // A suppressed modification counts as the register state: the later copy wins the tie.
    const dpd::RuntimeIdSet suppressed = {edited->serial()};
    EXPECT_EQ(dpd::active_egib_contours({edited, source}, {}, &suppressed).uzytki[0].entity,
              source);
    EXPECT_EQ(dpd::active_egib_contours({edited, source}).uzytki[0].entity, edited);
    // When the edited copy has no polygon the source copy is in force.
    edited->points = {{0, 0}, {1, 0}};
    EXPECT_EQ(dpd::active_egib_contours({source, edited}).uzytki[0].entity, source);
}

TEST_F(parcel_support, overlay_rows_count_class_pieces_and_pieces_from_half_a_square_metre) {
    // The parcel measures 10000 m2, so 1 m2 is 0.0001 ha in the rows below.
    auto parcel = register_entity("EGDE", rect(0, 0, 100, 100));
    // The lower-case key is present but empty, so the code has to be taken from the upper-case
    // one. Row R below shows that it is.
    auto arable = contour("EGUG", "u1", rect(0, 0, 100, 100),
                          Value::map({{"OFU", Value("R")}, {"ofu", Value("")}}));
    // The class covers 60 x 100 = 6000 m2 of the arable contour, which gives the 0.6 ha row. The
    // other 4000 m2 of arable land have no class and produce no row.
    auto klass = contour("EGKK", "k1", rect(0, 0, 60, 100),
                         Value::map({{"ozu", Value("R")}, {"ozk", Value("IIIa")}}));
    auto road = contour("EGUG", "u2", rect(100, 0, 0.005, 100),
                        Value::map({{"ofu", Value("dr")}})); // outside
    auto sliver = contour("EGUG", "u3", rect(99.996, 0, 1, 100),
                          Value::map({{"ofu", Value("B")}})); // 0.4 m2 inside
    // The rectangle reaches from (-1, -1) to (0.5, 1), so 0.5 x 1 m lies inside the parcel. That
    // is exactly the smallest area kept, and it equals 0.00005 ha.
    auto piece = contour("EGUG", "u4", rect(-1, -1, 1.5, 2),
                         Value::map({{"ofu", Value("Ls")}})); // 0.5 m2 inside
    const auto sets = dpd::active_egib_contours({arable, klass, road, sliver, piece});
    const auto rows = dpd::spatial_klasouzytki_for_parcel(*parcel, sets.uzytki, sets.klasy);
    // Ls stands before R although its contour was passed last, so the rows do not follow input
    // order.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["ofu"], Value("Ls"));
    EXPECT_NEAR(rows[0]["_area_ha"].as_float(), 0.00005, 1e-12);
    EXPECT_EQ(rows[1]["ofu"], Value("R"));
    EXPECT_EQ(rows[1]["ozk"], Value("IIIa"));
    EXPECT_NEAR(rows[1]["_area_ha"].as_float(), 0.6, 1e-9);
    // A parcel with two points has no polygon and gives no rows, whatever contours are supplied.
    auto flat = register_entity("EGDE", {{0, 0}, {1, 0}});
    EXPECT_TRUE(dpd::spatial_klasouzytki_for_parcel(*flat, sets.uzytki, sets.klasy).empty());
}

TEST_F(parcel_support,
       a_new_point_on_a_common_edge_gives_the_unchanged_neighbour_a_synthetic_version) {
    auto changed = register_entity("EGDE", rect(0, 0, 10, 10));
    changed->gml_local_id = "a";
    Value attrs = Value::map({{"numer_kw", Value("KW")}});
    changed->gml_attributes = attrs;
    // The two parcels share the edge x = 10 from y = 0 to y = 10. For the neighbour this is the
    // implied closing edge from (10, 10) back to (10, 0).
    auto neighbour = register_entity("EGDE", rect(10, 0, 10, 10));
    neighbour->gml_status = "from_gml";
    neighbour->gml_local_id = "b";
    auto far = register_entity("EGDE", rect(100, 0, 10, 10));
    far->gml_status = "from_gml";
    auto point = register_entity("EGPG", {{10.0, 4.0}}, Value::map(), false);
    point->gml_status = "new";
    auto second = register_entity("EGPG", {{10.0, 2.0}}, Value::map(), false);
    // An empty status lets this point count as new here. Setting it to "from_gml" further down
    // takes it out of consideration.
    second->gml_status = "";
    const EntityList all = {changed, neighbour, far, point, second};
    const auto synthetic = dpd::build_synthetic_modified_neighbors({changed}, all);
    ASSERT_EQ(synthetic.size(), 1u);
    EXPECT_EQ(synthetic[0]->gml_local_id, "b");
    EXPECT_EQ(synthetic[0]->gml_status, "modified");
    // Both points go in after the last corner, in the direction of travel along the closing edge:
    // y = 10, then 4, then 2, then back to 0.
    EXPECT_EQ(synthetic[0]->points,
              (PointList{{10, 0}, {20, 0}, {20, 10}, {10, 10}, {10, 4}, {10, 2}}));
    // The synthetic version keeps the old outline as its original points, so the inserted points
    // show up as a change. The registered neighbour keeps its own status and points.
    EXPECT_EQ(synthetic[0]->gml_original_points, rect(10, 0, 10, 10));
    EXPECT_EQ(synthetic[0]->gml_attributes["_synthetic_boundary_neighbor"], Value(true));
    EXPECT_EQ(neighbour->gml_status, "from_gml");
    EXPECT_EQ(neighbour->points, rect(10, 0, 10, 10));
    // A point at an existing vertex (within 0.05 m) adds nothing.
    point->points = {{10.0, 0.05}};
    second->gml_status = "from_gml";
    EXPECT_TRUE(dpd::build_synthetic_modified_neighbors({changed}, all).empty());
    EXPECT_TRUE(dpd::build_synthetic_modified_neighbors({}, all).empty());
}

TEST_F(parcel_support, label_presentation_against_the_stored_one) {
    auto parcel =
        register_entity("EGDE", rect(0, 0, 10, 10),
                        Value::map({{"label_position", Value::list({Value(5.0), Value(5.0)})},
                                    {"label_rotation", Value("")},
                                    {"label_justification", Value(5)}}));
    parcel->gml_local_id = "p";
    auto label = kal::host::sheet_items::make_entity();
    label->entity_type = "TEXT";
    label->gml_code = "EGDE";
    label->text_valign = "middle";
    // The offset of 0.02 from the stored position is still accepted, and 0.021 is not. The empty
    // stored rotation causes no difference by itself.
    label->points = {{5.02, 5.0}};
    EXPECT_FALSE(dpd::label_presentation_differs_from_entity(*parcel, *label));
    label->points = {{5.021, 5.0}};
    EXPECT_TRUE(dpd::label_presentation_differs_from_entity(*parcel, *label));
    // The label returns to the stored position first, so the justification is the only thing left
    // that can differ.
    label->points = {{5.0, 5.0}};
    label->text_valign = "";
    EXPECT_TRUE(
        dpd::label_presentation_differs_from_entity(*parcel, *label)); // justification 1, not 5
}

TEST_F(parcel_support, the_indexed_overlay_gives_the_rows_of_the_scan) {
    EntityList all;
    for (int i = 0; i < 12; ++i) {
        // Land-use codes repeat every three contours and classes alternate. Each land-use strip is
        // 13 wide at a spacing of 10, so neighbouring strips overlap by 3 and a parcel can meet
        // several of them.
        const char* ofu = i % 3 == 0 ? "R" : i % 3 == 1 ? "Ps" : "dr";
        // The temporary string behind c_str() lives until the end of the whole push_back
        // statement, and contour stores the id before that.
        all.push_back(contour("EGUG", ("u" + std::to_string(i)).c_str(),
                              rect(i * 10.0 - 3, -5, 13, 40), Value::map({{"ofu", Value(ofu)}})));
        all.push_back(
            contour("EGKK", ("k" + std::to_string(i)).c_str(), rect(i * 10.0, 5, 10, 10),
                    Value::map({{"ozu", Value(ofu)}, {"ozk", Value(i % 2 ? "IV" : "V")}})));
    }
    const auto sets = dpd::active_egib_contours(all);
    for (int p = 0; p < 6; ++p) {
        // Parcel 0 spans x = 1 to 18 and meets the strips starting at -3, 7 and 17, so a contour
        // missed by the index would change its rows.
        auto parcel = register_entity("EGDE", rect(p * 20.0 + 1, 0, 17, 25));
        const auto scanned = dpd::spatial_klasouzytki_for_parcel(*parcel, sets.uzytki, sets.klasy);
        // Without this check, two empty results would also pass the comparison that follows.
        EXPECT_FALSE(scanned.empty());
        EXPECT_EQ(dpd::spatial_klasouzytki_for_parcel(*parcel, sets), scanned);
    }
}
