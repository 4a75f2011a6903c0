/*
 * Checks where a label goes, at what angle and with which justification, before any entity is
 * made. A source position is preferred, read from the object's field or else from its attribute
 * map; failing that, the place comes from the geometry or from a parent object, by rules that
 * depend on the class. Points swap their axes on the way to the drawing, and source angles turn
 * from radians into degrees with the sign reversed. The tests resolve an object, often change one
 * field or attribute, and resolve it again.
 */
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "sketchboard/feature_bridge/detail/labels.hpp"
#include "sketchboard/feature_bridge/tests/labels_fixture.hpp"

namespace kal::sketchboard::feature_bridge::testing {
namespace {

class LabelPlacement : public LabelTest {
protected:
    // Clears earlier notices first, so codes() afterwards speaks for the latest call alone, even
    // when one object is placed repeatedly.
    detail::LabelPlacement place(const rf::GMLObject& obj) {
        importer->reset_presentation_diagnostics();
        return detail::resolve_label_position_rotation(*importer, obj);
    }
};

TEST_F(LabelPlacement, UsablePoints) {
    // A usable point is a list or tuple whose two entries convert to finite numbers. Text with
    // blanks around the digits converts; "nan" and "inf" convert but are refused.
    const std::pair<Value, bool> cases[] = {
        {Value::tuple({Value(5.0), Value(7.0)}), true},
        {Value::list({Value("5"), Value(" 7 ")}), true},
        {Value::tuple({Value(5.0), Value("nan")}), false},
        {Value::tuple({Value(5.0), Value("inf")}), false},
        {Value::tuple({Value(5.0)}), false},
        {Value(5.0), false},
        {Value("x"), false},
        {Value(), false},
        {Value::tuple({Value(5.0), Value::list()}), false},
    };
    for (const auto& [point, usable] : cases) {
        EXPECT_EQ(detail::usable_label_point(point), usable) << kal::py::py_repr(point);
    }
}

TEST_F(LabelPlacement, SourcePositionAndRotation) {
    auto obj = record("OT_Budowle", {{"label_position", Value::tuple({Value(5.0), Value(7.0)})},
                                     {"label_rotation", Value(std::numbers::pi / 2)}});
    auto p = place(*obj);
    ASSERT_TRUE(p.point);
    EXPECT_EQ(*p.point, std::make_pair(7.0, 5.0));
    EXPECT_DOUBLE_EQ(p.rotation, -90.0);
    EXPECT_TRUE(codes().empty());
    obj->set_field("label_rotation", Value("abc"));
    // An angle that does not convert counts as no angle and does not spoil the position, which is
    // still used.
    EXPECT_EQ(place(*obj).rotation, 0.0);
    obj->erase_field("label_rotation");
    EXPECT_EQ(place(*obj).rotation, 0.0);

    // The attribute map stands in for an absent field.
    auto from_attrs = record("OT_Budowle");
    from_attrs->attributes.set("label_position", Value::tuple({Value(5.0), Value(7.0)}));
    EXPECT_EQ(*place(*from_attrs).point, std::make_pair(7.0, 5.0));
}

TEST_F(LabelPlacement, UnusablePositionFallsBackWithNotice) {
    for (const Value& bad : {Value::tuple({Value(5.0), Value("nan")}), Value::tuple({Value(5.0)}),
                             Value(5.0), Value("x")}) {
        auto obj = record("OT_Budowle", {{"label_position", bad}});
        obj->coordinates = {{1.0, 2.0}};
        const auto p = place(*obj);
        // The only vertex, (1, 2), takes over with its axes swapped. An unusable position
        // therefore costs a notice but not the label.
        EXPECT_EQ(*p.point, std::make_pair(2.0, 1.0));
        EXPECT_EQ(codes(), std::vector<std::string>{"PG_POSITION_FALLBACK"});
    }
    // Cadastral objects fall back without a record.
    auto parcel = record("EGB_DzialkaEwidencyjna");
    parcel->coordinates = {{1.0, 2.0}};
    place(*parcel);
    EXPECT_TRUE(codes().empty());
}

TEST_F(LabelPlacement, PipeAtTheMiddleOfItsRun) {
    auto pipe = record("GES_PrzewodWodociagowy");
    pipe->coordinates = {{0.0, 0.0}, {0.0, 10.0}};
    auto p = place(*pipe);
    // In drawing axes the run goes from (0, 0) to (10, 0), so its middle is (5, 0) and its angle
    // 0.
    EXPECT_EQ(*p.point, std::make_pair(5.0, 0.0));
    EXPECT_EQ(p.rotation, 0.0);
    EXPECT_TRUE(p.centred);
    EXPECT_EQ(codes(), std::vector<std::string>{"PG_POSITION_FALLBACK"});
    // The attribute rotation overrides; one that does not convert is ignored.
    pipe->attributes.set("label_rotation", Value(std::numbers::pi / 2));
    // The attribute angle is read like a source angle, so pi/2 gives -90 and replaces the
    // direction of the run.
    EXPECT_DOUBLE_EQ(place(*pipe).rotation, -90.0);
    pipe->attributes.set("label_rotation", Value("abc"));
    EXPECT_EQ(place(*pipe).rotation, 0.0);
    // A single pair: the centre rule.
    auto single = record("GES_PrzewodWodociagowy");
    single->coordinates = {{3.0, 4.0}};
    p = place(*single);
    EXPECT_EQ(*p.point, std::make_pair(4.0, 3.0));
    EXPECT_TRUE(p.centred);
}

TEST_F(LabelPlacement, ElevationPointOnItsParent) {
    auto point = record("GES_Rzedna");
    point->attributes.set("rzedna_label_position_on_parent",
                          Value::tuple({Value(1.0), Value(2.0)}));
    point->attributes.set("rzedna_label_rotation_on_parent", Value(30));
    auto p = place(*point);
    EXPECT_EQ(*p.point, std::make_pair(2.0, 1.0));
    // Unlike label_rotation, this angle is already in drawing degrees: 30 stays 30, neither
    // converted nor negated.
    EXPECT_EQ(p.rotation, 30.0);
    EXPECT_EQ(codes(), std::vector<std::string>{"PG_POSITION_FALLBACK"});
    // A rotation that does not convert reads as 0.0.
    point->attributes.set("rzedna_label_rotation_on_parent", Value("abc"));
    EXPECT_EQ(place(*point).rotation, 0.0);
    point->attributes.set("label_rotation", Value("x"));
    // Two unreadable angles in a row still end at 0.0 and not in an error.
    EXPECT_EQ(place(*point).rotation, 0.0);
}

TEST_F(LabelPlacement, BuildingsAlongTheirLongestEdge) {
    auto building = record("OT_BudynekNiewykazanyWEGIB");
    building->geometry_type = rf::GeometryType::POLYGON;
    // The edges measure about 14.14, 1 and 13.45. The first is the longest and runs at 45 degrees;
    // the closing edge would give about 48.
    building->coordinates = {{0.0, 0.0}, {10.0, 10.0}, {10.0, 9.0}, {0.0, 0.0}};
    EXPECT_NEAR(place(*building).rotation, 45.0, 1e-9);
    building->attributes.set("label_rotation", Value(0.0));
    // An explicit angle of zero counts as given and beats the 45 degrees of the edge.
    EXPECT_EQ(place(*building).rotation, 0.0);
    auto two = record("OT_BudynekNiewykazanyWEGIB");
    two->coordinates = {{0.0, 0.0}, {10.0, 10.0}};
    EXPECT_EQ(place(*two).rotation, 0.0);
    auto empty = record("OT_Budowle");
    const auto p = place(*empty);
    // Without a source position or coordinates there is no point at all, so callers must test it
    // before reading it.
    EXPECT_FALSE(p.point);
    EXPECT_EQ(p.rotation, 0.0);
}

TEST_F(LabelPlacement, Justification) {
    auto obj = record("OT_Budowle", {{"label_justification", Value(7)}});
    // A justification held in a field counts only together with a label position; one held in the
    // attribute map, as below, stands by itself.
    EXPECT_EQ(detail::explicit_label_justification(*obj), std::nullopt);
    obj->set_field("label_position", Value::tuple({Value(1.0), Value(2.0)}));
    EXPECT_EQ(detail::explicit_label_justification(*obj), 7);
    auto attr = record("OT_Budowle");
    attr->attributes.set("label_justification", Value("3"));
    EXPECT_EQ(detail::explicit_label_justification(*attr), 3);

    // Numbers are cut towards zero, so 7.9 gives 7 and -0.5 gives 0, and true counts as 1. Text
    // must spell a whole number: " 7 " passes, "7.0" does not. NaN gives nothing.
    const std::pair<Value, std::optional<std::int64_t>> cases[] = {
        {Value(""), std::nullopt}, {Value("abc"), std::nullopt},
        {Value(7.5), 7},           {Value(7.9), 7},
        {Value(-0.5), 0},          {Value(true), 1},
        {Value(" 7 "), 7},         {Value("7.0"), std::nullopt},
        {Value(12), 12},           {Value(std::numeric_limits<double>::quiet_NaN()), std::nullopt},
        {Value(), std::nullopt},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(detail::coerce_label_justification(value), expected) << kal::py::py_repr(value);
    }
}

} // namespace
} // namespace kal::sketchboard::feature_bridge::testing
