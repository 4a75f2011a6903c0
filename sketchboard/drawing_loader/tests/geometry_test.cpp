/*
 * Checks how GML positions become coordinate lists, from splitting a text into words up to
 * polygons and curves of several parts. Number texts are parsed, checked and, if decimals are
 * given, rounded; segments are then joined into one list. What the flat list cannot hold, such as
 * segment types, arc counts, members and holes, goes into attributes and interior rings of the
 * object passed in. That object also decides the precision: GES_ and OT_ objects record the
 * decimals of the source, and the tests with GES_ objects show their ordinates unrounded. Many
 * cases run through tables, with the input as the trace.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/text/text.hpp"
#include "host/coordinate_rounding/coordinate_rounding.hpp"
#include "host/register_features/register_features.hpp"
#include "sketchboard/drawing_loader/detail/geometry.hpp"
#include "sketchboard/drawing_loader/detail/tables.hpp"
#include "sketchboard/drawing_loader/tests/fixtures.hpp"

namespace kal::sketchboard::drawing_loader::detail {
namespace {

using testing::element;

class geometry : public testing::StandinTest {};

// Lets a test write points as nested braces inside a gtest macro. The parentheses of the call
// shield the commas, which the preprocessor would otherwise take as separators of macro arguments.
CoordinateList pts(std::initializer_list<Point> points) { return CoordinateList(points); }

// A value left over at the end has no partner and is dropped: "1 2 3 4 5" gives two points.
// Exponents are read, so 7e1 is 70, and a missing text gives an empty list.
TEST_F(geometry, position_lists_pair_values_in_order) {
    struct Case {
        const char* text;
        CoordinateList expected;
    };
    const Case cases[] = {
        {"1 2 3 4 5", pts({{1, 2}, {3, 4}})},
        {"1 2 3 4 5 6", pts({{1, 2}, {3, 4}, {5, 6}})},
        {"", {}},
        {"  7e1\t-2.5\n", pts({{70, -2.5}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_coords(c.text, std::nullopt), c.expected);
    }
    EXPECT_EQ(parse_coords(std::nullopt), CoordinateList{});
    // 1.005 becomes 1.0 and not 1.01, since the nearest double lies slightly below 1.005.
    EXPECT_EQ(parse_coords("100.678 1.005", 2), pts({{100.68, 1.0}}));
    EXPECT_EQ(parse_coords("100.678 1.005", std::nullopt), pts({{100.678, 1.005}}));
}

// The literals are cut after an escape because a hex escape takes in every hex digit that follows:
// "\x1c2" would be one character. 0x1B, just below the separators, must not split, and the last
// text holds a byte that is not valid UTF-8.
TEST_F(geometry, text_words_are_the_words_of_py_split) {
    // ASCII texts are split apart from py_split(); the white space of
    // Python's str.split() includes the separators 0x1C-0x1F, and outside
    // ASCII the no-break space.
    for (const char* text : {"", "   ", "1 2", " 1\t2\n3\r\n", "1\v2\f3",
                             "1\x1c"
                             "2\x1f"
                             "3",
                             "1\x1b"
                             "2",
                             "5724155.71 8430735.81 5724065.80",
                             "1\xc2\xa0"
                             "2",
                             "\xc5\x82 1", "a\xff b"}) {
        SCOPED_TRACE(text);
        const TextWords words(text);
        EXPECT_EQ(words.strings(), text::py_split(text));
    }
}

TEST_F(geometry, text_words_split_at_each_byte_as_py_split_does) {
    // Every byte between two numbers, and a byte beyond ASCII at each place
    // of a text longer than the eight bytes the ASCII test reads at a time.
    for (int byte = 1; byte < 256; ++byte) {
        // From 0x80 up the single byte is broken UTF-8, so the loop also compares how both
        // splitters treat malformed text.
        const std::string text = "12.5" + std::string(1, static_cast<char>(byte)) + "7";
        SCOPED_TRACE(byte);
        const TextWords words(text);
        EXPECT_EQ(words.strings(), text::py_split(text));
    }
    // The base is 32 bytes long, four full groups of eight. The insertion point moves through all
    // 33 places, the end included, so the two wide bytes also fall across the border of two
    // groups.
    const std::string base = "5724155.71 8430735.81\t5724065.80";
    for (std::size_t at = 0; at <= base.size(); ++at) {
        SCOPED_TRACE(at);
        // The first sequence is the no-break space, which splits words; the second is a letter,
        // which must stay within its word.
        for (const std::string& wide : {std::string("\xc2\xa0"), std::string("\xc5\x82")}) {
            std::string text = base;
            text.insert(at, wide);
            const TextWords words(text);
            EXPECT_EQ(words.strings(), text::py_split(text));
        }
    }
}

/// The message of the CoordinateTextError that `read` throws.
std::string coordinate_failure(const std::function<void()>& read) {
    try {
        read();
    } catch (const CoordinateTextError& error) {
        return error.what();
    }
    // Returned when nothing was thrown. It differs from the messages expected here, so a missing
    // failure shows up as a mismatch. Exceptions of other types pass through.
    return "(read)";
}

// The message names the first bad word and quotes up to three words on either side, with "..."
// where the text goes on. In the longest case x stands between "7 8 9" and "11 12 13". A decimal
// comma and "nan" are refused too. The x in "1 2 3 4 x" is a leftover without a partner, which
// would be dropped if it were a number, but it still fails the text.
TEST_F(geometry, a_value_that_is_not_a_number_fails_the_whole_coordinate_text) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"1 2 x 4 5 6", "wspolrzedna 'x' nie jest liczba (wspolrzedne: '1 2 x 4 5 6')"},
        {"1,5 2,5", "wspolrzedna '1,5' nie jest liczba (wspolrzedne: '1,5 2,5')"},
        {"nan 1 inf 2 3 4", "wspolrzedna 'nan' nie jest liczba (wspolrzedne: 'nan 1 inf 2 ...')"},
        {"1 2 3 4 x", "wspolrzedna 'x' nie jest liczba (wspolrzedne: '... 2 3 4 x')"},
        {"0 1 2 3 4 5 6 7 8 9 x 11 12 13 14 15",
         "wspolrzedna 'x' nie jest liczba (wspolrzedne: '... 7 8 9 x 11 12 13 ...')"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(coordinate_failure([&] { parse_coords(c.text, std::nullopt); }), c.message);
        // The same message is expected with rounding, so the decimals asked for must not affect
        // the check.
        EXPECT_EQ(coordinate_failure([&] { parse_coords(c.text, 2); }), c.message);
    }
    // A single position, alone or among others.
    EXPECT_EQ(coordinate_failure(
                  [] { parse_point(element(R"(<gml:Point><gml:pos>a 1</gml:pos></gml:Point>)")); }),
              "wspolrzedna 'a' nie jest liczba (wspolrzedne: 'a 1')");
    // The first two values would make a point, but the third is checked as well.
    EXPECT_EQ(coordinate_failure([] {
                  parse_point(element(R"(<gml:Point><gml:pos>5 6 z</gml:pos></gml:Point>)"));
              }),
              "wspolrzedna 'z' nie jest liczba (wspolrzedne: '5 6 z')");
    // With several positions the message quotes just the gml:pos that failed, and the good ones
    // around it do not save the line.
    EXPECT_EQ(coordinate_failure([] {
                  parse_pos_elements(
                      element(R"(<gml:LineString><gml:pos>1 2</gml:pos><gml:pos>3 y</gml:pos>
                      <gml:pos>5 6</gml:pos></gml:LineString>)"));
              }),
              "wspolrzedna 'y' nie jest liczba (wspolrzedne: '3 y')");
    // Positions with fewer than two values give nothing, and no failure.
    EXPECT_FALSE(parse_point(element(R"(<gml:Point><gml:pos>1</gml:pos></gml:Point>)")));
    EXPECT_EQ(
        parse_pos_elements(element(
            R"(<gml:LineString><gml:pos>1</gml:pos><gml:pos/><gml:pos>5 6</gml:pos></gml:LineString>)")),
        pts({{5, 6}}));
}

// The limit is on the distance and not on the single ordinates: 600000000 and 800000000 give
// exactly 10^9 and pass, while one metre more on the second fails. The message quotes the
// offending pair alone, even from a longer text.
TEST_F(geometry, a_position_beyond_a_billion_metres_fails_the_whole_coordinate_text) {
    struct Case {
        const char* text;
        const char* message; // "" when the text is read
    };
    // The reach is the distance from the origin, 10^9 m included.
    const Case cases[] = {
        {"1000000000 0", ""},
        {"0 -1000000000", ""},
        {"600000000 800000000", ""},
        {"1000000000.0000001 0",
         "wspolrzedne '1000000000.0000001 0' leza dalej niz 10^9 m od poczatku ukladu"},
        {"600000000 800000001",
         "wspolrzedne '600000000 800000001' leza dalej niz 10^9 m od poczatku ukladu"},
        {"1 2 1e300 1e300 5 6",
         "wspolrzedne '1e300 1e300' leza dalej niz 10^9 m od poczatku ukladu"},
        {"0 0 -1.7976931348623157e308 0",
         "wspolrzedne '-1.7976931348623157e308 0' leza dalej niz 10^9 m od "
         "poczatku ukladu"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The check has to see the values before rounding. At two decimals 1000000000.0000001
        // would become 10^9 and pass, but it must fail in both runs.
        for (const Decimals decimals : {Decimals(std::nullopt), Decimals(2)}) {
            if (*c.message == '\0') {
                EXPECT_NO_THROW(parse_coords(c.text, decimals));
            } else {
                EXPECT_EQ(coordinate_failure([&] { parse_coords(c.text, decimals); }), c.message);
            }
        }
    }
    // Both ordinates fit a double, but their squares do not. The pair must still be reported as
    // too far.
    EXPECT_EQ(coordinate_failure([] {
                  parse_point(element(R"(<gml:Point><gml:pos>1e308 1e308</gml:pos></gml:Point>)"));
              }),
              "wspolrzedne '1e308 1e308' leza dalej niz 10^9 m od poczatku ukladu");
    EXPECT_EQ(
        coordinate_failure([] {
            parse_pos_elements(element(
                R"(<gml:LineString><gml:pos>1 2</gml:pos><gml:pos>0 2e9</gml:pos></gml:LineString>)"));
        }),
        "wspolrzedne '0 2e9' leza dalej niz 10^9 m od poczatku ukladu");
}

// The search for the gml:Point goes down from a feature, or starts at the point itself. Its
// gml:pos must be a direct child, so the one below gml:x gives nothing. Values after the second
// are ignored, and without an argument the point is rounded to two decimals: 5.123 becomes 5.12.
TEST_F(geometry, a_point_is_read_from_the_direct_pos_of_its_gml_point) {
    const auto feature = element(
        R"(<egb:F><egb:geometria><gml:Point><gml:pos>5.123 6 7</gml:pos></gml:Point></egb:geometria></egb:F>)");
    EXPECT_EQ(parse_point(feature), (Point{5.12, 6}));
    EXPECT_EQ(parse_point(feature, std::nullopt), (Point{5.123, 6}));
    const auto point = element(R"(<gml:Point><gml:pos>1 2</gml:pos></gml:Point>)");
    EXPECT_EQ(parse_point(point), (Point{1, 2}));
    const auto wrapped = element(R"(<gml:Point><gml:x><gml:pos>1 2</gml:pos></gml:x></gml:Point>)");
    EXPECT_FALSE(parse_point(wrapped));
    EXPECT_FALSE(parse_point(element(R"(<gml:Point><gml:pos>1</gml:pos></gml:Point>)")));
    EXPECT_FALSE(parse_point(std::nullopt));

    // GESUT geometry is kept as written, whatever precision the caller asks for.
    auto device = GMLObject::make("GES_UrzadzeniaSiecWodociagowa");
    // The 2 passed in gives way to the object's type: 5.123 stays, and its three decimals are
    // recorded on the object.
    EXPECT_EQ(parse_point(feature, 2, device.get()), (Point{5.123, 6}));
    EXPECT_EQ(device->get_field("geometry_coordinate_decimals"), Value(3));
}

// The first point of a segment is left out when it equals the last point of the target, so a
// shared junction appears once. The comparison has no tolerance: (1, 2) and (1, 2.001) both stay,
// which makes four points. An empty segment changes nothing.
TEST_F(geometry, segments_are_joined_once_at_identical_junctions) {
    CoordinateList target;
    join_segment_coords(target, pts({{1, 2}, {3, 4}}));
    EXPECT_EQ(target, pts({{1, 2}, {3, 4}}));
    target = pts({{0, 0}, {1, 2}});
    join_segment_coords(target, pts({{1, 2}, {3, 4}}));
    EXPECT_EQ(target, pts({{0, 0}, {1, 2}, {3, 4}}));
    target = pts({{0, 0}, {1, 2}});
    join_segment_coords(target, pts({{1, 2.001}, {3, 4}}));
    EXPECT_EQ(target.size(), 4u);
    join_segment_coords(target, {});
    EXPECT_EQ(target.size(), 4u);
}

// The result is the rounding to use, where nullopt means none. As a side effect the object gets
// the largest number of decimals found among the ordinates, here 3 from 2.123.
TEST_F(geometry, source_precision_is_recorded_for_bdot500_and_gesut_only) {
    const auto line = element(
        R"(<ges:geometria><gml:LineString><gml:posList>1.12 2.123 3.1 4</gml:posList></gml:LineString></ges:geometria>)");
    auto conduit = GMLObject::make("GES_PrzewodWodociagowy");
    EXPECT_EQ(source_domain_geometry_precision(line, conduit.get(), 2), std::nullopt);
    EXPECT_EQ(conduit->attributes["_source_geometry_decimals"], Value(3));

    auto topo = GMLObject::make("OT_Budowle");
    // A recorded precision can rise but not fall: the line has three decimals, so the 4 stays, and
    // the later 1.12345 lifts it to 5. That pos belongs to another namespace and still counts.
    topo->attributes.set("_source_geometry_decimals", Value(4));
    source_domain_geometry_precision(line, topo.get(), 2);
    EXPECT_EQ(topo->get_field("geometry_coordinate_decimals"), Value(4));
    source_domain_geometry_precision(
        element(R"(<ot:g><x:pos xmlns:x="urn:other">1.12345 1</x:pos></ot:g>)"), topo.get(), 2);
    EXPECT_EQ(topo->get_field("geometry_coordinate_decimals"), Value(5));

    // Without a position to measure, the caller's decimals are recorded.
    auto empty = GMLObject::make("OT_Budowle");
    source_domain_geometry_precision(element("<ot:g/>"), empty.get(), 2);
    EXPECT_EQ(empty->attributes["_source_geometry_decimals"], Value(2));

    // For a parcel, or with no object at all, the caller's decimals come back as they are; the
    // parcel gets no record.
    auto parcel = GMLObject::make("EGB_Dzialka");
    EXPECT_EQ(source_domain_geometry_precision(line, parcel.get(), 2), Decimals(2));
    EXPECT_FALSE(parcel->attributes.contains("_source_geometry_decimals"));
    EXPECT_EQ(source_domain_geometry_precision(line, nullptr, 2), Decimals(2));
}

// The written digits are counted, even where a double cannot hold them all, as with the 15
// decimals after 5600000. The count stops at 17, so ordinates with 18 and 23 decimals both record
// 17.
TEST_F(geometry, source_precision_beyond_fifteen_decimals_is_kept_up_to_seventeen) {
    struct Case {
        const char* ordinate;
        int recorded;
    };
    const Case cases[] = {
        {"5600000.123456789012345", 15},   {"0.1234567890123456", 16},
        {"0.12345678901234567", 17},       {"0.123456789012345678", 17},
        {"0.12345678901234567890123", 17},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ordinate);
        const auto line =
            element(std::string("<ges:geometria><gml:LineString><gml:posList>1.5 ") + c.ordinate +
                    " 3 4</gml:posList></gml:LineString></ges:geometria>");
        auto conduit = GMLObject::make("GES_PrzewodGazowy");
        source_domain_geometry_precision(line, conduit.get(), 2);
        EXPECT_EQ(conduit->get_field("geometry_coordinate_decimals"), Value(c.recorded));
        EXPECT_EQ(conduit->attributes["_source_geometry_decimals"], Value(c.recorded));
        // The export finds the same precision on the record.
        EXPECT_EQ(host::coordinate_rounding::geometry_decimals_for_gml_object(*conduit),
                  c.recorded);
    }
}

// Line and arc segments are joined in file order. The gml:Circle adds neither points nor a record,
// and the segment with an empty list leaves no record either, so three of five remain. The shared
// point (2, 2) appears once in the result, while the gap from (4, 4) to (5, 5) is simply bridged.
TEST_F(geometry, curve_segments_keep_their_layout) {
    const auto curve = element(R"(<gml:Curve><gml:segments>
        <gml:LineStringSegment><gml:posList>0 0 1 1 2 2</gml:posList></gml:LineStringSegment>
        <gml:Circle><gml:posList>9 9 8 8 7 7</gml:posList></gml:Circle>
        <gml:ArcString numArc="2"><gml:posList>2 2 3 3 4 4</gml:posList></gml:ArcString>
        <gml:LineStringSegment><gml:pos>5 5</gml:pos><gml:pos>6 6</gml:pos></gml:LineStringSegment>
        <gml:LineStringSegment><gml:posList></gml:posList></gml:LineStringSegment>
        </gml:segments></gml:Curve>)");
    auto obj = GMLObject::make("EGB_Budowle");
    // The third argument is the prefix of the attributes written: "_gml_curve" leads to
    // "_gml_curve_segments" and "_gml_curve_segment_type".
    const auto joined = parse_curve_segments(curve, obj.get(), "_gml_curve", std::nullopt);
    EXPECT_EQ(joined, pts({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}}));
    const Value& records = obj->attributes["_gml_curve_segments"];
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1]["type"], Value("ArcString"));
    EXPECT_EQ(records[1]["numArc"], Value("2"));
    // A segment without numArc records an empty text, so the key can be read on any of these
    // records.
    EXPECT_EQ(records[0]["numArc"], Value(""));
    // The record keeps all three points of the arc, including the junction that the joined list
    // drops. This way a segment can be rebuilt from its record.
    EXPECT_EQ(records[1]["coords"].size(), 3u);
    EXPECT_EQ(obj->attributes["_gml_curve_segment_type"], Value("ArcString"));

    // One type stands for the whole curve: an arc outranks straight lines, and ArcString outranks
    // Arc.
    struct Case {
        std::vector<const char*> kinds;
        const char* expected;
    };
    const Case cases[] = {
        {{"LineStringSegment", "LineStringSegment"}, "LineStringSegment"},
        {{"LineStringSegment", "Arc"}, "Arc"},
        {{"Arc", "ArcString"}, "ArcString"},
    };
    for (const auto& c : cases) {
        ValueList list;
        for (const char* kind : c.kinds) {
            list.push_back(Value::map({{"type", Value(kind)}}));
        }
        EXPECT_EQ(summarise_segment_type(list), c.expected);
    }

    // A curve without segments leaves the object as it was, with no empty record.
    auto untouched = GMLObject::make("EGB_Budowle");
    EXPECT_TRUE(parse_curve_segments(element("<gml:Curve/>"), untouched.get()).empty());
    EXPECT_FALSE(untouched->attributes.contains("_gml_curve_segments"));
}

// The function returns the exterior ring and puts the rest on the object. In the first surface the
// ring is built of a line and an arc that meet at (10, 10), which gives five points from six.
TEST_F(geometry, polygons_record_wrapper_rings_and_parts) {
    const auto surface = element(R"(<egb:geometria><gml:Surface><gml:patches><gml:PolygonPatch>
        <gml:exterior><gml:Ring><gml:curveMember><gml:Curve><gml:segments>
          <gml:LineStringSegment><gml:posList>0 0 0 10 10 10</gml:posList></gml:LineStringSegment>
          <gml:ArcString><gml:posList>10 10 5 5 0 0</gml:posList></gml:ArcString>
        </gml:segments></gml:Curve></gml:curveMember></gml:Ring></gml:exterior>
        <gml:interior><gml:LinearRing><gml:posList>1 1 1 2 2 2 1 1</gml:posList></gml:LinearRing></gml:interior>
        <gml:interior><gml:Ring><gml:curveMember><gml:Curve><gml:segments><gml:ArcString>
          <gml:posList>3 3 4 4 3 3</gml:posList></gml:ArcString></gml:segments></gml:Curve></gml:curveMember></gml:Ring></gml:interior>
        </gml:PolygonPatch></gml:patches></gml:Surface></egb:geometria>)");
    auto obj = GMLObject::make("EGB_Budynek");
    const auto exterior = parse_polygon(surface, obj.get(), std::nullopt);
    EXPECT_EQ(exterior, pts({{0, 0}, {0, 10}, {10, 10}, {5, 5}, {0, 0}}));
    EXPECT_EQ(obj->attributes["_gml_polygon_wrapper"], Value("Surface"));
    EXPECT_EQ(obj->attributes["_gml_surface_patch_type"], Value("PolygonPatch"));
    EXPECT_EQ(obj->attributes["_gml_exterior_segment_type"], Value("ArcString"));
    EXPECT_EQ(obj->attributes["_gml_exterior_segments"].size(), 2u);
    ASSERT_EQ(obj->interior_rings.size(), 2u);
    // This list runs parallel to interior_rings. The plain LinearRing has no segments but takes
    // its place with a none value, so index 1 still belongs to the second hole.
    const Value& interiors = obj->attributes["_gml_interior_segments"];
    ASSERT_EQ(interiors.size(), 2u);
    EXPECT_TRUE(interiors[0].is_none());
    EXPECT_EQ(interiors[1].size(), 1u);

    const auto multi = element(R"(<egb:geometria><gml:MultiSurface>
        <gml:surfaceMember><gml:Polygon><gml:exterior><gml:LinearRing><gml:posList>0 0 0 1 1 1 0 0</gml:posList></gml:LinearRing></gml:exterior>
          <gml:interior><gml:LinearRing><gml:posList>0.1 0.1 0.2 0.2 0.1 0.1</gml:posList></gml:LinearRing></gml:interior></gml:Polygon></gml:surfaceMember>
        <gml:surfaceMember><gml:Polygon><gml:exterior><gml:LinearRing><gml:posList></gml:posList></gml:LinearRing></gml:exterior></gml:Polygon></gml:surfaceMember>
        <gml:surfaceMember><gml:Polygon><gml:exterior><gml:LinearRing><gml:pos>5 5</gml:pos><gml:pos>5 6</gml:pos><gml:pos>5 5</gml:pos></gml:LinearRing></gml:exterior></gml:Polygon></gml:surfaceMember>
        </gml:MultiSurface></egb:geometria>)");
    // The result and interior_rings come from the first member: its exterior of four points and
    // its one hole. The surface parts keep the members apart, so the second polygon with
    // positions, three points given as gml:pos, is not lost.
    auto parcel = GMLObject::make("EGB_Dzialka");
    EXPECT_EQ(parse_polygon(multi, parcel.get()), pts({{0, 0}, {0, 1}, {1, 1}, {0, 0}}));
    EXPECT_EQ(parcel->attributes["_gml_polygon_wrapper"], Value("MultiSurface"));
    const Value& parts = parcel->attributes["_gml_surface_parts"];
    ASSERT_EQ(parts.size(), 2u); // the member without positions is left out
    EXPECT_EQ(parts[0]["wrapper"], Value("Polygon"));
    EXPECT_EQ(parts[1]["coordinates"].size(), 3u);
    EXPECT_EQ(parcel->interior_rings.size(), 1u);

    // Without an object only the first exterior is read.
    EXPECT_EQ(parse_polygon(multi).size(), 4u);
}

// Members are joined into one list even where they do not touch, as between (1, 1) and (5, 5). The
// member records keep the division that the flat list loses.
TEST_F(geometry, curves_record_wrapper_members_and_arcs) {
    const auto multi = element(R"(<ot:geometria><gml:MultiCurve>
        <gml:curveMember><gml:LineString><gml:posList>0 0 1 1</gml:posList></gml:LineString></gml:curveMember>
        <gml:curveMember><gml:LineString><gml:posList>5 5 6 6</gml:posList></gml:LineString></gml:curveMember>
        </gml:MultiCurve></ot:geometria>)");
    auto fence = GMLObject::make("OT_Ogrodzenia");
    EXPECT_EQ(parse_curve(multi, fence.get()), pts({{0, 0}, {1, 1}, {5, 5}, {6, 6}}));
    EXPECT_EQ(fence->attributes["_gml_curve_wrapper"], Value("MultiCurve"));
    EXPECT_EQ(fence->attributes["_gml_curve_member_type"], Value("LineString"));
    EXPECT_EQ(fence->attributes["_gml_curve_members"].size(), 2u);

    const auto mixed = element(R"(<egb:g><gml:Curve><gml:segments>
        <gml:LineStringSegment><gml:posList>0 0 1 1</gml:posList></gml:LineStringSegment>
        <gml:ArcString numArc="1"><gml:posList>1 1 2 0 3 1</gml:posList></gml:ArcString>
        </gml:segments></gml:Curve></egb:g>)");
    auto obj = GMLObject::make("EGB_Budowle");
    // Two line points and three arc points share (1, 1), which leaves four.
    EXPECT_EQ(parse_curve(mixed, obj.get()).size(), 4u);
    EXPECT_EQ(obj->attributes["_gml_curve_wrapper"], Value("Curve"));
    EXPECT_EQ(obj->attributes["_gml_curve_segment_type"], Value("ArcString"));
    // The arc count is not written to this attribute when the arc is a segment of a gml:Curve.
    EXPECT_FALSE(obj->attributes.contains("_gml_curve_arc_num"));

    // With the gml:ArcString directly below the geometry there is no segment list, and its numArc
    // goes to an attribute of the object itself.
    const auto bare_arc = element(
        R"(<egb:g><gml:ArcString numArc="1"><gml:posList>1 1 2 0 3 1</gml:posList></gml:ArcString></egb:g>)");
    auto arc_obj = GMLObject::make("EGB_Budowle");
    EXPECT_EQ(parse_curve(bare_arc, arc_obj.get()).size(), 3u);
    EXPECT_EQ(arc_obj->attributes["_gml_curve_arc_num"], Value("1"));

    const auto by_pos = element(
        R"(<egb:g><gml:LineString><gml:pos>1 2</gml:pos><gml:pos>3 4</gml:pos></gml:LineString></egb:g>)");
    // Without an object the points are still read, here from single gml:pos elements, and nothing
    // is recorded.
    EXPECT_EQ(parse_curve(by_pos), pts({{1, 2}, {3, 4}}));

    // As with points, the GES_ type overrides the two decimals asked for, and 1.23456 stays whole.
    const auto unrounded = element(
        R"(<ges:g><gml:LineString><gml:posList>1.23456 2 3 4</gml:posList></gml:LineString></ges:g>)");
    auto conduit = GMLObject::make("GES_PrzewodGazowy");
    EXPECT_EQ(parse_curve(unrounded, conduit.get(), 2).front(), (Point{1.23456, 2}));
}

} // namespace
} // namespace kal::sketchboard::drawing_loader::detail
