/*
 * Checks the geometria element that swd::build_geometry_element makes from an object's positions,
 * its geometry type and the source layout recorded in its _gml_ attributes. Most comparisons go
 * through outline(), which shows element structure, attribute names and coordinate text, while
 * ids() gives the identifiers themselves. Those are numbered by a counter in the shared export
 * state, so the expected numbers depend on how many were drawn before, including ones for elements
 * later dropped. The last tests cover parcels with several parts, where writing only the object's
 * own positions would lose geometry.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/xml/xml.hpp"
#include "sketchboard/schema_writer/tests/test_support.hpp"

namespace {

using namespace schema_writer_test;
using kal::Value;

class geometry_writer : public SchemaWriterTest {};

// Only the part of the identifier before the first dash shows up in the written ones, as in
// geom_abcdefgh_1.
std::shared_ptr<rf::GMLObject> with_id(std::shared_ptr<rf::GMLObject> obj) {
    obj->lokalny_id = "abcdefgh-0000-1111";
    return obj;
}

// The outline text of square(): five positions for four corners, because the writer repeats the
// first one to close the ring.
const char* const kSquare = "0.00 0.00 0.00 10.00 10.00 10.00 10.00 0.00 0.00 0.00";

rf::CoordinateList square() { return coords({{0, 0}, {0, 10}, {10, 10}, {10, 0}}); }

} // namespace

TEST_F(geometry_writer, objects_with_too_few_positions_get_an_empty_geometria) {
    struct Case {
        const char* class_name;
        rf::CoordinateList points;
    };
    // Each case is one position short of its minimum: a point needs one, a line two and a polygon
    // three.
    const std::vector<Case> cases = {
        {"EGB_PunktGraniczny", {}},
        {"OT_Ogrodzenia", coords({{1, 1}})},
        {"EGB_Dzialka", coords({{1, 1}, {2, 2}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.class_name);
        auto obj = make(c.class_name);
        obj->coordinates = c.points;
        const auto geometria = swd::build_geometry_element(*obj, "egb", SRS);
        EXPECT_EQ(outline(geometria), "geometria");
        // Even an empty geometria carries the namespace of its prefix, and it is returned detached
        // so that the caller decides where to attach it.
        EXPECT_EQ(geometria.namespace_uri(), "ewidencjaGruntowIBudynkow:1.0");
        EXPECT_FALSE(geometria.parent().has_value());
    }
}

TEST_F(geometry_writer, a_point_writes_only_its_first_position) {
    auto obj = with_id(make("EGB_PunktGraniczny"));
    // The extra positions must be dropped without an error, and 5.5 is padded to 5.50 by the
    // default of two decimals.
    obj->coordinates = coords({{5.5, 6.25}, {7, 8}, {9, 10}});
    const auto geometria = swd::build_geometry_element(*obj, "egb", SRS);
    EXPECT_EQ(outline(geometria), "geometria(Point[id,srsName,srsDimension=2](pos'5.50 6.25'))");
    EXPECT_EQ(ids(geometria), std::vector<std::string>{"geom_abcdefgh_1"});
    EXPECT_EQ(geometria.element_children()[0].get("srsName"), std::string(SRS));
}

TEST_F(geometry_writer, curves_take_the_form_of_their_register_and_class) {
    struct Case {
        const char* class_name;
        const char* prefix;
        const char* expected;
        std::size_t id_count;
    };
    // The same two positions take three forms. The egb class gets a plain LineString, the ot2021
    // class a Curve with segments, and OT_Ogrodzenia a MultiCurve around that Curve, which is why
    // it alone draws two identifiers. In the ot2021 forms srsDimension sits on the posList, not on
    // the outer element.
    const Case cases[] = {
        {"EGB_Budowle", "egb",
         "geometria(LineString[id,srsName,srsDimension=2](posList'0.00 0.00 1.00 1.00'))", 1},
        {"OT_Budowle", "ot2021",
         "geometria(Curve[id,srsName](segments(LineStringSegment(posList[srsDimension=2]'0.00 "
         "0.00 1.00 1.00'))))",
         1},
        {"OT_Ogrodzenia", "ot2021",
         "geometria(MultiCurve[id,srsName](curveMember(Curve[id,srsName](segments("
         "LineStringSegment(posList[srsDimension=2]'0.00 0.00 1.00 1.00'))))))",
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.class_name);
        auto obj = with_id(make(c.class_name));
        obj->geometry_type = rf::GeometryType::CURVE;
        obj->coordinates = coords({{0, 0}, {1, 1}});
        // The counter outlives a single call. Without this reset the second case would start at
        // geom_abcdefgh_2 and the check on the first identifier would fail.
        swd::reset_export_state(swd::ExportReset::schema_writer_export);
        const auto geometria = swd::build_geometry_element(*obj, c.prefix, SRS);
        EXPECT_EQ(outline(geometria), c.expected);
        const auto written = ids(geometria);
        // Has to stop the test on a mismatch, since front() on an empty vector is undefined.
        ASSERT_EQ(written.size(), c.id_count);
        EXPECT_EQ(written.front(), "geom_abcdefgh_1"); // the outer element draws first
    }
}

TEST_F(geometry_writer, unusable_curve_members_consume_the_removed_multicurve_identifier) {
    auto obj = with_id(make("EGB_Budowle"));
    obj->geometry_type = rf::GeometryType::CURVE;
    obj->coordinates = coords({{0, 0}, {1, 1}});
    // Neither member can be written: the first has no coords and the second is not a map. The
    // writer then falls back to the object's own two positions but keeps the MultiCurve form.
    obj->attributes.set("_gml_curve_members",
                        Value::list({Value::map({{"type", "Curve"}}), Value("not a map")}));
    obj->attributes.set("_gml_curve_wrapper", "MultiCurve");
    const auto geometria = swd::build_geometry_element(*obj, "egb", SRS);
    EXPECT_EQ(outline(geometria),
              "geometria(MultiCurve[id,srsName](curveMember(Curve[id,srsName](segments("
              "LineStringSegment(posList[srsDimension=2]'0.00 0.00 1.00 1.00'))))))");
    // Number 1 went to the MultiCurve that was given up for lack of members. The counter is not
    // wound back, so the replacement and its Curve get 2 and 3.
    EXPECT_EQ(ids(geometria), (std::vector<std::string>{"geom_abcdefgh_2", "geom_abcdefgh_3"}));
}

TEST_F(geometry_writer, curve_layouts_follow_the_recorded_source_form) {
    // One list covers the segment rules. An Arc without details gets circularArc3Points and numArc
    // 1, an ArcString keeps its recorded numArc of 7 although it has just three positions, an
    // unknown type is written as a LineStringSegment, and the last Arc, having no coords, is left
    // out.
    const Value arc_segments = Value::list(
        {Value::map({{"type", "LineStringSegment"}, {"coords", positions({{0, 0}, {1, 1}})}}),
         Value::map({{"type", "Arc"}, {"coords", positions({{1, 1}, {2, 2}, {3, 1}})}}),
         Value::map({{"type", "ArcString"},
                     {"coords", positions({{3, 1}, {4, 0}, {5, 1}})},
                     {"numArc", 7},
                     {"interpolation", "circularArc3Points"}}),
         Value::map({{"type", "Bogus"}, {"coords", positions({{5, 1}, {6, 1}})}}),
         Value::map({{"type", "Arc"}})});
    struct Case {
        const char* name;
        const char* prefix;
        Value attributes;
        const char* expected;
    };
    // The object's own positions stay (0, 0) and (1, 1) throughout, so coordinates beyond those in
    // an expected text must come from recorded segments or members. The second case shows that
    // segments alone are not enough for egb: without a Curve wrapper they are ignored and a
    // LineString is written. The fifth shows that a LineString member type has no effect for
    // ot2021 when no MultiCurve wrapper is recorded.
    const std::vector<Case> cases = {
        {"segments in a Curve wrapper", "egb",
         Value::map({{"_gml_curve_segments", arc_segments}, {"_gml_curve_wrapper", "Curve"}}),
         "geometria(Curve[id,srsName,srsDimension=2](segments("
         "LineStringSegment(posList[srsDimension=2]'0.00 0.00 1.00 1.00') "
         "Arc[interpolation=circularArc3Points,numArc=1](posList[srsDimension=2]'1.00 1.00 2.00 "
         "2.00 3.00 1.00') "
         "ArcString[interpolation=circularArc3Points,numArc=7](posList[srsDimension=2]'3.00 1.00 "
         "4.00 0.00 5.00 1.00') "
         "LineStringSegment(posList[srsDimension=2]'5.00 1.00 6.00 1.00'))))"},
        {"segments without a wrapper outside the curve prefixes", "egb",
         Value::map({{"_gml_curve_segments", arc_segments}}),
         "geometria(LineString[id,srsName,srsDimension=2](posList'0.00 0.00 1.00 1.00'))"},
        {"one arc string", "egb",
         Value::map({{"_gml_curve_segment_type", "ArcString"}, {"_gml_curve_arc_num", "3"}}),
         "geometria(Curve[id,srsName,srsDimension=2](segments(ArcString[numArc=3,interpolation="
         "circularArc3Points](posList[srsDimension=2]'0.00 0.00 1.00 1.00'))))"},
        {"line-string members of a multi-curve", "egb",
         Value::map(
             {{"_gml_curve_member_type", "LineString"}, {"_gml_curve_wrapper", "MultiCurve"}}),
         "geometria(MultiCurve[id,srsName,srsDimension=2](curveMember(LineString[id](posList["
         "srsDimension=2]'0.00 0.00 1.00 1.00'))))"},
        {"line-string member type in a curve prefix falls through", "ot2021",
         Value::map({{"_gml_curve_member_type", "LineString"}}),
         "geometria(Curve[id,srsName](segments(LineStringSegment(posList[srsDimension=2]'0.00 "
         "0.00 1.00 1.00'))))"},
        {"source members of a multi-curve", "ot2021",
         Value::map(
             {{"_gml_curve_wrapper", "MultiCurve"},
              {"_gml_curve_members",
               Value::list(
                   {Value::map({{"type", "LineString"}, {"coords", positions({{0, 0}, {1, 1}})}}),
                    Value::map({{"type", "Curve"}, {"coords", positions({{1, 1}, {2, 0}})}})})}}),
         "geometria(MultiCurve[id,srsName,srsDimension=2](curveMember(LineString[id](posList["
         "srsDimension=2]'0.00 0.00 1.00 1.00')) curveMember(Curve[id,srsName,srsDimension=2]("
         "segments(LineStringSegment(posList[srsDimension=2]'1.00 1.00 2.00 0.00'))))))"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The comparison goes through std::string because two const char pointers would be
        // compared by address. The class is chosen to belong to the register of the prefix.
        auto obj = with_id(make(c.prefix == std::string("egb") ? "EGB_Budowle" : "OT_Budowle"));
        obj->geometry_type = rf::GeometryType::CURVE;
        obj->coordinates = coords({{0, 0}, {1, 1}});
        // Replaces the whole attribute map, so nothing set by make() can influence the layout. No
        // counter reset is needed in this loop, as the outline names the id attribute without its
        // value.
        obj->attributes = c.attributes;
        EXPECT_EQ(outline(swd::build_geometry_element(*obj, c.prefix, SRS)), c.expected);
    }
}

TEST_F(geometry_writer, multi_surface_classes_wrap_their_polygon) {
    auto obj = with_id(make("EGB_Budynek"));
    // No geometry type or wrapper is recorded here, so the MultiSurface follows from the class
    // alone.
    obj->coordinates = square();
    const auto geometria = swd::build_geometry_element(*obj, "egb", SRS);
    EXPECT_EQ(
        outline(geometria),
        std::string("geometria(MultiSurface[id,srsName,srsDimension=2](surfaceMember(Polygon[id,"
                    "srsName,srsDimension=2](exterior(LinearRing(posList[srsDimension=2]'") +
            kSquare + "'))))))");
    EXPECT_EQ(ids(geometria), (std::vector<std::string>{"geom_abcdefgh_1", "geom_abcdefgh_2"}));
}

TEST_F(geometry_writer, multi_part_surfaces_of_bdot500_write_every_part) {
    auto obj = with_id(make("OT_BudynekNiewykazanyWEGIB"));
    obj->coordinates = square();
    // The parts replace the object's own square, which does not appear in the output. The second
    // part names a Polygon wrapper and the first names none, yet both end up as a bare Polygon
    // under one shared MultiSurface.
    obj->attributes.set(
        "_gml_surface_parts",
        Value::list({Value::map({{"coordinates", positions({{0, 0}, {0, 1}, {1, 1}, {0, 0}})}}),
                     Value::map({{"coordinates", positions({{5, 5}, {5, 6}, {6, 6}, {5, 5}})},
                                 {"wrapper", "Polygon"}})}));
    obj->attributes.set("_gml_polygon_wrapper", "MultiSurface");
    const auto geometria = swd::build_geometry_element(*obj, "ot2021", SRS);
    EXPECT_EQ(outline(geometria),
              "geometria(MultiSurface[id,srsName,srsDimension=2]("
              "surfaceMember(Polygon[id,srsName,srsDimension=2](exterior(LinearRing(posList["
              "srsDimension=2]'0.00 0.00 0.00 1.00 1.00 1.00 0.00 0.00')))) "
              "surfaceMember(Polygon[id,srsName,srsDimension=2](exterior(LinearRing(posList["
              "srsDimension=2]'5.00 5.00 5.00 6.00 6.00 6.00 5.00 5.00'))))))");
    // Five drawn: the outer MultiSurface, and per part a dropped MultiSurface and its Polygon.
    EXPECT_EQ(ids(geometria),
              (std::vector<std::string>{"geom_abcdefgh_1", "geom_abcdefgh_3", "geom_abcdefgh_5"}));
    // Part one draws 2 and 3, part two draws 4 and 5, and the even numbers disappear with the
    // dropped wrappers. Checking the counter as well as the written identifiers pins down that
    // those numbers are used up, not reused.
    EXPECT_EQ(swd::export_state().geom_counter, 5);
    EXPECT_TRUE(obj->attributes.contains("_gml_surface_parts")); // the object is not changed
}

TEST_F(geometry_writer, a_surface_part_without_coordinates_is_a_lookup_error) {
    auto obj = make("OT_Budowle");
    obj->coordinates = square();
    // The part has a wrapper but no coordinates key. The valid square on the object is not used in
    // its place; the export fails instead.
    obj->attributes.set("_gml_surface_parts", Value::list({Value::map({{"wrapper", "Polygon"}})}));
    EXPECT_THROW(swd::build_geometry_element(*obj, "ot2021", SRS), kal::KeyError);
}

TEST_F(geometry_writer, a_surface_wrapper_writes_a_polygon_patch) {
    auto obj = with_id(make("OT_Budowle"));
    obj->coordinates = square();
    // In this form only the Surface has an identifier and a reference system; the PolygonPatch
    // inside it carries neither.
    obj->attributes.set("_gml_polygon_wrapper", "Surface");
    EXPECT_EQ(
        outline(swd::build_geometry_element(*obj, "ot2021", SRS)),
        std::string("geometria(Surface[id,srsName,srsDimension=2](patches(PolygonPatch(exterior("
                    "LinearRing(posList[srsDimension=2]'") +
            kSquare + "'))))))");
}

TEST_F(geometry_writer, interior_rings_keep_their_index_and_are_written_closed) {
    auto obj = with_id(make("EGB_Dzialka"));
    obj->coordinates = square();
    // The first ring has two positions and is left out, the second is open and must be closed, and
    // the third is already closed.
    obj->interior_rings = {coords({{1, 1}, {2, 2}}), coords({{1, 1}, {1, 2}, {2, 2}}),
                           coords({{3, 3}, {3, 4}, {4, 4}, {3, 3}})};
    // Entries pair with the rings by their original index: null for the dropped ring, an empty
    // list for the plain one and an Arc for the third. If the index moved up after the first ring
    // was dropped, the third ring would meet the empty list and lose its arc. The 3.50 in the
    // expected text shows that its positions come from the segment and not from the ring.
    obj->attributes.set(
        "_gml_interior_segments",
        Value::list({Value(), Value::list(),
                     Value::list({Value::map(
                         {{"type", "Arc"}, {"coords", positions({{3, 3}, {3.5, 4}, {3, 3}})}})})}));
    EXPECT_EQ(
        outline(swd::build_geometry_element(*obj, "egb", SRS)),
        std::string("geometria(Polygon[id,srsName,srsDimension=2](exterior(LinearRing(posList["
                    "srsDimension=2]'") +
            kSquare +
            "')) interior(LinearRing(posList[srsDimension=2]'1.00 1.00 1.00 2.00 2.00 2.00 "
            "1.00 1.00')) interior(Ring(curveMember(Curve[id,srsName,srsDimension=2]("
            "segments(Arc[interpolation=circularArc3Points,numArc=1](posList[srsDimension=2]"
            "'3.00 3.00 3.50 4.00 3.00 3.00'))))))))");
}

TEST_F(geometry_writer, exterior_segments_win_over_the_exterior_arc) {
    auto obj = with_id(make("EGB_Dzialka"));
    obj->coordinates = square();
    obj->attributes.set("_gml_exterior_segment_type", "ArcString");
    const auto arc_only = outline(swd::build_geometry_element(*obj, "egb", SRS));
    EXPECT_EQ(arc_only,
              "geometria(Polygon[id,srsName,srsDimension=2](exterior(Ring(curveMember(Curve[id,"
              "srsName,srsDimension=2](segments(ArcString[numArc=1,interpolation="
              "circularArc3Points](posList[srsDimension=2]'0.00 0.00 0.00 10.00 10.00 10.00 "
              "10.00 0.00'))))))))");
    // The arc type set above stays in place, so both hints are present at once. The recorded
    // segment decides: the output follows its positions, with (10, 0) directly after (0, 10), and
    // not the four corners of the object.
    obj->attributes.set(
        "_gml_exterior_segments",
        Value::list({Value::map({{"type", "LineStringSegment"},
                                 {"coords", positions({{0, 0}, {0, 10}, {10, 0}, {0, 0}})}})}));
    EXPECT_EQ(outline(swd::build_geometry_element(*obj, "egb", SRS)),
              "geometria(Polygon[id,srsName,srsDimension=2](exterior(Ring(curveMember(Curve[id,"
              "srsName,srsDimension=2](segments(LineStringSegment(posList[srsDimension=2]'0.00 "
              "0.00 0.00 10.00 10.00 0.00 0.00 0.00'))))))))");
}

TEST_F(geometry_writer, a_multipoint_writes_one_member_per_position) {
    auto obj = with_id(make("OT_ObiektTrwaleZwiazanyZBudynkami"));
    // The geometry type says polygon on purpose: the wrapper field takes precedence, and the three
    // positions become separate points instead of a ring.
    obj->geometry_type = rf::GeometryType::POLYGON;
    obj->set_field("gml_geom_wrapper", "MultiPoint");
    obj->coordinates = coords({{1, 2}, {3, 4}, {5, 6}});
    const auto geometria = swd::build_geometry_element(*obj, "ot2021", SRS);
    EXPECT_EQ(outline(geometria),
              "geometria(MultiPoint[id,srsName,srsDimension=2](pointMember(Point[id,srsName,"
              "srsDimension=2](pos'1.00 2.00')) pointMember(Point[id,srsName,srsDimension=2](pos'"
              "3.00 4.00')) pointMember(Point[id,srsName,srsDimension=2](pos'5.00 6.00'))))");
    const auto written = ids(geometria);
    // One identifier for the MultiPoint and one for each of its three points, with the outer
    // element drawing first.
    ASSERT_EQ(written.size(), 4u);
    EXPECT_EQ(written.front(), "geom_abcdefgh_1");
}

TEST_F(geometry_writer, the_precision_of_the_object_decides_the_decimals) {
    auto obj = with_id(make("OT_Budowle"));
    // Coordinates of this size leave few spare digits in a double. With four decimals the first
    // value is expected to end in .1234 and not .1235, so a change of rounding method would show
    // up here, while the second is padded from .5 to .5000.
    obj->coordinates = coords({{5600000.12345, 7400000.5}});
    obj->geometry_type = rf::GeometryType::POINT;
    obj->set_field("geometry_coordinate_decimals", 4);
    EXPECT_EQ(outline(swd::build_geometry_element(*obj, "ot2021", SRS)),
              "geometria(Point[id,srsName,srsDimension=2](pos'5600000.1234 7400000.5000'))");
}

TEST_F(geometry_writer, an_unknown_prefix_fails_before_anything_is_written) {
    auto obj = make("OT_Budowle");
    obj->coordinates = square();
    EXPECT_THROW(swd::build_geometry_element(*obj, "ges", SRS), kal::KeyError);
    // A counter still at zero shows that the prefix is looked up before an identifier is drawn, so
    // the failed call leaves no gap in the numbering.
    EXPECT_EQ(swd::export_state().geom_counter, 0);
}

namespace {

// The number formats differ on purpose: three decimals in the first part and one in the second.
// The writer's own formatting gives two, so the decimals in an output tell whether its text was
// copied from this snapshot or written anew. The src_ identifiers likewise make it visible when
// they are replaced.
const char* const kTwoPartParcel =
    R"(<egb:EGB_DzialkaEwidencyjna xmlns:egb="ewidencjaGruntowIBudynkow:1.0" xmlns:gml="http://www.opengis.net/gml/3.2" gml:id="D1">
  <!-- a comment before the geometry -->
  <egb:geometria>
    <gml:MultiSurface gml:id="src_ms" srsName="urn:ogc:def:crs:EPSG::2178" srsDimension="2">
      <gml:surfaceMember>
        <gml:Polygon gml:id="src_p1">
          <gml:exterior><gml:LinearRing><gml:posList>0.000 0.000 0.000 10.000 10.000 10.000 0.000 0.000</gml:posList></gml:LinearRing></gml:exterior>
        </gml:Polygon>
      </gml:surfaceMember>
      <gml:surfaceMember>
        <gml:Polygon gml:id="src_p2">
          <gml:exterior><gml:LinearRing><gml:posList>20.0 20.0 20.0 30.0 30.0 30.0 20.0 20.0</gml:posList></gml:LinearRing></gml:exterior>
        </gml:Polygon>
      </gml:surfaceMember>
    </gml:MultiSurface>
  </egb:geometria>
</egb:EGB_DzialkaEwidencyjna>)";

// The object's own positions repeat the first part only, as the second part exists just in the
// recorded parts and in the snapshot. The three must stay in step, because the tests rely on a
// comparison between them to tell an unchanged geometry from an edited one.
std::shared_ptr<rf::GMLObject> two_part_parcel() {
    auto obj = with_id(make("EGB_Dzialka"));
    obj->gml_id = "D1";
    obj->coordinates = coords({{0, 0}, {0, 10}, {10, 10}, {0, 0}});
    obj->attributes.set(
        "_gml_surface_parts",
        Value::list(
            {Value::map({{"coordinates", positions({{0, 0}, {0, 10}, {10, 10}, {0, 0}})}}),
             Value::map({{"coordinates", positions({{20, 20}, {20, 30}, {30, 30}, {20, 20}})}})}));
    obj->attributes.set(rf::SOURCE_FEATURE_XML_ATTR, kTwoPartParcel);
    return obj;
}

} // namespace

TEST_F(geometry_writer, an_unchanged_multi_part_parcel_is_written_back_from_its_source) {
    auto obj = two_part_parcel();
    // The change type alone does not count as a geometry edit: the positions still match the first
    // part, so the source can be written back.
    obj->change_type = "modified";
    const auto geometria = swd::build_geometry_element(*obj, "egb", SRS);
    EXPECT_EQ(
        outline(geometria),
        "geometria(MultiSurface[id,srsName,srsDimension=2](surfaceMember(Polygon[id](exterior("
        "LinearRing(posList'0.000 0.000 0.000 10.000 10.000 10.000 0.000 0.000')))) "
        "surfaceMember(Polygon[id](exterior(LinearRing(posList'20.0 20.0 20.0 30.0 30.0 30.0 "
        "20.0 20.0'))))))");
    // The coordinate text is kept to the digit, but the source identifiers are exchanged for fresh
    // ones, numbered from the outer element inwards.
    EXPECT_EQ(ids(geometria),
              (std::vector<std::string>{"geom_abcdefgh_1", "geom_abcdefgh_2", "geom_abcdefgh_3"}));
}

TEST_F(geometry_writer, an_edited_multi_part_parcel_is_refused_unless_new) {
    auto obj = two_part_parcel();
    // Moves one corner from (0, 10) to (0, 11), which is enough for the positions to differ from
    // the recorded first part.
    obj->coordinates[1] = {0, 11};
    obj->change_type = "modified";
    try {
        swd::build_geometry_element(*obj, "egb", SRS);
        // Reached only when nothing was thrown. ADD_FAILURE records the failure without throwing,
        // so it cannot end up in the catch below.
        ADD_FAILURE() << "no refusal";
    } catch (const kal::ValueError& error) {
        EXPECT_STREQ(
            error.what(),
            "EGIB: EGB_DzialkaEwidencyjna (D1) ma zrodlowa geometrie wieloczesciowa. Edycja "
            "geometrii wymaga jawnej obslugi wszystkich czesci; eksport zostal zatrzymany, "
            "aby nie utracic pozostalych czesci.");
    }
    // A second attempt is refused as well, so the first refusal leaves nothing behind that would
    // let the edited parcel through.
    EXPECT_THROW(swd::build_geometry_element(*obj, "egb", SRS), kal::ValueError);

    // As a new object the parcel has no source parts to protect, so the same positions are written
    // as a single Polygon, with the moved corner at 11.00.
    obj->change_type = "new";
    EXPECT_EQ(
        outline(swd::build_geometry_element(*obj, "egb", SRS)),
        "geometria(Polygon[id,srsName,srsDimension=2](exterior(LinearRing(posList[srsDimension="
        "2]'0.00 0.00 0.00 11.00 10.00 10.00 0.00 0.00'))))");

    // An edited parcel whose source had a single part is written from its positions.
    obj->change_type = "modified";
    // The snapshot still holds two parts at this point, so it is the recorded part list that
    // decides whether an edit is refused.
    auto parts = obj->attributes["_gml_surface_parts"].elements();
    obj->attributes.set("_gml_surface_parts", Value::list({parts[0]}));
    // Seventeen characters are the length of the text compared with, which is enough to tell a
    // Polygon from a MultiSurface.
    EXPECT_EQ(outline(swd::build_geometry_element(*obj, "egb", SRS)).substr(0, 17),
              "geometria(Polygon");
}

TEST_F(geometry_writer, an_unchanged_multi_part_object_without_a_usable_snapshot_keeps_every_part) {
    // The parts read from the source still hold the whole geometry: never
    // the first part alone, whatever is wrong with the snapshot.
    const std::string both_parts =
        "geometria(MultiSurface[id,srsName,srsDimension=2](surfaceMember(Polygon[id,srsName,"
        "srsDimension=2](exterior(LinearRing(posList[srsDimension=2]'0.00 0.00 0.00 10.00 10.00 "
        "10.00 0.00 0.00')))) surfaceMember(Polygon[id,srsName,srsDimension=2](exterior(LinearRing("
        "posList[srsDimension=2]'20.00 20.00 20.00 30.00 30.00 30.00 20.00 20.00'))))))";
    struct Case {
        const char* what;
        // No value means the attribute is erased, which is a different case from a snapshot that
        // is there but cannot be used.
        std::optional<std::string> snapshot;
    };
    const std::vector<Case> cases = {
        {"unreadable", std::string("<egb:geometria>not xml")},
        {"missing", std::nullopt},
        {"without geometria",
         std::string(R"(<egb:EGB_DzialkaEwidencyjna xmlns:egb="ewidencjaGruntowIBudynkow:1.0" )"
                     R"(xmlns:gml="http://www.opengis.net/gml/3.2" gml:id="D1"/>)")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto obj = two_part_parcel();
        obj->change_type = "unchanged";
        if (c.snapshot) {
            obj->attributes.set(rf::SOURCE_FEATURE_XML_ATTR, *c.snapshot);
        } else {
            obj->attributes.erase(rf::SOURCE_FEATURE_XML_ATTR);
        }
        const auto geometria = swd::build_geometry_element(*obj, "egb", SRS);
        EXPECT_EQ(outline(geometria), both_parts);
        // Only the number of identifiers is checked, because the counter runs on from case to case
        // and the values would differ.
        EXPECT_EQ(ids(geometria).size(), 3u); // the outer MultiSurface, then per part its Polygon
        EXPECT_TRUE(obj->attributes.contains("_gml_surface_parts")); // the object is not changed
    }

    // A building is a multi-surface class: each part is still one Polygon.
    auto building = two_part_parcel();
    // Changing the type after construction keeps the parcel's parts and positions, so the class is
    // what differs from the cases above. Wrapping each part by the rule for a lone building would
    // nest a MultiSurface inside every surfaceMember.
    building->object_type = "EGB_Budynek";
    building->attributes.erase(rf::SOURCE_FEATURE_XML_ATTR);
    EXPECT_EQ(outline(swd::build_geometry_element(*building, "egb", SRS)), both_parts);

    // One part is the whole geometry: written from the own positions.
    auto single = two_part_parcel();
    // The snapshot is unreadable here too, but with a single part nothing can be lost: the own
    // positions equal parts[0], and the result is a plain Polygon without a MultiSurface around
    // it.
    single->attributes.set(rf::SOURCE_FEATURE_XML_ATTR, "<egb:geometria>not xml");
    auto parts = single->attributes["_gml_surface_parts"].elements();
    single->attributes.set("_gml_surface_parts", Value::list({parts[0]}));
    EXPECT_EQ(
        outline(swd::build_geometry_element(*single, "egb", SRS)),
        "geometria(Polygon[id,srsName,srsDimension=2](exterior(LinearRing(posList[srsDimension="
        "2]'0.00 0.00 0.00 10.00 10.00 10.00 0.00 0.00'))))");
}
