/*
 * Covers the readers for blocks, attached objects and structures, and the search for the building
 * nearest to an attached object. String helpers build the GML, the fixture passes it to a reader,
 * and the tests compare outline, geometry type, layout attributes and building reference. The
 * search looks through records already in the importer, so a test adds its buildings before it
 * reads the object. One test runs the whole pass to show that a building may stand later in the
 * file, and another compares the vertex index with a plain scan over random data.
 */
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "host/register_features/register_features.hpp"
#include "sketchboard/drawing_loader/detail/egib_readers.hpp"
#include "sketchboard/drawing_loader/detail/geometry.hpp"
#include "sketchboard/drawing_loader/detail/reader_passes.hpp"
#include "sketchboard/drawing_loader/detail/tables.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"
#include "sketchboard/drawing_loader/tests/fixtures.hpp"
#include "sketchboard/drawing_loader/tests/reader_test_support.hpp"

namespace kal::sketchboard::drawing_loader::detail {
namespace {

using testing::element;

using Reader = void (*)(RORIZUImporter&, const xml::Element&);

class egib_structures : public testing::ReaderTest {
protected:
    // Unlike read_element(), keeps the records read so far: an attached
    // object looks for its building among them.
    GMLObjectPtr read(Reader reader, std::string_view tag, std::string_view body) {
        // Just the errors are cleared, so a message from an earlier read in the same test cannot
        // fail this one.
        importer.errors.clear();
        const std::size_t before = importer.objects.size();
        reader(importer, element(testing::feature_element("egb", tag, "S1", body)));
        EXPECT_TRUE(importer.errors.empty()) << importer.errors.front();
        // If the reader adds nothing the result is null. Returning back() without the size check
        // would hand out a building or the record of an earlier read.
        return importer.objects.size() > before ? importer.objects.back() : nullptr;
    }
    GMLObjectPtr read_block(std::string_view body) {
        return read(&import_blok_budynku, "EGB_BlokBudynku", body);
    }
    GMLObjectPtr read_attached(std::string_view body) {
        // The lambda has no capture and so converts to Reader. A function passed by name would
        // need exactly these two parameters, since default arguments are not part of a function's
        // type.
        return read([](RORIZUImporter& reader,
                       const xml::Element& elem) { import_obiekt_trwale_zwiazany(reader, elem); },
                    "EGB_ObiektTrwaleZwiazanyZBudynkiem", body);
    }
    GMLObjectPtr read_structure(std::string_view body) {
        return read(&import_budowle_egib, "EGB_Budowle", body);
    }

    // A building record with the given outline, appended to `objects`.
    GMLObjectPtr add_building(std::string id, CoordinateList outline,
                              std::string_view cls = "EGB_Budynek") {
        auto obj = GMLObject::make(cls);
        obj->gml_id = std::move(id);
        obj->coordinates = std::move(outline);
        // The list and the caller refer to the same record. The order of the calls becomes the
        // order of the list, which decides between equally near buildings.
        importer.objects.push_back(obj);
        return obj;
    }
};

using testing::field;

std::string geometry(std::string_view inner) {
    return "<egb:geometria>" + std::string(inner) + "</egb:geometria>";
}

std::string curve(std::string_view pos_list) {
    return "<gml:Curve><gml:segments><gml:LineStringSegment><gml:posList>" + std::string(pos_list) +
           "</gml:posList></gml:LineStringSegment></gml:segments></gml:Curve>";
}

// Each member gets its own curveMember, so its place in the argument list is its place in the
// file.
std::string multicurve(std::initializer_list<std::string> members) {
    std::string text = "<gml:MultiCurve>";
    for (const auto& member : members) {
        text += "<gml:curveMember>" + member + "</gml:curveMember>";
    }
    return text + "</gml:MultiCurve>";
}

constexpr const char* kRing = "0 0 0 10 10 10 10 0 0 0";
// The value 10.006 makes rounding visible: at two decimals it becomes 10.01, as in kPolygonRing.
constexpr const char* kPolygon =
    "<gml:Polygon><gml:exterior><gml:LinearRing><gml:posList>0 0 0 10.006 10 10 0 0"
    "</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon>";
// The same outer ring in a patch, plus a triangular hole. It holds no gml:Polygon, so a reader
// that looked just for that element would miss it.
constexpr const char* kPatchSurface =
    "<gml:Surface><gml:patches><gml:PolygonPatch><gml:exterior><gml:LinearRing><gml:posList>0 0 0 "
    "10.006 10 10 0 0"
    "</gml:posList></gml:LinearRing></gml:exterior><gml:interior><gml:LinearRing><gml:posList>1 1 "
    "1 2 2 2 1 1"
    "</gml:posList></gml:LinearRing></gml:interior></gml:PolygonPatch></gml:patches></gml:Surface>";

const CoordinateList kPolygonRing = {{0, 0}, {0, 10.01}, {10, 10}, {0, 0}};

// Attributes hold positions as a Value, so expected lists are converted before they are compared.
Value pairs(const CoordinateList& points) { return coords_to_value(points); }

// --- blocks ----------------------------------------------------------------------------

TEST_F(egib_structures, a_block_reads_whole_storey_numbers_and_names_only_its_own_building) {
    struct Case {
        const char* highest;
        const char* lowest;
        Value expected_highest;
        Value expected_lowest;
    };
    // Just whole numbers count. 2.5 and II give an unset value and no message, since read() would
    // report an error, and -2 is read once its spaces are trimmed.
    const Case cases[] = {
        {"3", "-1", Value(3), Value(-1)},
        {"2.5", " -2 ", Value(), Value(-2)},
        {"II", "", Value(), Value()},
    };
    // Shares the corners (0,0) and (10,10) with the block, so a search by distance would find it
    // at distance 0.
    add_building("B_NEAR", {{0, 0}, {0, 10}, {10, 10}, {0, 0}});
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.highest) + "|" + c.lowest);
        const auto obj = read_block(geometry(kPolygon) +
                                    "<egb:rodzajBloku>p</egb:rodzajBloku>"
                                    "<egb:oznaczenieBloku> A </egb:oznaczenieBloku>"
                                    "<egb:numerNajwyzszejKondygnacji>" +
                                    c.highest +
                                    "</egb:numerNajwyzszejKondygnacji>"
                                    "<egb:numerNajnizszejKondygnacji>" +
                                    c.lowest + "</egb:numerNajnizszejKondygnacji>");
        ASSERT_NE(obj, nullptr);
        EXPECT_TRUE(obj->is_a("EGB_BlokBudynku"));
        EXPECT_EQ(obj->coordinates, kPolygonRing);
        EXPECT_EQ(field(*obj, "rodzaj_bloku"), Value("p"));
        EXPECT_EQ(field(*obj, "oznaczenie_bloku"), Value("A"));
        EXPECT_EQ(field(*obj, "numer_najwyzszej_kondygnacji"), c.expected_highest);
        EXPECT_EQ(field(*obj, "numer_najnizszej_kondygnacji"), c.expected_lowest);
        // Next to a building, but a block gets none by distance.
        EXPECT_EQ(field(*obj, "budynek_ref"), Value(""));
    }
    const auto named = read_block(R"(<egb:budynekZBlokiemBud xlink:href=" B7 "/>)");
    ASSERT_NE(named, nullptr);
    // The href is kept with its spaces, unlike oznaczenieBloku above, which is trimmed.
    EXPECT_EQ(field(*named, "budynek_ref"), Value(" B7 "));
    const auto unnamed = read_block(R"(<egb:budynekZBlokiemBud/>)");
    ASSERT_NE(unnamed, nullptr);
    EXPECT_EQ(field(*unnamed, "budynek_ref"), Value(""));
}

// --- attached objects: geometry ---------------------------------------------------------

TEST_F(egib_structures, an_attached_object_takes_surfaces_curves_and_points_in_that_order) {
    struct Case {
        const char* note;
        std::string geometry;
        CoordinateList coordinates;
        GeometryType type;
    };
    const auto fresh = GMLObject::make("EGB_ObiektTrwaleZwiazanyZBudynkiem");
    // A single curve becomes a polygon outline here, with 5.004 rounded to 5. A curve that yields
    // no points still ends the search: the point beside it is not taken, and the record keeps its
    // defaults.
    const Case cases[] = {
        {"polygon", geometry(kPolygon), kPolygonRing, GeometryType::POLYGON},
        {"surface", geometry(kPatchSurface), kPolygonRing, GeometryType::POLYGON},
        {"curve as outline",
         geometry(curve("0 0 0 5.004 5 5")),
         {{0, 0}, {0, 5}, {5, 5}},
         GeometryType::POLYGON},
        {"point",
         geometry("<gml:Point><gml:pos>1.234 2</gml:pos></gml:Point>"),
         {{1.23, 2}},
         GeometryType::POINT},
        {"curve without points",
         geometry(
             "<gml:Curve><gml:segments/></gml:Curve><gml:Point><gml:pos>1 2</gml:pos></gml:Point>"),
         fresh->coordinates, *fresh->geometry_type},
        {"no geometry", "", fresh->coordinates, *fresh->geometry_type},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        const auto obj = read_attached(c.geometry);
        ASSERT_NE(obj, nullptr);
        EXPECT_EQ(obj->coordinates, c.coordinates);
        EXPECT_EQ(obj->geometry_type, c.type);
    }
    // The single curve is read without the record: no layout is recorded.
    const auto line = read_attached(geometry(curve("0 0 0 5")));
    ASSERT_NE(line, nullptr);
    EXPECT_FALSE(line->attributes.contains("_gml_curve_wrapper"));
    EXPECT_FALSE(line->attributes.contains("_gml_curve_segments"));
}

TEST_F(egib_structures, a_multi_curve_gives_its_longest_member_as_outline_and_a_derived_direction) {
    struct Case {
        const char* note;
        std::string multicurve;
        CoordinateList outline;
        Value position;
        Value polyline;
    };
    const CoordinateList ring = {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};
    // The middle of the tread is ((2+4)/2, 5) = (3,5). The line through it at a right angle is x =
    // 3, which meets the ring at (3,0) and (3,10). No direction results when the tread has no
    // length, or when the outline is flat: at y = 5 the line x = 3 meets it just in (3,5).
    // Positions count from 0, so a ring written second has position 1.
    const Case cases[] = {
        // The tread (2,5)-(4,5): the direction runs through (3,5) across the ring.
        {"ring then line", multicurve({curve(kRing), curve("2 5 4 5")}), ring, Value(0),
         pairs({{3, 0}, {3, 10}})},
        {"line then ring", multicurve({curve("2 5 4 5"), curve(kRing)}), ring, Value(1),
         pairs({{3, 0}, {3, 10}})},
        {"two equal rings", multicurve({curve(kRing), curve("1 1 1 9 9 9 9 1 1 1")}), ring,
         Value(0), pairs({})},
        {"coinciding tread points", multicurve({curve(kRing), curve("2 5 2 5")}), ring, Value(0),
         pairs({})},
        {"outline without width across",
         multicurve({curve("0 5 5 5 10 5"), curve("2 5 4 5")}),
         {{0, 5}, {5, 5}, {10, 5}},
         Value(0),
         pairs({})},
        {"members kept unrounded",
         multicurve({curve("0 0 0 10.0049 10 10.0049 0 0")}),
         {{0, 0}, {0, 10.0049}, {10, 10.0049}, {0, 0}},
         Value(0),
         pairs({})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        const auto obj = read_attached(geometry(c.multicurve));
        ASSERT_NE(obj, nullptr);
        // The members of a multi-curve keep 10.0049 as written, while a single curve is rounded.
        EXPECT_EQ(obj->coordinates, c.outline);
        EXPECT_EQ(obj->geometry_type, GeometryType::POLYGON);
        EXPECT_EQ(obj->attributes.get_or("_gml_multicurve_outline_member_index"), c.position);
        EXPECT_EQ(field(*obj, "polilinia_kierunkowa"), c.polyline);
        // The mark is true when a line was derived and otherwise reads as unset.
        EXPECT_EQ(obj->attributes.get_or("_gml_synthetic_polilinia_kierunkowa"),
                  c.polyline.empty() ? Value() : Value(true));
        EXPECT_EQ(obj->attributes.get_or("_gml_curve_wrapper"), Value("MultiCurve"));
    }
}

std::string line_string(std::string_view pos_list) {
    return "<gml:LineString><gml:posList>" + std::string(pos_list) +
           "</gml:posList></gml:LineString>";
}

// Members may themselves be composites. The whole chain counts as one member of the multi-curve
// around it.
std::string composite(std::initializer_list<std::string> members) {
    std::string text = "<gml:CompositeCurve>";
    for (const auto& member : members) {
        text += "<gml:curveMember>" + member + "</gml:curveMember>";
    }
    return text + "</gml:CompositeCurve>";
}

TEST_F(egib_structures, a_multi_curve_of_mixed_members_picks_its_outline_among_all_of_them) {
    struct Case {
        const char* note;
        std::string multicurve;
        CoordinateList outline;
        std::int64_t position;
        Value polyline;
    };
    const CoordinateList ring = {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};
    const Value across = pairs({{3, 0}, {3, 10}});
    // The parts of a composite are joined and a shared end point is taken once: (0,0) (0,10)
    // (10,10) and (10,10) (10,0) (0,0) give the five-point ring. Members without points are left
    // out of the numbering, so the ring written third, after two empty members, has position 0.
    const Case cases[] = {
        {"line string tread before a curve ring",
         multicurve({line_string("2 5 4 5"), curve(kRing)}), ring, 1, across},
        {"curve ring before a line string tread",
         multicurve({curve(kRing), line_string("2 5 4 5")}), ring, 0, across},
        {"composite ring after a curve tread",
         multicurve({curve("2 5 4 5"),
                     composite({curve("0 0 0 10 10 10"), line_string("10 10 10 0 0 0")})}),
         ring, 1, across},
        {"nested composite ring before a composite tread",
         multicurve(
             {composite({composite({line_string("0 0 0 10")}), curve("0 10 10 10 10 0 0 0")}),
              composite({curve("2 5 4 5")})}),
         ring, 0, across},
        {"unreadable member ahead of the ring",
         multicurve({curve(""), line_string(""), curve(kRing), curve("2 5 4 5")}), ring, 0, across},
        {"line strings only, one written with positions",
         multicurve({"<gml:LineString><gml:pos>0 0</gml:pos><gml:pos>0 10</gml:pos><gml:pos>10 "
                     "10</gml:pos><gml:pos>10 0</gml:pos><gml:pos>0 0</gml:pos></gml:LineString>",
                     line_string("2 5 4 5")}),
         ring, 0, across},
        {"line string kept unrounded",
         multicurve({line_string("0 0 0 10.0049 10 10.0049 0 0")}),
         {{0, 0}, {0, 10.0049}, {10, 10.0049}, {0, 0}},
         0,
         pairs({})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        const auto obj = read_attached(geometry(c.multicurve));
        ASSERT_NE(obj, nullptr);
        EXPECT_EQ(obj->coordinates, c.outline);
        EXPECT_EQ(obj->geometry_type, GeometryType::POLYGON);
        EXPECT_EQ(obj->attributes.get_or("_gml_multicurve_outline_member_index"),
                  Value(c.position));
        EXPECT_EQ(field(*obj, "polilinia_kierunkowa"), c.polyline);
        EXPECT_EQ(obj->attributes.get_or("_gml_synthetic_polilinia_kierunkowa"),
                  c.polyline.empty() ? Value() : Value(true));
        // The index names the member the outline came from, in the list the
        // writer goes back to.
        const Value members = obj->attributes.get_or("_gml_curve_members");
        // Both asserts come before the indexing, which would otherwise run on a value that is not
        // a list or go past its end.
        ASSERT_TRUE(members.is_list());
        ASSERT_LT(static_cast<std::size_t>(c.position), members.size());
        EXPECT_EQ(members[static_cast<std::size_t>(c.position)]["coords"], pairs(c.outline));
    }
}

TEST_F(egib_structures, a_multi_curve_whose_members_the_curve_reader_skips_reads_its_curves) {
    // A curve below an oriented curve is no member the curve reader records;
    // the attached object still takes it as its outline.
    const auto obj = read_attached(geometry(
        "<gml:MultiCurve><gml:curveMember><gml:OrientableCurve><gml:baseCurve>" + curve(kRing) +
        "</gml:baseCurve></gml:OrientableCurve></gml:curveMember></gml:MultiCurve>"));
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->coordinates, (CoordinateList{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}));
    EXPECT_EQ(obj->geometry_type, GeometryType::POLYGON);
    // The one curve found under the multi-curve takes position 0, although it is not a direct
    // member.
    EXPECT_EQ(obj->attributes.get_or("_gml_multicurve_outline_member_index"), Value(0));
    // Here the index exists without a member list, so code that follows the index has to check for
    // the list first.
    EXPECT_FALSE(obj->attributes.contains("_gml_curve_members"));
}

TEST_F(egib_structures, a_multi_curve_of_line_strings_gives_an_outline_and_a_building_by_distance) {
    // Its corners (0,0) and (0,1) are also positions of the outline, so the distance is 0 and
    // within the limit.
    add_building("B1", {{0, 0}, {0, 1}});
    const auto obj = read_attached(geometry(multicurve({line_string("0 0 0 1 1 1")})));
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->coordinates, (CoordinateList{{0, 0}, {0, 1}, {1, 1}}));
    EXPECT_EQ(obj->geometry_type, GeometryType::POLYGON);
    EXPECT_EQ(obj->attributes.get_or("_gml_curve_wrapper"), Value("MultiCurve"));
    EXPECT_EQ(obj->attributes.get_or("_gml_multicurve_outline_member_index"), Value(0));
    EXPECT_EQ(field(*obj, "budynek_ref"), Value("B1"));

    // A multi-curve with nothing readable leaves the geometry unset and so
    // finds no building.
    const auto fresh = GMLObject::make("EGB_ObiektTrwaleZwiazanyZBudynkiem");
    // B1 is still in the list, so the empty reference below comes from the unset coordinates and
    // not from the lack of a building.
    const auto empty = read_attached(geometry(multicurve({line_string("")})));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->coordinates, fresh->coordinates);
    EXPECT_EQ(empty->geometry_type, fresh->geometry_type);
    EXPECT_FALSE(empty->attributes.contains("_gml_multicurve_outline_member_index"));
    EXPECT_EQ(field(*empty, "budynek_ref"), Value(""));
}

TEST_F(egib_structures, an_explicit_direction_polyline_replaces_a_derived_one_and_keeps_its_mark) {
    // 8.006 comes back as 8.01: the explicit line is rounded, unlike the members of the
    // multi-curve.
    const std::string explicit_line =
        "<egb:poliliniaKierunkowa>" + curve("1 1 8.006 8") + "</egb:poliliniaKierunkowa>";
    // A single member leaves no tread, so nothing is derived and the mark stays absent.
    const auto plain = read_attached(geometry(multicurve({curve(kRing)})) + explicit_line);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(field(*plain, "polilinia_kierunkowa"), pairs({{1, 1}, {8.01, 8}}));
    EXPECT_FALSE(plain->attributes.contains("_gml_synthetic_polilinia_kierunkowa"));

    const auto derived =
        read_attached(geometry(multicurve({curve(kRing), curve("2 5 4 5")})) + explicit_line);
    ASSERT_NE(derived, nullptr);
    EXPECT_EQ(field(*derived, "polilinia_kierunkowa"), pairs({{1, 1}, {8.01, 8}}));
    // The mark says that a line was derived during the read, not that the stored value is the
    // derived one: the explicit line has replaced it.
    EXPECT_EQ(derived->attributes.get_or("_gml_synthetic_polilinia_kierunkowa"), Value(true));

    // An explicit polyline without points keeps the derived one.
    const auto empty = read_attached(geometry(multicurve({curve(kRing), curve("2 5 4 5")})) +
                                     "<egb:poliliniaKierunkowa/>");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(field(*empty, "polilinia_kierunkowa"), pairs({{3, 0}, {3, 10}}));
}

// --- attached objects: the building ----------------------------------------------------

TEST_F(egib_structures, an_attached_object_without_a_named_building_takes_the_nearest_corner) {
    const std::string near_point = geometry("<gml:Point><gml:pos>103 100</gml:pos></gml:Point>");
    struct Case {
        const char* note;
        CoordinateList building;
        const char* expected;
    };
    // Distances are taken from (103,100). The corner at (100,100) is 3 away and is found. The one
    // at (118,100) is exactly 15 away and is not, so the limit itself lies outside. At the long
    // wall the corner distance is hypot(1, 50), about 50.01.
    const Case cases[] = {
        {"corner 3 m away", {{100, 100}, {100, 200}, {200, 200}}, "B"},
        {"corner exactly 15.0 m away", {{118, 100}, {118, 200}}, ""},
        {"corner 16 m away", {{119, 100}, {119, 200}}, ""},
        // Only corners count: the wall passes 1 m away, its corners 50 m.
        {"near the middle of a long wall", {{104, 50}, {104, 150}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        // Removes the building of the previous case, which would still be a candidate.
        importer.objects.clear();
        add_building("B", c.building);
        const auto obj = read_attached(near_point);
        ASSERT_NE(obj, nullptr);
        EXPECT_EQ(field(*obj, "budynek_ref"), Value(c.expected));
    }

    // A named building stays even with another one nearer.
    importer.objects.clear();
    // Lies at distance 0 from the point, so it would win if the search ran. No record is called
    // FAR, which shows that a given name is not checked against the list.
    add_building("NEAR", {{103, 100}});
    const auto named =
        read_attached(near_point + R"(<egb:budynekZElementamiZwiazanymi xlink:href=" FAR "/>)");
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(field(*named, "budynek_ref"), Value(" FAR "));
    // An empty href counts as none.
    const auto blank =
        read_attached(near_point + R"(<egb:budynekZElementamiZwiazanymi xlink:href=""/>)");
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(field(*blank, "budynek_ref"), Value("NEAR"));
    // Without coordinates there is nothing to measure from.
    const auto nowhere = read_attached("");
    ASSERT_NE(nowhere, nullptr);
    EXPECT_EQ(field(*nowhere, "budynek_ref"), Value(""));
}

TEST_F(egib_structures,
       the_nearest_building_is_the_first_of_equally_near_ones_and_only_buildings_count) {
    // At 0.5 from the origin the parcel is nearer than the buildings, so it would win if the type
    // were not checked.
    auto parcel = GMLObject::make("EGB_Dzialka");
    parcel->gml_id = "PARCEL";
    parcel->coordinates = {{0, 0.5}};
    importer.objects.push_back(parcel);
    // Without vertices it has no distance and must be skipped, not treated as being at distance 0.
    add_building("EMPTY", {});
    add_building("FIRST", {{0, 3}, {50, 50}});
    add_building("SECOND", {{3, 0}});
    add_building("CLOSER_LATER_POINT", {{20, 21}});
    // FIRST at (0,3) and SECOND at (3,0) are both 3 away, and the earlier record wins.
    EXPECT_EQ(find_nearest_budynek_ref(importer, {{0, 0}}), "FIRST");
    // Every point of the object is tried: the second point is 1 m from the last building.
    EXPECT_EQ(find_nearest_budynek_ref(importer, {{0, 0}, {20, 20}}), "CLOSER_LATER_POINT");
    // The distance has to be below the limit: 3 is not below 3.0, but it is below 3.0000001.
    EXPECT_EQ(find_nearest_budynek_ref(importer, {{0, 0}}, 3.0), "");
    EXPECT_EQ(find_nearest_budynek_ref(importer, {{0, 0}}, 3.0000001), "FIRST");
    EXPECT_EQ(find_nearest_budynek_ref(importer, {}), "");
}

// The scan the index stands for, written out plainly.
std::string nearest_by_scan(const ObjectList& objects, const CoordinateList& points,
                            double max_dist) {
    std::string best_ref;
    // Starting from the limit makes one strict comparison serve two rules: a distance equal to the
    // limit is refused, and a later building at the same distance does not replace an earlier one.
    // A NaN distance compares false and so cannot win.
    double best = max_dist;
    for (const auto& obj : objects) {
        if (!obj->is_a("EGB_Budynek") || obj->coordinates.empty()) {
            continue;
        }
        for (const Point& a : points) {
            for (const Point& b : obj->coordinates) {
                const double distance = std::hypot(a.first - b.first, a.second - b.second);
                if (distance < best) {
                    best = distance;
                    best_ref = obj->gml_id;
                }
            }
        }
    }
    return best_ref;
}

TEST_F(egib_structures, the_building_index_gives_exactly_the_result_of_a_full_scan) {
    // The fixed seed repeats the same data from run to run, so a failure can be reproduced.
    std::mt19937 random(20241114);
    // Whole and half metres make ties and distances of exactly the limit common.
    std::uniform_int_distribution<int> grid(0, 400);
    // Multiples of 0.5 at this size are exact in a double, so differences of coordinates carry no
    // rounding error and ties are real ones.
    const auto coordinate = [&] { return 5724000.0 + grid(random) * 0.5; };
    ObjectList objects;
    for (int i = 0; i < 300; ++i) {
        // Records 0, 17, 34 and so on are blocks, which neither search may return.
        auto obj = GMLObject::make(i % 17 == 0 ? "EGB_BlokBudynku" : "EGB_Budynek");
        obj->gml_id = "B" + std::to_string(i);
        // Records 0, 29, 58 and so on get no vertices. The others get one to six, for example 1 +
        // 8 % 6 = 3 for record 8.
        const int vertices = i % 29 == 0 ? 0 : 1 + i % 6;
        for (int v = 0; v < vertices; ++v) {
            obj->coordinates.push_back({coordinate(), coordinate()});
        }
        objects.push_back(obj);
    }
    // Far outliers and a non-finite vertex must not disturb the search.
    objects[5]->coordinates.push_back({1e300, -1e300});
    // A NaN distance must not hide a finite one: record 6 also has one ordinary vertex and must
    // still be found through it.
    objects[6]->coordinates.push_back({std::nan(""), 5724100.0});

    // Built after the last vertex is added, so that the index and the scan work on the same data.
    const BuildingVertexIndex index(objects);
    // Limit 0 can find nothing, since no distance is below it, while infinity admits any finite
    // distance.
    const double limits[] = {0.0,  0.5,  1.0, 3.0,
                             15.0, 40.0, 1e6, std::numeric_limits<double>::infinity()};
    int found = 0;
    for (int query = 0; query < 400; ++query) {
        CoordinateList points;
        const int count = 1 + query % 4;
        for (int p = 0; p < count; ++p) {
            points.push_back({coordinate(), coordinate()});
        }
        // Queries 0, 50, 100 and so on get an infinite point as well. Its distances are infinite
        // or NaN and so below no limit, and the ordinary points must still decide the result.
        if (query % 50 == 0) {
            points.push_back({std::numeric_limits<double>::infinity(), 0.0});
        }
        for (const double limit : limits) {
            SCOPED_TRACE(std::to_string(query) + " limit " + std::to_string(limit));
            const std::string expected = nearest_by_scan(objects, points, limit);
            EXPECT_EQ(index.nearest(points, limit), expected);
            found += expected.empty() ? 0 : 1;
        }
    }
    // The cases are not all empty answers.
    EXPECT_GT(found, 1000);
}

TEST_F(egib_structures, the_pass_finds_a_building_written_after_the_attached_object) {
    const std::string body =
        "<gml:featureMember><egb:EGB_ObiektTrwaleZwiazanyZBudynkiem gml:id=\"T1\">" +
        geometry("<gml:Point><gml:pos>2 2</gml:pos></gml:Point>") +
        "</egb:EGB_ObiektTrwaleZwiazanyZBudynkiem></gml:featureMember>"
        "<gml:featureMember><egb:EGB_Budynek gml:id=\"BLD\">" +
        geometry(kPolygon) + "</egb:EGB_Budynek></gml:featureMember>";
    testing::run_pass(importer, ReaderPass::egib, body);
    ASSERT_EQ(importer.objects.size(), 2u);
    // The building comes first in the list although it stands second in the file, so it is there
    // when the attached object looks for it. From (2,2) the nearest corner is (0,0), about 2.83
    // away.
    EXPECT_EQ(importer.objects[1]->gml_id, "T1");
    EXPECT_EQ(field(*importer.objects[1], "budynek_ref"), Value("BLD"));
}

// --- structures --------------------------------------------------------------------------

TEST_F(egib_structures, a_structure_takes_its_kind_of_geometry_from_what_the_file_holds) {
    struct Case {
        const char* note;
        std::string geometry;
        CoordinateList coordinates;
        GeometryType type;
    };
    const auto fresh = GMLObject::make("EGB_Budowle");
    // The curve that gives an attached object a polygon gives a structure a curve. A multi-curve
    // is joined here, with the shared position (0,5) taken once, instead of yielding its longest
    // member.
    const Case cases[] = {
        {"polygon", geometry(kPolygon), kPolygonRing, GeometryType::POLYGON},
        // A surface without a gml:Polygon is still a surface.
        {"surface of a patch", geometry(kPatchSurface), kPolygonRing, GeometryType::POLYGON},
        {"curve",
         geometry(curve("0 0 0 5.004 5 5")),
         {{0, 0}, {0, 5}, {5, 5}},
         GeometryType::CURVE},
        {"multi-curve",
         geometry(multicurve({curve("0 0 0 5"), curve("0 5 5 5")})),
         {{0, 0}, {0, 5}, {5, 5}},
         GeometryType::CURVE},
        {"point",
         geometry("<gml:Point><gml:pos>1.234 2</gml:pos></gml:Point>"),
         {{1.23, 2}},
         GeometryType::POINT},
        {"no geometry", "", fresh->coordinates, *fresh->geometry_type},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        const auto obj = read_structure(c.geometry + "<egb:rodzajBudowli> m </egb:rodzajBudowli>");
        ASSERT_NE(obj, nullptr);
        EXPECT_EQ(obj->coordinates, c.coordinates);
        EXPECT_EQ(obj->geometry_type, c.type);
        EXPECT_EQ(field(*obj, "rodzaj_budowli"), Value("m"));
        EXPECT_FALSE(obj->is_new);
    }

    const auto surface = read_structure(geometry(kPatchSurface));
    ASSERT_NE(surface, nullptr);
    // The hole is kept apart from the outline, with its closing position.
    EXPECT_EQ(surface->interior_rings,
              (std::vector<CoordinateList>{{{1, 1}, {1, 2}, {2, 2}, {1, 1}}}));
    EXPECT_EQ(surface->attributes.get_or("_gml_polygon_wrapper"), Value("Surface"));
    EXPECT_EQ(surface->attributes.get_or("_gml_surface_patch_type"), Value("PolygonPatch"));
    EXPECT_FALSE(surface->attributes.contains("_gml_curve_wrapper"));

    // A curve is read with the record, which keeps its layout.
    const auto line = read_structure(geometry(curve("0 0 0 5")));
    ASSERT_NE(line, nullptr);
    // An attached object read from the same curve has neither of these two attributes.
    EXPECT_EQ(line->attributes.get_or("_gml_curve_wrapper"), Value("Curve"));
    EXPECT_TRUE(line->attributes.contains("_gml_curve_segments"));
}

} // namespace
} // namespace kal::sketchboard::drawing_loader::detail
