// Geometry written in several pieces: rings of several curve members,
// surfaces of several patches, composite curves and line strings of single
// positions.  Nothing of it may be dropped: every piece is read, in document
// order, and the layout records cover the whole geometry.

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "host/register_features/register_features.hpp"
#include "sketchboard/drawing_loader/detail/egib_readers.hpp"
#include "sketchboard/drawing_loader/detail/geometry.hpp"
#include "sketchboard/drawing_loader/detail/tables.hpp"
#include "sketchboard/drawing_loader/tests/fixtures.hpp"
#include "sketchboard/drawing_loader/tests/reader_test_support.hpp"

namespace kal::sketchboard::drawing_loader::detail {
namespace {

using testing::element;

// Adds nothing to the shared fixture. It gives these tests a suite name of their own, and they
// call the geometry functions directly on parsed fragments.
class composite_geometry : public testing::StandinTest {};

// Spells out the type so that nested braces can stand inside the test macros. The parentheses of
// the call keep the commas between the points from being taken as separators of macro arguments.
CoordinateList pts(std::initializer_list<Point> points) { return CoordinateList(points); }

// Turns a stored list of positions back into plain coordinates, so that records and parsed
// outlines can be compared with one equality. Only the first two numbers of a position are taken;
// a further one would go unnoticed here.
CoordinateList points_of(const Value& list) {
    CoordinateList out;
    for (const auto& point : list.elements()) {
        out.push_back(Point{point[0].as_float(), point[1].as_float()});
    }
    return out;
}

// Collects the kinds in record order, so that one comparison checks the number, the kinds and the
// sequence of the records together.
std::vector<std::string> kinds_of(const Value& records) {
    std::vector<std::string> kinds;
    for (const auto& record : records.elements()) {
        kinds.push_back(record["type"].as_str());
    }
    return kinds;
}

// The records' own points joined as the reader joins segments: the line the
// exporter writes back from them.
CoordinateList joined_records(const Value& records) {
    // Starts from an empty line and lets the reader's own helper add one record after another. A
    // point that ends one record and begins the next is kept once: 0 0, 0 10 followed by 0 10, 10
    // 10 gives three points, not four.
    CoordinateList joined;
    for (const auto& record : records.elements()) {
        join_segment_coords(joined, points_of(record["coords"]));
    }
    return joined;
}

// Wraps raw member markup in a ring. The side is used for both the opening and the closing tag, so
// it has to be the bare element name, exterior or interior.
std::string ring(std::string_view side, std::string_view members) {
    return "<gml:" + std::string(side) + "><gml:Ring>" + std::string(members) +
           "</gml:Ring></gml:" + std::string(side) + ">";
}

// The members below are made to be chained around one square: each starts on the position where
// the one before it ends. This one runs from 0 0 to 0 10. Joining them in another order breaks the
// shared junctions and changes the expected point counts.
constexpr std::string_view kCurveMember =
    R"(<gml:curveMember><gml:Curve><gml:segments><gml:LineStringSegment><gml:posList>0 0 0 10</gml:posList></gml:LineStringSegment></gml:segments></gml:Curve></gml:curveMember>)";
// Continues from 0 10 to 10 10 as a plain line string, which has no segment element of its own.
constexpr std::string_view kListedLine =
    R"(<gml:curveMember><gml:LineString><gml:posList>0 10 10 10</gml:posList></gml:LineString></gml:curveMember>)";
// Covers the two remaining sides and ends on 0 0, so it closes the ring by itself. Its three
// positions stand in separate elements, where reading only the first would lose the rest.
constexpr std::string_view kPositionedLine =
    R"(<gml:curveMember><gml:LineString><gml:pos>10 10</gml:pos><gml:pos>10 0</gml:pos><gml:pos>0 0</gml:pos></gml:LineString></gml:curveMember>)";
// Takes the place of the side from 10 10 to 10 0, bulging through 12 5. It stops at 10 0, so a
// ring using it also needs kClosingLine.
constexpr std::string_view kArcMember =
    R"(<gml:curveMember><gml:Curve><gml:segments><gml:Arc numArc="1"><gml:posList>10 10 12 5 10 0</gml:posList></gml:Arc></gml:segments></gml:Curve></gml:curveMember>)";
// Covers the same stretch as kListedLine, 0 10 to 10 10, but in two nested members that meet at 5
// 10. It can therefore replace kListedLine in a ring without disturbing the neighbouring
// junctions.
constexpr std::string_view kCompositeMember =
    R"(<gml:curveMember><gml:CompositeCurve>
         <gml:curveMember><gml:LineString><gml:posList>0 10 5 10</gml:posList></gml:LineString></gml:curveMember>
         <gml:curveMember><gml:Curve><gml:segments><gml:ArcString numArc="1"><gml:posList>5 10 7 11 10 10</gml:posList></gml:ArcString></gml:segments></gml:Curve></gml:curveMember>
       </gml:CompositeCurve></gml:curveMember>)";
// Leads from 10 0 back to 0 0, after the arc has left the ring open.
constexpr std::string_view kClosingLine =
    R"(<gml:curveMember><gml:LineString><gml:posList>10 0 0 0</gml:posList></gml:LineString></gml:curveMember>)";

// Runs a table of member mixtures through parse_polygon and checks three things for each: the
// returned points, the segment records left on the object, and that the records joined again give
// the same points.
TEST_F(composite_geometry, an_exterior_ring_of_several_curve_members_is_read_whole) {
    struct Case {
        const char* name;
        std::string members;
        CoordinateList exterior;
        std::vector<std::string> kinds; // empty: no segment key
        // The kind expected for the ring as a whole. It is null in the rows without records, which
        // leave the loop body before it is turned into a Value.
        const char* type;
    };
    const std::string curve(kCurveMember);
    // Expected points count each shared junction once: the first row has 2 + 2 + 3 positions and
    // two junctions, which leaves five points. As soon as one member is a curve with segments, the
    // plain line strings are recorded too, as LineStringSegment. An arc kind among the records
    // decides the overall type, even when it comes third. The last row ends at 10 10, which shows
    // that an open ring is not closed by the reader.
    const Case cases[] = {
        {"curve, listed and positioned line strings",
         curve + std::string(kListedLine) + std::string(kPositionedLine),
         pts({{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}),
         {"LineStringSegment", "LineStringSegment", "LineStringSegment"},
         "LineStringSegment"},
        {"an arc among straight members",
         curve + std::string(kListedLine) + std::string(kArcMember) + std::string(kClosingLine),
         pts({{0, 0}, {0, 10}, {10, 10}, {12, 5}, {10, 0}, {0, 0}}),
         {"LineStringSegment", "LineStringSegment", "Arc", "LineStringSegment"},
         "Arc"},
        {"a composite member with an arc string",
         curve + std::string(kCompositeMember) + std::string(kPositionedLine),
         pts({{0, 0}, {0, 10}, {5, 10}, {7, 11}, {10, 10}, {10, 0}, {0, 0}}),
         {"LineStringSegment", "LineStringSegment", "ArcString", "LineStringSegment"},
         "ArcString"},
        {"line strings only",
         std::string(kListedLine) + std::string(kPositionedLine) +
             R"(<gml:curveMember><gml:LineString><gml:posList>0 0 0 10</gml:posList></gml:LineString></gml:curveMember>)",
         pts({{0, 10}, {10, 10}, {10, 0}, {0, 0}, {0, 10}}),
         {},
         nullptr},
        {"a single line string of positions",
         std::string(
             R"(<gml:curveMember><gml:LineString><gml:pos>0 0</gml:pos><gml:pos>0 1</gml:pos><gml:pos>1 1</gml:pos><gml:pos>0 0</gml:pos></gml:LineString></gml:curveMember>)"),
         pts({{0, 0}, {0, 1}, {1, 1}, {0, 0}}),
         {},
         nullptr},
        // A member without positions and a member without geometry add nothing.
        {"empty members skipped",
         curve + R"(<gml:curveMember xlink:href="#C2"/>)" +
             R"(<gml:curveMember><gml:LineString><gml:posList></gml:posList></gml:LineString></gml:curveMember>)" +
             std::string(kListedLine),
         pts({{0, 0}, {0, 10}, {10, 10}}),
         {"LineStringSegment", "LineStringSegment"},
         "LineStringSegment"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto geometry = element("<egb:geometria><gml:Polygon>" + ring("exterior", c.members) +
                                      "</gml:Polygon></egb:geometria>");
        auto obj = GMLObject::make("EGB_Budynek");
        // The outline is the return value, while wrapper and segment records go to the attributes
        // of the object. Passing nullopt for the decimals leaves the coordinates as written.
        const auto exterior = parse_polygon(geometry, obj.get(), std::nullopt);
        EXPECT_EQ(exterior, c.exterior);
        EXPECT_EQ(obj->attributes["_gml_polygon_wrapper"], Value("Polygon"));
        // Line strings alone must leave both keys absent, not present with an empty value. The
        // checks after this block need the records, so these rows end here.
        if (c.kinds.empty()) {
            EXPECT_FALSE(obj->attributes.contains("_gml_exterior_segments"));
            EXPECT_FALSE(obj->attributes.contains("_gml_exterior_segment_type"));
            continue;
        }
        const Value& records = obj->attributes["_gml_exterior_segments"];
        EXPECT_EQ(kinds_of(records), c.kinds);
        EXPECT_EQ(obj->attributes["_gml_exterior_segment_type"], Value(c.type));
        // The exporter writes the ring back from the records: they hold all of it.
        EXPECT_EQ(joined_records(records), c.exterior);
        // Without an object the same points are read.
        EXPECT_EQ(parse_polygon(geometry, nullptr, std::nullopt), c.exterior);
    }

    // A junction written with any difference is kept twice; EGiB rounding
    // applies to every member.
    const auto rounded = element(
        "<egb:geometria><gml:Polygon>" +
        ring(
            "exterior",
            R"(<gml:curveMember><gml:LineString><gml:posList>0 0 0 10.004</gml:posList></gml:LineString></gml:curveMember>
                                      <gml:curveMember><gml:LineString><gml:posList>0 10.001 10 10 0.001 0</gml:posList></gml:LineString></gml:curveMember>
                                      <gml:curveMember><gml:LineString><gml:posList>0 0.0001 0 0.5</gml:posList></gml:LineString></gml:curveMember>)") +
        "</gml:Polygon></egb:geometria>");
    // One object serves both readings below, since only the returned points are compared.
    auto parcel = GMLObject::make("EGB_Dzialka");
    // With two decimals 10.004 and 10.001 both become 10, and 0.001 and 0.0001 both become 0. Each
    // junction then matches exactly, and 2 + 3 + 2 positions shrink to five points. This holds
    // only if every member is rounded before its ends are compared.
    EXPECT_EQ(parse_polygon(rounded, parcel.get(), 2),
              pts({{0, 0}, {0, 10}, {10, 10}, {0, 0}, {0, 0.5}}));
    // Unrounded, the ends at 10.004 and 10.001 differ, and so do 0.001 0 and 0 0.0001. Nothing is
    // merged and all seven positions remain.
    EXPECT_EQ(parse_polygon(rounded, parcel.get(), std::nullopt),
              pts({{0, 0}, {0, 10.004}, {0, 10.001}, {10, 10}, {0.001, 0}, {0, 0.0001}, {0, 0.5}}));
}

// Puts a ring with an arc next to a ring of line strings only, so that the records of one hole
// cannot be mistaken for those of the other.
TEST_F(composite_geometry, interior_rings_of_several_curve_members_are_read_whole) {
    const auto geometry = element(
        "<egb:geometria><gml:Polygon>"
        R"(<gml:exterior><gml:LinearRing><gml:posList>0 0 0 100 100 100 0 0</gml:posList></gml:LinearRing></gml:exterior>)" +
        ring("interior", std::string(kCurveMember) + std::string(kListedLine) +
                             std::string(kArcMember) + std::string(kClosingLine)) +
        ring(
            "interior",
            R"(<gml:curveMember><gml:LineString><gml:posList>20 20 20 30</gml:posList></gml:LineString></gml:curveMember>
                            <gml:curveMember><gml:LineString><gml:pos>20 30</gml:pos><gml:pos>30 30</gml:pos><gml:pos>20 20</gml:pos></gml:LineString></gml:curveMember>)") +
        "</gml:Polygon></egb:geometria>");
    auto obj = GMLObject::make("EGB_Budynek");
    // The return value is the exterior alone, with its four positions. The holes are found on the
    // object.
    EXPECT_EQ(parse_polygon(geometry, obj.get(), std::nullopt).size(), 4u);
    ASSERT_EQ(obj->interior_rings.size(), 2u);
    EXPECT_EQ(obj->interior_rings[0], pts({{0, 0}, {0, 10}, {10, 10}, {12, 5}, {10, 0}, {0, 0}}));
    EXPECT_EQ(obj->interior_rings[1], pts({{20, 20}, {20, 30}, {30, 30}, {20, 20}}));
    // This list runs parallel to interior_rings: entry i belongs to ring i. A ring that has
    // nothing to record still takes its place with none, otherwise the records of later rings
    // would move to the wrong index.
    const Value& noted = obj->attributes["_gml_interior_segments"];
    ASSERT_EQ(noted.size(), 2u);
    EXPECT_EQ(kinds_of(noted[0]),
              (std::vector<std::string>{"LineStringSegment", "LineStringSegment", "Arc",
                                        "LineStringSegment"}));
    EXPECT_EQ(joined_records(noted[0]), obj->interior_rings[0]);
    EXPECT_TRUE(noted[1].is_none());

    // Line-string members only: no segment key, as for a linear ring.
    const auto plain = element(
        "<egb:geometria><gml:Polygon>"
        R"(<gml:exterior><gml:LinearRing><gml:posList>0 0 0 100 100 100 0 0</gml:posList></gml:LinearRing></gml:exterior>)" +
        ring(
            "interior",
            R"(<gml:curveMember><gml:LineString><gml:posList>1 1 1 2</gml:posList></gml:LineString></gml:curveMember>
                            <gml:curveMember><gml:LineString><gml:posList>1 2 2 2 1 1</gml:posList></gml:LineString></gml:curveMember>)") +
        "</gml:Polygon></egb:geometria>");
    // Here no hole has a curve with segments, so the whole key is left out instead of holding a
    // list of none entries.
    auto plain_obj = GMLObject::make("EGB_Budynek");
    parse_polygon(plain, plain_obj.get(), std::nullopt);
    EXPECT_EQ(plain_obj->interior_rings,
              (std::vector<CoordinateList>{pts({{1, 1}, {1, 2}, {2, 2}, {1, 1}})}));
    EXPECT_FALSE(plain_obj->attributes.contains("_gml_interior_segments"));
}

// The two patches differ on purpose. The first is a plain linear ring without a hole; the second
// has an arc, a line string and a hole. Any hole or segment record that strays from the second to
// the first is therefore visible in the checks.
constexpr std::string_view kTwoPatches = R"(<egb:geometria><gml:Surface gml:id="S1"><gml:patches>
    <gml:PolygonPatch>
      <gml:exterior><gml:LinearRing><gml:posList>0 0 0 10 10 10 0 0</gml:posList></gml:LinearRing></gml:exterior>
    </gml:PolygonPatch>
    <gml:PolygonPatch>
      <gml:exterior><gml:Ring>
        <gml:curveMember><gml:Curve><gml:segments><gml:Arc><gml:posList>20 20 22 25 20 30</gml:posList></gml:Arc></gml:segments></gml:Curve></gml:curveMember>
        <gml:curveMember><gml:LineString><gml:posList>20 30 30 30 20 20</gml:posList></gml:LineString></gml:curveMember>
      </gml:Ring></gml:exterior>
      <gml:interior><gml:LinearRing><gml:posList>21 21 21 22 22 22 21 21</gml:posList></gml:LinearRing></gml:interior>
    </gml:PolygonPatch>
  </gml:patches></gml:Surface></egb:geometria>)";

// Checks how a surface is divided: the object takes its outline from the first patch, and the
// parts list describes all patches, each with its own holes and segment records.
TEST_F(composite_geometry, every_patch_of_a_surface_is_a_part_with_its_own_holes) {
    auto obj = GMLObject::make("EGB_Budynek");
    const auto exterior = parse_polygon(element(kTwoPatches), obj.get(), std::nullopt);
    // The object carries the first patch: its outline and its holes, none of the second's.
    EXPECT_EQ(exterior, pts({{0, 0}, {0, 10}, {10, 10}, {0, 0}}));
    EXPECT_TRUE(obj->interior_rings.empty());
    EXPECT_EQ(obj->attributes["_gml_polygon_wrapper"], Value("Surface"));
    EXPECT_EQ(obj->attributes["_gml_surface_patch_type"], Value("PolygonPatch"));
    EXPECT_FALSE(obj->attributes.contains("_gml_exterior_segments"));
    EXPECT_FALSE(obj->attributes.contains("_gml_interior_segments"));

    // The list covers the complete surface, so its first entry repeats the outline that the object
    // already carries. A user of the parts must not add the object's own outline to them.
    const Value& parts = obj->attributes["_gml_surface_parts"];
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(points_of(parts[0]["coordinates"]), exterior);
    EXPECT_EQ(parts[0]["interior_rings"].size(), 0u);
    // Three arc positions and three line positions share the junction 20 30, which leaves five
    // points.
    EXPECT_EQ(points_of(parts[1]["coordinates"]),
              pts({{20, 20}, {22, 25}, {20, 30}, {30, 30}, {20, 20}}));
    ASSERT_EQ(parts[1]["interior_rings"].size(), 1u);
    EXPECT_EQ(points_of(parts[1]["interior_rings"][0]),
              pts({{21, 21}, {21, 22}, {22, 22}, {21, 21}}));
    for (const auto& part : parts.elements()) {
        EXPECT_EQ(part["wrapper"], Value("Surface"));
        EXPECT_EQ(part["_gml_surface_patch_type"], Value("PolygonPatch"));
    }
    // Segment keys are set per part and follow the same rule as on an object: the linear ring of
    // the first patch gets none, while the second patch gets both.
    EXPECT_FALSE(parts[0].contains("_gml_exterior_segments"));
    EXPECT_EQ(kinds_of(parts[1]["_gml_exterior_segments"]),
              (std::vector<std::string>{"Arc", "LineStringSegment"}));
    EXPECT_EQ(parts[1]["_gml_exterior_segment_type"], Value("Arc"));
    // Key order of a part record, as for the members of a multi-surface.
    std::vector<std::string> keys;
    // Walks the map in its own iteration order. Comparing the complete key list fails on a key
    // that was moved, added or lost.
    for (const auto& [key, value] : parts[1].as_map()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "coordinates", "interior_rings", "wrapper", "_gml_exterior_segments",
                        "_gml_exterior_segment_type", "_gml_surface_patch_type"}));

    // A patch without positions is left out; when none has any, the surface
    // is read as one polygon from its first exterior.
    auto one = GMLObject::make("EGB_Budynek");
    // The first patch has an empty position list, so the second one supplies the outline of the
    // object. A single remaining part is still listed.
    const auto one_exterior = parse_polygon(element(R"(<egb:geometria><gml:Surface><gml:patches>
        <gml:PolygonPatch><gml:exterior><gml:LinearRing><gml:posList></gml:posList></gml:LinearRing></gml:exterior></gml:PolygonPatch>
        <gml:PolygonPatch><gml:exterior><gml:LinearRing><gml:posList>5 5 5 6 6 6 5 5</gml:posList></gml:LinearRing></gml:exterior></gml:PolygonPatch>
        </gml:patches></gml:Surface></egb:geometria>)"),
                                            one.get(), std::nullopt);
    EXPECT_EQ(one_exterior, pts({{5, 5}, {5, 6}, {6, 6}, {5, 5}}));
    EXPECT_EQ(one->attributes["_gml_surface_parts"].size(), 1u);
    // With no usable patch the result is an empty outline and no parts key, yet the wrapper is
    // still noted as Surface.
    auto none = GMLObject::make("EGB_Budynek");
    EXPECT_TRUE(parse_polygon(element(R"(<egb:geometria><gml:Surface><gml:patches>
        <gml:PolygonPatch><gml:exterior><gml:LinearRing><gml:posList></gml:posList></gml:LinearRing></gml:exterior></gml:PolygonPatch>
        <gml:PolygonPatch><gml:exterior><gml:LinearRing><gml:posList></gml:posList></gml:LinearRing></gml:exterior></gml:PolygonPatch>
        </gml:patches></gml:Surface></egb:geometria>)"),
                              none.get(), std::nullopt)
                    .empty());
    EXPECT_FALSE(none->attributes.contains("_gml_surface_parts"));
    EXPECT_EQ(none->attributes["_gml_polygon_wrapper"], Value("Surface"));
}

// Combines a surface of two patches with a simple polygon in one multi-surface, to show that
// patches and members end up in the same flat list of parts.
TEST_F(composite_geometry, a_multi_surface_keeps_each_patch_of_its_member_surfaces) {
    std::string body(kTwoPatches);
    // Cuts the enclosing geometry tags off both ends, so that the bare surface can be placed
    // inside a surface member. This works because kTwoPatches starts and ends exactly with these
    // tags, without surrounding blanks; text added outside them would make the cut wrong.
    body = body.substr(std::string_view("<egb:geometria>").size());
    body.resize(body.size() - std::string_view("</egb:geometria>").size());
    const auto multi = element("<egb:geometria><gml:MultiSurface><gml:surfaceMember>" + body +
                               R"(</gml:surfaceMember><gml:surfaceMember><gml:Polygon>
          <gml:exterior><gml:LinearRing><gml:posList>50 50 50 60 60 60 50 50</gml:posList></gml:LinearRing></gml:exterior>
          <gml:interior><gml:LinearRing><gml:posList>51 51 51 52 52 52 51 51</gml:posList></gml:LinearRing></gml:interior>
        </gml:Polygon></gml:surfaceMember></gml:MultiSurface></egb:geometria>)");
    auto parcel = GMLObject::make("EGB_Dzialka");
    // The object again takes only the first patch of the first member. The holes of the second
    // patch and of the polygon stay with their parts.
    EXPECT_EQ(parse_polygon(multi, parcel.get(), std::nullopt),
              pts({{0, 0}, {0, 10}, {10, 10}, {0, 0}}));
    EXPECT_TRUE(parcel->interior_rings.empty());
    EXPECT_EQ(parcel->attributes["_gml_polygon_wrapper"], Value("MultiSurface"));
    const Value& parts = parcel->attributes["_gml_surface_parts"];
    // Two patches from the first member and one polygon from the second make three parts, in
    // document order. The wrapper of each part names the element it came from, not the
    // multi-surface around it.
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0]["wrapper"], Value("Surface"));
    EXPECT_EQ(parts[1]["wrapper"], Value("Surface"));
    EXPECT_EQ(parts[1]["interior_rings"].size(), 1u);
    EXPECT_EQ(parts[2]["wrapper"], Value("Polygon"));
    EXPECT_EQ(points_of(parts[2]["coordinates"]).front(), (Point{50, 50}));
    EXPECT_EQ(parts[2]["interior_rings"].size(), 1u);
}

// Covers lines instead of rings: first a multi-curve with a composite member, then a composite
// curve that stands alone and contains another one.
TEST_F(composite_geometry, composite_curves_and_positioned_line_strings_are_read_in_lines) {
    const auto multi = element(std::string(R"(<ot:geometria><gml:MultiCurve>
        <gml:curveMember><gml:LineString><gml:pos>0 0</gml:pos><gml:pos>1 1</gml:pos></gml:LineString></gml:curveMember>)") +
                               std::string(kCompositeMember) + R"(
        </gml:MultiCurve></ot:geometria>)");
    auto fence = GMLObject::make("OT_Ogrodzenia");
    // The composite contributes 0 10, 5 10, 7 11 and 10 10, as its inner junction is kept once.
    // The line string ends at 1 1 and the composite begins at 0 10, so both points stay and the
    // total is six.
    EXPECT_EQ(parse_curve(multi, fence.get()),
              pts({{0, 0}, {1, 1}, {0, 10}, {5, 10}, {7, 11}, {10, 10}}));
    EXPECT_EQ(fence->attributes["_gml_curve_wrapper"], Value("MultiCurve"));
    // Only the direct members of the multi-curve get an entry. The composite counts as one member
    // of type Curve, and its nested pieces appear as the segments of that entry.
    const Value& members = fence->attributes["_gml_curve_members"];
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0]["type"], Value("LineString"));
    EXPECT_EQ(points_of(members[0]["coords"]), pts({{0, 0}, {1, 1}}));
    EXPECT_EQ(members[1]["type"], Value("Curve"));
    EXPECT_EQ(kinds_of(members[1]["segments"]),
              (std::vector<std::string>{"LineStringSegment", "ArcString"}));
    EXPECT_EQ(points_of(members[1]["coords"]), pts({{0, 10}, {5, 10}, {7, 11}, {10, 10}}));
    // The segments of a member must cover its coordinates completely, just as the records of a
    // ring cover the ring.
    EXPECT_EQ(joined_records(members[1]["segments"]), points_of(members[1]["coords"]));

    // A composite curve alone is read whole, its segments recorded.
    const auto composite = element(R"(<egb:g><gml:CompositeCurve>
        <gml:curveMember><gml:Curve><gml:segments><gml:LineStringSegment><gml:posList>0 0 1 0</gml:posList></gml:LineStringSegment></gml:segments></gml:Curve></gml:curveMember>
        <gml:curveMember><gml:CompositeCurve><gml:curveMember><gml:LineString><gml:posList>1 0 2 0</gml:posList></gml:LineString></gml:curveMember></gml:CompositeCurve></gml:curveMember>
        <gml:curveMember><gml:Curve><gml:segments><gml:Arc><gml:posList>2 0 3 1 4 0</gml:posList></gml:Arc></gml:segments></gml:Curve></gml:curveMember>
        </gml:CompositeCurve></egb:g>)");
    auto wall = GMLObject::make("EGB_Budowle");
    // The middle piece lies one composite deeper but is read in its place. The positions 2 + 2 + 3
    // with junctions at 1 0 and 2 0 give five points.
    EXPECT_EQ(parse_curve(composite, wall.get(), std::nullopt),
              pts({{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 0}}));
    // The nested line string is recorded as a segment like its neighbours, so there are three
    // records for three pieces. The arc again decides the overall type.
    EXPECT_EQ(kinds_of(wall->attributes["_gml_curve_segments"]),
              (std::vector<std::string>{"LineStringSegment", "LineStringSegment", "Arc"}));
    EXPECT_EQ(wall->attributes["_gml_curve_segment_type"], Value("Arc"));
    // A composite curve is noted as a plain Curve, the same name it gets as a member of a
    // multi-curve.
    EXPECT_EQ(wall->attributes["_gml_curve_wrapper"], Value("Curve"));
}

class composite_geometry_reader : public testing::ReaderTest {};

// Repeats the surface check through the reader of a complete parcel element, so that outline,
// holes and parts are seen on the finished object and not only on the result of parse_polygon.
TEST_F(composite_geometry_reader, a_parcel_of_a_two_patch_surface_carries_both_parts) {
    const auto obj = read_element(&import_dzialka, "<egb:EGB_DzialkaEwidencyjna gml:id=\"P1\">" +
                                                       std::string(kTwoPatches) +
                                                       "</egb:EGB_DzialkaEwidencyjna>");
    ASSERT_NE(obj, nullptr);
    // The coordinates of the object hold the first patch only. The second patch and its hole can
    // be reached only through the parts attribute.
    EXPECT_EQ(obj->coordinates, pts({{0, 0}, {0, 10}, {10, 10}, {0, 0}}));
    EXPECT_TRUE(obj->interior_rings.empty());
    const Value parts = obj->attributes.get_or("_gml_surface_parts");
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[1]["interior_rings"].size(), 1u);
}

} // namespace
} // namespace kal::sketchboard::drawing_loader::detail
