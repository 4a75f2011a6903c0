// Contour vertices taking the exact coordinates of register points that agree
// with them to two decimals.

#include <gtest/gtest.h>

#include "sketchboard/delta_publisher/tests/egib_fixture.hpp"

using namespace kal::sketchboard::delta_publisher::testing;

namespace {

namespace rf = kal::host::register_features;

// Builds contours and register entities by hand and checks which vertices
// snap_egib_contour_nodes_to_registry replaces, and how many it reports. Entities hold (easting,
// northing) and contours (northing, easting), so the entity vertex (200.001, 100.001) is the
// partner of the contour vertex (100.004, 200.004). The call edits the passed objects in place, so
// the expectations read those same objects afterwards.
class contour_snapping : public ModuleTest {};

rf::GMLObjectPtr contour(rf::CoordinateList coordinates, const char* change_type = "modified",
                         const char* type = "EGB_KonturUzytkuGruntowego") {
    auto obj = std::make_shared<rf::GMLObject>();
    obj->object_type = type;
    obj->change_type = change_type;
    obj->coordinates = std::move(coordinates);
    return obj;
}

} // namespace

TEST_F(contour_snapping, vertices_agreeing_to_two_decimals_take_the_register_point) {
    // Drawing axes (x = easting, y = northing); the contour is in register axes.
    auto parcel =
        egib("EGDE", "D1", "from_gml", {{200.001, 100.001}, {210.0, 100.0}, {210.0, 110.0}});
    auto point = egib("EGPG", "P1", "new", {{300.0049, 150.0}});
    // 100.004 and 100.001 both round to 100.00, so the first vertex moves; 100.014 rounds to
    // 100.01 and stays. The last vertex already equals a parcel vertex.
    auto first = contour({{100.004, 200.004}, {100.014, 200.004}, {150.0, 300.0}, {110.0, 210.0}});
    first->interior_rings = {{{150.0, 300.0}}, {{100.0, 210.0}}};
    const std::vector<rf::GMLObjectPtr> objects = {first};
    // Two outer vertices and one in an interior ring change. Vertices that match exactly are not
    // counted.
    EXPECT_EQ(dpd::snap_egib_contour_nodes_to_registry(objects, {parcel, point}), 3);
    EXPECT_EQ(first->coordinates,
              (rf::CoordinateList{
                  {100.001, 200.001}, {100.014, 200.004}, {150.0, 300.0049}, {110.0, 210.0}}));
    EXPECT_EQ(first->interior_rings,
              (std::vector<rf::CoordinateList>{{{150.0, 300.0049}}, {{100.0, 210.0}}}));
    // Already in place: nothing counted.
    EXPECT_EQ(dpd::snap_egib_contour_nodes_to_registry(objects, {parcel, point}), 0);
}

TEST_F(contour_snapping,
       only_new_and_modified_contours_move_and_only_live_parcels_and_points_serve) {
    // All three stand where the contour vertex would match, so the zero comes from their status or
    // code, not from distance.
    auto deleted = egib("EGDE", "D1", "deleted", {{200.001, 100.001}});
    auto historical = egib("EGPG", "P1", "historical", {{200.001, 100.001}});
    auto building = egib("EGBU", "B1", "from_gml", {{200.001, 100.001}});
    EXPECT_EQ(dpd::snap_egib_contour_nodes_to_registry({contour({{100.004, 200.004}})},
                                                       {deleted, historical, building}),
              0);
    // An empty status still counts as live. Both points round to the same place, and the earlier
    // one in the list supplies the coordinates.
    auto first = egib("EGPG", "P2", "", {{200.001, 100.001}});
    auto second = egib("EGPG", "P3", "from_gml", {{200.002, 100.002}});
    const std::vector<rf::GMLObjectPtr> objects = {
        contour({{100.004, 200.004}}, "new", "EGB_KonturKlasyfikacyjny"),
        contour({{100.004, 200.004}}, "supporting"), contour({{100.004, 200.004}}, "unchanged"),
        contour({{100.004, 200.004}}, "modified", "EGB_DzialkaEwidencyjna")};
    EXPECT_EQ(dpd::snap_egib_contour_nodes_to_registry(objects, {first, second}), 1);
    EXPECT_EQ(objects[0]->coordinates, (rf::CoordinateList{{100.001, 200.001}}));
    // The rest keep their coordinates: two for their change type, the last for its object type.
    for (std::size_t i = 1; i < objects.size(); ++i) {
        EXPECT_EQ(objects[i]->coordinates, (rf::CoordinateList{{100.004, 200.004}})) << i;
    }
}
