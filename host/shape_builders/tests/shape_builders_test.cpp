/*
 * Pins down how coordinate records become polygons, mostly by comparing areas worked out by hand
 * from small rectangles and triangles. The cases go from plain point lists through holes,
 * non-finite values and self-crossing outlines to the order in which parcel records and database
 * rows pick their source. Shapes of different area stand under competing keys, so the area alone
 * tells which source was used. Nothing is registered and no files are read; the builders are
 * called directly.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "host/shape_builders/shape_builders.hpp"

namespace kal::host::shape_builders {
namespace {

// Coordinates are given as text, so tests using this helper exercise the text parsing as well as
// the geometry.
Value pair(const char* x, const char* y) { return Value::tuple({Value(x), Value(y)}); }

TEST(ShapeBuilders, BothBuildersReadPairsAlikeWithoutAxisSwap) {
    // The last position repeats the first, which checks that an already closed ring is accepted.
    const Value ring = Value::list(
        {pair("0", "0"), pair("100", "0"), pair("100", "50"), pair("0", "50"), pair("0", "0")});
    auto from_points = polygon_from_points(ring);
    auto from_dict =
        polygon_from_geometry_dict(Value::map({{"exterior", ring}, {"interiors", Value::list()}}));
    ASSERT_TRUE(from_points && from_dict);
    EXPECT_DOUBLE_EQ(from_points->area(), 5000.0);
    EXPECT_TRUE(from_points->equals(*from_dict));
    // The rectangle is 100 wide and 50 high, so swapped axes would exchange these two bounds while
    // leaving the area at 5000.
    EXPECT_DOUBLE_EQ(from_points->bounds().maxx, 100.0);
    EXPECT_DOUBLE_EQ(from_points->bounds().maxy, 50.0);

    const Value maps =
        Value::list({Value::map({{"x", "0"}, {"y", "0"}}), Value::map({{"x", "100"}, {"y", "0"}}),
                     Value::map({{"x", "100"}, {"y", "50"}})});
    auto triangle = polygon_from_points(maps);
    ASSERT_TRUE(triangle);
    // Half of 100 x 50; the ring is left open here and positions are maps instead of pairs.
    EXPECT_DOUBLE_EQ(triangle->area(), 2500.0);
}

TEST(ShapeBuilders, HolesAndUnusableInput) {
    const Value shell =
        Value::list({pair("0", "0"), pair("10", "0"), pair("10", "10"), pair("0", "10")});
    const Value hole =
        Value::list({pair("2", "2"), pair("4", "2"), pair("4", "4"), pair("2", "4")});
    auto holed = polygon_from_geometry_dict(
        Value::map({{"exterior", shell}, {"interiors", Value::list({hole})}}));
    ASSERT_TRUE(holed);
    // The 10 x 10 shell less the 2 x 2 hole: 100 - 4.
    EXPECT_DOUBLE_EQ(holed->area(), 96.0);

    // Dropping the closing position leaves two, too few for a shell.
    EXPECT_FALSE(
        polygon_from_points(Value::list({pair("0", "0"), pair("1", "1"), pair("0", "0")})));
    // Three distinct positions, but all on one line, so the enclosed area is zero.
    EXPECT_FALSE(
        polygon_from_points(Value::list({pair("0", "0"), pair("1", "1"), pair("2", "2")})));
    EXPECT_FALSE(polygon_from_geometry_dict(Value("x")));
    // Unreadable text is an error, unlike the unusable shapes above, which quietly give no
    // polygon.
    EXPECT_THROW(polygon_from_points(Value::list({pair("a", "0"), pair("1", "1"), pair("2", "0")})),
                 ValueError);
    // A stored NaN makes the shell unusable (none, not an error of the
    // geometry library); such a hole is left out.
    const double nan = std::nan("");
    const Value nan_corner =
        Value::list({Value::list({nan, 0.0}), pair("10", "0"), pair("10", "10"), pair("0", "10")});
    EXPECT_FALSE(polygon_from_points(nan_corner));
    EXPECT_FALSE(polygon_from_points(
        Value::list({pair("0", "0"), pair("10", "0"), pair("10", "10"),
                     Value::list({0.0, std::numeric_limits<double>::infinity()})})));
    // The hole has three positions, so its count is fine; the NaN alone gets it left out, and the
    // shell keeps its full area of 100.
    auto kept = polygon_from_points(
        shell,
        Value::list({Value::list({Value::list({2.0, nan}), pair("4", "2"), pair("4", "4")})}));
    ASSERT_TRUE(kept);
    EXPECT_DOUBLE_EQ(kept->area(), 100.0);
}

TEST(ShapeBuilders, ABowTieKeepsBothLobes) {
    // Two triangles of 25 m2 each, crossing at (5, 5): the parcel covers both.
    const Value bow_tie =
        Value::list({pair("0", "0"), pair("10", "10"), pair("10", "0"), pair("0", "10")});
    auto polygon = polygon_from_points(bow_tie);
    ASSERT_TRUE(polygon);
    EXPECT_TRUE(polygon->is_valid());
    // Taken as drawn, the two lobes run in opposite directions and their signed areas cancel to
    // zero, so 50 can only come from the repaired outline.
    EXPECT_DOUBLE_EQ(polygon->area(), 50.0);
    // One probe point in each lobe, left and right of the crossing, shows that neither was lost.
    EXPECT_TRUE(polygon->contains(geom::point(2.0, 5.0)));
    EXPECT_TRUE(polygon->contains(geom::point(8.0, 5.0)));
}

TEST(ShapeBuilders, ParcelRecordsTakeTheirGeometryMapOrFirstSetPointList) {
    const Value shell =
        Value::list({pair("0", "0"), pair("10", "0"), pair("10", "10"), pair("0", "10")});
    const Value small =
        Value::list({pair("0", "0"), pair("2", "0"), pair("2", "2"), pair("0", "2")});
    const Value hole =
        Value::list({pair("2", "2"), pair("4", "2"), pair("4", "4"), pair("2", "4")});
    // The register reader's record: the geometry map with its hole wins over "_points".
    auto holed = parcel_dict_to_polygon(Value::map(
        {{"_points", small},
         {"geometry", Value::map({{"exterior", shell}, {"interiors", Value::list({hole})}})}}));
    ASSERT_TRUE(holed);
    EXPECT_DOUBLE_EQ(holed->area(), 96.0);
    // A geometry map without an exterior, an empty "_points": the next set list.
    auto listed = parcel_dict_to_polygon(Value::map({{"geometry", Value::map()},
                                                     {"_points", Value::list()},
                                                     {"border_points", small},
                                                     {"geometria", shell}}));
    // Both remaining keys are set; an area of 4 rather than 100 shows that "border_points" is
    // tried before "geometria".
    ASSERT_TRUE(listed);
    EXPECT_DOUBLE_EQ(listed->area(), 4.0);
    // A map under a list key is read by its "exterior", with no "interiors" needed.
    auto stored_map =
        parcel_dict_to_polygon(Value::map({{"geometria", Value::map({{"exterior", shell}})}}));
    ASSERT_TRUE(stored_map);
    EXPECT_DOUBLE_EQ(stored_map->area(), 100.0);
    // A record with no outline key gives none, and so does a bare point list, since a record has
    // to be a map.
    EXPECT_FALSE(parcel_dict_to_polygon(Value::map({{"nr", "1"}})));
    EXPECT_FALSE(parcel_dict_to_polygon(shell));
}

TEST(ShapeBuilders, ParcelRowsTakeTheirStoredGeometryOrBoundaryPoints) {
    database::Dzialka row;
    // A row with neither column set gives no polygon and does not throw.
    EXPECT_FALSE(db_parcel_to_polygon(row));
    row.set("punkty_graniczne_json",
            Value(R"([{"x": 0, "y": 0}, {"x": 4, "y": 0}, {"x": 4, "y": 1}])"));
    auto from_points = db_parcel_to_polygon(row);
    ASSERT_TRUE(from_points);
    // A right triangle with legs 4 and 1. The JSON numbers take the numeric branch instead of the
    // text one.
    EXPECT_DOUBLE_EQ(from_points->area(), 2.0);
    row.set("geometria_json", Value(R"({"exterior": [[0, 0], [10, 0], [10, 10], [0, 10]],
                                        "interiors": [[[2, 2], [4, 2], [4, 4], [2, 4]]]})"));
    auto from_geometry = db_parcel_to_polygon(row);
    ASSERT_TRUE(from_geometry);
    // Both columns are now set, and 96 shows that "geometria_json" wins over the triangle of area
    // 2.
    EXPECT_DOUBLE_EQ(from_geometry->area(), 96.0);
    // The outer bracket is never closed, so decoding fails and the boundary points set earlier are
    // used again.
    row.set("geometria_json", Value("[[0, 0], [1, 0]"));
    auto broken_json = db_parcel_to_polygon(row);
    ASSERT_TRUE(broken_json);
    EXPECT_DOUBLE_EQ(broken_json->area(), 2.0);
}

} // namespace
} // namespace kal::host::shape_builders
