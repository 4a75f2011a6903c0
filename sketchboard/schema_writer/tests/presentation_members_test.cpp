/*
 * Checks single members of the presentation that swd::build_prezentacja_graficzna writes:
 * justification, label, reference, rotations and texts. A test puts values into the fields or the
 * attributes of an object, two separate stores that the builder ranks differently, and looks up
 * the result by local name with text_of. The last test also follows the shared counter in
 * swd::export_state(), from which label ids are numbered.
 */
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "sketchboard/schema_writer/tests/relations_support.hpp"

namespace schema_writer_test {
namespace {

using kal::Value;

using presentation_members = RelationsTest;

/// The text of the first element of that local name below the presentation, or "-".
std::string text_of(const kal::xml::Element& member, const std::string& local) {
    for (const auto& element : member.iter()) {
        if (element.local_name() == local) {
            // An element without text gives an empty string, so "-" is left to mean that no such
            // element was written.
            return element.text_or_empty();
        }
    }
    return "-";
}

TEST_F(presentation_members, justification_follows_the_attribute_then_the_field) {
    struct Case {
        const char* class_name;
        Value field;
        Value attribute;
        const char* expected;
    };
    // A field of 5 is written as 1 for EGB_Budynek, while the same 5 as an attribute, or as the
    // field of an OT_Budowle, stays 5. An empty attribute over an empty field ends at 5 as well.
    const Case cases[] = {
        {"EGB_Budynek", Value(5), Value(), "1"},  {"EGB_Budynek", Value(5), Value(5), "5"},
        {"EGB_Budynek", Value(), Value(""), "5"}, {"OT_Budowle", Value(5), Value(), "5"},
        {"OT_Budowle", Value(7), Value(), "7"},   {"EGB_Budynek", Value(""), Value("3"), "3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.class_name) + " " + kal::py::py_repr(c.field) + " " +
                     kal::py::py_repr(c.attribute));
        auto obj = object(c.class_name, "X1");
        obj->coordinates = {{1, 1}};
        // The third member does not make the position unusable; the label is still written.
        obj->set_field("label_position", Value::list({Value(1.0), Value(2.0), Value(9.0)}));
        obj->set_field("label_justification", c.field);
        // A none case leaves the key out altogether instead of storing none under it.
        if (!c.attribute.is_none()) {
            obj->attributes.set("label_justification", c.attribute);
        }
        const auto member = swd::build_prezentacja_graficzna(*obj, "egb", SRS);
        EXPECT_EQ(text_of(member, "justyfikacja"), c.expected);
        EXPECT_EQ(text_of(member, "pos").substr(0, 4), "1.00");
    }
}

TEST_F(presentation_members, a_label_needs_its_position_and_a_reference_needs_a_label) {
    auto obj = object("EGB_Budynek", "B1");
    obj->coordinates = {{1, 1}};
    obj->set_field("label_reference_position", Value::list({Value(1.0), Value(1.0)}));
    // A map with x alone is no position. The label is left out, and the valid reference above does
    // not bring it back.
    obj->set_field("label_position", Value::map({{"x", Value(1.0)}}));
    EXPECT_EQ(text_of(swd::build_prezentacja_graficzna(*obj, "egb", SRS), "etykieta"), "-");
    obj->set_field("label_position", Value::tuple({Value(2.0), Value(3.0)}));
    // The text "1 1" is not taken as a pair, so the reference goes missing while its label stays.
    obj->set_field("label_reference_position", Value("1 1"));
    const auto member = swd::build_prezentacja_graficzna(*obj, "egb", SRS);
    EXPECT_NE(text_of(member, "etykieta"), "-");
    EXPECT_EQ(text_of(member, "odnosnik"), "-");
}

TEST_F(presentation_members, label_rotation_turns_the_other_way_and_bad_rotations_are_left_out) {
    const double pi = 3.14159265358979323846;
    auto obj = object("OT_Budowle", "S1");
    obj->coordinates = {{1, 1}};
    obj->set_field("label_position", Value::list({Value(1.0), Value(1.0)}));
    // A quarter turn is written as 2*pi - pi/2 = 3*pi/2. The infinite symbol rotation yields no
    // element at all.
    obj->attributes.set("label_rotation", Value(pi / 2));
    obj->attributes.set("symbol_rotation", Value(std::numeric_limits<double>::infinity()));
    auto member = swd::build_prezentacja_graficzna(*obj, "ot2021", SRS);
    EXPECT_EQ(text_of(member, "katObrotu"), kal::py::py_repr(Value(3 * pi / 2)));
    // Looks among the direct children, where the symbol rotation would stand. The label's own
    // katObrotu lies deeper and was found by text_of just before.
    EXPECT_EQ(
        member.element_children().at(0).find("{" + swd::namespace_of("ot2021") + "}katObrotu"),
        std::nullopt);
    obj->attributes.set("label_rotation", Value("0"));
    // A text that is no number is skipped here without an exception, although
    // swd::format_kat_obrotu throws on such a text.
    obj->attributes.set("symbol_rotation", Value("nie liczba"));
    member = swd::build_prezentacja_graficzna(*obj, "ot2021", SRS);
    EXPECT_EQ(text_of(member, "katObrotu"), "0");
}

TEST_F(presentation_members, control_points_carry_no_names_or_texts) {
    auto obj = object("OS_PunktOsnowyPoziomej", "OS1");
    obj->coordinates = {{1, 1}};
    obj->attributes.set("label_text", Value("1234"));
    obj->set_field("label_position", Value::list({Value(1.0), Value(1.0)}));
    // A copy taken before the build; one build with a label moves the counter on by one.
    const auto counter = swd::export_state().pg_counter;
    const auto member = swd::build_prezentacja_graficzna(*obj, "os", SRS);
    EXPECT_EQ(text_of(member, "name"), "-");
    EXPECT_EQ(text_of(member, "tekst"), "-");
    EXPECT_NE(text_of(member, "etykieta"), "-");
    EXPECT_EQ(swd::export_state().pg_counter, counter + 1);
    // Two builds of one object share the presentation id, not the label point ids.
    const auto again = swd::build_prezentacja_graficzna(*obj, "os", SRS);
    // The first id belongs to the presentation itself, the last to the label point. The label id
    // contains the counter value, which has moved on between the two builds.
    EXPECT_EQ(ids(member.element_children().at(0)).front(),
              ids(again.element_children().at(0)).front());
    EXPECT_NE(ids(member.element_children().at(0)).back(),
              ids(again.element_children().at(0)).back());
}

} // namespace
} // namespace schema_writer_test
