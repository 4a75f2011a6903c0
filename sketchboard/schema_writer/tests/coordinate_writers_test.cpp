/*
 * Checks how points and stored segment records become GML curves, rings and line strings. The
 * fixture resets the export state and gives the object a fixed identifier, so the generated ids
 * can be predicted. The tests append geometry under a parent element and compare its outline,
 * which shows names, attributes and text in order, and several also compare the ids. Ids are
 * numbered in the order of the append calls, so reordering calls within a test changes the
 * expected values.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sketchboard/schema_writer/tests/source_support.hpp"

namespace {

using namespace schema_writer_test;

class coordinate_writers : public SourceTest {
protected:
    void SetUp() override {
        SourceTest::SetUp();
        // The tests expect ids counted from 1, so the state is reset before anything is appended.
        swd::reset_export_state(swd::ExportReset::schema_writer_export);
        m_obj = make("OT_Budowle");
        // The first eight characters reappear in the generated ids, as in geom_0f1e2d3c_1.
        m_obj->lokalny_id = "0f1e2d3c-aaaa-bbbb-cccc-000000000000";
        m_parent = swd::new_root_element("ot2021", "geometria");
    }
    std::shared_ptr<rf::GMLObject> m_obj;
    kal::xml::Element m_parent = swd::new_root_element("ot2021", "geometria");
};

std::vector<swd::Point> pts(std::initializer_list<swd::Point> p) { return p; }

// A null type and None values leave their keys out of the record altogether. That lets the tests
// tell a missing key, where the writer picks its default, from a stored value that it must keep.
kal::Value segment(const char* type, std::initializer_list<rf::Coordinate> points,
                   const kal::Value& interpolation = kal::Value(),
                   const kal::Value& num_arc = kal::Value()) {
    kal::Value record = kal::Value::map({{"coords", positions(points)}});
    if (type) {
        record.set("type", type);
    }
    if (!interpolation.is_none()) {
        record.set("interpolation", interpolation);
    }
    if (!num_arc.is_none()) {
        record.set("numArc", num_arc);
    }
    return record;
}

} // namespace

// The last case closes the ring: two points are written as three positions, with the first
// repeated at the end and one decimal instead of two.
TEST_F(coordinate_writers, pos_list_text_defaults_to_two_decimals_and_an_open_ring) {
    EXPECT_EQ(swd::coords_to_pos_list(pts({{1.0, 2.0}})), "1.00 2.00");
    EXPECT_EQ(swd::coords_to_pos_list(pts({{1.0, 2.0}, {3.0, 4.0}})), "1.00 2.00 3.00 4.00");
    EXPECT_EQ(swd::coords_to_pos_list(pts({{1.0, 2.0}, {3.0, 4.0}}), 1, true),
              "1.0 2.0 3.0 4.0 1.0 2.0");
}

TEST_F(coordinate_writers, line_strings_carry_their_srs_only_when_asked) {
    swd::append_linestring(m_parent, *m_obj, pts({{1, 2}, {3, 4}}), SRS);
    // The final false drops srsName and srsDimension from the LineString, while its posList keeps
    // srsDimension. The id is still written and takes the next number.
    swd::append_linestring(m_parent, *m_obj, pts({{1, 2}, {3, 4}}), SRS, false);
    EXPECT_EQ(outline(m_parent),
              "geometria(LineString[id,srsName,srsDimension=2](posList[srsDimension=2]'1.00 "
              "2.00 3.00 4.00') LineString[id](posList[srsDimension=2]'1.00 2.00 3.00 4.00'))");
    EXPECT_EQ(ids(m_parent), (std::vector<std::string>{"geom_0f1e2d3c_1", "geom_0f1e2d3c_2"}));
}

// Without a stored value the count is (points - 1) / 2 in whole numbers, but at least 1: 5 points
// give 2, 4 give 1 and 0 give 1. A stored value wins even when it disagrees with the points, so
// "0" stays "0" for 5 points. An empty text counts as missing, so 7 points give 3.
TEST_F(coordinate_writers, arc_count_comes_from_the_object_or_the_point_count) {
    struct Case {
        kal::Value stored;
        std::size_t points;
        const char* expected;
    };
    const Case cases[] = {
        {kal::Value(), 3, "1"},    {kal::Value(), 5, "2"},   {kal::Value(), 4, "1"},
        {kal::Value(), 2, "1"},    {kal::Value(), 0, "1"},   {kal::Value(7), 3, "7"},
        {kal::Value("0"), 5, "0"}, {kal::Value(""), 7, "3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.points);
        auto obj = make("OT_Budowle");
        // For None the attribute is not set at all, so this case covers a missing key and not a
        // stored null.
        if (!c.stored.is_none()) {
            obj->attributes.set("_gml_curve_arc_num", c.stored);
        }
        const std::vector<swd::Point> coords(c.points, swd::Point{0.0, 0.0});
        EXPECT_EQ(swd::arc_num_from_obj(*obj, "_gml_curve_arc_num", coords), c.expected);
    }
}

// The outline lists attributes in written order, so this pins numArc before interpolation.
// Segments of a stored curve are written the other way round, as the next test shows.
TEST_F(coordinate_writers, arc_string_curves_write_num_arc_before_interpolation) {
    const auto curve = swd::append_arcstring_curve(m_parent, *m_obj, pts({{0, 0}, {1, 1}, {2, 0}}),
                                                   SRS, "_gml_curve_arc_num");
    EXPECT_EQ(outline(curve),
              "Curve[id,srsName,srsDimension=2](segments(ArcString[numArc=1,interpolation="
              "circularArc3Points](posList[srsDimension=2]'0.00 0.00 1.00 1.00 2.00 0.00')))");
}

// The kind is matched by exact spelling: "arc" in lower case falls back to LineStringSegment, as
// does a record without a type. Arc kinds get circularArc3Points unless an interpolation is
// stored, and the ArcString here gets no numArc because none is stored. An Arc without coordinates
// and an entry that is no map are skipped, so six entries give four segments.
TEST_F(coordinate_writers, segments_keep_their_stored_kind_and_attributes) {
    const kal::Value segments = kal::Value::list({
        segment(nullptr, {{0, 0}, {1, 1}}, kal::Value("linear")),
        segment("ArcString", {{1, 1}, {2, 2}, {3, 1}, {4, 0}}),
        segment("arc", {{4, 0}, {5, 5}, {6, 0}}),
        segment("Arc", {{6, 0}, {7, 1}, {8, 0}}, kal::Value("stored"), kal::Value(9)),
        segment("Arc", {}),
        kal::Value("not a map"),
    });
    const auto curve = swd::append_segmented_curve(m_parent, *m_obj, segments, SRS);
    EXPECT_EQ(
        outline(curve),
        "Curve[id,srsName,srsDimension=2](segments("
        "LineStringSegment[interpolation=linear](posList[srsDimension=2]'0.00 0.00 1.00 1.00') "
        "ArcString[interpolation=circularArc3Points](posList[srsDimension=2]'1.00 1.00 2.00 2.00 "
        "3.00 "
        "1.00 4.00 0.00') "
        "LineStringSegment(posList[srsDimension=2]'4.00 0.00 5.00 5.00 6.00 0.00') "
        "Arc[interpolation=stored,numArc=9](posList[srsDimension=2]'6.00 0.00 7.00 1.00 8.00 "
        "0.00')))");
    // With no usable segment the Curve is still appended, with empty segments, and still takes an
    // id. That is why two ids are counted below.
    const auto empty =
        swd::append_segmented_curve(m_parent, *m_obj, kal::Value::list({kal::Value(1)}), SRS);
    EXPECT_EQ(outline(empty), "Curve[id,srsName,srsDimension=2](segments)");
    EXPECT_EQ(ids(m_parent).size(), 2u);
}

TEST_F(coordinate_writers, rings_of_curves_hold_one_curve_member_after_existing_children) {
    const auto polygon = swd::append_child(m_parent, "gml", "Polygon");
    swd::append_child(polygon, "gml", "exterior");
    // The stored 4 must win over the 2 that five points would give. The call names no attribute,
    // so the exterior writer looks up this key itself.
    m_obj->attributes.set("_gml_exterior_arc_num", "4");
    swd::append_arcstring_polygon_exterior(polygon, *m_obj,
                                           pts({{0, 0}, {1, 1}, {2, 0}, {1, -1}, {0, 0}}), SRS);
    const kal::Value segments = kal::Value::list({segment("Arc", {{0, 0}, {1, 1}, {2, 0}})});
    swd::append_segmented_polygon_exterior(polygon, *m_obj, segments, SRS);
    swd::append_segmented_polygon_interior(polygon, *m_obj, segments, SRS);
    EXPECT_EQ(child_names(polygon), "exterior exterior exterior interior");
    // Starts at 1 because child 0 is the empty exterior added by hand, which the writers must
    // leave in place and not reuse.
    for (std::size_t i = 1; i < 4; ++i) {
        const auto ring = polygon.element_children()[i].element_children().at(0);
        EXPECT_EQ(ring.local_name(), "Ring");
        EXPECT_EQ(child_names(ring), "curveMember");
        EXPECT_EQ(child_names(ring.element_children()[0]), "Curve");
    }
    const auto arc_curve = polygon.element_children()[1]
                               .element_children()[0]
                               .element_children()[0]
                               .element_children()[0];
    EXPECT_EQ(outline(arc_curve.element_children()[0].element_children()[0]),
              "ArcString[numArc=4,interpolation=circularArc3Points](posList[srsDimension=2]'0.00 "
              "0.00 1.00 "
              "1.00 2.00 0.00 1.00 -1.00 0.00 0.00')");
    // One id for each of the three curves; the polygon made by hand has none.
    EXPECT_EQ(ids(polygon).size(), 3u);
}

// The type decides which data is used. A LineString takes its coords and ignores segments, and a
// Curve prefers segments to coords. A Curve with coords alone gets a single LineStringSegment. A
// Curve with neither, and an entry that is no map, are left out.
TEST_F(coordinate_writers, multicurves_write_line_strings_and_curves_of_their_members) {
    const kal::Value members = kal::Value::list({
        kal::Value::map(
            {{"type", "LineString"},
             {"coords", positions({{0, 0}, {1, 1}})},
             {"segments", kal::Value::list({segment("Arc", {{9, 9}, {8, 8}, {7, 7}})})}}),
        kal::Value::map(
            {{"type", "Curve"},
             {"coords", positions({{1, 1}, {2, 2}})},
             {"segments", kal::Value::list({segment("Arc", {{1, 1}, {2, 3}, {3, 1}})})}}),
        kal::Value::map({{"type", "Curve"}, {"coords", positions({{3, 1}, {4, 4}})}}),
        kal::Value::map({{"type", "Curve"}}),
        kal::Value(5),
    });
    EXPECT_TRUE(swd::append_multicurve_members(m_parent, *m_obj, members, SRS));
    EXPECT_EQ(outline(m_parent),
              "geometria(MultiCurve[id,srsName,srsDimension=2]("
              "curveMember(LineString[id](posList[srsDimension=2]'0.00 0.00 1.00 1.00')) "
              "curveMember(Curve[id,srsName,srsDimension=2](segments(Arc[interpolation="
              "circularArc3Points,"
              "numArc=1](posList[srsDimension=2]'1.00 1.00 2.00 3.00 3.00 1.00')))) "
              "curveMember(Curve[id,srsName,srsDimension=2](segments(LineStringSegment(posList["
              "srsDimension=2]"
              "'3.00 1.00 4.00 4.00'))))))");
    // The MultiCurve takes number 1 and its three written members take 2 to 4, so skipped members
    // use up no number.
    EXPECT_EQ(ids(m_parent), (std::vector<std::string>{"geom_0f1e2d3c_1", "geom_0f1e2d3c_2",
                                                       "geom_0f1e2d3c_3", "geom_0f1e2d3c_4"}));
}

// The id is taken before the members are known to be unusable. The abandoned MultiCurve therefore
// uses number 1, and the next geometry gets 2 although the parent is still empty.
TEST_F(coordinate_writers, a_multicurve_without_usable_members_leaves_nothing_but_its_number) {
    EXPECT_FALSE(swd::append_multicurve_members(m_parent, *m_obj,
                                                kal::Value::list({kal::Value::map()}), SRS));
    EXPECT_TRUE(m_parent.element_children().empty());
    swd::append_linestring(m_parent, *m_obj, pts({{0, 0}, {1, 1}}), SRS);
    EXPECT_EQ(ids(m_parent), (std::vector<std::string>{"geom_0f1e2d3c_2"}));
}
