// Arc midpoints of bulges, segment lists of polylines, and when the segments
// of a register object are rebuilt from the drawing.

#include <cmath>

#include <gtest/gtest.h>

#include "sketchboard/delta_publisher/tests/fixture.hpp"

using namespace kal::sketchboard::delta_publisher::testing;

using curve_segments = ModuleTest;

namespace {

using GT = kal::host::register_features::GeometryType;

// The expected values are written to eight decimals, so the tolerance covers their rounding:
// 0.70710678 is about 1.2e-9 short of the exact value.
void expect_point(const dpd::Point& actual, double x, double y) {
    EXPECT_NEAR(actual.first, x, 1e-8);
    EXPECT_NEAR(actual.second, y, 1e-8);
}

// Reduces a segment list to its type names, so that the cases below compare the number and order
// of records without their coordinates.
std::vector<std::string> types(const Value& segments) {
    std::vector<std::string> out;
    for (const auto& record : segments.elements()) {
        out.push_back(record.get_or("type").as_str());
    }
    return out;
}

} // namespace

TEST_F(curve_segments, quarter_and_half_circles_by_bulge) {
    // A bulge is the tangent of a quarter of the arc's angle, so a 90 degree arc has tan(22.5
    // degrees), about 0.414. A positive bulge runs counterclockwise, which puts the midpoint from
    // (1, 0) to (0, 1) on the unit circle at 45 degrees.
    const double quarter = std::tan(M_PI / 8);
    expect_point(dpd::bulge_midpoint_xy({1, 0}, {0, 1}, quarter), 0.70710678, 0.70710678);
    // The opposite sign mirrors the arc across its chord: 1 - 0.70710678 = 0.29289322 on both
    // axes.
    expect_point(dpd::bulge_midpoint_xy({1, 0}, {0, 1}, -quarter), 0.29289322, 0.29289322);
    struct Case {
        double bulge;
        double y;
    };
    // The arc rises from its chord by |bulge| times half the chord. The chord here is 2 long, so
    // the height equals the bulge, and a positive bulge lies to the right of the direction of
    // travel: bulge 2 gives y = -2.
    for (const auto& c : {Case{1, -1}, Case{-1, 1}, Case{0.5, -0.5}, Case{2, -2}}) {
        SCOPED_TRACE(c.bulge);
        expect_point(dpd::bulge_midpoint_xy({0, 0}, {2, 0}, c.bulge), 1, c.y);
    }
    // Degenerate chord and an angle at the threshold: the chord midpoint.
    expect_point(dpd::bulge_midpoint_xy({3, 3}, {3, 3}, 1), 3, 3);
    // The angle is 4 * atan(2.5e-13), about 1e-12 radians.
    expect_point(dpd::bulge_midpoint_xy({0, 0}, {2, 0}, 2.5e-13), 1, 0);
}

TEST_F(curve_segments, the_arc_record_is_written_northing_first) {
    const Value segments =
        dpd::segments_from_current_polyline({{1, 0}, {0, 1}}, {std::tan(M_PI / 8)}, false);
    ASSERT_EQ(segments.size(), 1u);
    const Value& arc = segments.at(0);
    std::vector<std::string> keys;
    for (const auto& [key, value] : arc.as_map()) {
        keys.push_back(key);
    }
    // The expected names are not in alphabetical order, so this also pins the order in which the
    // record's fields are written.
    EXPECT_EQ(keys, (std::vector<std::string>{"type", "interpolation", "numArc", "coords"}));
    // The number of arcs is a text, not an integer.
    EXPECT_EQ(arc.get_or("numArc"), Value("1"));
    EXPECT_EQ(arc.get_or("interpolation"), Value("circularArc3Points"));
    const Value& coords = arc.get_or("coords");
    ASSERT_EQ(coords.size(), 3u);
    // The start point (1, 0) comes out as [0, 1] and the end point (0, 1) as [1, 0]. The arc's
    // midpoint has equal coordinates and could not show the swap by itself.
    EXPECT_DOUBLE_EQ(coords.at(0).at(0).as_float(), 0.0);
    EXPECT_DOUBLE_EQ(coords.at(0).at(1).as_float(), 1.0);
    EXPECT_NEAR(coords.at(1).at(0).as_float(), 0.70710678, 1e-8);
    EXPECT_DOUBLE_EQ(coords.at(2).at(0).as_float(), 1.0);
    EXPECT_DOUBLE_EQ(coords.at(2).at(1).as_float(), 0.0);
}

TEST_F(curve_segments, one_record_per_edge_of_length) {
    struct Case {
        const char* note;
        dpd::PointList points;
        std::vector<double> bulges;
        bool closed;
        std::vector<std::string> expected;
    };
    const std::string L = "LineStringSegment";
    const std::string A = "ArcString";
    // Bulge i belongs to the edge that leaves point i, and a closed line has one more edge, from
    // the last point to the first, which takes the last bulge. A missing bulge means a straight
    // edge. In the closing-vertex case (0, 0.0005) counts as the first point again, so three edges
    // remain; in the inner-vertex case edge 1 has no length and gives no record.
    const Case cases[] = {
        {"straight then arc", {{0, 0}, {1, 0}, {2, 1}}, {0, 0.5}, false, {L, A}},
        {"no merging of straight edges", {{0, 0}, {1, 0}, {2, 1}}, {}, false, {L, L}},
        {"arc on the closing edge", {{0, 0}, {4, 0}, {0, 3}}, {0, 0, 1}, true, {L, L, A}},
        {"repeated closing vertex dropped",
         {{0, 0}, {4, 0}, {0, 3}, {0, 0.0005}},
         {0, 0, 1, 0},
         true,
         {L, L, A}},
        {"repeated inner vertex keeps the numbering",
         {{0, 0}, {1, 0}, {1, 0}, {2, 0}},
         {0, 0.3, 0.5},
         false,
         {L, A}},
        {"NaN bulge is straight", {{0, 0}, {1, 0}}, {std::nan("")}, false, {L}},
        {"two points closed: there and back", {{0, 0}, {1, 0}}, {0, 1}, true, {L, A}},
        {"one point", {{0, 0}}, {}, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(types(dpd::segments_from_current_polyline(c.points, c.bulges, c.closed)),
                  c.expected);
    }
}

TEST_F(curve_segments, rebuild_decision) {
    const dpd::PointList ring = {{0, 0}, {10, 0}, {10, 10}};
    auto ent = register_entity("OTBU", ring);
    const Value no_attrs = Value::map();
    // Left over from a source geometry with an arc; the entity itself has no bulges at this point.
    const Value stale = Value::map({{"_gml_exterior_arc_num", Value("1")}});
    const dpd::PointList moved = {{0, 0}, {10, 0}, {10, 11}};
    EXPECT_FALSE(
        dpd::should_rebuild_geometry_segments(*ent, "new", GT::POLYGON, ring, ring, no_attrs));
    EXPECT_FALSE(dpd::should_rebuild_geometry_segments(*ent, "new", GT::POINT, std::nullopt, ring,
                                                       no_attrs));
    EXPECT_FALSE(dpd::should_rebuild_geometry_segments(*ent, "new", GT::POLYGON, std::nullopt, ring,
                                                       no_attrs));
    // The vertices have moved away from the registered ring, so arc data kept from the source no
    // longer fits them.
    EXPECT_TRUE(dpd::should_rebuild_geometry_segments(*ent, "modified", GT::POLYGON, std::nullopt,
                                                      moved, stale));
    // The same move with neither bulges nor leftover arc data leaves nothing to rebuild.
    EXPECT_FALSE(dpd::should_rebuild_geometry_segments(*ent, "modified", GT::POLYGON, std::nullopt,
                                                       moved, no_attrs));
    // The status decides before the points do: an unchanged entity keeps its segments even with
    // moved points and leftover arc data.
    EXPECT_FALSE(dpd::should_rebuild_geometry_segments(*ent, "unchanged", GT::POLYGON, std::nullopt,
                                                       moved, stale));
    // From here on the edge leaving (10, 0) is an arc, which is reason enough to build segments
    // for a new curve or a moved polygon without any leftover keys.
    ent->bulges = {0, 0.5, 0};
    EXPECT_TRUE(dpd::should_rebuild_geometry_segments(*ent, "new", GT::CURVE, std::nullopt, ring,
                                                      no_attrs));
    // Vertices as in the register: the source segments stay, whatever the bulges.
    EXPECT_FALSE(dpd::should_rebuild_geometry_segments(*ent, "modified", GT::POLYGON, std::nullopt,
                                                       ring, stale));
    EXPECT_TRUE(dpd::should_rebuild_geometry_segments(*ent, "modified", GT::POLYGON, std::nullopt,
                                                      moved, no_attrs));
    // With no source points the ring cannot be recognised as the registered one, so the same
    // points that kept their segments above now lead to a rebuild.
    ent->gml_original_points.clear();
    EXPECT_TRUE(dpd::should_rebuild_geometry_segments(*ent, "modified", GT::POLYGON, std::nullopt,
                                                      ring, no_attrs));
}

TEST_F(curve_segments, refresh_replaces_stale_keys) {
    auto ent = register_entity("OTBU", {{0, 0}, {10, 0}, {10, 10}});
    kal::host::register_features::GMLObject obj;
    obj.attributes = Value::map({{"_gml_exterior_arc_num", Value("1")},
                                 {"_gml_exterior_segments", Value::list()},
                                 {"_gml_curve_segments", Value::list()},
                                 {"keep", Value(1)}});
    // Without bulges the two exterior keys are removed and not replaced. For a polygon the curve
    // key is left as it is, like the unrelated one.
    dpd::refresh_geometry_segments_from_entity(obj, *ent, GT::POLYGON, ent->points);
    EXPECT_EQ(obj.attributes,
              Value::map({{"_gml_curve_segments", Value::list()}, {"keep", Value(1)}}));

    // The polygon's ring is closed, so three points give three records, with the arc on the middle
    // edge.
    ent->bulges = {0, 1, 0};
    dpd::refresh_geometry_segments_from_entity(obj, *ent, GT::POLYGON, ent->points);
    EXPECT_EQ(types(obj.attributes.get_or("_gml_exterior_segments")),
              (std::vector<std::string>{"LineStringSegment", "ArcString", "LineStringSegment"}));

    kal::host::register_features::GMLObject curve;
    curve.attributes = Value::map(
        {{"_gml_curve_wrapper", Value("CompositeCurve")}, {"_gml_curve_members", Value(2)}});
    // The same points and bulges as a curve give two records, since a curve here gets no closing
    // edge. The member count goes while the wrapper name stays.
    dpd::refresh_geometry_segments_from_entity(curve, *ent, GT::CURVE, ent->points);
    EXPECT_EQ(curve.attributes.get_or("_gml_curve_wrapper"), Value("CompositeCurve"));
    EXPECT_EQ(curve.attributes.find("_gml_curve_members"), nullptr);
    EXPECT_EQ(types(curve.attributes.get_or("_gml_curve_segments")),
              (std::vector<std::string>{"LineStringSegment", "ArcString"}));
    // Going back to straight edges must also take away the segments written by the previous call,
    // or the old arc would remain in the attributes.
    ent->bulges.clear();
    dpd::refresh_geometry_segments_from_entity(curve, *ent, GT::CURVE, ent->points);
    EXPECT_EQ(curve.attributes, Value::map({{"_gml_curve_wrapper", Value("CompositeCurve")}}));

    kal::host::register_features::GMLObject fresh;
    // Null attributes are turned into an empty map even when there is no segment to write.
    fresh.attributes = Value();
    dpd::refresh_geometry_segments_from_entity(fresh, *ent, GT::CURVE, ent->points);
    EXPECT_TRUE(fresh.attributes.is_map());
    EXPECT_TRUE(fresh.attributes.empty());
}
