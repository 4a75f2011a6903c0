/*
 * Checks the steps that turn contour records into a parcel's land-use rows, on rectangles whose
 * areas can be worked out by hand. Records become polygons, the polygons an index, and the index
 * is cut against the parcel into pieces that do not overlap. Land-use pieces are then cut by the
 * soil-class index into raw rows in hectares, and a last step rounds those rows so that they add
 * up to a target area. Most expectations compare a whole list as one text, so order, codes and
 * areas are pinned together.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/value/json.hpp"
#include "common/value/value.hpp"
#include "dossier_core/dossier_core.hpp"
#include "dossier_core/landuse/detail/internal.hpp"
#include "dossier_core/parcels/parcels.hpp"
#include "dossier_core/tests/host_fixture.hpp"
#include "host/coordinate_rounding/coordinate_rounding.hpp"
#include "host/database/database.hpp"
#include "host/landuse_ordering/landuse_ordering.hpp"
#include "host/shape_builders/shape_builders.hpp"

namespace {

namespace dc = kal::dossier_core;
namespace d = kal::dossier_core::detail;
namespace geom = kal::geom;
using kal::Value;

class landuse_areas : public host_fixture::Hosts {};

using host_fixture::rect;

// Keeps the optional of polygon_from_points, so a test can pass its result or std::nullopt to the
// same helper.
std::optional<geom::Geometry> poly(double x0, double y0, double x1, double y1) {
    return d::polygon_from_points(rect(x0, y0, x1, y1));
}

Value use(const std::string& ofu, const Value& points) {
    return Value::map({{"ofu", ofu}, {"geometry", points}});
}

Value soil(const std::string& ozu, const std::string& ozk, const Value& points) {
    return Value::map({{"ozu", ozu}, {"ozk", ozk}, {"geometry", points}});
}

// Goes through contour_polygons first, so a record that gives no polygon is left out before the
// index is built.
d::ContourIndex index_of(const Value& records) {
    return d::ContourIndex(d::contour_polygons(records));
}

// Six records give four polygons. A geometry without an exterior, or a null one, falls back to
// `_points` (areas 1 and 2); the rectangle of zero height and the entry that is not a map are
// dropped without an error.
TEST_F(landuse_areas, contour_polygons_read_both_record_forms) {
    const Value hole = rect(2, 2, 4, 4);
    const Value records = Value::list({
        Value::map({{"geometry", rect(0, 0, 10, 10)}, {"interiors", Value::list({hole})}}),
        Value::map({{"geometry", Value::map({{"exterior", rect(0, 0, 10, 10)},
                                             {"interiors", Value::list({hole})}})}}),
        Value::map({{"geometry", Value::map({{"interiors", Value::list()}})},
                    {"_points", rect(0, 0, 1, 1)}}),
        Value::map({{"geometry", Value()},
                    {"_points", rect(0, 0, 2, 1)},
                    {"interior_rings", Value::list()}}),
        Value::map({{"geometry", rect(0, 0, 1, 0)}}),
        Value("x"),
    });
    const auto pairs = d::contour_polygons(records);
    ASSERT_EQ(pairs.size(), 4u);
    // 10 by 10 less the 2 by 2 hole: 100 - 4 = 96.
    EXPECT_DOUBLE_EQ(pairs[0].polygon.area(), 96.0);
    EXPECT_TRUE(pairs[0].polygon.equals(pairs[1].polygon));
    EXPECT_DOUBLE_EQ(pairs[2].polygon.area(), 1.0);
    EXPECT_DOUBLE_EQ(pairs[3].polygon.area(), 2.0);
    // An empty `interiors` does not end the search: the rings under the next key are still found.
    EXPECT_EQ(d::contour_interior_rings(
                  Value::map({{"interiors", Value::list()}, {"interiory", Value::list({hole})}})),
              Value::list({hole}));
}

// The code is compared whole, after trimming and without regard to case, the Polish letter
// included; "R1" therefore does not pass as "R".
TEST(contour_geometry, classified_land_uses) {
    for (const char* code : {"R", "Ps", "Ł", " lzr ", "ł", "S", "Br", "Wsr", "Ls", "Lz"}) {
        EXPECT_TRUE(d::ofu_uses_classification(Value(code))) << code;
    }
    for (const Value& code :
         {Value("W"), Value("N"), Value("Dr"), Value(""), Value(), Value("R1"), Value("B")}) {
        EXPECT_FALSE(d::ofu_uses_classification(code)) << kal::json::dumps(code);
    }
}

// A missing operand is neutral in a union and as the part taken away, but a difference with
// nothing to take from stays empty. The area of no geometry is 0, so callers can add it up
// unchecked.
TEST_F(landuse_areas, fallbacks_of_the_geometry_helpers) {
    EXPECT_FALSE(d::geometry_union(std::nullopt, std::nullopt));
    EXPECT_FALSE(d::geometry_difference(std::nullopt, poly(0, 0, 1, 1)));
    EXPECT_DOUBLE_EQ(d::intersection_area_m2(d::geometry_union(std::nullopt, poly(0, 0, 1, 1))),
                     1.0);
    EXPECT_DOUBLE_EQ(
        d::intersection_area_m2(d::geometry_difference(poly(0, 0, 2, 1), std::nullopt)), 2.0);
    EXPECT_DOUBLE_EQ(
        d::intersection_area_m2(d::geometry_difference(poly(0, 0, 2, 1), poly(0, 0, 1, 1))), 1.0);
    EXPECT_EQ(d::intersection_area_m2(std::nullopt), 0.0);
}

// Writes the pieces in the order returned, which lets one comparison cover order, code and area.
std::string pieces_text(const std::vector<d::ContourPiece>& pieces) {
    std::string out;
    for (const auto& p : pieces) {
        out += p.record["ofu"].as_str() + "=" + kal::json::dumps(Value(p.area)) + " ";
    }
    return out;
}

// The threshold is 0.5 m2: 0.5 stays, 0.4999 goes; areas are exact binary
// fractions so that the boundary is met exactly.
TEST_F(landuse_areas, pieces_below_the_threshold_are_dropped) {
    const auto base = poly(0, 0, 100, 100);
    auto contours = index_of(Value::list({
        use("A", rect(-10, 0, 0.5, 1)),     // 0.5 m2 inside
        use("B", rect(99.5001, 0, 110, 1)), // 0.4999 m2 inside
        use("C", rect(100, 0, 110, 100)),   // touches along an edge
    }));
    EXPECT_EQ(pieces_text(d::disjoint_contour_pieces(base, contours)), "A=0.5 ");
    // No parcel polygon and no contours are ordinary inputs here: both give an empty list.
    EXPECT_TRUE(d::disjoint_contour_pieces(std::nullopt, contours).empty());
    auto none = index_of(Value::list());
    EXPECT_TRUE(d::disjoint_contour_pieces(base, none).empty());
}

TEST_F(landuse_areas, overlaps_belong_to_the_smaller_intersection) {
    const auto base = poly(0, 0, 100, 100);
    // Pieces are handed out from the smallest intersection up, each losing the ground already
    // given away. "big" loses 1.5 by 2 m to "small": 100 - 3 = 97. Had the dropped "swallowed"
    // kept its claim, "big" would lose 0.12 m2 more.
    auto contours = index_of(Value::list({
        use("big", rect(0, 0, 10, 10)),             // 100 m2
        use("small", rect(8.5, 7, 13.5, 9)),        // 10 m2, 3 m2 of them inside "big"
        use("eqA", rect(50, 50, 52, 51)),           // 2 m2
        use("eqB", rect(60, 60, 62, 61)),           // 2 m2, same area: keeps its place after eqA
        use("swallowed", rect(8.5, 7, 13.5, 9.08)), // 10.4 m2, of which 0.4 are left after "small"
    }));
    // small keeps 10 and big 97; swallowed keeps 0.4 < 0.5: dropped, and it
    // takes nothing from big.
    EXPECT_EQ(pieces_text(d::disjoint_contour_pieces(base, contours)),
              "eqA=2.0 eqB=2.0 small=10.0 big=97.0 ");
}

TEST_F(landuse_areas, raw_rows_per_triple_in_code_order) {
    const auto parcel = poly(0, 0, 100, 20); // 2000 m2
    auto uzytki = index_of(Value::list({
        use("R", rect(0, 0, 50, 20)),  // 1000 m2: 600 classified, 400 not
        use("B", rect(50, 0, 70, 20)), // 400 m2, no classes though covered
        Value::map({{"ofu", ""}, {"OFU", "Ps"}, {"geometry", rect(70, 0, 80, 20)}}), // 200 m2
        Value::map({{"ofu", ""}, {"geometry", rect(80, 0, 90, 20)}}), // no code: no part
        use("r", rect(90, 0, 100, 20)), // 200 m2, lower case is its own code
    }));
    auto klasy = index_of(Value::list({
        soil("R", "IIIa", rect(0, 0, 20, 20)), // 400 m2 of R
        soil("R", "IVa", rect(20, 0, 30, 20)), // 200 m2 of R
        soil("", "V", rect(50, 0, 100, 20)), // only OZK; over B (ignored), Ps, the no-code strip, r
        soil("", "", rect(30, 0, 50, 20)),   // no code: no part
        soil("R", "VI", rect(70, 19.99, 80, 20)), // 0.1 m2 over Ps: below the threshold
    }));
    // The 400 m2 of R without a class give no row beside the classified ones. Rows come in code
    // order with capitals before small letters, so "r" follows "R".
    const Value raw = d::raw_spatial_klasouzytki(parcel, uzytki, klasy);
    EXPECT_EQ(kal::json::dumps(raw),
              R"([{"ofu": "B", "ozu": "", "ozk": "", "_area_ha": 0.04}, )"
              R"({"ofu": "Ps", "ozu": "", "ozk": "V", "_area_ha": 0.02}, )"
              R"({"ofu": "R", "ozu": "R", "ozk": "IIIa", "_area_ha": 0.04}, )"
              R"({"ofu": "R", "ozu": "R", "ozk": "IVa", "_area_ha": 0.02}, )"
              R"({"ofu": "r", "ozu": "", "ozk": "V", "_area_ha": 0.02}])");
    // With no class piece at all, the whole 1000 m2 of R stay as one row with blank class codes.
    auto no_klasy = index_of(Value::list());
    EXPECT_EQ(kal::json::dumps(d::raw_spatial_klasouzytki(poly(0, 0, 50, 20), uzytki, no_klasy)),
              R"([{"ofu": "R", "ozu": "", "ozk": "", "_area_ha": 0.1}])");
    EXPECT_EQ(d::raw_spatial_klasouzytki(std::nullopt, uzytki, klasy), Value::list());
    EXPECT_EQ(d::raw_spatial_klasouzytki(poly(500, 500, 600, 600), uzytki, klasy), Value::list());
}

// Only the first row gets a class code, so the rounding's treatment of blank and filled codes
// shows in one list.
Value raw_rows(const std::vector<double>& areas) {
    Value rows = Value::list();
    for (std::size_t i = 0; i < areas.size(); ++i) {
        rows.push_back(Value::map({{"ofu", "K" + std::to_string(i)},
                                   {"ozu", ""},
                                   {"ozk", i == 0 ? "I" : ""},
                                   {"_area_ha", areas[i]}}));
    }
    return rows;
}

// Also checks that both area keys hold the same text. No rows give an empty string.
std::string areas_text(const Value& rows) {
    std::string out;
    for (const Value& r : rows.elements()) {
        EXPECT_EQ(r["area"], r["powierzchnia"]);
        out += r["area"].as_str() + " ";
    }
    return out;
}

TEST(landuse_rounding, worked_examples_add_up_to_the_target) {
    struct Case {
        std::vector<double> areas;
        double target;
        std::string expected;
    };
    // Areas are scaled to the target, rounded to 0.0001 ha, and the units left over are handed out
    // one by one. Three times 0.2 against 1.0 gives 0.3333 each, 0.9999 in all, so the first row
    // gets the missing unit. Six equal rows round to 0.1667 each, 1.0002 in all, so the first two
    // give one back. Rows that are not positive or round to zero disappear.
    const std::vector<Case> cases = {
        {{0.2, 0.2, 0.2}, 1.0, "0.3334 0.3333 0.3333 "},
        {{0.1, 0.1, 0.1, 0.1, 0.1, 0.1}, 1.0, "0.1666 0.1666 0.1667 0.1667 0.1667 0.1667 "},
        {{0.61234, 0.38765}, 1.0, "0.6123 0.3877 "},
        // A negative difference is taken from the most negative remainder:
        // the rows rounded up the most (-0.00004 against -0.00002) give back
        // the unit, the first of two equal ones.
        {{0.33328, 0.33336, 0.33336}, 1.0, "0.3333 0.3333 0.3334 "},
        {{0.33336, 0.33328, 0.33336}, 1.0, "0.3333 0.3333 0.3334 "},
        // A positive one goes to the largest remainder.
        {{0.24988, 0.25004, 0.25004, 0.25004}, 1.0, "0.2499 0.2501 0.2500 0.2500 "},
        {{0.00001, 1.0}, 0.5, "0.5000 "},
        {{0.3}, 0.1234, "0.1234 "},
        {{0.1, 0.0, -1.0, 0.2}, 0.3, "0.1000 0.2000 "},
        {{}, 1.0, ""},
        {{0.1}, 0.0, ""},
        {{0.0}, 1.0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(areas_text(d::round_spatial_klasouzytki(raw_rows(c.areas), c.target)),
                  c.expected);
    }
    // Null instead of a list still gives an empty list, not null.
    EXPECT_EQ(d::round_spatial_klasouzytki(Value(), 1.0), Value::list());
}

// A blank class code is left out of the finished row instead of being written as an empty text.
TEST(landuse_rounding, rows_keep_codes_and_carry_no_internal_area) {
    const Value rows = d::round_spatial_klasouzytki(raw_rows({0.2, 0.2}), 0.4);
    EXPECT_EQ(kal::json::dumps(rows),
              R"([{"ofu": "K0", "area": "0.2000", "powierzchnia": "0.2000", "ozk": "I"}, )"
              R"({"ofu": "K1", "area": "0.2000", "powierzchnia": "0.2000"}])");
}

} // namespace
