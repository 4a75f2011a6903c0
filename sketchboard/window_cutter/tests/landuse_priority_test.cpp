/*
 * Checks how much room a land-use label has, the sort order that follows, and the colour a
 * generated label gets. A priority pairs a ratio, the area of the largest visible polygon part
 * divided by the footprint of the text, with the group's key, so ascending order puts the tightest
 * labels first and the key settles ties. The text height comes from the map ratio host, which the
 * fixture registers and some tests replace or take away. The colour tests need no geometry: they
 * follow a chain of lookups from parent ids to a code to a fixed default.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/geom/geometry.hpp"
#include "common/value/value.hpp"
#include "host/map_ratio/map_ratio.hpp"
#include "sketchboard/window_cutter/landuse_placement.hpp"
#include "sketchboard/window_cutter/tests/fixture.hpp"

namespace kal::sketchboard::window_cutter {
namespace {

using kal::Value;
using kal::geom::Geometry;

class landuse_priority : public kal::sketchboard::window_cutter::testing::ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        ratio = kal::host::map_ratio::register_standin();
    }
    // Handle to the registered host. A test that needs a chosen text height overwrites
    // label_scale_factor through it.
    std::shared_ptr<kal::host::map_ratio::Api> ratio;
};

// The defaults let a test spell out just the fields that matter to it; two keys built with the
// same arguments compare equal.
KlasouzytekKey key_of(const std::string& parcel, const std::string& egug = "U1",
                      const std::string& egkk = "K1", const std::string& ofu = "R",
                      const std::string& ozu = "R", const std::string& ozk = "IIIa") {
    return KlasouzytekKey{parcel, egug, egkk, ofu, ozu, ozk};
}

// An empty optional for visible means the group has no visible geometry at all, which is a
// different input from a geometry that is empty.
KlasouzytekGroup group_of(KlasouzytekKey key, const std::string& text,
                          std::optional<Geometry> visible) {
    KlasouzytekGroup group;
    group.key = std::move(key);
    group.text = text;
    group.visible_geometry = std::move(visible);
    return group;
}

/// A square of the given area with its lower left corner at (x, 0).
Geometry square(double area, double x = 0.0) {
    // The root is rounded, so side x side may miss the area by a few last digits; ratios made from
    // it are compared with a tolerance or with each other.
    const double side = std::sqrt(area);
    return kal::geom::box(x, 0.0, x + side, side);
}

TEST_F(landuse_priority, room_ratio_of_the_largest_visible_part) {
    // "R" at the soil-class height 1.0 (scale 500): 0.9 x 1.3 = 1.17.
    struct Case {
        const char* note;
        std::optional<std::string> wkt; // nothing: no visible geometry
        std::string text;
        int scale;
        double ratio;
    };
    // Each ratio is area over footprint: 11.7 / 1.17 = 10 and 2.34 / 1.17 = 2. In the two-part
    // case a sum of the parts would give 14.04 / 1.17 = 12, and taking the first part would give
    // 2, so 10 proves that the largest one is used.
    const Case cases[] = {
        {"no visible geometry", std::nullopt, "R", 500, 0.0},
        {"empty visible geometry", "POLYGON EMPTY", "R", 500, 0.0},
        {"one part of 11.7", "POLYGON ((0 0, 11.7 0, 11.7 1, 0 1, 0 0))", "R", 500, 10.0},
        {"largest of two parts, the larger second",
         "MULTIPOLYGON (((0 0, 2.34 0, 2.34 1, 0 1, 0 0)), ((5 0, 16.7 0, 16.7 1, 5 1, 5 0)))", "R",
         500, 10.0},
        {"lines do not count",
         "GEOMETRYCOLLECTION (LINESTRING (0 0, 100 0), POLYGON ((0 0, 2.34 0, 2.34 1, 0 1, 0 0)))",
         "R", 500, 2.0},
        // Two lines of one character: 0.9 x (2 + 0.3).
        {"two lines", "POLYGON ((0 0, 11.7 0, 11.7 1, 0 1, 0 0))", "R\nR", 500, 11.7 / (0.9 * 2.3)},
        // Scale 1000 doubles the height: 1.8 x 2.6 = 4.68.
        {"the soil-class height of the scale", "POLYGON ((0 0, 46.8 0, 46.8 1, 0 1, 0 0))", "R",
         1000, 10.0},
    };
    for (const Case& c : cases) {
        std::optional<Geometry> visible;
        // Without a WKT the optional stays unset, while "POLYGON EMPTY" sets it to a geometry
        // without area. Both paths must end in a ratio of 0.
        if (c.wkt) {
            visible = kal::geom::from_wkt(*c.wkt);
        }
        const KlasouzytekPlacementPriority priority = klasouzytek_placement_priority(
            group_of(key_of("P1"), c.text, std::move(visible)), c.scale);
        EXPECT_NEAR(priority.first, c.ratio, 1e-9) << c.note;
        // The key is handed through even when the ratio is 0, so groups without room still have a
        // defined order among themselves.
        EXPECT_EQ(priority.second, key_of("P1")) << c.note;
    }
}

TEST_F(landuse_priority, parts_of_at_most_min_area_give_no_room) {
    // At min_area exactly a part does not count; just above it does.
    const double footprint = 1.17;
    struct Case {
        double area;
        bool counts;
    };
    for (const Case c : {Case{1e-6, false}, Case{0.5e-6, false}, Case{1.5e-6, true}}) {
        const auto priority =
            klasouzytek_placement_priority(group_of(key_of("P1"), "R", square(c.area)), 500);
        if (c.counts) {
            // The part that counts yields 1.5e-6 / 1.17, about 1.28e-6, so the tolerance has to be
            // far smaller than that to tell it from zero.
            EXPECT_NEAR(priority.first, c.area / footprint, 1e-12) << c.area;
            EXPECT_GT(priority.first, 0.0) << c.area;
        } else {
            // Compared exactly: a part of 0.5e-6 that slipped through would give about 4.3e-7,
            // which a loose tolerance would accept as no room.
            EXPECT_EQ(priority.first, 0.0) << c.area;
        }
    }
}

TEST_F(landuse_priority, min_area_is_the_least_divisor) {
    // The empty text at height h covers only its margins of 0.15 h:
    // 0.3 h x 1.3 h = 0.39 h^2.
    struct Case {
        double height;
        double divisor;
    };
    // Solves 0.39 h^2 = 1e-6, so h is about 0.0016. The factors 0.999 and 1.001 then land on
    // either side of the point where the divisor changes from min_area to the footprint.
    const double h_at = std::sqrt(1e-6 / 0.39); // footprint exactly min_area
    const Case cases[] = {
        {0.001, 1e-6},                                    // 3.9e-7: below, min_area divides
        {h_at * 0.999, 1e-6},                             // just below
        {h_at * 1.001, 0.39 * std::pow(h_at * 1.001, 2)}, // just above: the footprint divides
        {0.01, 0.39e-4},
    };
    for (const Case& c : cases) {
        const double height = c.height;
        // The lambda takes the height by value, since it stays stored in the host after this pass
        // of the loop. It ignores the scale, so the 500 below has no influence on the height.
        ratio->label_scale_factor = [height](int) { return height; };
        const auto priority =
            klasouzytek_placement_priority(group_of(key_of("P1"), "", square(2.0)), 500);
        // Compared as a quotient because the ratios run from about 5e4 (2 / 0.39e-4) to 2e6 (2 /
        // 1e-6), where one absolute tolerance would not suit both ends.
        EXPECT_NEAR(priority.first / (2.0 / c.divisor), 1.0, 1e-9) << c.height;
    }
}

TEST_F(landuse_priority, a_failing_text_height_ends_the_call) {
    kal::plugin::Registry::instance().reset_for_tests();
    kal::sketchboard::window_cutter::testing::register_module_standins();
    EXPECT_THROW(klasouzytek_placement_priority(group_of(key_of("P1"), "R", square(4.0)), 500),
                 kal::Error);
    // With the host back in place, the second throw is caused by the scale of 0 and not by a
    // missing module.
    ratio = kal::host::map_ratio::register_standin();
    EXPECT_THROW(klasouzytek_placement_priority(group_of(key_of("P1"), "R", square(4.0)), 0),
                 kal::Error);
}

// The groups are added out of order. The five tens, P0 aside, are four groups built from the same
// square(11.7), so their ratios are identical doubles and only the key can separate them.
TEST_F(landuse_priority, groups_sort_by_ratio_then_key) {
    std::vector<KlasouzytekGroup> groups;
    groups.push_back(group_of(key_of("P2"), "R", square(11.7)));             // 10
    groups.push_back(group_of(key_of("P3"), "R", std::nullopt));             // 0
    groups.push_back(group_of(key_of("P1", "U2"), "R", square(11.7)));       // 10, key after P1/U1
    groups.push_back(group_of(key_of("P1", "U1", "K2"), "R", square(11.7))); // 10
    groups.push_back(
        group_of(key_of("P1", "U1", "K1"), "R", square(11.7)));             // 10, first of the tens
    groups.push_back(group_of(key_of("P9"), "R", square(2.34)));            // 2
    groups.push_back(group_of(key_of("P0"), "R", square(11.7 * 1.000001))); // just over 10
    std::vector<std::pair<KlasouzytekPlacementPriority, std::string>> order;
    for (const KlasouzytekGroup& group : groups) {
        order.emplace_back(klasouzytek_placement_priority(group, 500),
                           group.key.parcel_local_id + "/" + group.key.egug_local_id + "/" +
                               group.key.egkk_local_id);
    }
    // Only the priority is compared; the name is carried along for reading the result. All keys
    // differ, so no two entries are equivalent and the outcome does not hinge on the insertion
    // order.
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> names;
    for (const auto& entry : order) {
        names.push_back(entry.second);
    }
    // P0 has the lowest key but comes last, because its ratio of 10.00001 beats any comparison of
    // keys; P3 with no room comes first.
    const std::vector<std::string> expected{"P3/U1/K1", "P9/U1/K1", "P1/U1/K1", "P1/U1/K2",
                                            "P1/U2/K1", "P2/U1/K1", "P0/U1/K1"};
    EXPECT_EQ(names, expected);
    // Equal ratios compare by the key alone, every field in turn.
    const auto a = klasouzytek_placement_priority(
        group_of(key_of("P1", "U1", "K1", "R", "R", "IIIa"), "R", square(4.0)), 500);
    // Differs from the key above in the last field alone, so the comparison has to run through to
    // the end of the key.
    const auto b = klasouzytek_placement_priority(
        group_of(key_of("P1", "U1", "K1", "R", "R", "IIIb"), "R", square(4.0)), 500);
    EXPECT_EQ(a.first, b.first);
    EXPECT_LT(a, b);
}

TEST_F(landuse_priority, colour_of_a_generated_label) {
    // The "" entry is a trap: 33 must not come out for a group whose parent id is empty. No case
    // uses K9.
    const Value by_parent = Value::map({{"U1", 11}, {"K1", 22}, {"", 33}, {"K9", 44}});
    struct Case {
        const char* note;
        std::string egug;
        std::string egkk;
        Value colors_by_parent;
        Value colors_by_code;
        int color;
    };
    // The lookups run in this order: land-use id, then soil-class id in the parent map, then
    // "EGUG" in the code map, then 94. With U7 and K1, for instance, U7 finds nothing and K1 gives
    // 22, although the code map offers 55.
    const Case cases[] = {
        {"both maps absent", "U1", "K1", Value(), Value(), 94},
        {"both maps empty", "U1", "K1", Value::map(), Value::map(), 94},
        {"land-use contour before soil-class contour", "U1", "K1", by_parent,
         Value::map({{"EGUG", 55}}), 11},
        {"soil-class contour when the land-use one has none", "U7", "K1", by_parent,
         Value::map({{"EGUG", 55}}), 22},
        {"soil-class contour when the land-use id is empty", "", "K1", by_parent, Value(), 22},
        {"an empty id is never looked up", "", "", by_parent, Value(), 94},
        {"an empty id falls through to the code", "", "", by_parent, Value::map({{"EGUG", 55}}),
         55},
        {"no parent entry: the land-use contour code", "U7", "K7", by_parent,
         Value::map({{"EGUG", 55}}), 55},
        {"parent map absent: the code", "U1", "K1", Value(), Value::map({{"EGUG", 55}}), 55},
        {"soil-class and land-use label codes are not looked up", "U7", "K7", by_parent,
         Value::map({{"EGKK", 3}, {"EGKL", 4}, {"egug", 5}}), 94},
        {"a parent map that is no map counts as empty", "U1", "K1", Value("U1"), Value(), 94},
    };
    for (const Case& c : cases) {
        const KlasouzytekGroup group = group_of(key_of("P1", c.egug, c.egkk), "R", std::nullopt);
        EXPECT_EQ(generated_klasouzytek_color(group, {c.colors_by_parent, c.colors_by_code}),
                  c.color)
            << c.note;
    }
    // Called without the maps, the function must reach the same default as with absent ones.
    EXPECT_EQ(generated_klasouzytek_color(group_of(key_of("P1"), "R", std::nullopt)),
              DEFAULT_KLASOUZYTEK_COLOR);
    // Pins the number itself, since the table above spells out 94 and would otherwise drift apart
    // from the constant.
    EXPECT_EQ(DEFAULT_KLASOUZYTEK_COLOR, 94);
}

} // namespace
} // namespace kal::sketchboard::window_cutter
