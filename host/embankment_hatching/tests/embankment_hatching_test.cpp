/*
 * Exercises the split and the off-vertex checks on a square with sides of 10, where distances can
 * be read off the coordinates. The second test stores one top end on a vertex and the other 0.2
 * beyond one, then passes this pair through each check in turn.
 */
#include <gtest/gtest.h>

#include "host/embankment_hatching/embankment_hatching.hpp"

namespace eh = kal::host::embankment_hatching;
using kal::Value;

namespace {

const eh::PointList square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};

Value pair(double x, double y) { return Value::list({Value(x), Value(y)}); }

} // namespace

TEST(embankment_hatching, top_and_bottom_run_along_the_outline_in_vertex_order) {
    // The start is 0.01 away from (0, 0) and snaps to it, so the top holds the vertex and not the
    // given point.
    const auto [top, bottom] =
        eh::split_polygon_into_directed_top_bottom(square, {0.01, 0}, {10, 10});
    EXPECT_EQ(top, (eh::PointList{{0, 0}, {10, 0}, {10, 10}}));
    EXPECT_EQ(bottom, (eh::PointList{{10, 10}, {0, 10}, {0, 0}}));
    // Going from index 2 to index 0 passes the end of the list and tests the wrap-around.
    const auto [back, rest] = eh::split_polygon_into_directed_top_bottom(square, {10, 10}, {0, 0});
    EXPECT_EQ(back, (eh::PointList{{10, 10}, {0, 10}, {0, 0}}));
    EXPECT_TRUE(
        eh::split_polygon_into_directed_top_bottom({{0, 0}, {1, 0}}, {0, 0}, {1, 0}).first.empty());
}

TEST(embankment_hatching, register_tops_and_off_vertex_ends) {
    const Value original =
        Value::map({{"poczatek_gory_skarpy", pair(0, 0)}, {"koniec_gory_skarpy", pair(10, 10.2)}});
    EXPECT_TRUE(eh::skarpa_top_is_source_data(original, {0, 0}, {10, 10.2}));
    EXPECT_FALSE(eh::skarpa_top_is_source_data(original, {0, 0}, {10, 10}));
    EXPECT_FALSE(eh::skarpa_top_is_source_data(Value(), {0, 0}, {10, 10.2}));

    // The start lies exactly 0.05 from (0, 0), which is still within the tolerance, so only the
    // other end is reported.
    const auto findings = eh::skarpa_top_off_vertex(square, pair(0, 0.05), pair(10, 10.2));
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].key, "koniec_gory_skarpy");
    EXPECT_EQ(findings[0].vertex, (eh::Point{10, 10}));
    EXPECT_NEAR(findings[0].distance, 0.2, 1e-12);
    EXPECT_TRUE(eh::skarpa_top_off_vertex(square, Value(), Value("x")).empty());

    EXPECT_EQ(eh::source_off_vertex_top_keys(original, square, original),
              (std::set<std::string>{"koniec_gory_skarpy"}));
    const Value moved =
        Value::map({{"poczatek_gory_skarpy", pair(0, 0)}, {"koniec_gory_skarpy", pair(10, 10.3)}});
    // At 10.3 the end is still off the vertex, but it moved by 0.1 and no longer counts as the
    // register's.
    EXPECT_TRUE(eh::source_off_vertex_top_keys(original, square, moved).empty());
}
