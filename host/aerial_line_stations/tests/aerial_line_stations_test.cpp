/*
 * Checks the station functions on small paths with hand-worked lengths, and the geometry hash by
 * changing one vertex.
 */
#include <gtest/gtest.h>

#include "host/aerial_line_stations/aerial_line_stations.hpp"

namespace als = kal::host::aerial_line_stations;

TEST(aerial_line_stations, stations_along_a_path_and_the_projection_of_a_pole) {
    kal::host::sheet_items::DxfEntity axis;
    axis.points = {{0, 0}, {10, 0}, {10, 5}};
    const auto [points, cumulative] = als::polyline_station_data(als::entity_path_points(axis));
    EXPECT_EQ(cumulative, (std::vector<double>{0.0, 10.0, 15.0}));
    // The nearest segment is the second: 2 of its 5 units give t = 0.4 and station 10 + 0.4 * 5 =
    // 12, at distance 0.02.
    const auto projected = als::project_point_to_polyline_station({10.02, 2.0}, points, cumulative);
    ASSERT_TRUE(projected.has_value());
    EXPECT_NEAR(projected->first, 0.02, 1e-12);
    EXPECT_NEAR(projected->second, 12.0, 1e-12);
    EXPECT_FALSE(als::project_point_to_polyline_station({0, 0}, {{0, 0}}, {0.0}).has_value());
    axis.is_closed = true;
    EXPECT_EQ(als::entity_path_points(axis).back(), (als::Point{0, 0}));
}

TEST(aerial_line_stations, stations_within_the_tolerance_are_one) {
    // 5.0005 merges into 5.0, 5.002 is 0.002 away and stays, and 5.0025 merges into 5.002.
    EXPECT_EQ(als::unique_stations({5.0, 0.0, 5.0005, 5.002, 5.0025}),
              (std::vector<double>{0.0, 5.0, 5.002}));
}

TEST(aerial_line_stations, the_geometry_hash_changes_with_the_geometry) {
    kal::host::sheet_items::DxfEntity axis;
    axis.entity_type = "LWPOLYLINE";
    axis.points = {{0, 0}, {10, 0}};
    const std::string before = als::entity_geometry_hash(axis);
    EXPECT_EQ(before.size(), 40u);
    EXPECT_EQ(als::entity_geometry_hash(axis), before);
    // The shift of 0.001 is well within the six decimals that enter the hash.
    axis.points[1].second = 0.001;
    EXPECT_NE(als::entity_geometry_hash(axis), before);
}
