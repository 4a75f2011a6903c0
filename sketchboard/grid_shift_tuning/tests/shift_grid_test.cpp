/*
 * Checks how the shift grid is found, read and interpolated, and the conversions built on it. A
 * test writes a small synthetic grid, then calls interpolate_grid with field numbers, their scales
 * and a method. The forward conversion adds the shift found at the input point, while the inverse
 * iterates, because the shift belongs to the point it is looking for. Rows lie at (lat - 49) * 100
 * and columns at (lon - 14) * 100. The outcome of the first load, good or bad, is kept until
 * reset_for_tests, so the grid file has to be written first.
 */
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "sketchboard/grid_shift_tuning/tests/fixture.hpp"

namespace kal::sketchboard::grid_shift_tuning::testing {
namespace {

using detail::interpolate_grid;

class ShiftGrid : public GridShiftTest {};

void expect_value_error(double lat, double lon, const std::string& method, const char* message) {
    try {
        interpolate_grid(lat, lon, {3}, {1.0}, method);
        ADD_FAILURE() << lat << " " << lon;
    } catch (const kal::ValueError& e) {
        EXPECT_EQ(std::string(e.what()), message) << lat << " " << lon;
    }
}

TEST_F(ShiftGrid, WithoutGridEveryAccessFails) {
    EXPECT_EQ(detail::load_grid(), nullptr);
    try {
        interpolate_grid(50.0, 18.0, {3}, {1.0}, "bilinear");
        FAIL();
    } catch (const kal::FileNotFoundError& e) {
        EXPECT_STREQ(e.what(), "Brak pliku PL_grid_001.bin.");
    }
    EXPECT_THROW(detail::grid_record(0, 0), kal::FileNotFoundError);
}

TEST_F(ShiftGrid, RecordsDecodeSignedLittleEndianFields) {
    // -2147483647 - 1 spells the smallest int32, since 2147483648 does not fit an int. The four
    // bytes of 0x01020304 all differ, so a swapped byte order would show, and the zero read at (3,
    // 6) shows that the neighbour is untouched.
    use_sparse_grid({{0, 0, {1, 2, 3, -4, 5, 6, -2147483647 - 1, 2147483647}},
                     {600, 1020, {0, 0, 0, 7, 0, 0, 0, 0}},
                     {3, 5, {0, 0, 0, 0x01020304, 0, 0, 0, 0}}});
    EXPECT_EQ(detail::grid_record(0, 0), (Record{1, 2, 3, -4, 5, 6, -2147483647 - 1, 2147483647}));
    EXPECT_EQ(detail::grid_record(600, 1020)[3], 7);
    EXPECT_EQ(detail::grid_record(3, 5)[3], 0x01020304);
    EXPECT_EQ(detail::grid_record(3, 6)[3], 0);
}

TEST_F(ShiftGrid, BilinearAtTheOriginNode) {
    use_sparse_grid(
        {{0, 0, {0, 0, 0, 1000000000, -250, 0, 0, 0}}, {0, 1, {0, 0, 0, 77, 0, 0, 0, 0}}});
    // On the node itself the neighbours weigh zero, so 77 leaves no trace. 1000000000 * 1e-9 is
    // one whole degree, which takes latitude 49 to 50 further down.
    const auto at = interpolate_grid(49.0, 14.0, {3, 4}, {1e-9, 1e-9}, "bilinear");
    ASSERT_EQ(at.size(), 2u);
    EXPECT_EQ(at[0], 1.0);
    EXPECT_EQ(at[1], -250 * 1e-9);
    const auto shifted = detail::etrf89_to_etrf2000(49.0, 14.0);
    EXPECT_EQ(shifted.lat, 50.0);
    EXPECT_EQ(shifted.lon, 14.0 + -250 * 1e-9);
}

TEST_F(ShiftGrid, BilinearWeightsInsideACell) {
    // Cell (10, 20): corners 100, 200, 300, 400 in corner order.
    use_sparse_grid({{10, 20, {0, 0, 0, 100, 0, 0, 0, 0}},
                     {10, 21, {0, 0, 0, 200, 0, 0, 0, 0}},
                     {11, 20, {0, 0, 0, 300, 0, 0, 0, 0}},
                     {11, 21, {0, 0, 0, 400, 0, 0, 0, 0}}});
    const double lat = 49.0 + 10.25 / 100.0;
    const double lon = 14.0 + 20.5 / 100.0;
    // The weights come from the rounded coordinates rather than from 0.25 and 0.5, because 49.1025
    // and 14.205 have no exact double. The nominal result is 37.5 + 75 + 37.5 + 50 = 200.
    const double row_f = (lat - 49.0) * 100.0;
    const double col_f = (lon - 14.0) * 100.0;
    const double dl = row_f - 10;
    const double dc = col_f - 20;
    const double expected =
        ((1 - dl) * (1 - dc) * 100 + (1 - dl) * dc * 200 + dl * (1 - dc) * 300 + dl * dc * 400);
    EXPECT_NEAR(interpolate_grid(lat, lon, {3}, {1.0}, "bilinear")[0], expected, 1e-9);
    EXPECT_NEAR(expected, 100 * 0.375 + 200 * 0.375 + 300 * 0.125 + 400 * 0.125, 1e-6);
    // Surplus scales are ignored; pairs follow the order given.
    const auto two = interpolate_grid(lat, lon, {3, 3}, {1.0, 2.0, 3.0}, "bilinear");
    ASSERT_EQ(two.size(), 2u);
    EXPECT_DOUBLE_EQ(two[1], 2.0 * two[0]);
}

TEST_F(ShiftGrid, InverseDistanceOnANodeAndAtTheCentre) {
    // Cell (25, 50) lies at 49.25 N, 14.5 E, where the lattice position is exact.
    use_sparse_grid({{25, 50, {0, 0, 0, 0, 0, 0, 100, 0}},
                     {25, 51, {0, 0, 0, 0, 0, 0, 200, 0}},
                     {26, 50, {0, 0, 0, 0, 0, 0, 300, 0}},
                     {26, 51, {0, 0, 0, 0, 0, 0, 401, 0}}});
    // Exactly on node (25, 50): that node's value alone.
    EXPECT_EQ(interpolate_grid(49.25, 14.5, {6}, {1.0}, "idw")[0], 100.0);
    // At the centre the weights are equal: the mean.
    const double centre = interpolate_grid(49.255, 14.505, {6}, {1.0}, "idw")[0];
    EXPECT_NEAR(centre, (100 + 200 + 300 + 401) / 4.0, 1e-6);
    // Weights are 1/d, not 1/d^2, in lattice steps.
    const double row_f = (49.25 - 49.0) * 100.0 - 25;
    // With row offset 0 and column offset 0.25 the distances 0.25, 0.75, 1.031 and 1.25 give
    // weights 4, 1.333, 0.970 and 0.8, and a result near 180. Squared distances would give about
    // 129 and bilinear gives 125, so the checks below tell the three apart.
    const double col_f = (14.5025 - 14.0) * 100.0 - 50;
    const double w[4] = {1 / std::hypot(row_f, col_f), 1 / std::hypot(row_f, col_f - 1),
                         1 / std::hypot(row_f - 1, col_f), 1 / std::hypot(row_f - 1, col_f - 1)};
    const double expected =
        (w[0] * 100 + w[1] * 200 + w[2] * 300 + w[3] * 401) / (w[0] + w[1] + w[2] + w[3]);
    EXPECT_NEAR(interpolate_grid(49.25, 14.5025, {6}, {1.0}, "idw")[0], expected, 1e-9);
    // Unknown and empty method names raise no error and get inverse distance weighting.
    EXPECT_NEAR(interpolate_grid(49.25, 14.5025, {6}, {1.0}, "any other text")[0], expected, 1e-9);
    EXPECT_NEAR(interpolate_grid(49.25, 14.5025, {6}, {1.0}, "")[0], expected, 1e-9);
    EXPECT_GT(std::abs(interpolate_grid(49.25, 14.5025, {6}, {1.0}, "bilinear")[0] - expected),
              1.0);
}

// A point closer to a node than 1e-12 lattice steps takes that node's value
// alone; one a little farther is weighted as any other.  Five and six
// doubles east of node (25, 50) lie 8.9e-13 and 1.07e-12 steps from it.
TEST_F(ShiftGrid, InverseDistanceExactNodeThreshold) {
    use_sparse_grid({{25, 50, {0, 0, 0, 0, 0, 0, 100, 0}},
                     {25, 51, {0, 0, 0, 0, 0, 0, 200, 0}},
                     {26, 50, {0, 0, 0, 0, 0, 0, 300, 0}},
                     {26, 51, {0, 0, 0, 0, 0, 0, 401, 0}}});
    const auto east_of_node = [](int steps) {
        double lon = 14.5;
        for (int i = 0; i < steps; ++i) {
            lon = std::nextafter(lon, 15.0);
        }
        return lon;
    };
    const double near_lon = east_of_node(5);
    const double far_lon = east_of_node(6);
    // Makes sure that the two longitudes, after rounding, really straddle the threshold before
    // results are compared.
    ASSERT_LT((near_lon - 14.0) * 100.0 - 50, 1e-12);
    ASSERT_GT((far_lon - 14.0) * 100.0 - 50, 1e-12);
    ASSERT_LT((far_lon - 14.0) * 100.0 - 50, 1.1e-12);

    EXPECT_EQ(interpolate_grid(49.25, near_lon, {6}, {1.0}, "idw")[0], 100.0);

    // The node at distance d gets weight 1/d, about 9.4e11, against about 1 or less for the
    // others. Together these lift the result some 5.5e-10 above 100: small, but far more than the
    // spacing of doubles there, so the blend can be told from the bare node value.
    const double d = (far_lon - 14.0) * 100.0 - 50;
    const double w[4] = {1 / d, 1 / std::hypot(0.0, d - 1), 1 / std::hypot(-1.0, d),
                         1 / std::hypot(-1.0, d - 1)};
    const double blend =
        (w[0] * 100 + w[1] * 200 + w[2] * 300 + w[3] * 401) / (w[0] + w[1] + w[2] + w[3]);
    const double far = interpolate_grid(49.25, far_lon, {6}, {1.0}, "idw")[0];
    EXPECT_GT(far, 100.0);
    EXPECT_NEAR(far, blend, 1e-12);
    EXPECT_GT(blend - 100.0, 1e-10);
}

TEST_F(ShiftGrid, UsableAreaBounds) {
    use_sparse_grid({});
    const char* outside = "Punkt poza siatka PL_grid_001.bin.";
    // Interpolation needs the next row and column too, so the last usable cell starts at row 599
    // and column 1019. The south and west edges belong to the area; 55.0 falls in row 600 and is
    // refused, while 54.999 falls in row 599.
    for (const char* method : {"bilinear", "idw"}) {
        EXPECT_NO_THROW(interpolate_grid(49.0, 14.0, {3}, {1.0}, method));
        expect_value_error(55.0, 18.0, method, outside);
        EXPECT_NO_THROW(interpolate_grid(54.999, 18.0, {3}, {1.0}, method));
        expect_value_error(std::nextafter(49.0, 0.0), 18.0, method, outside);
        expect_value_error(50.0, std::nextafter(14.0, 0.0), method, outside);
        // 24.2 falls into column 1019 in double precision; 24.21 into 1021.
        EXPECT_NO_THROW(interpolate_grid(50.0, 24.2, {3}, {1.0}, method));
        expect_value_error(50.0, 24.21, method, outside);
        expect_value_error(50.0, 24.201, method, outside);
    }
    // NaN compares false with every bound, so a test for values beyond the limits alone would let
    // it through.
    EXPECT_THROW(interpolate_grid(std::nan(""), 18.0, {3}, {1.0}, "bilinear"), kal::ValueError);
}

TEST_F(ShiftGrid, ConstantShiftInversesMeetTheGivenPointMinusTheShift) {
    // With the same shift everywhere the inverse can be stated directly. Fields 3 and 4 count 1e-9
    // degree, fields 6 and 7 count 1e-8: 1234567 is 0.001234567 degree, taken off the latitude,
    // and the negative longitude shift is added back.
    use_constant_grid({0, 0, 0, 1234567, -765432, 0, 2345678, -3456789});
    const double lat = 52.1234, lon = 19.8765;
    const auto back = detail::etrf2000_to_etrf89(lat, lon);
    EXPECT_NEAR(back.lat, lat - 1234567e-9, 1e-12);
    EXPECT_NEAR(back.lon, lon + 765432e-9, 1e-12);
    const auto fwd = detail::etrf89_to_etrf2000(back.lat, back.lon);
    EXPECT_NEAR(fwd.lat, lat, 1e-12);
    EXPECT_NEAR(fwd.lon, lon, 1e-12);
    const auto pul = detail::pulkowo_to_etrf89(lat, lon);
    EXPECT_NEAR(pul.lat, lat - 2345678e-8, 1e-12);
    EXPECT_NEAR(pul.lon, lon + 3456789e-8, 1e-12);
    const auto again = detail::etrf89_to_pulkowo(pul.lat, pul.lon);
    EXPECT_NEAR(again.lat, lat, 1e-12);
    EXPECT_NEAR(again.lon, lon, 1e-12);
}

TEST_F(ShiftGrid, IterationLeavingTheGridFails) {
    // A latitude shift of 0.01 degree everywhere: from 49.001 the first
    // estimate lands at 48.991, outside.
    use_constant_grid({0, 0, 0, 10000000, 0, 0, 1000000, 0});
    try {
        detail::etrf2000_to_etrf89(49.001, 18.0);
        FAIL();
    } catch (const kal::ValueError& e) {
        EXPECT_STREQ(e.what(), "Punkt poza siatka PL_grid_001.bin.");
    }
    EXPECT_THROW(detail::pulkowo_to_etrf89(49.001, 18.0), kal::ValueError);
    EXPECT_NO_THROW(detail::etrf2000_to_etrf89(49.011, 18.0));
}

TEST_F(ShiftGrid, IterationWithoutConvergenceReturnsTheLastEstimate) {
    // The latitude shift falls by 1.5 times the latitude step across the
    // cells, so the fixed point iteration swings around its fixed point and
    // never meets the tolerance: the 8th estimate comes back, no error.
    std::vector<Node> nodes;
    // The shift is -0.015 degree per row of 0.01 degree, so a step maps an offset x from 52 to
    // 0.00123 + 1.5 * x: 0.00123, 0.003075, 0.0058425 and so on, up to about 0.092 at the eighth
    // estimate. Rows 290 to 310 cover offsets up to 0.1, enough for the estimates read here.
    for (int row = 290; row <= 310; ++row) {
        for (int col = 390; col <= 410; ++col) {
            nodes.push_back(
                {row,
                 col,
                 {0, 0, 0, static_cast<std::int32_t>(-(row - 300) * 15000000), 0, 0, 0, 0}});
        }
    }
    use_sparse_grid(nodes);
    const double lat = 52.0 + 0.00123, lon = 18.0;
    double est = lat;
    // Repeats the iteration with the same operations in the same order, starting from the given
    // latitude, because the results are compared for exact equality.
    for (int i = 0; i < 8; ++i) {
        est = lat - interpolate_grid(est, lon, {3}, {1e-9}, "bilinear")[0];
    }
    const auto back = detail::etrf2000_to_etrf89(lat, lon);
    EXPECT_EQ(back.lat, est);
    EXPECT_GT(
        std::abs(lat - interpolate_grid(back.lat, lon, {3}, {1e-9}, "bilinear")[0] - back.lat),
        1e-13);
}

TEST_F(ShiftGrid, CandidatesAndSizeCheck) {
    const auto wrong = tmp() / "wrong" / detail::GRID_FILE_NAME;
    stdfs::create_directories(wrong.parent_path());
    write_sparse_grid(wrong, {}, detail::GRID_SIZE - 1);
    set_env(detail::GRID_ENV_VAR, wrong.string());
    const auto candidates = detail::grid_path_candidates();
    ASSERT_GE(candidates.size(), 4u);
    EXPECT_EQ(candidates[0], wrong);
    EXPECT_EQ(candidates[1], data_dir() / "transpol" / detail::GRID_FILE_NAME);
    EXPECT_EQ(candidates[2], data_dir() / detail::GRID_FILE_NAME);
    // The fourth candidate lies beside the module folder, under its parent, not inside it.
    EXPECT_EQ(candidates[3], (tmp() / "transformacje_1965_2000" / "transpol_206" / "PROGRAMY" /
                              detail::GRID_FILE_NAME));
    // Only wrong-sized files: no grid.
    EXPECT_EQ(detail::find_grid_path(), std::nullopt);
    // A later candidate of the right size is used.
    write_sparse_grid(data_dir() / detail::GRID_FILE_NAME, {{0, 0, {0, 0, 0, 5, 0, 0, 0, 0}}});
    // The search runs anew on each call. The first load comes with grid_record below, once the
    // valid file exists, so no earlier miss has been kept.
    EXPECT_EQ(detail::find_grid_path(), data_dir() / detail::GRID_FILE_NAME);
    EXPECT_EQ(detail::grid_record(0, 0)[3], 5);
}

TEST_F(ShiftGrid, EmptyVariableIsIgnoredAndAFolderPassedOver) {
    set_env(detail::GRID_ENV_VAR, "");
    EXPECT_EQ(detail::grid_path_candidates().front(),
              data_dir() / "transpol" / detail::GRID_FILE_NAME);
    // The value is taken as a full file path: nothing is appended to a folder, which stays first
    // in the list but is no match.
    set_env(detail::GRID_ENV_VAR, tmp().string());
    EXPECT_EQ(detail::grid_path_candidates().front(), tmp());
    EXPECT_EQ(detail::find_grid_path(), std::nullopt);
}

TEST_F(ShiftGrid, LoadIsDecidedOnce) {
    EXPECT_EQ(detail::load_grid(), nullptr);
    const auto path = use_sparse_grid({});
    // The search sees the new file, but the load has already answered null and keeps that answer
    // until the reset.
    EXPECT_EQ(detail::find_grid_path(), path);
    EXPECT_EQ(detail::load_grid(), nullptr);
    reset_for_tests();
    const auto grid = detail::load_grid();
    ASSERT_NE(grid, nullptr);
    stdfs::remove(path);
    // Later loads return the same grid even with its file gone.
    EXPECT_EQ(detail::load_grid(), grid);
}

} // namespace
} // namespace kal::sketchboard::grid_shift_tuning::testing
