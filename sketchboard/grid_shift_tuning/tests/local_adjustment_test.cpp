/*
 * Checks how control points read from a CSV file shift a conversion from 2177 to 2172. A point
 * within 2 mm of a usable control point on both axes takes its reference; others get a
 * distance-weighted mean of the residuals, damped by a constant. Rows are built from the plain
 * PROJ result plus a chosen miss, so the expected residual is known without fixed coordinates. The
 * control points read, or the absence of a file, are kept until reset_for_tests, so a test writes
 * its file before the first conversion.
 */
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "sketchboard/grid_shift_tuning/tests/fixture.hpp"

namespace kal::sketchboard::grid_shift_tuning::testing {
namespace {

constexpr double N0 = 5800000.0;
constexpr double E0 = 6520000.0;
const char* const HEADER = "source_epsg,target_epsg,point_id,source_north,source_east,ref_north,"
                           "ref_east,check_north,check_east,"
                           "check_ref_d2d_m\n";

// to_chars without a precision gives the shortest text that parses back to the same double, so
// values read from the CSV can be compared with EXPECT_EQ. It writes no terminating zero, hence
// the string ends at result.ptr.
std::string num(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// Base results come from plain PROJ: no grid, model unavailable.
class LocalAdjustment : public GridShiftTest {
protected:
    void SetUp() override {
        GridShiftTest::SetUp();
        model->available = false;
    }

    static NorthEast base(double n, double e) { return detail::plain_pyproj_ne(n, e, 2177, 2172); }

    /// A control-point row of 2177 -> 2172 whose own base result misses its
    /// reference by (dn, de).
    static std::string row(const std::string& id, double n, double e, double dn, double de) {
        const NorthEast b = base(n, e);
        return "2177,2172," + id + "," + num(n) + "," + num(e) + "," + num(b.north + dn) + "," +
               num(b.east + de) + ",0,0,0\n";
    }

    // Dereferences the optional result, so the pair has to be a supported one. With local as
    // nullopt the environment variable decides.
    static NorthEast adjusted(double n, double e, std::optional<bool> local = true,
                              const char* frame = PL2000_FRAME_ETRF2000, int source = 2177,
                              int target = 2172) {
        Options2000 options;
        options.pl2000_frame = frame;
        options.local_adjustment = local;
        return *transform_puwg_1965_2000_if_supported(n, e, source, target, options);
    }
};

// Surrounding white space and letter case are ignored, but the rest has to match as a whole: "
// TRUE " turns the switch on, "t ak" and "11" do not. An empty value counts as off, like an unset
// variable.
TEST(LocalAdjustmentSwitch, Values) {
    const struct {
        const char* value;
        bool on;
    } cases[] = {{"1", true},       {"true", true}, {" TRUE ", true}, {"Tak", true},
                 {"\tyEs\n", true}, {"", false},    {"0", false},     {"false", false},
                 {"on", false},     {"y", false},   {"t ak", false},  {"11", false}};
    for (const auto& c : cases) {
        kal::env::ScopedEnv env;
        env.set(LOCAL_ADJUSTMENT_ENV, c.value);
        EXPECT_EQ(local_adjustment_enabled_by_default(), c.on) << "'" << c.value << "'";
    }
    kal::env::ScopedEnv env;
    env.unset(LOCAL_ADJUSTMENT_ENV);
    EXPECT_FALSE(local_adjustment_enabled_by_default());
}

TEST_F(LocalAdjustment, NoFileMeansNoControlPoints) {
    EXPECT_TRUE(local_adjustment_points().empty());
    EXPECT_EQ(adjusted(N0, E0), base(N0, E0));
    // A file created after the first use stays unseen.
    write_csv(std::string(HEADER) + row("A", N0, E0, 0.3, 0.3));
    EXPECT_TRUE(local_adjustment_points().empty());
    EXPECT_EQ(adjusted(N0, E0), base(N0, E0));
}

// Control points at the origin keep the offsets exact. Near 5800000 adjacent doubles are about
// 9e-10 apart, so a value just above 0.002 could not be told from 0.002 there. Both points match,
// and the first in the list wins.
TEST_F(LocalAdjustment, ExactSquareBoundaries) {
    const LocalAdjustmentPoint a{2177, 2172, "A", 0.0, 0.0, 1.0, 1.0, 0, 0, 0};
    const LocalAdjustmentPoint b{2177, 2172, "B", 0.0, 0.0, 2.0, 2.0, 0, 0, 0};
    const detail::PointList records{a, b};
    const double above = std::nextafter(0.002, 1.0);
    EXPECT_EQ(detail::find_exact_local_adjustment(records, 0.002, 0.002), &records[0]);
    EXPECT_EQ(detail::find_exact_local_adjustment(records, -0.002, 0.0019), &records[0]);
    EXPECT_EQ(detail::find_exact_local_adjustment(records, above, 0.0), nullptr);
    EXPECT_EQ(detail::find_exact_local_adjustment(records, 0.0, -above), nullptr);
    // A square, not a circle: both axes at the limit still match.
    EXPECT_GT(std::hypot(0.002, 0.002), 0.002);
}

TEST_F(LocalAdjustment, PointOnAControlPointTakesItsReference) {
    write_csv(std::string(HEADER) + row("A", N0, E0, 0.3, -0.2) +
              row("B", N0 + 0.001, E0, 0.5, 0.5));
    const auto points = local_adjustment_points();
    ASSERT_EQ(points.size(), 2u);
    // The query is 1.5 mm north of A and 0.5 mm north of B, and 1.9 mm east of both, so both
    // squares contain it. B is nearer, yet A's reference is used because A comes first.
    const NorthEast exact = adjusted(N0 + 0.0015, E0 + 0.0019);
    EXPECT_EQ(exact.north, points[0].ref_north);
    EXPECT_EQ(exact.east, points[0].ref_east);
    // Now 3.2 mm from A and 2.2 mm from B: outside both squares, so the residuals are blended and
    // neither reference comes out.
    const NorthEast weighted = adjusted(N0 + 0.0032, E0);
    EXPECT_NE(weighted.north, points[0].ref_north);
    EXPECT_NE(weighted.north, points[1].ref_north);
}

TEST_F(LocalAdjustment, WorkedExampleAtTenKilometres) {
    // The taper at 10 km is (1 - 10000/25000)^2 = 0.36 and the weight 0.36 / 10000^2 = 3.6e-9. The
    // constant 1/25000^2 = 1.6e-9 joins the denominator, so 3.6 / 5.2 of the residual is applied:
    // 0.13 becomes 0.09 and -0.26 becomes -0.18.
    write_csv(std::string(HEADER) + row("A", N0 + 10000.0, E0, 0.13, -0.26));
    const NorthEast b = base(N0, E0);
    const NorthEast r = adjusted(N0, E0);
    EXPECT_NEAR(r.north - b.north, 0.09, 1e-7);
    EXPECT_NEAR(r.east - b.east, -0.18, 1e-7);
}

TEST_F(LocalAdjustment, RadiusBoundary) {
    write_csv(std::string(HEADER) + row("A", N0 + 25000.0, E0, 0.5, 0.5));
    EXPECT_EQ(adjusted(N0, E0), base(N0, E0));
    const auto& points = local_adjustment_points();
    EXPECT_FALSE(detail::weighted_local_adjustment_residual(points, N0, E0, 2177, 2172));
    // One centimetre inside the radius the correction is only about 8e-14 m, which is lost when
    // added to a coordinate in the millions. The residual function is therefore called directly;
    // an empty optional means that no control point is in reach.
    const auto inside =
        detail::weighted_local_adjustment_residual(points, N0 + 0.01, E0, 2177, 2172);
    ASSERT_TRUE(inside);
    EXPECT_GT(inside->north, 0.0);
    EXPECT_FALSE(detail::weighted_local_adjustment_residual(points, N0 - 0.01, E0, 2177, 2172));
}

TEST_F(LocalAdjustment, ResidualLimitIsInclusive) {
    // The first reference is the base result plus 1 m, just at the limit, so "at" stays usable.
    // "above" drops out, and the two others keep their file order.
    write_csv(std::string(HEADER) + row("at", N0, E0, 1.0, 0.0) +
              row("below", N0 + 100, E0, 0.0, 0.999999) +
              row("above", N0 + 200, E0, 0.0, 1.000001));
    const auto points = local_adjustment_points();
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(local_adjustment_residual_m(points[0]), 1.0);
    EXPECT_TRUE(is_usable_local_adjustment_point(points[0]));
    EXPECT_TRUE(is_usable_local_adjustment_point(points[1]));
    EXPECT_FALSE(is_usable_local_adjustment_point(points[2]));
    const auto& usable = detail::usable_local_adjustment_by_pair();
    ASSERT_EQ(usable.size(), 1u);
    ASSERT_EQ(usable[0].second.size(), 2u);
    EXPECT_EQ(usable[0].second[1].point_id, "below");
}

TEST_F(LocalAdjustment, UnusableControlPointInsideTheSquareTakesNoPart) {
    write_csv(std::string(HEADER) + row("far-off", N0, E0, 2.0, 0.0));
    EXPECT_EQ(adjusted(N0, E0), base(N0, E0));
}

TEST_F(LocalAdjustment, UnusableInsideTheSquareLeavesTheOthersWeighted) {
    write_csv(std::string(HEADER) + row("far-off", N0, E0, 2.0, 0.0) +
              row("B", N0 + 10000.0, E0, 0.13, -0.26));
    // B alone counts and gives 0.13 * 3.6 / 5.2 = 0.09. Had far-off been weighted, at distance
    // zero it would have swamped B and pulled the result towards 2 m.
    const NorthEast r = adjusted(N0, E0);
    EXPECT_NEAR(r.north - base(N0, E0).north, 0.09, 1e-7);
}

TEST_F(LocalAdjustment, HalfAMetreWeighsLikeOneMetre) {
    const LocalAdjustmentPoint probe{2177, 2172, "x", N0, E0, 0, 0, 0, 0, 0};
    const NorthEast b = detail::local_adjustment_base_transform(probe, 2177, 2172);
    const LocalAdjustmentPoint half{2177, 2172, "h", N0, E0, b.north + 0.4, b.east, 0, 0, 0};
    const auto r_half =
        detail::weighted_local_adjustment_residual({half}, N0 + 0.5, E0, 2177, 2172);
    const auto r_one = detail::weighted_local_adjustment_residual({half}, N0 + 1.0, E0, 2177, 2172);
    const auto r_two = detail::weighted_local_adjustment_residual({half}, N0 + 2.0, E0, 2177, 2172);
    ASSERT_TRUE(r_half && r_one && r_two);
    // The taper differs slightly between 0.5 m and 1 m; the floor does not.
    const double taper_half = (1 - 0.5 / 25000.0) * (1 - 0.5 / 25000.0);
    // Taken by subtraction instead of as 0.4, because adding 0.4 to a large coordinate can round
    // by more than the 1e-12 tolerance below.
    const double residual = half.ref_north - b.north;
    const double expected_half = residual * taper_half / (taper_half + 1.0 / (25000.0 * 25000.0));
    // Without the 1 m floor the weight at 0.5 m would be four times larger and the result about
    // 5e-10 higher, which this tolerance catches.
    EXPECT_NEAR(r_half->north, expected_half, 1e-12);
    EXPECT_GT(r_one->north, r_two->north);
}

TEST_F(LocalAdjustment, IdenticalRowsWeighTwiceAndShareOneBase) {
    const std::string a = row("A", N0 + 10000.0, E0, 0.13, -0.26);
    write_csv(std::string(HEADER) + a + a);
    const NorthEast r = adjusted(N0, E0);
    // weight 3.6e-9 twice against 1.6e-9: 7.2 / 8.8 of the residual.
    EXPECT_NEAR(r.north - base(N0, E0).north, 0.13 * 7.2 / 8.8, 1e-7);
    // Both rows have the same source position and pair, so the second reuses the base result of
    // the first.
    EXPECT_EQ(detail::local_adjustment_base_computations(), 1u);
}

TEST_F(LocalAdjustment, GateAppliesOnlyFromPl2000InEtrf2000) {
    write_csv(std::string(HEADER) + row("A", N0, E0, 0.3, 0.3) + "2172,2177,R," +
              num(base(N0, E0).north) + "," + num(base(N0, E0).east) + ",1,1,0,0,0\n");
    const NorthEast b = base(N0, E0);
    EXPECT_NE(adjusted(N0, E0), b);
    EXPECT_EQ(adjusted(N0, E0, false), b);
    EXPECT_EQ(adjusted(N0, E0, std::nullopt), b);
    // The variable takes effect without a reset, and only where the option is left open: an
    // explicit false still wins.
    set_env(LOCAL_ADJUSTMENT_ENV, " Tak ");
    EXPECT_NE(adjusted(N0, E0, std::nullopt), b);
    EXPECT_EQ(adjusted(N0, E0, false), b);
    // PL-ETRF89: the base result of that frame, unadjusted.
    Options2000 etrf89;
    etrf89.pl2000_frame = "etrf89";
    EXPECT_EQ(*transform_puwg_1965_2000_if_supported(N0, E0, 2177, 2172, etrf89),
              detail::base_transform(N0, E0, 2177, 2172, PL2000_FRAME_ETRF89));
    // PUWG 1965 -> PL-2000 has rows of its own pair but is never adjusted.
    EXPECT_EQ(adjusted(b.north, b.east, true, PL2000_FRAME_ETRF2000, 2172, 2177),
              detail::plain_pyproj_ne(b.north, b.east, 2172, 2177));
    EXPECT_EQ(*transform_puwg_1965_1992_if_supported(b.north, b.east, 2172, 2180),
              detail::plain_pyproj_ne(b.north, b.east, 2172, 2180));
    EXPECT_EQ(local_adjustment_points().size(), 2u);
    // The pair 2172 to 2177 is listed although its only row, with reference (1, 1), misses by
    // millions of metres. An entry for a pair is therefore no sign that it holds a usable point.
    EXPECT_EQ(detail::usable_local_adjustment_by_pair().size(), 2u);
}

TEST_F(LocalAdjustment, ControlPointsLeftUncorrectedByTheModelAreCounted) {
    write_csv(std::string(HEADER) + row("A", N0 + 100.0, E0, 0.1, 0.1) +
              row("B", N0 + 200.0, E0, 0.1, 0.1));
    model->available = true;
    model->corrected = false;
    adjusted(N0, E0);
    // The point itself and both control points went through the model.
    EXPECT_EQ(take_uncorrected_point_count(), 3);
    // The query itself is not part of this count: two control points here against three
    // uncorrected points above.
    EXPECT_EQ(detail::local_adjustment_base_computations(), 2u);
}

TEST_F(LocalAdjustment, CsvForms) {
    // Columns are found by header name, so their order is free, and the unknown "extra" column and
    // the surplus last field are ignored. The quoted id carries a comma, a doubled quote and a
    // line break. The blank line is skipped, signs and exponents are accepted in numbers, and
    // point_id may be empty.
    write_csv("extra,ref_east,ref_north,point_id,target_epsg,source_epsg,check_ref_d2d_m,check_"
              "east,check_north,"
              "source_east,source_north\r\n"
              "x,1.5,2.5,\"a,\"\"b\"\"\nc\",2172,2177,0.25,-1e3,+3,6520000,5800000\r\n"
              "\r\n"
              "y,1,2,,2173,2178,0,0,0,7500000.5,5700000.25,surplus\r"
              "\n");
    const auto points = local_adjustment_points();
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0], (LocalAdjustmentPoint{2177, 2172, "a,\"b\"\nc", 5800000, 6520000, 2.5, 1.5,
                                               3, -1000, 0.25}));
    EXPECT_EQ(points[1].point_id, "");
    EXPECT_EQ(points[1].source_epsg, 2178);
    EXPECT_EQ(points[1].source_north, 5700000.25);
}

TEST_F(LocalAdjustment, MalformedFilesFailEveryGatedConversion) {
    const struct {
        std::string text;
        const char* message_part;
    } cases[] = {
        {"source_epsg,target_epsg,point_id,source_north,source_east,ref_north,ref_east,check_north,"
         "check_east\n",
         "brak kolumny 'check_ref_d2d_m'"},
        {std::string(HEADER) + "2177,2172,A,5800000,6520000,1,1,0,0\n", "'check_ref_d2d_m'"},
        {std::string(HEADER) + "2177,2172,A,5800000,6520000,1,1,0,0,\n", "'check_ref_d2d_m'"},
        {std::string(HEADER) + "2177.0,2172,A,5800000,6520000,1,1,0,0,0\n", "'source_epsg'"},
        {std::string(HEADER) + "2177,2172,A,5800000,\"6520000,5\",1,1,0,0,0\n", "'source_east'"},
        {std::string(HEADER) + "2177,2172,A,5800000,6520000,1,1,0,0,\xff\n", "UTF-8"},
    };
    // Each case replaces the whole file. In order: a missing column, a short row, an empty number,
    // a decimal point in a code, a decimal comma and a byte that is not UTF-8.
    for (const auto& c : cases) {
        reset_for_tests();
        write_csv(c.text);
        try {
            adjusted(N0, E0);
            ADD_FAILURE() << c.text;
        } catch (const kal::ValueError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
        }
        EXPECT_THROW(local_adjustment_points(), kal::ValueError);
        // Nothing is kept: the conversion without adjustment is untouched.
        EXPECT_EQ(adjusted(N0, E0, false), base(N0, E0));
    }
    // After a failed load the file is read again.
    write_csv(std::string(HEADER) + row("A", N0, E0, 0.3, 0.3));
    EXPECT_EQ(local_adjustment_points().size(), 1u);
}

TEST_F(LocalAdjustment, SpreadsheetByteOrderMarkIsRemoved) {
    // If the three bytes stayed in front of the first header name, the source_epsg column would
    // not be found and the load would fail.
    write_csv("\xEF\xBB\xBF" + std::string(HEADER) + row("A", N0, E0, 0.3, -0.2));
    const auto points = local_adjustment_points();
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].source_epsg, 2177);
    const NorthEast r = adjusted(N0, E0);
    EXPECT_EQ(r.north, points[0].ref_north);
    EXPECT_EQ(r.east, points[0].ref_east);
}

TEST_F(LocalAdjustment, FrameIsCheckedBeforeThePair) {
    Options2000 options;
    options.pl2000_frame = "wgs84";
    // Were the pair looked at first, this call from 2180 would return an empty optional, as the
    // one to 2172 below does, and the bad frame would go unnoticed.
    EXPECT_THROW(transform_puwg_1965_2000_if_supported(N0, E0, 2180, 2176, options),
                 kal::ValueError);
    EXPECT_FALSE(transform_puwg_1965_2000_if_supported(N0, E0, 2180, 2172));
    EXPECT_FALSE(transform_puwg_1965_1992_if_supported(N0, E0, 2177, 2172));
}

} // namespace
} // namespace kal::sketchboard::grid_shift_tuning::testing
