/*
 * Checks the northing-first rule on its own, then whole transformations against a real PROJ
 * object, including each way a point can fail. The transformations are built with easting first on
 * both sides, as the engine expects.
 */
#include <memory>

#include <gtest/gtest.h>
#include <proj.h>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "host/reference_frames/reference_frames.hpp"

namespace rf = kal::host::reference_frames;

namespace {

// Owns a PROJ context and the transformation made in it for the length of a test.
struct Transformation {
    PJ_CONTEXT* ctx = proj_context_create();
    PJ* pj = nullptr;
    Transformation(const char* from, const char* to) {
        // Keeps PROJ from fetching grids, so results do not depend on a connection.
        proj_context_set_enable_network(ctx, 0);
        PJ* raw = proj_create_crs_to_crs(ctx, from, to, nullptr);
        // Returns a new object with easting or longitude first, so the raw one can be destroyed
        // right after.
        pj = proj_normalize_for_visualization(ctx, raw);
        proj_destroy(raw);
    }
    ~Transformation() {
        // The transformation goes before the context it was created in.
        proj_destroy(pj);
        proj_context_destroy(ctx);
    }
    // A copy would destroy the same PROJ objects a second time.
    Transformation(const Transformation&) = delete;
    Transformation& operator=(const Transformation&) = delete;
};

} // namespace

TEST(reference_frames, NorthingFirstAnswersOfTheZoneGrids) {
    const struct {
        double first;
        double second;
        int epsg;
        bool swapped;
    } cases[] = {
        {8430735.81, 5724155.71, 2179, false}, // easting first
        {5724155.71, 8430735.81, 2179, true},  // northing first
        {8100000.01, 5724155.71, 2179, false}, // just inside the band
        {5724155.71, 8100000.00, 2179, false}, // the band's edge counts outside
        {5724155.71, 8100000.01, 2179, true},
        {5724155.71, 8430735.81, 2180, false}, // PL-1992 is never swapped
        {5724155.71, 5500000.00, 2176, false}, // both in the band of zone 5
    };
    for (const auto& row : cases) {
        EXPECT_EQ(rf::is_northing_first(row.first, row.second, row.epsg), row.swapped)
            << row.first << " " << row.second << " " << row.epsg;
    }
}

TEST(reference_frames, TransformsThroughProjAndFailsPerPoint) {
    const Transformation to_2180("EPSG:2179", "EPSG:2180");
    ASSERT_NE(to_2180.pj, nullptr);
    const auto api = rf::register_standin();
    const auto [x, y] = rf::CADRasterCRSEngine::_transform_point_east_north(8430700, 5724050, 2179,
                                                                            2180, to_2180.pj);
    // cs2cs EPSG:2179 EPSG:2180 on "5724050 8430700" gives 427581.9201 776536.5207.
    EXPECT_NEAR(x, 776536.5207, 0.001);
    // The cs2cs figures list the northing first, while the engine returns the easting first, hence
    // the crossed expectations.
    EXPECT_NEAR(y, 427581.9201, 0.001);
    // The same point with its coordinates exchanged must land in the same place.
    const auto swapped = rf::CADRasterCRSEngine::_transform_point_east_north(5724050, 8430700, 2179,
                                                                             2180, to_2180.pj);
    EXPECT_NEAR(swapped.first, x, 1e-6);

    api->fail_point = [](double px, double) { return px == 1.0; };
    EXPECT_THROW(
        rf::CADRasterCRSEngine::_transform_point_east_north(1.0, 2.0, 2179, 2180, to_2180.pj),
        kal::RuntimeError);
    // The hook is still set but answers false for this x, so the null check is what throws.
    EXPECT_THROW(
        rf::CADRasterCRSEngine::_transform_point_east_north(8430700, 5724050, 2179, 2180, nullptr),
        kal::ValueError);
    // Removes the registration so that it does not carry over into other tests.
    kal::plugin::Registry::instance().reset_for_tests();
}

TEST(reference_frames, PointsOutsideTheProjectionFail) {
    const Transformation to_wgs("EPSG:4326", "EPSG:2180");
    ASSERT_NE(to_wgs.pj, nullptr);
    // 500 degrees is no valid latitude or longitude, and EPSG 4326 is outside the swap rule, so
    // the failure comes from PROJ itself.
    EXPECT_THROW(
        rf::CADRasterCRSEngine::_transform_point_east_north(500.0, 500.0, 4326, 2180, to_wgs.pj),
        kal::RuntimeError);
}
