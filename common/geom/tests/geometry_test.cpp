/*
 * Pins down how geometries are built, written, measured, taken apart and refused. Many tests are
 * tables of cases run by one loop, and expected texts are compared in full, so a change of number
 * format or error wording shows up here. Failing calls whose message matters go through
 * expect_error, which checks the exception type and its what() together. The thread and notice
 * tests also read last_error() and last_notice(), state kept outside the geometries that must be
 * read before another call replaces it.
 */
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/geom/detail/internal.hpp"
#include "common/geom/geometry.hpp"
#include "common/geom/tests/expect_error.hpp"

namespace kal::geom {
namespace {

// Closed and counter-clockwise: the fifth coordinate repeats the first, as linear_ring requires.
// Tests about closing an open ring spell out their own four points instead.
const std::vector<Coord> unit_square = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};

TEST(geometry, constructors_give_the_expected_wkt_and_type) {
    struct Case {
        const char* note;
        // A factory rather than a finished geometry, so each shape is built only when the loop
        // reaches its row.
        std::function<Geometry()> make;
        const char* wkt;
        const char* type;
    };
    const std::vector<Case> cases = {
        {"point", [] { return point(1, 2); }, "POINT (1 2)", "Point"},
        {"line",
         [] {
             return line_string({{0, 0}, {1, 1}, {2, 0}});
         },
         "LINESTRING (0 0, 1 1, 2 0)", "LineString"},
        {"empty line", [] { return line_string({}); }, "LINESTRING EMPTY", "LineString"},
        {"closed ring", [] { return linear_ring(unit_square); },
         "LINEARRING (0 0, 1 0, 1 1, 0 1, 0 0)", "LinearRing"},
        {"open shell and hole are closed",
         [] {
             // Four points are given for each ring and five come out. The shell runs
             // counter-clockwise and the hole clockwise, and both keep their direction and
             // starting vertex.
             return polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}},
                            {{{2, 2}, {2, 4}, {4, 4}, {4, 2}}});
         },
         "POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0), (2 2, 2 4, 4 4, 4 2, 2 2))", "Polygon"},
        {"closed shell kept as given", [] { return polygon(unit_square); },
         "POLYGON ((0 0, 1 0, 1 1, 0 1, 0 0))", "Polygon"},
        {"empty shell", [] { return polygon({}); }, "POLYGON EMPTY", "Polygon"},
        {"empty polygon", [] { return empty_polygon(); }, "POLYGON EMPTY", "Polygon"},
        {"box runs counter-clockwise from (maxx, miny)", [] { return box(0, 0, 2, 1); },
         "POLYGON ((2 0, 2 1, 0 1, 0 0, 2 0))", "Polygon"},
        {"degenerate box stays a polygon", [] { return box(3, 3, 3, 3); },
         "POLYGON ((3 3, 3 3, 3 3, 3 3, 3 3))", "Polygon"},
        {"multi line",
         [] {
             std::vector<Geometry> parts;
             parts.push_back(line_string({{0, 0}, {1, 0}}));
             parts.push_back(line_string({{2, 0}, {3, 0}}));
             return multi_line_string(std::move(parts));
         },
         "MULTILINESTRING ((0 0, 1 0), (2 0, 3 0))", "MultiLineString"},
        {"multi polygon",
         [] {
             std::vector<Geometry> parts;
             parts.push_back(polygon(unit_square));
             // A box as second part shows that parts are not reordered inside: it still starts at
             // its (maxx, miny) corner, here (6, 5).
             parts.push_back(box(5, 5, 6, 6));
             return multi_polygon(std::move(parts));
         },
         "MULTIPOLYGON (((0 0, 1 0, 1 1, 0 1, 0 0)), ((6 5, 6 6, 5 6, 5 5, 6 5)))", "MultiPolygon"},
        {"collection of mixed parts",
         [] {
             // Unlike the multi_ constructors, collection() accepts parts of different kinds.
             std::vector<Geometry> parts;
             parts.push_back(point(0, 0));
             parts.push_back(line_string({{0, 0}, {1, 1}}));
             return collection(std::move(parts));
         },
         "GEOMETRYCOLLECTION (POINT (0 0), LINESTRING (0 0, 1 1))", "GeometryCollection"},
        {"empty collection", [] { return collection({}); }, "GEOMETRYCOLLECTION EMPTY",
         "GeometryCollection"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        const Geometry g = c.make();
        EXPECT_EQ(g.to_wkt(), c.wkt);
        EXPECT_EQ(g.geom_type(), c.type);
        // Reads the expected text back and writes it again, so the parser and the writer must
        // agree on each form, LINEARRING and the EMPTY ones included.
        EXPECT_EQ(from_wkt(c.wkt).to_wkt(), c.wkt);
    }
}

TEST(geometry, multi_point_survives_a_wkt_round_trip) {
    const Geometry g = multi_point({{0, 0}, {1.5, -2.25}});
    EXPECT_EQ(g.type_id(), GeometryType::MultiPoint);
    const Geometry back = from_wkt(g.to_wkt());
    // equals() compares point sets and would not notice swapped points; reading part 1 below
    // checks the order as well.
    EXPECT_TRUE(back.equals(g));
    EXPECT_EQ(back.num_geometries(), 2U);
    EXPECT_EQ(back.geometry_n(1).coords(), (std::vector<Coord>{{1.5, -2.25}}));
}

TEST(geometry, wkt_precision_rounds_and_trims) {
    const Geometry g = point(1.23456, 2);
    EXPECT_EQ(g.to_wkt(2), "POINT (1.23 2)");
    EXPECT_EQ(g.to_wkt(), "POINT (1.23456 2)");
}

// Each text has just enough digits to read back as the same double, so 0.30000000000000004 keeps
// all of its digits. Plain notation covers 0.0001 up to below 1e16: the rows 9999999999999998 and
// 1e16 are neighbouring doubles on the two sides of the upper switch, and 0.0001 and
// 9.999999999999999e-05 straddle the lower one. Negative zero loses its sign.
TEST(geometry, wkt_numbers_are_the_shortest_round_trip_digits) {
    struct Case {
        double x;
        const char* text;
    };
    // The first rows are written as the GEOS 3.11 writer wrote them; from
    // "1e+16" on the shortest form differs from its fixed sixteen decimals.
    const std::vector<Case> cases = {
        {0.0, "0"},
        {-0.0, "0"},
        {-2.5, "-2.5"},
        {1.23456, "1.23456"},
        {7501234.12, "7501234.12"},
        {5432123.456789, "5432123.456789"},
        {6543210.987654321, "6543210.987654321"},
        {1.0 / 3.0, "0.3333333333333333"},
        {12345.678901234567, "12345.678901234567"},
        {0.0001, "0.0001"},
        {9999999999999998.0, "9999999999999998"},
        {1e16, "1e+16"},
        {1.5e16, "1.5e+16"},
        {0.00009999999999999999, "9.999999999999999e-05"},
        {1e-5, "1e-05"},
        {0.30000000000000004, "0.30000000000000004"},
        {1e-20, "1e-20"},
        {5e-324, "5e-324"},
        {1e279, "1e+279"},
        {1e308, "1e+308"},
        {-1.7976931348623157e308, "-1.7976931348623157e+308"},
        // No geometry holds a number that is not finite: the constructors
        // refuse it (a_position_that_is_not_finite_is_refused_...).
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The ordinate stays 1, so a mismatch can come only from the number under test.
        EXPECT_EQ(point(c.x, 1).to_wkt(), std::string("POINT (") + c.text + " 1)");
    }
}

TEST(geometry, wkt_of_huge_coordinates_is_written_and_reads_back_exactly) {
    // GEOS 3.11's own writer overflows a stack buffer on these.
    const std::vector<Coord> shell = {{0, 0}, {1e300, 0}, {1e300, 1e308}, {-1e279, 1e300}, {0, 0}};
    const Geometry g = polygon(shell);
    const std::string wkt = g.to_wkt();
    EXPECT_EQ(wkt, "POLYGON ((0 0, 1e+300 0, 1e+300 1e+308, -1e+279 1e+300, 0 0))");
    // Coordinates are compared for equality without tolerance: the exponent form must lose no bit
    // on the way out and back.
    EXPECT_EQ(from_wkt(wkt).exterior_ring_coords(), shell);
    EXPECT_EQ(point(1e308, 1e308).to_wkt(), "POINT (1e+308 1e+308)");
    // A precision limits decimals only; a number this large has none, so the exponent form stays
    // as it is.
    EXPECT_EQ(point(1e308, 1e308).to_wkt(3), "POINT (1e+308 1e+308)");
}

TEST(geometry, wkt_of_every_kind_matches_the_form_of_the_geos_writer) {
    // Texts as GEOS 3.11 wrote them (trimmed, two dimensions).
    const std::vector<std::string> texts = {
        "POINT EMPTY",
        "MULTIPOINT (1 2, 3 4)",
        "MULTIPOINT EMPTY",
        "MULTILINESTRING ((0 0, 1 1), EMPTY)",
        "MULTIPOLYGON (((0 0, 1 0, 1 1, 0 0)), EMPTY)",
        "GEOMETRYCOLLECTION (POINT (1 2), LINESTRING EMPTY, POLYGON ((0 0, 1 0, 1 1, 0 0), "
        "(0.1 0.1, 0.2 0.1, 0.2 0.2, 0.1 0.1)), GEOMETRYCOLLECTION (MULTIPOINT (5 6)))",
        "GEOMETRYCOLLECTION EMPTY",
    };
    // Reading and writing must be an exact identity here, including EMPTY members inside a multi
    // geometry and a collection nested in another.
    for (const std::string& text : texts) {
        EXPECT_EQ(from_wkt(text).to_wkt(), text);
    }
    // The writer is two-dimensional, so the z value that was read is dropped from the text.
    EXPECT_EQ(from_wkt("POINT Z (1 2 3)").to_wkt(), "POINT (1 2)");
}

// 0.125 and 0.375 are exact in binary and so are true ties at two decimals; each goes to the even
// last digit, 0.12 and 0.38. For the same reason 2.5 and 1.5 both become 2. A negative number that
// rounds to zero is written "0" without a sign, and 1.5e-7 is rounded to 0 rather than written
// with an exponent.
TEST(geometry, wkt_precision_rounds_the_exact_binary_value_half_to_even) {
    struct Case {
        double x;
        int precision;
        const char* text;
    };
    const std::vector<Case> cases = {
        {0.125, 2, "0.12"},      {0.375, 2, "0.38"},
        {2.5, 0, "2"},           {1.5, 0, "2"},
        {-2.5, 0, "-2"},         {-0.001, 2, "0"},
        {-0.3, 0, "0"},          {-0.3, 2, "-0.3"},
        {1.0 / 3.0, 3, "0.333"}, {7501234.125, 2, "7501234.12"},
        {1.5e-7, 3, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(point(c.x, 0).to_wkt(c.precision), std::string("POINT (") + c.text + " 0)");
    }
    // A negative precision writes every digit, as no precision does.
    EXPECT_EQ(point(1.23456, 0).to_wkt(-1), "POINT (1.23456 0)");
}

// Places in reasons are cut to fifteen significant digits, unlike WKT, which writes as many as a
// round trip needs. The diagonals of the second shape cross at half of 5432123.456789012, that is
// 2716061.728394506, shown as 2716061.72839451.
TEST(geometry, validity_reasons_write_the_place_in_fifteen_digits) {
    struct Case {
        const char* wkt;
        const char* reason;
    };
    // The texts of GEOS 3.11's own GEOSisValidReason for the same shapes.
    const std::vector<Case> cases = {
        {"POLYGON ((0 0, 1 1, 1 0, 0 1, 0 0))", "Self-intersection[0.5 0.5]"},
        {"POLYGON ((0 0, 5432123.456789012 5432123.456789012, 5432123.456789012 0, 0 "
         "5432123.456789012, 0 0))",
         "Self-intersection[2716061.72839451 2716061.72839451]"},
        {"POLYGON ((0 0, 1e-10 1e-10, 1e-10 0, 0 1e-10, 0 0))", "Self-intersection[5e-11 5e-11]"},
        {"POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0), (20.123456789012345 20, 21 20, 21 21, "
         "20.123456789012345 20))",
         "Hole lies outside shell[20.1234567890123 20]"},
        {"POLYGON ((0 0, 1e300 0, 1e300 1e300, 0 1e300, 0 0), (1e300 1e300, 2e300 2e300, 2e300 "
         "3e300, 1e300 1e300))",
         "Hole lies outside shell[1e+300 1e+300]"},
        {"POLYGON ((0 0, 1e308 1e308, 1e308 0, 0 1e308, 0 0))", "Self-intersection[0 0]"},
        {"POLYGON ((0 0, 1 0, 1 1, 0 1, 0 0))", "Valid Geometry"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(from_wkt(c.wkt).is_valid_reason(), c.reason);
    }
}

TEST(geometry, invalid_construction_and_operations_raise_geometry_error_with_the_message) {
    struct Case {
        const char* note;
        // Returns nothing, so a row can hold any call whose result is of no interest; only the
        // exception counts.
        std::function<void()> run;
        std::string message;
    };
    // Two sources of text meet in this table: messages that start with an exception class name are
    // passed on from GEOS, and the Polish ones come from this library's own checks.
    const std::vector<Case> cases = {
        {"ring not closed",
         [] {
             // Four points pass the minimum count, so it is the missing closing vertex that fails.
             // linear_ring does not close the ring for the caller as polygon does.
             linear_ring({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
         },
         "IllegalArgumentException: Points of LinearRing do not form a closed linestring"},
        {"closed ring of three",
         [] {
             linear_ring({{0, 0}, {1, 0}, {0, 0}});
         },
         "LinearRing wymaga co najmniej 4 współrzędnych, podano 3"},
        {"polygon of two points",
         [] {
             // The shell is closed before it is counted: two points plus the repeated first make
             // the 3 in the message.
             polygon({{0, 0}, {1, 0}});
         },
         "LinearRing wymaga co najmniej 4 współrzędnych, podano 3"},
        {"hole of one point",
         [] {
             // A single point already equals its own first point, so nothing is added and the
             // count stays 1.
             polygon(unit_square, {{{0.5, 0.5}}});
         },
         "LinearRing wymaga co najmniej 4 współrzędnych, podano 1"},
        {"line of one point",
         [] {
             // A line may have no points or at least two; the empty line in the constructor table
             // is the accepted end of this rule.
             line_string({{1, 2}});
         },
         "IllegalArgumentException: point array must contain 0 or >1 elements"},
        {"truncated wkt", [] { from_wkt("POLYGON((0 0, 1"); },
         "ParseException: Expected number but encountered end of stream"},
        {"shell of a line",
         [] {
             line_string({{0, 0}, {1, 1}}).exterior_ring_coords();
         },
         "IllegalArgumentException: Invalid argument (must be a Polygon)"},
        {"coordinates of a polygon", [] { box(0, 0, 1, 1).coords(); },
         "IllegalArgumentException: Geometry must be a Point or LineString"},
        {"inscribed circle of a line",
         [] {
             line_string({{0, 0}, {1, 1}}).maximum_inscribed_circle(0.1);
         },
         "IllegalArgumentException: Input geometry must be a Polygon or MultiPolygon"},
        {"inscribed circle of nothing", [] { empty_polygon().maximum_inscribed_circle(0.1); },
         "IllegalArgumentException: Empty input geometry is not supported"},
        {"interpolate along a polygon", [] { box(0, 0, 1, 1).interpolate(0.5); },
         "IllegalArgumentException: LinearIterator only supports lineal geometry components"},
        {"project onto a polygon", [] { box(0, 0, 1, 1).project(point(0, 0)); },
         "IllegalArgumentException: LinearIterator only supports lineal geometry components"},
        {"orientation of a short ring",
         [] {
             is_ccw({{0, 0}, {1, 0}});
         },
         "IllegalArgumentException: Ring has fewer than 4 points, so orientation cannot be "
         "determined"},
        {"holes without a shell", [] { polygon({}, {unit_square}); },
         "Pusty wielobok nie może mieć otworów"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        // The GEOS and the Polish messages alike must arrive as GeometryError, so callers need to
        // catch one type only.
        testing::expect_error<GeometryError>(c.run, c.message);
    }
}

// The message shows the offending position rather than the whole input, so a caller can find the
// bad vertex in a long ring.
TEST(geometry, a_position_that_is_not_finite_is_refused_by_every_constructor_before_geos) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The lambdas capture inf and nan by reference, which is fine because the table is used only
    // inside this test.
    const struct {
        const char* note;
        std::function<Geometry()> make;
        const char* shown;
    } cases[] = {
        {"point", [&] { return point(inf, 5); }, "(inf, 5)"},
        {"point y", [&] { return point(5, -inf); }, "(5, -inf)"},
        {"line",
         [&] {
             return line_string({{0, 0}, {1, nan}});
         },
         "(1, nan)"},
        {"ring",
         [&] {
             return linear_ring({{0, 0}, {1, 0}, {inf, 1}, {0, 0}});
         },
         "(inf, 1)"},
        {"polygon shell",
         [&] {
             // Three points would be enough once the shell is closed, so the infinite ordinate is
             // the only reason left for refusing it. The hole below is built the same way.
             return polygon({{0, 0}, {1, 0}, {1, inf}});
         },
         "(1, inf)"},
        {"polygon hole",
         [&] {
             return polygon(unit_square, {{{0.2, 0.2}, {nan, 0.2}, {0.2, 0.4}}});
         },
         "(nan, 0.2)"},
        {"multi point",
         [&] {
             return multi_point({{0, 0}, {inf, inf}});
         },
         "(inf, inf)"},
        {"box", [&] { return box(0, 0, inf, 1); }, "(inf, 0)"},
    };
    // In the box row two corners are infinite, (inf, 0) and (inf, 1); the first is reported
    // because a box starts at (maxx, miny).
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        testing::expect_error<GeometryError>(
            c.make, std::string("Położenie ") + c.shown +
                        " nie jest parą skończonych liczb: geometrii z nim nie zbudowano");
    }
    // The largest finite values are positions.
    const double most = std::numeric_limits<double>::max();
    // Both signs of the largest double are used, so the check must test for finiteness and not for
    // some limit on size.
    EXPECT_EQ(point(most, -most).geom_type(), "Point");
}

TEST(geometry, multi_geometries_refuse_parts_of_the_wrong_kind) {
    // The first part is acceptable on purpose: one wrong part among good ones must be enough to
    // refuse the whole.
    std::vector<Geometry> polygons_and_a_line;
    polygons_and_a_line.push_back(box(0, 0, 1, 1));
    polygons_and_a_line.push_back(line_string({{0, 0}, {1, 1}}));
    EXPECT_THROW(multi_polygon(std::move(polygons_and_a_line)), TypeError);

    std::vector<Geometry> a_point;
    a_point.push_back(point(0, 0));
    // A wrong kind of part is a TypeError, not a GeometryError, and the message names both the
    // container and the kind it met.
    testing::expect_error<TypeError>([&] { multi_line_string(std::move(a_point)); },
                                     "MultiLineString nie może zawierać części typu Point");

    std::vector<Geometry> rings;
    // A LinearRing counts as a line here, so it is accepted where a point is not.
    rings.push_back(linear_ring(unit_square));
    EXPECT_EQ(multi_line_string(std::move(rings)).geom_type(), "MultiLineString");
}

TEST(geometry, a_moved_from_geometry_raises_instead_of_crashing) {
    Geometry a = point(0, 0);
    // After this move `a` holds no geometry, yet its methods may still be called and must answer
    // with an exception.
    Geometry b = std::move(a);
    EXPECT_EQ(b.geom_type(), "Point");
    EXPECT_THROW(static_cast<void>(a.area()), RuntimeError); // NOLINT(bugprone-use-after-move)
    std::vector<Geometry> parts;
    // The emptied geometry is moved on into a list next to a good one, so collection() has to
    // notice it among its parts instead of handing it to GEOS.
    parts.push_back(std::move(a)); // NOLINT(bugprone-use-after-move)
    parts.push_back(point(1, 1));
    EXPECT_THROW(collection(std::move(parts)), RuntimeError);
}

TEST(geometry, is_valid_reason_names_the_self_intersection_and_its_place) {
    const Geometry bowtie = from_wkt("POLYGON ((0 0, 3 3, 3 0, 0 3, 0 0))");
    EXPECT_FALSE(bowtie.is_valid());
    const std::string reason = bowtie.is_valid_reason();
    EXPECT_NE(reason.find("Self-intersection"), std::string::npos) << reason;
    // The place is picked out by pattern and compared as numbers, so this test, unlike the table
    // of reasons, does not depend on how many digits are written. The match refers into `reason`,
    // which therefore has to stay alive and unchanged while the groups are read.
    static const std::regex place(R"(\[([0-9.e+-]+)\s+([0-9.e+-]+)\])");
    std::smatch match;
    // An assertion that ends the test, since without a match the groups below would hold no
    // numbers to convert. The diagonals run along y = x and x + y = 3 and cross at (1.5, 1.5).
    ASSERT_TRUE(std::regex_search(reason, match, place)) << reason;
    EXPECT_DOUBLE_EQ(std::stod(match[1].str()), 1.5);
    EXPECT_DOUBLE_EQ(std::stod(match[2].str()), 1.5);

    EXPECT_TRUE(box(0, 0, 1, 1).is_valid());
    EXPECT_EQ(box(0, 0, 1, 1).is_valid_reason(), "Valid Geometry");
}

TEST(geometry, validity_notice_is_kept_for_diagnostics) {
    // is_valid() returns only false; the explanation arrives as a separate GEOS notice. The
    // geometry is a temporary and already destroyed when the notice is read, so the text cannot
    // belong to it.
    EXPECT_FALSE(from_wkt("POLYGON ((0 0, 3 3, 3 0, 0 3, 0 0))").is_valid());
    EXPECT_EQ(detail::last_notice(), "Self-intersection at or near point 1.5 1.5");
}

TEST(geometry, is_simple_tells_self_crossing_lines) {
    EXPECT_TRUE(line_string({{0, 0}, {1, 1}}).is_simple());
    // The first and third segments cross at (1, 1), away from any vertex.
    EXPECT_FALSE(line_string({{0, 0}, {2, 2}, {2, 0}, {0, 2}}).is_simple());
}

// parts() goes down through each level while num_geometries() counts the top one only. The text
// has four members at the top, yet five parts come out: two polygons, one point, none from the
// empty collection and two from the multipoint.
TEST(geometry, parts_flatten_nested_collections_in_order) {
    const Geometry nested = from_wkt(
        "GEOMETRYCOLLECTION (MULTIPOLYGON (((0 0, 1 0, 1 1, 0 0)), ((2 2, 3 2, 3 3, 2 2))), "
        "POINT (5 5), GEOMETRYCOLLECTION EMPTY, MULTIPOINT (7 7, 8 8))");
    const std::vector<Geometry> parts = nested.parts();
    std::vector<std::string> seen;
    for (const Geometry& part : parts) {
        seen.push_back(part.to_wkt());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"POLYGON ((0 0, 1 0, 1 1, 0 0))",
                                              "POLYGON ((2 2, 3 2, 3 3, 2 2))", "POINT (5 5)",
                                              "POINT (7 7)", "POINT (8 8)"}));
    EXPECT_EQ(nested.num_geometries(), 4U);

    // An empty polygon is not a collection, so it is returned as its own single part, whereas an
    // empty collection contributes nothing.
    const std::vector<Geometry> single = empty_polygon().parts();
    ASSERT_EQ(single.size(), 1U);
    EXPECT_TRUE(single[0].is_empty());
}

TEST(geometry, geometry_n_copies_a_part_and_checks_the_index) {
    const Geometry multi = from_wkt("MULTIPOINT (0 0, 1 1)");
    EXPECT_EQ(multi.geometry_n(1).to_wkt(), "POINT (1 1)");
    const Geometry p = point(4, 5);
    // A geometry that is not a collection acts as a list of one holding itself, so index 0 works
    // and index 1 is already out of range.
    EXPECT_EQ(p.num_geometries(), 1U);
    EXPECT_EQ(p.geometry_n(0).to_wkt(), "POINT (4 5)");
    EXPECT_THROW(p.geometry_n(1), IndexError);
    // Indices start at 0, so 2 is the first bad one for two parts; the message gives both the
    // index and the count.
    testing::expect_error<IndexError>(
        [&] { multi.geometry_n(2); },
        "Indeks części geometrii poza zakresem: 2 (liczba części: 2)");
}

TEST(geometry, coordinate_accessors_return_rings_and_points) {
    const Geometry with_hole =
        polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{{2, 2}, {2, 4}, {4, 4}, {4, 2}}});
    // Rings come back closed although they were given open, so a caller must expect one coordinate
    // more than it passed in.
    EXPECT_EQ(with_hole.exterior_ring_coords(),
              (std::vector<Coord>{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}));
    const auto holes = with_hole.interior_rings_coords();
    ASSERT_EQ(holes.size(), 1U);
    EXPECT_EQ(holes[0], (std::vector<Coord>{{2, 2}, {2, 4}, {4, 4}, {4, 2}, {2, 2}}));
    // Empty shapes give empty lists here rather than an error; asking a shape of the wrong kind,
    // such as a line for its shell, raises instead.
    EXPECT_TRUE(empty_polygon().exterior_ring_coords().empty());
    EXPECT_TRUE(empty_polygon().interior_rings_coords().empty());
    EXPECT_EQ(point(1.5, -2).coords(), (std::vector<Coord>{{1.5, -2}}));
    EXPECT_EQ(linear_ring(unit_square).coords(), unit_square);
    EXPECT_TRUE(from_wkt("POINT EMPTY").coords().empty());
}

TEST(geometry, measures_of_shapes) {
    const Geometry with_hole =
        polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{{2, 2}, {2, 4}, {4, 4}, {4, 2}}});
    // The hole reduces the area, 100 - 4 = 96, but adds to the length, 40 + 8 = 48.
    EXPECT_DOUBLE_EQ(with_hole.area(), 96.0);
    EXPECT_DOUBLE_EQ(with_hole.length(), 48.0);
    EXPECT_EQ(with_hole.bounds(), (Bounds{0, 0, 10, 10}));
    // Each side of the bounds is found on its own: minx and maxy come from the first point, miny
    // and maxx from the second.
    EXPECT_EQ(line_string({{-1, 5}, {3, -2}}).bounds(), (Bounds{-1, -2, 3, 5}));
    EXPECT_DOUBLE_EQ(point(0, 0).distance(point(3, 4)), 5.0);
    // The corner (0, 3) of the taller box is farthest from the other box, whose nearest point is
    // (0, 1), which gives 2.
    EXPECT_DOUBLE_EQ(box(0, 0, 1, 1).hausdorff_distance(box(0, 0, 1, 3)), 2.0);
}

TEST(geometry, empty_geometries_have_nan_bounds_and_distances) {
    const Bounds b = empty_polygon().bounds();
    // NaN is unequal even to itself, so comparing with an expected Bounds could not succeed; each
    // field is tested separately.
    EXPECT_TRUE(std::isnan(b.minx) && std::isnan(b.miny) && std::isnan(b.maxx) &&
                std::isnan(b.maxy));
    EXPECT_TRUE(std::isnan(from_wkt("POINT EMPTY").distance(point(1, 1))));
    EXPECT_TRUE(std::isnan(point(1, 1).distance(empty_polygon())));
    EXPECT_TRUE(std::isnan(point(1, 1).hausdorff_distance(empty_polygon())));
    // Area is the exception: nothing has an area of 0, not NaN.
    EXPECT_DOUBLE_EQ(empty_polygon().area(), 0.0);
}

TEST(geometry, wkb_hex_is_two_dimensional_little_endian_upper_case) {
    // A plain point takes 21 bytes, hence 42 digits: one byte for the byte order, four for the
    // type and eight for each ordinate. A z value or an SRID would make the text longer.
    EXPECT_EQ(point(1, 2).to_wkb_hex(), "0101000000000000000000F03F0000000000000040");
    EXPECT_EQ(line_string({{0, 0}, {1, 1}}).to_wkb_hex(), "010200000002000000"
                                                          "00000000000000000000000000000000"
                                                          "000000000000F03F000000000000F03F");
}

TEST(geometry, clone_is_independent_of_the_original) {
    // The optional lets the test destroy the original at a chosen moment, so that reading the copy
    // afterwards would fail if both shared one GEOS object.
    std::optional<Geometry> original = box(0, 0, 2, 2);
    const Geometry copy = original->clone();
    original.reset();
    EXPECT_DOUBLE_EQ(copy.area(), 4.0);
}

TEST(geometry, each_thread_has_its_own_context_and_geometries_cross_threads) {
    // Leaves a known error on the main thread, which the worker's own failure must not overwrite.
    EXPECT_THROW(line_string({{0, 0}}), GeometryError);
    const std::string main_error = detail::last_error();

    std::optional<Geometry> made_elsewhere;
    std::string worker_error;
    // The lambda writes to this function's variables by reference; join() comes before they are
    // read, so no lock is needed.
    std::thread worker([&] {
        made_elsewhere = box(0, 0, 10, 10).buffer(1.0);
        EXPECT_THROW(from_wkt("POINT ("), GeometryError);
        worker_error = detail::last_error();
    });
    worker.join(); // the worker's context is finished here; its geometry lives on

    // Without this check the next one would prove little: equal messages on both threads would
    // hide a shared error slot.
    EXPECT_NE(worker_error, main_error);
    EXPECT_EQ(detail::last_error(), main_error);
    ASSERT_TRUE(made_elsewhere.has_value());
    // Growing the box by 1 adds 40 along the sides and four rounded corners that together make
    // almost a full circle: 100 + 40 + just under 3.1416.
    EXPECT_GT(made_elsewhere->area(), 143.0);
    // The geometry is released on a thread other than the one that made it, after that thread has
    // ended.
    made_elsewhere.reset();
}

TEST(geometry, a_static_geometry_outlives_the_thread_context_without_leaking) {
    // Destroyed at exit, after the main thread's context is finished; the
    // sanitizer's leak check at exit is the real assertion.
    static const Geometry cached = box(0, 0, 3, 3);
    // A local static is built when control first reaches it, so a context was available then,
    // though it no longer is when the object is destroyed.
    EXPECT_DOUBLE_EQ(cached.area(), 9.0);
}

} // namespace
} // namespace kal::geom
