/*
 * Infers the direction line of a stair from its decorations and pins which stairs receive one. A
 * decoration's chord is turned a quarter left, laid through the mean of the outline's vertices and
 * clipped to the outline, with a small pad at both ends. Outlines and clip results are in (x, y)
 * order, but the inferred line is stored as (y, x), so the checks swap the coordinates back before
 * testing containment. The later tests cover concave outlines, where the mean may lie outside, and
 * the status, stored value and decorations that decide whether a line is written.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "sketchboard/delta_publisher/tests/fixture.hpp"

using namespace kal::sketchboard::delta_publisher::testing;

namespace {

EntityPtr stair(PointList outline, const char* status = "new") {
    auto ent = kal::host::sheet_items::make_entity();
    ent->entity_type = "LWPOLYLINE";
    ent->gml_code = "OTBS";
    ent->gml_status = status;
    ent->is_closed = true;
    ent->points = std::move(outline);
    return ent;
}

// The parent is linked weakly, so the stair must outlive the call; the tests hold it in a local
// variable.
EntityPtr decoration(const EntityPtr& parent, PointList points, const char* type = "LINE") {
    auto ent = kal::host::sheet_items::make_entity();
    ent->entity_type = type;
    ent->is_decoration = true;
    ent->decoration_of = parent;
    ent->points = std::move(points);
    return ent;
}

void expect_line(const PointList& actual, const PointList& expected) {
    // Stops this helper when the sizes differ, so the loop never reads past the shorter list. The
    // calling test still carries on.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i].first, expected[i].first, 1e-9) << i;
        EXPECT_NEAR(actual[i].second, expected[i].second, 1e-9) << i;
    }
}

const PointList kRectangle = {{0, 0}, {4, 0}, {4, 2}, {0, 2}};
// A U: two arms joined at the bottom; the vertex mean (5, 5.5) lies in the notch.
const PointList kU = {{0, 0}, {10, 0}, {10, 10}, {7, 10}, {7, 2}, {3, 2}, {3, 10}, {0, 10}};

} // namespace

using stairs = ModuleTest;

// The vertex mean is (2, 1) and the first chord points up, so the line runs left along y = 1 from
// x = 3.98 to 0.02, stored as (1, 3.98) and (1, 0.02). Reversing the chord reverses the line, so
// the point order of a decoration matters.
TEST_F(stairs, a_rectangle_gets_a_line_across_its_decorations) {
    auto s = stair(kRectangle);
    const EntityList all = {s, decoration(s, {{1, 0}, {1, 2}}), decoration(s, {{2, 0}, {2, 2}})};
    expect_line(dpd::infer_stair_direction_ne_from_decorations(s, all), {{1.0, 3.98}, {1.0, 0.02}});
    auto reversed = stair(kRectangle);
    const EntityList back = {reversed, decoration(reversed, {{1, 2}, {1, 0}})};
    expect_line(dpd::infer_stair_direction_ne_from_decorations(reversed, back),
                {{1.0, 0.02}, {1.0, 3.98}});
}

TEST_F(stairs, the_outline_may_be_closed_and_a_triangle_suffices) {
    // The closing vertex must go before the mean is taken. Counting (0, 0) twice would move the
    // mean to (1.6, 0.8) and the line to y = 0.8.
    auto closed = stair({{0, 0}, {4, 0}, {4, 2}, {0, 2}, {0, 0}});
    expect_line(dpd::infer_stair_direction_ne_from_decorations(
                    closed, {decoration(closed, {{1, 0}, {1, 2}})}),
                {{1.0, 3.98}, {1.0, 0.02}});
    // The clip drops a closing vertex within 0.001 of the first.
    const auto clip =
        dpd::line_polygon_clip_xy({2, 1}, {-1, 0}, {{0, 0}, {4, 0}, {4, 2}, {0, 2}, {0, 0.0005}});
    ASSERT_TRUE(clip.has_value());
    EXPECT_NEAR(clip->first.first, 3.98, 1e-9);
    auto triangle = stair({{0, 0}, {4, 0}, {0, 4}});
    EXPECT_EQ(dpd::infer_stair_direction_ne_from_decorations(
                  triangle, {decoration(triangle, {{0, 0}, {4, 0}})})
                  .size(),
              2U);
    // Two vertices enclose nothing, so there is no line to clip and the result is empty.
    auto two = stair({{0, 0}, {4, 0}});
    EXPECT_TRUE(
        dpd::infer_stair_direction_ne_from_decorations(two, {decoration(two, {{0, 0}, {4, 0}})})
            .empty());
}

// A length of 0.5 gives 0.01 at each end, 1.0 gives 0.02, and 3.0 stays at 0.02 instead of growing
// to 0.06. The share keeps a short crossing from being eaten up by its pads.
TEST_F(stairs, the_pad_is_two_percent_up_to_two_centimetres) {
    // Crossing lengths just under, at and over 1 m.
    for (const double length : {0.5, 1.0, 3.0}) {
        SCOPED_TRACE(length);
        const auto clip = dpd::line_polygon_clip_xy({length / 2, 0.5}, {1, 0},
                                                    {{0, 0}, {length, 0}, {length, 1}, {0, 1}});
        ASSERT_TRUE(clip.has_value());
        const double pad = std::min(0.02 * length, 0.02);
        EXPECT_NEAR(clip->first.first, pad, 1e-12);
        EXPECT_NEAR(clip->second.first, length - pad, 1e-12);
    }
}

// The direction (1, 1) is not scaled to unit length, so the pad of 0.02 applies to each
// coordinate, about 0.028 along the line. The pad is a true length only when the caller passes a
// unit direction.
TEST_F(stairs, a_line_through_a_vertex_never_takes_the_zero_gap) {
    // The diagonal of a square runs through two vertices: each crossing is
    // collected twice.
    const auto clip = dpd::line_polygon_clip_xy({2, 2}, {1, 1}, {{0, 0}, {4, 0}, {4, 4}, {0, 4}});
    ASSERT_TRUE(clip.has_value());
    EXPECT_NEAR(clip->first.first, 0.02, 1e-9);
    EXPECT_NEAR(clip->second.first, 3.98, 1e-9);
    // Touching a single vertex gives no line at all.
    EXPECT_FALSE(
        dpd::line_polygon_clip_xy({0, 1}, {1, 0}, {{0, -1}, {1, 0}, {0, 1}, {-1, 0}}).has_value());
}

// Running left along y = 5.5 the line crosses x = 10, 7, 3 and 0. The stretches 10 to 7 and 3 to 0
// are both inside and equally long, and the first wins, padded to 9.98 and 7.02.
TEST_F(stairs, a_concave_stair_never_gets_a_line_outside_itself) {
    // The longest stretch of the line y = 5.5 runs through the notch (x from
    // 3 to 7); the line takes the first of the two equal stretches inside.
    auto u = stair(kU);
    const PointList line =
        dpd::infer_stair_direction_ne_from_decorations(u, {decoration(u, {{1, 0}, {1, 8}})});
    expect_line(line, {{5.5, 9.98}, {5.5, 7.02}});
    const double mid_x = (line[0].second + line[1].second) / 2;
    EXPECT_TRUE(dpd::point_in_polygon_simple(mid_x, 5.5, kU));

    // An L whose vertex mean lies outside it.
    const PointList l_shape = {{0, 0}, {10, 0}, {10, 2}, {2, 2}, {2, 10}, {0, 10}};
    for (const PointList& chord : {PointList{{0, 0}, {8, 0}}, PointList{{0, 0}, {0, 8}}}) {
        auto l = stair(l_shape);
        const PointList got =
            dpd::infer_stair_direction_ne_from_decorations(l, {decoration(l, chord)});
        ASSERT_EQ(got.size(), 2U);
        EXPECT_TRUE(dpd::point_in_polygon_simple((got[0].second + got[1].second) / 2,
                                                 (got[0].first + got[1].first) / 2, l_shape));
    }
}

// A stair needs an accepted status, fewer than two stored points, and a line or polyline
// decoration of its own. Stairs with status from_gml take part only on request, and deleted ones
// not even then.
TEST_F(stairs, which_stairs_get_a_direction) {
    const Value two_points = pts({{1, 1}, {2, 2}});
    struct Case {
        const char* note;
        const char* status;
        bool include_from_gml;
        Value stored;
        const char* decoration_type;
        bool foreign_parent;
        bool expect_inferred;
    };
    const Case cases[] = {
        {"new", "", false, Value(), "LINE", false, true},
        {"modified polyline decoration", "modified", false, Value(), "LWPOLYLINE", false, true},
        {"from_gml not asked", "from_gml", false, Value(), "LINE", false, false},
        {"from_gml asked", "from_gml", true, Value(), "LINE", false, true},
        {"deleted", "deleted", true, Value(), "LINE", false, false},
        {"single stored point replaced", "new", false, pts({{1, 1}}), "LINE", false, true},
        {"two stored points kept", "new", false, two_points, "LINE", false, false},
        {"arc decorations only", "new", false, Value(), "ARC", false, false},
        {"decoration of another entity", "new", false, Value(), "LINE", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        auto s = stair(kRectangle, c.status);
        // Starts with no attribute map at all, so the function has to create one before it can
        // store the line.
        s->gml_attributes = Value();
        if (!c.stored.is_none()) {
            s->gml_attributes = Value::map({{"polilinia_kierunkowa", c.stored}});
        }
        // A second entity with another code. It must never receive a line, even in the case where
        // the decoration belongs to it.
        auto other = stair(kRectangle);
        other->gml_code = "OTBU";
        const EntityList all = {
            s, other,
            decoration(c.foreign_parent ? other : s, {{1, 0}, {1, 2}}, c.decoration_type)};
        dpd::ensure_stair_direction_attrs(all, c.include_from_gml);
        const Value stored =
            s->gml_attributes.is_map() ? s->gml_attributes.get_or("polilinia_kierunkowa") : Value();
        const auto line = dpd::normalize_polyline_ne(stored);
        if (c.expect_inferred) {
            expect_line(line, {{1.0, 3.98}, {1.0, 0.02}});
        } else if (c.stored.is_none()) {
            EXPECT_TRUE(line.empty());
        } else {
            // A stored line of two points must come back equal to what was there, not merely keep
            // its length.
            EXPECT_TRUE(kal::py::py_eq(stored, c.stored));
        }
        EXPECT_FALSE(other->gml_attributes.contains("polilinia_kierunkowa"));
    }
}
