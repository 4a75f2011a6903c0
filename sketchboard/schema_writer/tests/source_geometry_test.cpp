/*
 * Checks three helpers for source geometry: comparing position lists and rings, choosing the
 * primary part of a multi-part geometry, and copying the source geometria under new identifiers.
 * Parts are read from object attributes, where surface parts take precedence over curve members.
 * The copy is made from the stored source text, and an unusable text gives no element instead of
 * an exception.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sketchboard/schema_writer/tests/test_support.hpp"

namespace {

using namespace schema_writer_test;
using kal::Value;

class source_geometry : public SchemaWriterTest {};

// Makes a position of two numbers, the least that coordinates_match accepts.
Value pos(double a, double b) { return Value::list({a, b}); }

} // namespace

TEST_F(source_geometry, position_lists_match_within_the_tolerance) {
    struct Case {
        const char* name;
        Value left;
        Value right;
        bool expected;
    };
    // None counts as an empty list. The tolerance is inclusive, so 1e-9 apart matches and 2e-9
    // does not. Only the first two numbers are compared, which is why 3.0 against 99.0 passes. A
    // closing point is not made up for: four positions never match three. A position with fewer
    // than two numbers matches nothing, not even its equal. Equal values of 1e308 must match, so
    // the comparison may not overflow on the way.
    const std::vector<Case> cases = {
        {"none and empty", Value(), Value::list(), true},
        {"one and empty", Value::list({pos(0, 0)}), Value::list(), false},
        {"at the tolerance", Value::list({pos(0, 0)}), Value::list({pos(0, 1e-9)}), true},
        {"beyond the tolerance", Value::list({pos(0, 0)}), Value::list({pos(0, 2e-9)}), false},
        {"third number ignored", Value::list({Value::list({1.0, 2.0, 3.0})}),
         Value::list({Value::tuple({1.0, 2.0, 99.0})}), true},
        {"closed against open", Value::list({pos(0, 0), pos(1, 0), pos(0, 1), pos(0, 0)}),
         Value::list({pos(0, 0), pos(1, 0), pos(0, 1)}), false},
        {"a short position", Value::list({Value::list({1.0})}), Value::list({Value::list({1.0})}),
         false},
        {"huge coordinates", Value::list({pos(1e308, 1e308)}), Value::list({pos(1e308, 1e308)}),
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(swd::coordinates_match(c.left, c.right), c.expected);
    }
    // Rings follow the same rule for None as positions do, and a differing number of rings is a
    // mismatch.
    EXPECT_TRUE(swd::rings_match(Value(), Value::list()));
    EXPECT_FALSE(swd::rings_match(Value::list({Value::list({pos(0, 0)})}), Value()));
    EXPECT_TRUE(swd::rings_match(Value::list({Value::list({pos(0, 0)})}),
                                 Value::list({Value::list({pos(0, 0)})})));
}

TEST_F(source_geometry, the_outline_member_chooses_the_primary_positions) {
    auto obj = make("EGB_Budowle");
    // The coordinates 1, 2 and 3 tell which member was picked, so an expected value is always the
    // zero-based index plus one.
    obj->attributes.set("_gml_curve_members",
                        Value::list({Value::map({{"coords", Value::list({pos(1, 1)})}}),
                                     Value::map({{"coords", Value::list({pos(2, 2)})}}),
                                     Value::map({{"coords", Value::list({pos(3, 3)})}})}));
    struct Case {
        Value index;
        double expected;
    };
    // A number held as text is accepted, so "2" picks the third member. A missing, non-numeric,
    // negative or too large index falls back to the first member.
    const std::vector<Case> cases = {
        {Value(), 1},  {Value("2"), 3},   {Value(1), 2},
        {Value(7), 1}, {Value("abc"), 1}, {Value(-1), 1},
    };
    for (const auto& c : cases) {
        // The repr form shows the quotes, so a text index can be told from a number in a failure
        // message.
        SCOPED_TRACE(kal::py::py_repr(c.index));
        obj->attributes.set("_gml_multicurve_outline_member_index", c.index);
        const Value primary = swd::source_multipart_primary_coordinates(*obj);
        // Must stop the test on failure, since the next line reads the first position.
        ASSERT_EQ(primary.size(), 1u);
        EXPECT_EQ(primary.at(0).at(0).as_float(), c.expected);
    }
    // The count covers all curve members, whichever of them the index chose.
    EXPECT_EQ(swd::source_geometry_part_count(*obj), 3u);
    // Curve members carry no interior rings, so the result is empty.
    EXPECT_TRUE(swd::source_multipart_primary_interior_rings(*obj).empty());

    // Surface parts decide when both are present.
    obj->attributes.set(
        "_gml_surface_parts",
        Value::list({Value::map({{"coordinates", Value::list({pos(9, 9)})},
                                 {"interior_rings", Value::list({Value::list({pos(8, 8)})})}})}));
    // The curve members and their index are still set, yet positions, rings and count now all come
    // from the one surface part.
    EXPECT_EQ(swd::source_multipart_primary_coordinates(*obj).at(0).at(0).as_float(), 9);
    EXPECT_EQ(swd::source_multipart_primary_interior_rings(*obj).size(), 1u);
    EXPECT_EQ(swd::source_geometry_part_count(*obj), 1u);

    auto plain = make("EGB_Budowle");
    // An object with neither attribute gives empty results and a count of zero.
    EXPECT_TRUE(swd::source_multipart_primary_coordinates(*plain).empty());
    EXPECT_EQ(swd::source_geometry_part_count(*plain), 0u);
}

TEST_F(source_geometry, the_source_geometria_is_copied_with_new_identifiers) {
    auto obj = make("EGB_Budynek");
    // The new identifiers are built from this value, giving geom_b1_1 and so on.
    obj->lokalny_id = "b1";
    // The processing instruction, the comment and the white space before geometria have to be
    // passed over. The first ring has an empty gml:id, which tests that blank identifiers are left
    // alone.
    obj->attributes.set(
        rf::SOURCE_FEATURE_XML_ATTR,
        R"(<egb:EGB_Budynek xmlns:egb="ewidencjaGruntowIBudynkow:1.0" xmlns:gml="http://www.opengis.net/gml/3.2">
  <?pi x?><!-- before -->
  <egb:geometria><gml:MultiSurface gml:id="m" srsName="urn:ogc:def:crs:EPSG::2177"><gml:surfaceMember><gml:Polygon gml:id="p1"><gml:exterior><gml:LinearRing gml:id=""><gml:posList>1.123 2.000 3 4 5 6 1.123 2.000</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon></gml:surfaceMember><gml:surfaceMember><gml:Polygon gml:id="p2"><gml:exterior><gml:LinearRing><gml:posList>7 8 9 10 11 12 7 8</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon></gml:surfaceMember></gml:MultiSurface></egb:geometria>
</egb:EGB_Budynek>)");
    const auto copy = swd::clone_source_geometry_element(*obj);
    ASSERT_TRUE(copy);
    // The copy has no parent, so it can be placed in another tree.
    EXPECT_FALSE(copy->parent().has_value());
    // Numbers run in document order: m becomes 1 and p1 becomes 2. The empty identifier stays
    // empty and uses up no number, so p2 becomes 3.
    EXPECT_EQ(ids(*copy), (std::vector<std::string>{"geom_b1_1", "geom_b1_2", "", "geom_b1_3"}));
    const std::string text = kal::xml::serialize_element(*copy);
    // The position text must survive character for character, including the trailing zeros of
    // 2.000, which parsing and formatting again could lose.
    EXPECT_NE(text.find("1.123 2.000 3 4 5 6 1.123 2.000"), std::string::npos);
    EXPECT_NE(text.find("srsName=\"urn:ogc:def:crs:EPSG::2177\""), std::string::npos);
    // The gml prefix is declared on the feature root, outside the copied element, so the copy
    // needs a declaration of its own.
    EXPECT_NE(text.find("xmlns:gml=\"http://www.opengis.net/gml/3.2\""), std::string::npos);

    // A text that does not parse, one without a geometria and an empty one all give no element.
    for (const char* snapshot : {"not xml at all <", "<a><b/></a>", ""}) {
        SCOPED_TRACE(snapshot);
        obj->attributes.set(rf::SOURCE_FEATURE_XML_ATTR, snapshot);
        EXPECT_FALSE(swd::clone_source_geometry_element(*obj));
    }
}
