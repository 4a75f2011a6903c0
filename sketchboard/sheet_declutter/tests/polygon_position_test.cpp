// The free label position in a polygon and the longest-edge direction.

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/geom/geometry.hpp"
#include "sketchboard/sheet_declutter/detail/internal.hpp"
#include "sketchboard/sheet_declutter/tests/fixture.hpp"
#include "sketchboard/sheet_declutter/tests/footprint_log.hpp"

namespace kal::sketchboard::sheet_declutter {
namespace {

using detail::LabelCollisionIndex;
using kal::geom::Coord;
using kal::geom::Geometry;
using Position = std::optional<std::tuple<double, double, bool>>;

class PolygonPosition : public testing::ModuleTest {
protected:
    static LabelCollisionIndex new_index() { return detail::bound().cutter.LabelCollisionIndex(); }
};

Coord representative_point(const Geometry& polygon) {
    return polygon.point_on_surface().coords().at(0);
}

/// Blocks a grid point of a one-character label (text "A"): a speck inside
/// that label's footprint and inside no neighbour's (the footprint is
/// 0.9 x 1.3 text heights, the grid step 1.5).
void block_point(LabelCollisionIndex& index, double x, double y) {
    index.register_label(x + 0.3, y + 0.5, "", 0.1);
}

/// A band of blocked footprints from x0 to no farther than x1 (less than
/// 0.12 short of it), at height y, 0.26 high.
void block_strip(LabelCollisionIndex& index, double x0, double x1, double y) {
    const auto n = static_cast<std::size_t>(std::floor((x1 - x0 - 0.06) / 0.12));
    index.register_label(x0 + 0.03, y, std::string(n, 'X'), 0.2);
}

/// Blocks every point of the text-"A" grid of `polygon` (height 1.0, step
/// 1.5) except the listed ones.
void block_grid_except(LabelCollisionIndex& index, const kal::geom::Bounds& b,
                       const std::vector<Coord>& free) {
    for (double y = b.miny + 0.75; y < b.maxy; y += 1.5) {
        for (double x = b.minx + 0.75; x < b.maxx; x += 1.5) {
            bool keep = false;
            for (const Coord& f : free) {
                keep = keep || (std::fabs(f.x - x) < 1e-9 && std::fabs(f.y - y) < 1e-9);
            }
            if (!keep) {
                block_point(index, x, y);
            }
        }
    }
}

void expect_position(const Position& got, double x, double y, bool fits) {
    ASSERT_TRUE(got.has_value());
    EXPECT_NEAR(std::get<0>(*got), x, 1e-9);
    EXPECT_NEAR(std::get<1>(*got), y, 1e-9);
    EXPECT_EQ(std::get<2>(*got), fits);
}

/// The search exactly as its steps read, every test at every grid point, for
/// comparison with the module's search.
Position plain_search(const Geometry& polygon, const std::string& text, double h, double rotation,
                      LabelCollisionIndex& index) {
    const auto fits_at = [&](double x, double y) {
        const Geometry footprint = detail::bound().cutter.label_footprint(x, y, text, h, rotation);
        try {
            return polygon.contains(footprint);
        } catch (const std::exception&) {
            return false;
        }
    };
    try {
        const Coord p = representative_point(polygon);
        if (fits_at(p.x, p.y) && !index.has_collision(p.x, p.y, text, h, {rotation, {}})) {
            return std::tuple{p.x, p.y, true};
        }
    } catch (const std::exception&) {
    }
    try {
        const Geometry c = polygon.centroid();
        const Coord p = c.coords().at(0);
        if (polygon.contains(c) && fits_at(p.x, p.y) &&
            !index.has_collision(p.x, p.y, text, h, {rotation, {}})) {
            return std::tuple{p.x, p.y, true};
        }
    } catch (const std::exception&) {
    }
    Position best;
    double best_distance = -1.0;
    bool best_fits = false;
    try {
        const kal::geom::Bounds b = polygon.bounds();
        const double step = std::max(1.5 * h, 0.5);
        for (double y = b.miny + step / 2; y < b.maxy; y += step) {
            for (double x = b.minx + step / 2; x < b.maxx; x += step) {
                const Geometry pt = kal::geom::point(x, y);
                if (!polygon.contains(pt)) {
                    continue;
                }
                const bool fits = fits_at(x, y);
                const bool free = !index.has_collision(x, y, text, h, {rotation, {}});
                if (fits && free) {
                    const double d = polygon.boundary().distance(pt);
                    if (d > best_distance) {
                        best = std::tuple{x, y, true};
                        best_distance = d;
                        best_fits = true;
                    }
                } else if (free && !best_fits) {
                    const double d = polygon.boundary().distance(pt);
                    if (d > best_distance) {
                        best = std::tuple{x, y, false};
                        best_distance = d;
                    }
                }
            }
        }
    } catch (const std::exception&) {
    }
    if (best) {
        return best;
    }
    try {
        const Coord p = representative_point(polygon);
        return std::tuple{p.x, p.y, fits_at(p.x, p.y)};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

/// The grid points of the search inside the polygon, in visiting order.
std::vector<Coord> inside_grid_points(const Geometry& polygon, double h) {
    std::vector<Coord> points;
    const kal::geom::Bounds b = polygon.bounds();
    const double step = std::max(1.5 * h, 0.5);
    for (double y = b.miny + step / 2; y < b.maxy; y += step) {
        for (double x = b.minx + step / 2; x < b.maxx; x += step) {
            if (polygon.contains(kal::geom::point(x, y))) {
                points.push_back({x, y});
            }
        }
    }
    return points;
}

TEST_F(PolygonPosition, the_representative_point_comes_first_and_alone) {
    const auto log = testing::load_with_footprint_log();
    LabelCollisionIndex index = new_index();
    const Geometry square = kal::geom::box(0, 0, 20, 20);
    const Coord rep = representative_point(square);
    expect_position(detail::find_label_pos_in_polygon(square, "ABCDE", 1.0, 0.0, index), rep.x,
                    rep.y, true);
    ASSERT_EQ(log->calls.size(), 1u); // no centroid, no grid point
    EXPECT_EQ(log->calls[0], rep);
    EXPECT_TRUE(index.footprints().empty());
}

// A trapezoid whose representative point (12.5, 10) is taken and whose
// centroid, 4.4 away, lies inside and free: the label goes to the centroid,
// fitting, and no grid point is tried.
TEST_F(PolygonPosition, a_taken_representative_point_gives_way_to_a_free_centroid) {
    const auto log = testing::load_with_footprint_log();
    LabelCollisionIndex index = new_index();
    const Geometry trapezoid = kal::geom::from_wkt("POLYGON ((0 0, 40 0, 40 4, 0 20, 0 0))");
    const Coord rep = representative_point(trapezoid);
    const Geometry centroid_point = trapezoid.centroid();
    const Coord centroid = centroid_point.coords().at(0);
    ASSERT_TRUE(trapezoid.contains(centroid_point));
    ASSERT_GT(std::hypot(centroid.x - rep.x, centroid.y - rep.y), 4.0);
    block_point(index, rep.x, rep.y);
    ASSERT_TRUE(index.has_collision(rep.x, rep.y, "A", 1.0));
    expect_position(detail::find_label_pos_in_polygon(trapezoid, "A", 1.0, 0.0, index), centroid.x,
                    centroid.y, true);
    EXPECT_EQ(log->calls, (std::vector<Coord>{rep, centroid}));
    EXPECT_EQ(index.footprints().size(), 1u);
}

TEST_F(PolygonPosition, a_c_shape_skips_its_outside_centroid_and_the_grid_decides) {
    const auto log = testing::load_with_footprint_log();
    LabelCollisionIndex index = new_index();
    // The opening to the right puts the centroid (13.57, 15) outside.
    const Geometry c_shape =
        kal::geom::from_wkt("POLYGON ((0 0, 30 0, 30 10, 10 10, 10 20, 30 20, 30 30, 0 30, 0 0))");
    const Coord centroid = c_shape.centroid().coords().at(0);
    ASSERT_FALSE(c_shape.contains(c_shape.centroid()));
    const Coord rep = representative_point(c_shape);
    index.register_label(rep.x, rep.y, "ABC", 1.0);
    const Position got = detail::find_label_pos_in_polygon(c_shape, "ABC", 1.0, 0.0, index);
    for (const Coord& call : log->calls) {
        EXPECT_FALSE(call == centroid);
    }
    EXPECT_EQ(got, plain_search(c_shape, "ABC", 1.0, 0.0, index));
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE(std::get<2>(*got));
    EXPECT_FALSE(std::get<0>(*got) == rep.x && std::get<1>(*got) == rep.y);
    // A grid point: half a step in, whole steps apart.
    EXPECT_NEAR(std::fmod(std::get<0>(*got) - 0.75, 1.5), 0.0, 1e-9);
    EXPECT_NEAR(std::fmod(std::get<1>(*got) - 0.75, 1.5), 0.0, 1e-9);
}

// A text too long for the polygon: every grid point is free, none fits, so
// the first of the points farthest from the boundary wins.  The grid is the
// step's: 0.5 at height 0.2 (not 1.5 x 0.2 = 0.3), 3.0 at height 2.0.
TEST_F(PolygonPosition, the_grid_step_follows_the_text_height_and_is_at_least_half_a_metre) {
    load();
    struct Case {
        double height;
        double side;
        double x, y;
    };
    const std::vector<Case> cases = {
        {0.2, 1.0, 0.25, 0.25}, // a 0.3 step would give (0.45, 0.45)
        {2.0, 10.0, 4.5, 4.5},  // a 2.0 step would give (5, 5); first point at 1.5
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        LabelCollisionIndex index = new_index();
        const Geometry square = kal::geom::box(0, 0, c.side, c.side);
        expect_position(
            detail::find_label_pos_in_polygon(square, "ABCDEFGHIJKL", c.height, 0.0, index), c.x,
            c.y, false);
    }
}

TEST_F(PolygonPosition, without_a_free_grid_point_the_representative_point_is_returned_unchecked) {
    load();
    // At most half a step high: no grid row at all.  The label there collides.
    {
        LabelCollisionIndex index = new_index();
        const Geometry strip = kal::geom::box(0, 0, 10, 0.75);
        const Coord rep = representative_point(strip);
        index.register_label(rep.x, rep.y, "ABC", 1.0);
        expect_position(detail::find_label_pos_in_polygon(strip, "ABC", 1.0, 0.0, index), rep.x,
                        rep.y, false);
    }
    // Just over half a step: one row, whose points are found.
    {
        LabelCollisionIndex index = new_index();
        const Geometry strip = kal::geom::box(0, 0, 10, 0.76);
        const Coord rep = representative_point(strip);
        index.register_label(rep.x, rep.y, "ABC", 1.0);
        const Position got = detail::find_label_pos_in_polygon(strip, "ABC", 1.0, 0.0, index);
        ASSERT_TRUE(got.has_value());
        EXPECT_DOUBLE_EQ(std::get<1>(*got), 0.75);
    }
    // Every inside grid point collides: the representative point, fitting,
    // though a label stands there.
    {
        LabelCollisionIndex index = new_index();
        const Geometry square = kal::geom::box(0, 0, 20, 20);
        index.register_label(-5, -5, std::string(40, 'X'), 30.0);
        const Coord rep = representative_point(square);
        expect_position(detail::find_label_pos_in_polygon(square, "ABCDE", 1.0, 0.0, index), rep.x,
                        rep.y, true);
    }
}

// Rectangle 30 x 12, text of ten characters at height 1 (footprint 6.3 x 1.3
// from 0.15 left and below the point), grid step 1.5.  Whole rows are
// blocked but for one free point each: A (26.25, 3.75) at 3.75 from the
// boundary but reaching out of the polygon, then B (2.25, 5.25) fitting at
// 2.25, then optionally C (6.75, 6.75) fitting at 5.25.
TEST_F(PolygonPosition, a_fitting_point_replaces_a_non_fitting_one_only_from_farther_out) {
    load();
    const Geometry rect = kal::geom::box(0, 0, 30, 12);
    const std::string text = "ABCDEFGHIJ";
    const auto fill = [&](LabelCollisionIndex& index, bool with_c) {
        const std::vector<std::pair<int, double>> free_rows = {
            {2, 26.25}, {3, 2.25}, {4, with_c ? 6.75 : -100.0}};
        for (int row = 0; row < 8; ++row) {
            const double y = 0.75 + 1.5 * row + 0.5;
            double free_x = -100.0;
            for (const auto& [r, x] : free_rows) {
                free_x = r == row ? x : free_x;
            }
            if (free_x < -50.0) {
                block_strip(index, -1.0, 40.0, y);
            } else {
                block_strip(index, -1.0, free_x - 0.2, y);
                block_strip(index, free_x + 6.2, 40.0, y);
            }
        }
    };
    {
        LabelCollisionIndex index = new_index();
        fill(index, false);
        const Position got = detail::find_label_pos_in_polygon(rect, text, 1.0, 0.0, index);
        expect_position(got, 26.25, 3.75, false);
        EXPECT_EQ(got, plain_search(rect, text, 1.0, 0.0, index));
    }
    {
        LabelCollisionIndex index = new_index();
        fill(index, true);
        const Position got = detail::find_label_pos_in_polygon(rect, text, 1.0, 0.0, index);
        expect_position(got, 6.75, 6.75, true);
        EXPECT_EQ(got, plain_search(rect, text, 1.0, 0.0, index));
    }
}

TEST_F(PolygonPosition, equal_distances_keep_the_lower_row_then_the_left_point) {
    load();
    const Geometry rect = kal::geom::box(0, 0, 30, 12);
    struct Case {
        const char* name;
        std::vector<Coord> free;
        Coord expected;
    };
    const std::vector<Case> cases = {
        {"same row", {{3.75, 2.25}, {8.25, 2.25}}, {3.75, 2.25}},
        {"two rows", {{2.25, 6.75}, {2.25, 5.25}}, {2.25, 5.25}},
        {"farther wins", {{2.25, 2.25}, {3.75, 3.75}}, {3.75, 3.75}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LabelCollisionIndex index = new_index();
        block_grid_except(index, rect.bounds(), c.free);
        const Coord rep = representative_point(rect);
        index.register_label(rep.x, rep.y, "A", 1.0);
        expect_position(detail::find_label_pos_in_polygon(rect, "A", 1.0, 0.0, index), c.expected.x,
                        c.expected.y, true);
    }
}

// Every grid point inside the polygon has its footprint built, once and in
// visiting order, also where it can no longer win: a failure there would end
// the search.  An open 60 x 30 field with its middle taken.
TEST_F(PolygonPosition, every_inside_grid_point_builds_its_footprint_in_visiting_order) {
    const auto log = testing::load_with_footprint_log();
    LabelCollisionIndex index = new_index();
    const Geometry field = kal::geom::box(0, 0, 60, 30);
    const Coord rep = representative_point(field);
    index.register_label(rep.x - 1, rep.y - 1, "XXXX", 2.0);
    const Position got = detail::find_label_pos_in_polygon(field, "AB", 1.0, 0.0, index);
    std::vector<Coord> expected = {rep, field.centroid().coords().at(0)};
    const std::vector<Coord> grid = inside_grid_points(field, 1.0);
    ASSERT_EQ(grid.size(), 800u);
    expected.insert(expected.end(), grid.begin(), grid.end());
    EXPECT_EQ(log->calls, expected);
    EXPECT_EQ(got, plain_search(field, "AB", 1.0, 0.0, index));
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE(std::get<2>(*got));
}

TEST_F(PolygonPosition, a_failing_footprint_gives_no_position) {
    const auto log = testing::load_with_footprint_log();
    log->fail = true;
    LabelCollisionIndex index = new_index();
    EXPECT_EQ(detail::find_label_pos_in_polygon(kal::geom::box(0, 0, 20, 20), "A", 1.0, 0.0, index),
              std::nullopt);
    EXPECT_EQ(detail::find_label_pos_in_polygon(kal::geom::empty_polygon(), "A", 1.0, 0.0, index),
              std::nullopt);
}

// A footprint that fails to build at one grid point ends the grid search
// there: the best point recorded before it stands, whether or not that grid
// point could have won.  A 9 x 9 square too narrow for a text of sixteen
// characters, all free: without a failure the first point farthest out,
// (3.75, 3.75), wins after (0.75, 0.75) and (2.25, 2.25).  A 12 x 12 square
// with its middle taken and a label of one character that fits anywhere:
// (0.75, 0.75) is held first and (5.25, 5.25) wins.
TEST_F(PolygonPosition, a_failure_in_the_grid_keeps_the_best_point_found_before_it) {
    const auto log = testing::load_with_footprint_log();
    struct Case {
        const char* note;
        double side;
        std::string text;
        std::optional<Coord> fail_at;
        Coord expected;
        bool fits;
    };
    const std::string wide(16, 'W');
    const std::vector<Case> cases = {
        {"no failure, too wide", 9, wide, std::nullopt, {3.75, 3.75}, false},
        {"row start, too near the edge", 9, wide, Coord{0.75, 3.75}, {2.25, 2.25}, false},
        {"at the winner", 9, wide, Coord{3.75, 3.75}, {2.25, 2.25}, false},
        {"after the winner", 9, wide, Coord{5.25, 3.75}, {3.75, 3.75}, false},
        {"first point: fallback", 9, wide, Coord{0.75, 0.75}, {4.5, 4.5}, false},
        {"no failure, fitting", 12, "A", std::nullopt, {5.25, 5.25}, true},
        {"no farther out than held", 12, "A", Coord{2.25, 0.75}, {0.75, 0.75}, true},
        {"in a later row, no farther out", 12, "A", Coord{0.75, 2.25}, {0.75, 0.75}, true},
        {"at a point farther out", 12, "A", Coord{2.25, 2.25}, {0.75, 0.75}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        LabelCollisionIndex index = new_index();
        const Geometry square = kal::geom::box(0, 0, c.side, c.side);
        const Coord rep = representative_point(square);
        if (c.text == "A") {
            block_point(index, rep.x, rep.y);
        }
        log->fail_at = c.fail_at;
        log->calls.clear();
        const Position got = detail::find_label_pos_in_polygon(square, c.text, 1.0, 0.0, index);
        expect_position(got, c.expected.x, c.expected.y, c.fits);
        if (c.fail_at) {
            EXPECT_EQ(std::count(log->calls.begin(), log->calls.end(), *c.fail_at), 1);
        }
        EXPECT_EQ(got, plain_search(square, c.text, 1.0, 0.0, index));
    }
}

/// A random polygon (a star, some with a hole, or a rectangle on whole
/// metres), text, height and rotation, with random labels around it.
struct RandomFixture {
    Geometry polygon;
    double h;
    double rotation;
    std::string text;
    LabelCollisionIndex index;
};

RandomFixture random_fixture(std::mt19937& random, int round) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const std::vector<double> heights = {0.2, 0.5, 1.0, 2.0};
    const std::vector<double> rotations = {0.0, 30.0, -45.0, 90.0};
    // A third at the register's coordinates, a third of them rectangles
    // on whole metres, where grid points tie on their distances.
    const bool far_out = round % 3 != 2;
    const double cx = (far_out ? 8430800.0 : 0.0) + 100 * unit(random);
    const double cy = (far_out ? 5723950.0 : 0.0) + 100 * unit(random);
    std::vector<Coord> shell;
    if (round % 3 == 0) {
        const double x0 = std::floor(cx);
        const double y0 = std::floor(cy);
        const double w = 3 + std::floor(25 * unit(random));
        const double hh = 3 + std::floor(15 * unit(random));
        shell = {{x0, y0}, {x0 + w, y0}, {x0 + w, y0 + hh}, {x0, y0 + hh}};
    } else {
        const int n = 5 + static_cast<int>(unit(random) * 10);
        for (int i = 0; i < n; ++i) {
            const double a = 2 * std::numbers::pi * i / n;
            const double r = 4 + 16 * unit(random);
            shell.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
        }
    }
    shell.push_back(shell.front());
    std::vector<std::vector<Coord>> holes;
    if (round % 3 != 0 && unit(random) < 0.3) {
        holes.push_back({{cx - 1, cy - 1},
                         {cx - 1, cy + 1},
                         {cx + 1, cy + 1},
                         {cx + 1, cy - 1},
                         {cx - 1, cy - 1}});
    }
    Geometry polygon = kal::geom::polygon(shell, holes);
    const double h = heights[static_cast<std::size_t>(unit(random) * 4)];
    const double rotation = rotations[static_cast<std::size_t>(unit(random) * 4)];
    std::string text(1 + static_cast<std::size_t>(unit(random) * 6), 'W');
    LabelCollisionIndex index = detail::bound().cutter.LabelCollisionIndex();
    const Coord rep = representative_point(polygon);
    if (unit(random) < 0.8) {
        index.register_label(rep.x, rep.y, "XX", h);
    }
    const int labels = static_cast<int>(unit(random) * 40);
    for (int i = 0; i < labels; ++i) {
        index.register_label(cx - 20 + 40 * unit(random), cy - 20 + 40 * unit(random), "XYZ",
                             0.5 + unit(random), {rotation, {}});
    }
    return RandomFixture{std::move(polygon), h, rotation, std::move(text), std::move(index)};
}

// The random fixtures below, with the footprint failing at one inside grid
// point picked at random: the search still answers as the plain reading.
TEST_F(PolygonPosition, a_failure_at_any_grid_point_answers_as_the_plain_reading) {
    const auto log = testing::load_with_footprint_log();
    std::mt19937 random(20240612);
    int changed = 0;
    for (int round = 0; round < 180; ++round) {
        SCOPED_TRACE(round);
        RandomFixture f = random_fixture(random, round);
        const std::vector<Coord> grid = inside_grid_points(f.polygon, f.h);
        if (grid.empty()) {
            continue;
        }
        log->fail_at.reset();
        const Position unbroken =
            detail::find_label_pos_in_polygon(f.polygon, f.text, f.h, f.rotation, f.index);
        log->fail_at = grid[std::uniform_int_distribution<std::size_t>(0, grid.size() - 1)(random)];
        const Position got =
            detail::find_label_pos_in_polygon(f.polygon, f.text, f.h, f.rotation, f.index);
        EXPECT_EQ(got, plain_search(f.polygon, f.text, f.h, f.rotation, f.index));
        changed += got == unbroken ? 0 : 1;
    }
    // The failures change the answer often enough to tell.
    EXPECT_GT(changed, 20);
}

// Random polygons (stars, some with a hole), random labels around them,
// random texts, heights and rotations: the search answers exactly as the
// plain reading of its steps.
TEST_F(PolygonPosition, the_search_equals_the_plain_reading_on_random_fixtures) {
    load();
    std::mt19937 random(20240611);
    int fitting = 0;
    int grid_decided = 0;
    for (int round = 0; round < 180; ++round) {
        SCOPED_TRACE(round);
        RandomFixture f = random_fixture(random, round);
        const Geometry& polygon = f.polygon;
        const double h = f.h;
        const double rotation = f.rotation;
        const std::string& text = f.text;
        LabelCollisionIndex& index = f.index;
        const Coord rep = representative_point(polygon);
        const Position got = detail::find_label_pos_in_polygon(polygon, text, h, rotation, index);
        EXPECT_EQ(got, plain_search(polygon, text, h, rotation, index));
        if (got && std::get<2>(*got)) {
            ++fitting;
        }
        if (got && !(std::get<0>(*got) == rep.x && std::get<1>(*got) == rep.y)) {
            ++grid_decided;
        }
    }
    // The fixtures reach every kind of answer.
    EXPECT_GT(fitting, 20);
    EXPECT_GT(grid_decided, 20);
}

TEST_F(PolygonPosition, the_footprint_fits_when_the_polygon_contains_it) {
    load();
    const Geometry square = kal::geom::box(0, 0, 10, 10);
    // The footprint starts one margin (0.15 text heights) left of and below
    // the point: at x = y = margin its corner lies on the outline.
    const double margin = 1.0 * 0.3 / 2.0;
    EXPECT_TRUE(detail::footprint_fits_in_polygon(margin, margin, "AB", 1.0, 0.0, square));
    EXPECT_FALSE(detail::footprint_fits_in_polygon(std::nextafter(margin, 0.0), margin, "AB", 1.0,
                                                   0.0, square));
    EXPECT_FALSE(detail::footprint_fits_in_polygon(margin, std::nextafter(margin, 0.0), "AB", 1.0,
                                                   0.0, square));
    EXPECT_TRUE(detail::footprint_fits_in_polygon(5, 5, "AB", 1.0, 45.0, square));
    EXPECT_FALSE(detail::footprint_fits_in_polygon(9, 5, "AB", 1.0, 0.0, square));
}

TEST_F(PolygonPosition, the_longest_edge_gives_an_upright_direction) {
    load();
    struct Case {
        const char* wkt;
        double angle;
    };
    const std::vector<Case> cases = {
        {"POLYGON ((0 0, 10 0, 10 4, 0 4, 0 0))", 0.0},     // first of two equal edges
        {"POLYGON ((10 4, 0 4, 0 0, 10 0, 10 4))", 0.0},    // 180 folds to 0
        {"POLYGON ((0 0, 1 0, 1 10, 0 10, 0 0))", 90.0},    // straight up stays 90
        {"POLYGON ((0 10, 0 0, 1 0, 1 10, 0 10))", -90.0},  // straight down stays -90
        {"POLYGON ((10 10, 0 0, 1 0, 10 9, 10 10))", 45.0}, // -135 gives 45
        {"POLYGON ((0 0, -5 8.660254037844386, -4 8.660254037844386, 0.5 0, 0 0))",
         -60.0}, // 120 gives -60
        {"POLYGON ((3 3, 3 3, 3 3, 3 3))", 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wkt);
        EXPECT_NEAR(detail::longest_edge_angle(kal::geom::from_wkt(c.wkt)), c.angle, 1e-9);
    }
    EXPECT_EQ(detail::longest_edge_angle(kal::geom::empty_polygon()), 0.0);
    EXPECT_THROW(detail::longest_edge_angle(kal::geom::from_wkt("LINESTRING (0 0, 1 1)")),
                 kal::GeometryError);
}

} // namespace
} // namespace kal::sketchboard::sheet_declutter
