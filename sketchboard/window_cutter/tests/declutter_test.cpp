#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/value/value.hpp"
#include "sketchboard/window_cutter/clipping.hpp"
#include "sketchboard/window_cutter/detail/internal.hpp"
#include "sketchboard/window_cutter/tests/fixture.hpp"
#include "sketchboard/window_cutter/tests/label_entities.hpp"

namespace kal::sketchboard::window_cutter {
namespace {

using kal::Value;
using testing::box_outline;
using testing::label;
using testing::line;

class declutter : public testing::ModuleTest {
protected:
    /// Runs the pass over the entities with an index seeded from them.
    DeclutterResult run(const std::vector<EntityPtr>& entities,
                        const DeclutterLabelsOptions& options = {}) {
        index.add_from_entities(entities);
        return declutter_labels(entities, extent, index, options);
    }

    /// A footprint that covers the square (x0, y0)-(x0 + 60, y0 + 60) (six
    /// lines of ten characters, 10 high), owned by nobody in the drawing.
    void block(double x0, double y0) {
        std::string text;
        for (int i = 0; i < 6; ++i) {
            text += "XXXXXXXXXX\n";
        }
        index.register_label(x0, y0, text, 10.0, {0.0, blocker});
    }

    kal::geom::Geometry extent = kal::geom::box(-1000, -1000, 1000, 1000);
    LabelCollisionIndex index;
    EntityPtr blocker = kal::host::sheet_items::make_entity();
};

TEST_F(declutter, nothing_collides) {
    auto a = label("XXXX", "a", 0, 0);
    auto b = label("XXXX", "b", 10, 0);
    std::vector<std::pair<long long, long long>> calls;
    const auto result =
        run({a, b}, {[&](long long done, long long total) { calls.emplace_back(done, total); }});
    EXPECT_EQ(result.moved, 0);
    EXPECT_TRUE(result.leaders.empty());
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(a->points[0], (std::pair{0.0, 0.0}));
    EXPECT_EQ(index.footprints().size(), 2U);
    EXPECT_EQ(index.owners()[0], a);
}

TEST_F(declutter, the_first_of_two_overlapping_labels_moves) {
    auto a = label("XXXX", "ab", 0, 0);
    auto b = label("XXXX", "ab", 0.8, 0);
    const auto result = run({a, b});
    EXPECT_EQ(result.moved, 1);
    // One height to the right or up still meets b; one to the left is free.
    // b, resolved next, no longer collides and stays.
    EXPECT_EQ(a->points[0], (std::pair{-1.0, 0.0}));
    EXPECT_EQ(b->points[0], (std::pair{0.8, 0.0}));
    // Each ends registered once, under itself.
    EXPECT_EQ(index.footprints().size(), 2U);
}

TEST_F(declutter, labels_left_alone) {
    auto elevation = label("GES_RzednaTerenu", "101.5", 0, 0);
    auto utility = label("SUEP", "ab", 100, 0);
    utility->text_valign = "middle";
    auto empty = label("XXXX", "", 200, 0);
    auto hidden = label("XXXX", "ab", 300, 0);
    hidden->visible = false;
    const std::vector<EntityPtr> labels{elevation, utility, empty, hidden};
    // The elevation label meets only a small label, so any other rule would move it.
    index.register_label(0.1, 0.1, "1", 0.2, {0.0, blocker});
    for (double x : {100.0, 200.0, 300.0}) {
        block(x - 5, -5);
    }
    const auto result = run(labels);
    EXPECT_EQ(result.moved, 0);
    for (std::size_t i = 0; i < labels.size(); ++i) {
        EXPECT_EQ(labels[i]->points[0], (std::pair{100.0 * static_cast<double>(i), 0.0})) << i;
    }
    // The elevation label collided and was registered again; the others were never touched.
    EXPECT_EQ(index.owners().back(), elevation);
}

TEST_F(declutter, point_and_general_labels_fully_blocked) {
    auto point = label("EGPG", "12", 0, 0, 0.75);
    auto other = label("XXXX", "12", 200, 0, 0.75);
    block(-30, -30);
    block(170, -30);
    const auto result = run({point, other});
    // The point label takes its first offset although it collides; the other stays.
    EXPECT_EQ(result.moved, 1);
    EXPECT_EQ(point->points[0], (std::pair{0.75, 0.75}));
    EXPECT_EQ(other->points[0], (std::pair{200.0, 0.0}));
}

TEST_F(declutter, point_label_takes_the_first_free_offset) {
    auto point = label("OTDF", "1", 0, 0, 1.0);
    // Blocks the first offset (1, 1) only: the second (-1, 1) is free.
    index.register_label(1.5, 1.5, "1", 1.0, {0.0, blocker});
    index.register_label(0.1, 0.1, "1", 0.2, {0.0, blocker});
    const auto result = run({point});
    EXPECT_EQ(result.moved, 1);
    EXPECT_EQ(point->points[0], (std::pair{-1.0, 1.0}));
}

TEST_F(declutter, line_label_slides_along_its_line) {
    auto road = line("OTKR", {{0, 0}, {100, 10}});
    const auto axis = kal::geom::line_string({{0, 0}, {100, 10}});
    const auto foot = axis.interpolate(axis.project(kal::geom::point(50, 8))).coords().at(0);
    auto name = label("OTKR", "ul", 50, 8);
    // Blocks the middle station; the one at 0.35 is free.
    index.register_label(49, 7, "XXXXXX", 2.0, {0.0, blocker});
    const auto result = run({road, name});
    EXPECT_EQ(result.moved, 1);
    const auto station = axis.interpolate_normalized(0.35).coords().at(0);
    EXPECT_NEAR(name->points[0].first, station.x + 50 - foot.x, 1e-9);
    EXPECT_NEAR(name->points[0].second, station.y + 8 - foot.y, 1e-9);
    EXPECT_NEAR(name->text_rotation, std::atan2(10.0, 100.0) * 180.0 / std::numbers::pi, 1e-9);
}

TEST_F(declutter, line_label_without_a_long_enough_line_stays) {
    auto stub = line("OTKR", {{0, 8}, {0.1, 8}});
    auto name = label("OTKR", "ul", 50, 8);
    index.register_label(49, 7, "XXXXXX", 2.0, {0.0, blocker});
    const auto result = run({stub, name});
    EXPECT_EQ(result.moved, 0);
    EXPECT_EQ(name->points[0], (std::pair{50.0, 8.0}));
}

TEST_F(declutter, slide_station_at_the_label_itself_keeps_the_label_as_drawn) {
    // The middle station of the vertical line, kept at its offset, is the
    // label's own insert point; at the line's angle (90) it is free, at the
    // label's own angle (0) it meets the blocker label on its right.
    auto road = line("OTKR", {{0, -50}, {0, 50}});
    auto name = label("OTKR", "AB", 2, 0);
    auto other = label("XXXX", "X", 3.0, 0.2);
    const auto result = run({road, name, other});
    EXPECT_EQ(name->points[0], (std::pair{2.0, 0.0}));
    EXPECT_EQ(name->text_rotation, 0.0);
    // Registered as drawn, so the blocker, resolved next, finds it and moves.
    EXPECT_EQ(result.moved, 1);
    EXPECT_NE(other->points[0], (std::pair{3.0, 0.2}));
    EXPECT_TRUE(index.has_collision(2.5, 0.3, "X", 0.3));
}

TEST_F(declutter, moved_label_box_and_stored_position_follow_the_move) {
    auto a = label("XXXX", "ab", 0, 0);
    a->gml_attributes.set("label_position", Value::list({Value(0.0), Value(0.0)}));
    auto b = label("XXXX", "ab", 0.8, 0);
    auto c = label("XXXX", "cd", 50, 0);
    auto d = label("XXXX", "cd", 50.8, 0);
    ASSERT_TRUE(a->bbox().has_value());
    ASSERT_TRUE(c->bbox().has_value());
    run({a, b, c, d});
    EXPECT_EQ(a->points[0], (std::pair{-1.0, 0.0}));
    EXPECT_EQ(*a->gml_attributes.find("label_position"), Value::list({Value(0.0), Value(-1.0)}));
    EXPECT_FALSE(a->bbox_cached());
    EXPECT_EQ(a->bbox()->min_x, -1.0);
    // A label without a stored position gets none.
    EXPECT_EQ(c->points[0], (std::pair{49.0, 0.0}));
    EXPECT_EQ(c->gml_attributes.find("label_position"), nullptr);
    EXPECT_FALSE(c->bbox_cached());
}

TEST_F(declutter, progress_at_every_fifth_colliding_label) {
    std::vector<EntityPtr> entities;
    for (int i = 0; i < 12; ++i) {
        entities.push_back(label("XXXX", "ab", 100.0 * i, 0));
        block(100.0 * i - 30, -30);
    }
    std::vector<std::pair<long long, long long>> calls;
    run(entities, {[&](long long done, long long total) { calls.emplace_back(done, total); }});
    EXPECT_EQ(calls, (std::vector<std::pair<long long, long long>>{{0, 12}, {5, 12}, {10, 12}}));
}

TEST_F(declutter, surface_label_moves_inside_its_parcel) {
    auto parcel = box_outline("EGDE", "D1", 0, 0, 20, 10);
    // On the parcel's edge: it meets the outline.
    auto number = label("EGDE", "12", 19, 5);
    const auto result = run({parcel, number});
    EXPECT_EQ(result.moved, 1);
    EXPECT_TRUE(result.leaders.empty());
    const auto footprint =
        label_footprint(number->points[0].first, number->points[0].second, "12", 1.0);
    EXPECT_TRUE(kal::geom::box(0, 0, 20, 10).contains(footprint));
    // The clearest place: the footprint's centre at the parcel's centre.
    const auto centre = footprint.centroid().coords().at(0);
    EXPECT_NEAR(centre.x, 10.0, 0.13);
    EXPECT_NEAR(centre.y, 5.0, 0.13);
}

class declutter_outside : public declutter {
protected:
    void SetUp() override {
        declutter::SetUp();
        extent = kal::geom::box(0, 0, 10, 10);
    }
};

TEST_F(declutter_outside, parcel_label_without_room_leaves_the_sheet_with_a_leader) {
    // A parcel 1 m high, too low for the label, crossing the right edge.
    auto parcel = box_outline("EGDE", "D1", 9, 4, 12, 5);
    auto number = label("EGDE", "123/45", 9.2, 4.2, 1.0, 30.0);
    const auto result = run({parcel, number});
    EXPECT_EQ(result.moved, 1);
    ASSERT_EQ(result.leaders.size(), 1U);
    const auto [x, y] = number->points[0];
    EXPECT_FALSE(extent.contains(kal::geom::point(x, y)));
    LabelCollisionIndex fresh;
    const auto expected = find_pos_outside_extent({9.5, 4.5}, extent, "123/45", 1.0, fresh);
    ASSERT_TRUE(expected.has_value());
    EXPECT_NEAR(x, expected->first, 1e-9);
    EXPECT_NEAR(y, expected->second, 1e-9);
    // Set out unrotated, as it was tested and as its leader underlines it.
    EXPECT_EQ(number->text_rotation, 0.0);
    EXPECT_TRUE(index.has_collision(x + 3.5, y + 0.9, ".", 0.01));
    const auto& leader = *result.leaders[0];
    EXPECT_EQ(leader.layer, "EGDE_OPIS");
    EXPECT_EQ(leader.points.back(), (std::pair{9.5, 4.5}));
    EXPECT_NEAR(leader.points[1].second, y - 0.15, 1e-12);
}

TEST_F(declutter_outside, crossing_is_judged_against_the_extent_grown_by_ten_centimetres) {
    struct Case {
        const char* code;
        double right;
        bool leader;
    };
    const Case cases[] = {
        {"EGDE", 10.09, false}, {"EGDE", 10.1, false}, {"EGDE", 10.11, true}, {"EGUG", 12, false}};
    for (const auto& c : cases) {
        LabelCollisionIndex fresh;
        auto parcel = box_outline(c.code, "D1", 8, 4, c.right, 5);
        auto number = label(c.code, "123/45", 8.2, 4.2);
        fresh.add_from_entities({parcel, number});
        const auto result = declutter_labels({parcel, number}, extent, fresh);
        EXPECT_EQ(result.leaders.size(), c.leader ? 1U : 0U) << c.code << " " << c.right;
        EXPECT_EQ(number->points[0] != (std::pair{8.2, 4.2}), c.leader) << c.code << " " << c.right;
    }
}

TEST_F(declutter, free_in_polygon_with_geom_boundaries) {
    const auto square = kal::geom::box(0, 0, 20, 10);
    LabelCollisionIndex empty;
    // A footprint wider than the polygon's box: none without any test.
    EXPECT_FALSE(find_free_in_polygon_with_geom(square, std::string(40, 'x'), 1.0, empty, nullptr)
                     .has_value());
    // A strip exactly as high as the footprint (1.3 for height 1): the one row y_lo.
    const auto strip = kal::geom::box(0, 0, 20, 1.3);
    const auto flat = find_free_in_polygon_with_geom(strip, "a", 1.0, empty, nullptr);
    ASSERT_TRUE(flat.has_value());
    EXPECT_NEAR(flat->second, 0.15, 1e-9);
    // Every covered place meets a placed label: none.
    LabelCollisionIndex full;
    full.register_label(-10, -10, std::string(10, 'X'), 40.0);
    EXPECT_FALSE(find_free_in_polygon_with_geom(square, "ab", 1.0, full, nullptr).has_value());
}

TEST_F(declutter, free_in_polygon_with_geom_gives_up_the_linework_last) {
    const auto square = kal::geom::box(0, 0, 20, 10);
    auto cross = line("OTKR", {{-1, 5}, {21, 5}});
    auto up = line("OTKR", {{10, -1}, {10, 11}});
    GeometryIndex lines;
    lines.add_from_entities({cross, up});
    LabelCollisionIndex empty;
    // The four quarters are free of lines: the best lies in one of them.
    const auto off_lines = find_free_in_polygon_with_geom(square, "ab", 1.0, empty, &lines);
    ASSERT_TRUE(off_lines.has_value());
    EXPECT_FALSE(lines.label_overlaps_geometry(off_lines->first, off_lines->second, "ab", 1.0));
    // Lines everywhere: the second pass ignores them and takes the centre.
    GeometryIndex dense;
    std::vector<EntityPtr> hatch;
    for (int i = 0; i <= 40; ++i) {
        hatch.push_back(line("OTKR", {{0.5 * i, -1}, {0.5 * i, 11}}));
    }
    dense.add_from_entities(hatch);
    const auto anyway = find_free_in_polygon_with_geom(square, "ab", 1.0, empty, &dense);
    ASSERT_TRUE(anyway.has_value());
    const auto centre =
        label_footprint(anyway->first, anyway->second, "ab", 1.0).centroid().coords().at(0);
    EXPECT_NEAR(centre.x, 10.0, 0.13);
    EXPECT_NEAR(centre.y, 5.0, 0.13);
}

} // namespace
} // namespace kal::sketchboard::window_cutter

namespace kal::sketchboard::window_cutter {
namespace {

/// The search inside a polygon exactly as the rule reads: every candidate
/// tried in order, nothing passed over.
std::optional<std::pair<double, double>> plain_search(const kal::geom::Geometry& polygon,
                                                      const std::string& text, double h,
                                                      LabelCollisionIndex& index,
                                                      GeometryIndex* lines, double rotation) {
    const auto reference = label_footprint(0, 0, text, h, {rotation});
    const auto c = reference.centroid().coords().at(0);
    const auto fb = reference.bounds();
    const auto pb = polygon.bounds();
    const double x_lo = pb.minx + (c.x - fb.minx), x_hi = pb.maxx - (fb.maxx - c.x);
    const double y_lo = pb.miny + (c.y - fb.miny), y_hi = pb.maxy - (fb.maxy - c.y);
    if (x_lo > x_hi || y_lo > y_hi) {
        return std::nullopt;
    }
    std::vector<kal::geom::Coord> points{polygon.point_on_surface().coords().at(0)};
    if (polygon.contains(polygon.centroid())) {
        points.push_back(polygon.centroid().coords().at(0));
    }
    points.push_back(
        polygon.maximum_inscribed_circle(std::max(0.05, std::min(0.25, 0.1 * h))).centre);
    const double sx = std::max(x_hi - x_lo, 0.0), sy = std::max(y_hi - y_lo, 0.0);
    double s = std::max(0.25 * h, 0.1);
    if (std::max((sx / s + 1) * (sy / s + 1), 1.0) > 4096 && sx > 0 && sy > 0) {
        s = std::max(std::sqrt(sx * sy / 4096), s);
    }
    const auto nx = static_cast<long long>(std::max(std::ceil(sx / s), 1.0));
    const auto ny = static_cast<long long>(std::max(std::ceil(sy / s), 1.0));
    for (long long iy = 0; iy <= ny; ++iy) {
        for (long long ix = 0; ix <= nx; ++ix) {
            points.push_back(
                {sx == 0 ? x_lo : x_lo + sx * ix / nx, sy == 0 ? y_lo : y_lo + sy * iy / ny});
        }
    }
    const auto boundary = polygon.boundary();
    for (const bool avoid : {true, false}) {
        std::set<std::pair<long long, long long>> seen;
        std::optional<std::pair<double, double>> best;
        double best_score = -1.0;
        for (const auto& p : points) {
            const double ax = p.x - c.x, ay = p.y - c.y;
            if (!seen.insert({std::llrint(ax * 1e6), std::llrint(ay * 1e6)}).second) {
                continue;
            }
            const auto footprint = label_footprint(ax, ay, text, h, {rotation});
            if (!polygon.covers(footprint) || index.has_footprint_collision(footprint) ||
                (avoid && lines != nullptr &&
                 lines->label_overlaps_geometry(ax, ay, text, h, {rotation}))) {
                continue;
            }
            const double score = boundary.distance(footprint);
            if (score > best_score) {
                best_score = score;
                best = std::pair{ax, ay};
            }
        }
        if (best) {
            return best;
        }
    }
    return std::nullopt;
}

TEST_F(declutter, search_inside_a_polygon_agrees_with_the_plain_rule) {
    std::mt19937 random(11);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int found = 0;
    for (int round = 0; round < 12; ++round) {
        const double w = 6 + 14 * unit(random), hgt = 4 + 10 * unit(random);
        // An L-shape, or a square with a hole.
        const auto polygon =
            round % 2 == 0
                ? kal::geom::polygon(
                      {{0, 0}, {w, 0}, {w, hgt / 2}, {w / 2, hgt / 2}, {w / 2, hgt}, {0, hgt}})
                : kal::geom::polygon(
                      {{0, 0}, {w, 0}, {w, hgt}, {0, hgt}},
                      {{{w / 3, hgt / 3}, {w / 2, hgt / 3}, {w / 2, hgt / 2}, {w / 3, hgt / 2}}});
        LabelCollisionIndex placed;
        for (int k = 0; k < 6; ++k) {
            placed.register_label(w * unit(random), hgt * unit(random), "XYZ", 1.0, {30.0 * k});
        }
        GeometryIndex lines;
        std::vector<EntityPtr> drawn;
        for (int k = 0; k < 3; ++k) {
            drawn.push_back(line("OTKR", {{w * unit(random), -1}, {w * unit(random), hgt + 1}}));
        }
        lines.add_from_entities(drawn);
        const double rotation = round % 3 == 0 ? 0.0 : 25.0 * (round % 3);
        const auto fast =
            find_free_in_polygon_with_geom(polygon, "12/3", 1.0, placed, &lines, {rotation});
        const auto plain = plain_search(polygon, "12/3", 1.0, placed, &lines, rotation);
        ASSERT_EQ(fast.has_value(), plain.has_value()) << round;
        if (fast) {
            ++found;
            EXPECT_EQ(*fast, *plain) << round;
        }
    }
    EXPECT_GT(found, 6);
}

TEST_F(declutter, surface_rule_places_as_the_plain_rule_does) {
    // The decluttering's own search (with the run's linework behind its tree)
    // against the plain rule, for a parcel label that meets a line.
    std::mt19937 random(5);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int moved = 0;
    for (int round = 0; round < 10; ++round) {
        const double w = 8 + 14 * unit(random), hgt = 6 + 10 * unit(random);
        auto parcel = testing::outline(
            "EGDE", "D1", {{0, 0}, {w, 0}, {w, hgt / 2}, {w / 2, hgt / 2}, {w / 2, hgt}, {0, hgt}});
        const double lx = w / 8, ly = hgt / 8;
        auto number = label("EGDE", "12/3", lx, ly, 1.0, round % 2 == 0 ? 0.0 : 20.0);
        std::vector<EntityPtr> entities{number, parcel};
        entities.push_back(line("OTKR", {{lx + 0.5, -1}, {lx + 0.5 + 3 * unit(random), hgt + 1}}));
        for (int k = 0; k < 2; ++k) {
            entities.push_back(line("OTKR", {{w * unit(random), -1}, {w * unit(random), hgt + 1}}));
        }
        for (int k = 0; k < 4; ++k) {
            entities.push_back(label("XXXX", "XYZ", w * unit(random), hgt * unit(random)));
        }
        LabelCollisionIndex expected_index;
        expected_index.add_from_entities(entities);
        expected_index.remove_owner(number);
        GeometryIndex lines;
        lines.add_from_entities(entities);
        const auto polygon = entity_to_geometry(*parcel);
        const auto expected =
            plain_search(*polygon, "12/3", 1.0, expected_index, &lines, number->text_rotation);
        LabelCollisionIndex fresh;
        fresh.add_from_entities(entities);
        declutter_labels(entities, extent, fresh);
        if (expected) {
            ++moved;
            EXPECT_EQ(number->points[0], *expected) << round;
        }
    }
    EXPECT_GT(moved, 5);
}

} // namespace
} // namespace kal::sketchboard::window_cutter

namespace kal::sketchboard::window_cutter {
namespace {

/// A land-use contour of 120 m x 80 m with a notch, under a lattice of
/// 6 m x 4 m cells drawn as long lines of 1 m edges, with labels placed in
/// some cells: the shape of a contour laid over a whole drawing.
struct ContourOverLattice {
    EntityPtr contour = testing::outline(
        "EGUG", "U1",
        {{0, 0}, {120, 0}, {120, 80}, {70, 80}, {70, 60}, {50, 60}, {50, 80}, {0, 80}});
    std::vector<EntityPtr> entities;

    /// `per_metre` vertices a metre along every lattice line.
    explicit ContourOverLattice(int per_metre = 1) {
        for (int k = 1; k < 20; ++k) {
            XYList up;
            for (int y = 0; y <= 80 * per_metre; ++y) {
                up.emplace_back(6.0 * k, static_cast<double>(y) / per_metre);
            }
            entities.push_back(line("OTKR", std::move(up)));
            XYList across;
            for (int x = 0; x <= 120 * per_metre; ++x) {
                across.emplace_back(static_cast<double>(x) / per_metre, 4.0 * k);
            }
            entities.push_back(line("OTKR", std::move(across)));
        }
        // Labels taking the cells about the contour's middle (3 m x 2 m
        // each, at a cell's centre).
        for (const auto& [cx, cy] : {std::pair{57.0, 38.0},
                                     {63.0, 38.0},
                                     {57.0, 42.0},
                                     {63.0, 42.0},
                                     {51.0, 38.0},
                                     {69.0, 42.0}}) {
            entities.push_back(label("XXXX", "XXX", cx - 1.5, cy - 1.0, 2.0));
        }
        entities.push_back(contour);
    }
};

TEST_F(declutter, surface_rule_over_a_dense_contour_keeps_its_choices) {
    // Three labels of the contour, each on a line of the lattice, resolved in
    // order: upright, turned by 30 degrees, and one too long for any cell at
    // 95 degrees that gives up the linework.  The places are those the
    // search chose before it looked the lines up through the index's tree
    // (ties to the first best candidate met), and the plain rule agrees.
    ContourOverLattice drawing;
    auto upright = label("EGUG", "A1", 60.0, 20.0);
    auto turned = label("EGUG", "B22", 30.0, 40.0, 1.0, 30.0);
    auto long_one = label("EGUG", "C333", 90.0, 24.0, 1.5, 95.0);
    std::vector<EntityPtr> entities = drawing.entities;
    for (const auto& l : {upright, turned, long_one}) {
        entities.push_back(l);
    }
    LabelCollisionIndex expected_index;
    expected_index.add_from_entities(entities);
    expected_index.remove_owner(upright);
    GeometryIndex lines;
    lines.add_from_entities(entities);
    const auto expected =
        plain_search(*entity_to_geometry(*drawing.contour), "A1", 1.0, expected_index, &lines, 0.0);
    ASSERT_TRUE(expected.has_value());

    const auto result = run(entities);
    EXPECT_EQ(result.moved, 3);
    EXPECT_EQ(upright->points[0], *expected);
    EXPECT_EQ(upright->points[0], (std::pair{31.649999999999999, 32.81792452830188}));
    EXPECT_EQ(turned->points[0], (std::pair{86.993740593087352, 32.509275007770775}));
    EXPECT_EQ(long_one->points[0], (std::pair{31.477916465366327, 29.526586607299009}));
    EXPECT_DOUBLE_EQ(turned->text_rotation, 30.0);
}

TEST_F(declutter, surface_rule_in_a_small_and_a_whole_lattice_contour) {
    // One label on a lattice of 15,000 edges, re-placed inside a contour of
    // two by two cells about it and inside the contour over the whole
    // lattice: the edges about each footprint, looked up through the tree,
    // give the places the scan of every edge in the contour's box gave.  (The
    // cost of the two searches is measured by bench/window_cutter_tiles.sh.)
    const auto place = [&](bool whole) {
        ContourOverLattice drawing(4);
        std::vector<EntityPtr> entities = drawing.entities;
        if (!whole) {
            entities.back() = testing::box_outline("EGUG", "U1", 54.0, 16.0, 66.0, 24.0);
        }
        auto upright = label("EGUG", "A1", 60.0, 20.0);
        entities.push_back(upright);
        LabelCollisionIndex placed;
        placed.add_from_entities(entities);
        declutter_labels(entities, extent, placed);
        return upright->points[0];
    };
    EXPECT_NE(place(false), (std::pair{60.0, 20.0}));
    EXPECT_EQ(place(true), (std::pair{31.649999999999999, 32.81792452830188}));
}

} // namespace
} // namespace kal::sketchboard::window_cutter
