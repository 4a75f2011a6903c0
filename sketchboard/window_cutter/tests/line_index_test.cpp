/*
 * Tests what a label may collide with: linework held in a GeometryIndex, other labels held in a
 * LabelCollisionIndex, and both together through has_any_collision. Entities are filtered and
 * turned into lines when they are added, and queries then run on label boxes or plain boxes. Lines
 * may be added between queries, and a later query has to see them while existing positions stay as
 * they were. Label boxes are worked out by hand at 0.6 of the height per character plus a margin
 * of 0.15 of the height on each side.
 */
#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/geom/geometry.hpp"
#include "sketchboard/window_cutter/clipping.hpp"
#include "sketchboard/window_cutter/tests/fixture.hpp"

namespace kal::sketchboard::window_cutter {
namespace {

class line_index : public kal::sketchboard::window_cutter::testing::ModuleTest {};

// Gives an open or closed polyline that passes the linework filter as it stands; a test changes it
// before adding it to an index.
EntityPtr polyline(XYList points, bool closed = false) {
    EntityPtr e = kal::host::sheet_items::make_entity();
    e->entity_type = "LWPOLYLINE";
    e->points = std::move(points);
    e->is_closed = closed;
    return e;
}

TEST_F(line_index, which_entities_are_linework) {
    struct Case {
        const char* note;
        // A plain function pointer, which the lambdas in the table convert to because they capture
        // nothing.
        void (*change)(Entity&);
        bool skip_decoration;
        bool indexed;
    };
    // Each case changes the plain polyline in one respect, so a wrong result points to one rule.
    // Two flags work only in combination: a decoration is kept if its role is the outline of a cut
    // surface, and a missing outline excludes a closed entity but not an open one.
    const Case cases[] = {
        {"plain polyline", [](Entity&) {}, true, true},
        {"LINE", [](Entity& e) { e.entity_type = "LINE"; }, true, true},
        {"TEXT", [](Entity& e) { e.entity_type = "TEXT"; }, true, false},
        {"hidden", [](Entity& e) { e.visible = false; }, true, false},
        {"deleted", [](Entity& e) { e.gml_status = "deleted"; }, true, false},
        {"decoration", [](Entity& e) { e.is_decoration = true; }, true, false},
        {"decoration, kept when asked", [](Entity& e) { e.is_decoration = true; }, false, true},
        {"outline of a cut surface",
         [](Entity& e) {
             e.is_decoration = true;
             e.technical_role = "clipped_surface_outline";
         },
         true, true},
        {"decoration of another role",
         [](Entity& e) {
             e.is_decoration = true;
             e.technical_role = "hatch";
         },
         true, false},
        {"closed without drawn outline",
         [](Entity& e) {
             e.is_closed = true;
             e.draw_outline = false;
         },
         true, false},
        {"open without drawn outline", [](Entity& e) { e.draw_outline = false; }, true, true},
        {"one point", [](Entity& e) { e.points.resize(1); }, true, false},
    };
    for (const Case& c : cases) {
        EntityPtr e = polyline({{0, 0}, {10, 0}, {10, 10}});
        c.change(*e);
        GeometryIndex index;
        index.add_from_entities({e}, {c.skip_decoration});
        EXPECT_EQ(index.lines().size(), c.indexed ? 1u : 0u) << c.note;
        // The label spans x 3.85 to 5.35 and y -0.65 to 0.65, across the first edge at y = 0. It
        // checks that the stored line is also found by a query, not merely counted.
        EXPECT_EQ(index.label_overlaps_geometry(4, -0.5, "ab", 1), c.indexed) << c.note;
    }
}

TEST_F(line_index, rings_and_lengths) {
    GeometryIndex index;
    index.add_from_entities(
        {polyline({{0, 0}, {10, 0}, {10, 10}}, true),           // closed once more
         polyline({{20, 0}, {30, 0}, {30, 10}, {20, 0}}, true), // already closed
         polyline({{40, 0}, {50, 0}}, true),                    // two vertices: one segment
         polyline({{60, 0}, {60.01, 0}}),                       // exactly 0.01: left out
         polyline({{70, 0}, {70.0101, 0}})});                   // just longer
    // Five were added and one was too short. Positions count the lines kept, not the entities
    // given, so index 3 below is the fifth polyline.
    ASSERT_EQ(index.lines().size(), 4u);
    EXPECT_EQ(index.lines()[0].coords().size(), 4u);
    EXPECT_EQ(index.lines()[1].coords().size(), 4u);
    EXPECT_EQ(index.lines()[2].coords().size(), 2u);
    // The expected value repeats the subtraction because 70.0101 - 70.0 in doubles is not exactly
    // 0.0101.
    EXPECT_DOUBLE_EQ(index.lines()[3].length(), 70.0101 - 70.0);
    // The closing edge of the first ring keeps labels off the diagonal.
    EXPECT_TRUE(index.label_overlaps_geometry(5, 5, "a", 0.2));
    // The label's lower edge is at 1 - 0.03 = 0.97, clear of the single segment at y = 0.
    EXPECT_FALSE(
        index.label_overlaps_geometry(44, 1, "a", 0.2)); // the two-vertex ring has no closing edge
}

TEST_F(line_index, touching_counts_and_later_additions_are_seen) {
    GeometryIndex index;
    EXPECT_FALSE(index.label_overlaps_geometry(0, 0, "ab", 10)); // no lines
    // "ab" at height 10 from (0, 0): x from -1.5 to 13.5.
    index.add_from_entities({polyline({{13.5, -5}, {13.5, 5}})});
    // The right edge of the label box lies exactly on the line at x = 13.5, and contact alone is a
    // collision.
    EXPECT_TRUE(index.label_overlaps_geometry(0, 0, "ab", 10));
    // Moved left by 1e-9 the box ends just short of the line, so the test has no slack of that
    // size.
    EXPECT_FALSE(index.label_overlaps_geometry(-1e-9, 0, "ab", 10));
    index.add_from_entities({polyline({{100, -5}, {100, 5}})});
    // The label spans x 88.5 to 103.5 and meets the line added after the earlier queries.
    EXPECT_TRUE(index.label_overlaps_geometry(90, 0, "ab", 10));
}

TEST_F(line_index, utility_line_labels) {
    struct Case {
        const char* code;
        const char* valign;
        bool line_label;
    };
    // The code must match in full and the alignment must be middle. Near misses cover a code that
    // is cut short, one with an extra letter and one with another first letter.
    const Case cases[] = {
        {"SUEP", "middle", true},    {"SUWS", "middle", true},  {"SUKN", "middle", true},
        {"SUEP", "baseline", false}, {"SUEX", "middle", false}, {"SUE", "middle", false},
        {"SUEPP", "middle", false},  {"XUEP", "middle", false}, {"", "middle", false}};
    for (const Case& c : cases) {
        Entity e;
        e.entity_type = "TEXT";
        e.gml_code = c.code;
        e.text_valign = c.valign;
        EXPECT_EQ(is_line_label(e), c.line_label) << c.code << " " << c.valign;
    }
}

TEST_F(line_index, combined_test) {
    LabelCollisionIndex labels;
    const EntityPtr own = kal::host::sheet_items::make_entity();
    // The braces give the rotation and the owning entity. The owner is what later lets a label be
    // tested without hitting itself.
    labels.register_label(0, 0, "ab", 10, {0.0, own});
    GeometryIndex lines;
    lines.add_from_entities({polyline({{50, -5}, {50, 5}})});
    EXPECT_TRUE(has_any_collision(0, 0, "ab", 10, 0.0, labels));
    // Naming the owner leaves its registered label out of the test; otherwise a label could not be
    // checked at its own position.
    EXPECT_FALSE(has_any_collision(0, 0, "ab", 10, 0.0, labels, {nullptr, own}));
    EXPECT_FALSE(has_any_collision(45, 0, "ab", 10, 0.0, labels)); // no line index given
    // At x = 45 the label spans 43.5 to 58.5: past the registered label, which ends at 13.5, but
    // across the line at x = 50.
    EXPECT_TRUE(has_any_collision(45, 0, "ab", 10, 0.0, labels, {&lines, nullptr}));
    EXPECT_TRUE(has_any_collision(0, 0, "ab", 10, 0.0, labels, {&lines, nullptr}));
    EXPECT_FALSE(has_any_collision(0, 0, "ab", 10, 0.0, labels, {&lines, own}));
    // The rotation reaches the line test: at (52, -15) the label spans x 40.5..53.5
    // turned upright, 50.5..65.5 when not.
    EXPECT_TRUE(has_any_collision(52, -15, "ab", 10, 90.0, labels, {&lines, nullptr}));
    // Either way the label reaches above y = -5, where the line begins, so the x range alone
    // decides between the two results.
    EXPECT_FALSE(has_any_collision(52, -15, "ab", 10, 0.0, labels, {&lines, nullptr}));
}

TEST_F(line_index, lines_near_a_box) {
    GeometryIndex lines;
    EXPECT_TRUE(lines.lines_near({0, 0, 100, 100}).empty());
    lines.add_from_entities(
        {polyline({{0, 0}, {10, 0}}), polyline({{20, 0}, {30, 0}}), polyline({{0, 5}, {30, 5}})});
    // Boxes are given as min x, min y, max x, max y; the result holds positions in lines().
    EXPECT_EQ(lines.lines_near({10, -1, 20, 1}),
              (std::vector<std::size_t>{0, 1})); // boxes touching count
    // The box lies in the gap between the first two lines, from x = 10 to 20, so only the long
    // line at y = 5 crosses it.
    EXPECT_EQ(lines.lines_near({11, -1, 19, 6}), (std::vector<std::size_t>{2}));
    EXPECT_TRUE(lines.lines_near({11, -1, 19, 4.9}).empty());
    // Lines added after a query are found by the next one.
    lines.add_from_entities({polyline({{12, 3}, {18, 3}})});
    // The new line takes position 3 at the end, so positions returned earlier stay valid.
    EXPECT_EQ(lines.lines_near({11, -1, 19, 4.9}), (std::vector<std::size_t>{3}));
}

TEST_F(line_index, edges_near_a_box) {
    GeometryIndex lines;
    EXPECT_TRUE(lines.edges_near({0, 0, 100, 100}).empty());
    // A closed square (its closing edge added) and an open zigzag.
    lines.add_from_entities({polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true),
                             polyline({{20, 0}, {25, 10}, {30, 0}})});
    // Copies each edge into plain numbers (line position, start, end) at once, so nothing keeps
    // the returned pointers when more lines are added later.
    const auto found = [&](const kal::geom::Bounds& box) {
        std::vector<std::vector<double>> edges;
        for (const GeometryIndex::Edge* e : lines.edges_near(box)) {
            edges.push_back({static_cast<double>(e->line), e->a.x, e->a.y, e->b.x, e->b.y});
        }
        return edges;
    };
    // Boxes touching count; only the edges whose boxes meet it, in line and vertex order.
    EXPECT_EQ(found({10, 4, 19, 6}), (std::vector<std::vector<double>>{{0, 10, 0, 10, 10}}));
    // The second edge, from (0, 10) to (0, 0), is the closing one that was not among the given
    // vertices. It comes last in its line and keeps the direction of the ring.
    EXPECT_EQ(found({-1, 9, 1, 11}),
              (std::vector<std::vector<double>>{{0, 10, 10, 0, 10}, {0, 0, 10, 0, 0}}));
    // The box surrounds the tip at (25, 10), where both edges of the zigzag meet.
    EXPECT_EQ(found({24, 9, 26, 11}),
              (std::vector<std::vector<double>>{{1, 20, 0, 25, 10}, {1, 25, 10, 30, 0}}));
    EXPECT_TRUE(found({10.5, 1, 19.5, 9}).empty());
    // Lines added after a query are found by the next one; the old edges stay.
    lines.add_from_entities({polyline({{12, 5}, {18, 5}})});
    EXPECT_EQ(found({10.5, 1, 19.5, 9}), (std::vector<std::vector<double>>{{2, 12, 5, 18, 5}}));
    // The right side of the square, touched at x = 10, and the new line at y = 5.
    EXPECT_EQ(found({10, 4, 19, 6}).size(), 2U);
}

} // namespace
} // namespace kal::sketchboard::window_cutter
