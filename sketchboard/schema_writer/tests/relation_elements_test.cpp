/*
 * Checks how relations between exported objects become xlink elements, and what happens when a
 * relation is already empty in the source file. References are normalised to an href, resolved
 * against the objects passed to register_export, and appended to a scratch feature whose outline
 * is then compared. For objects that carry a source snapshot, the state of a relation in that XML
 * decides whether its emptiness is kept and reported. The resolving lookups depend on
 * register_export having run first, and the warnings gather in a shared store until
 * pop_source_defect_warnings takes them out.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/register_features/register_features.hpp"
#include "sketchboard/schema_writer/tests/relations_support.hpp"

namespace schema_writer_test {
namespace {

using kal::Value;

// The snapshot is parsed as a document of its own, so its root has to declare the prefixes that
// the children use.
constexpr const char* kNs =
    R"(xmlns:egb="ewidencjaGruntowIBudynkow:1.0" xmlns:xlink="http://www.w3.org/1999/xlink" xmlns:gml="http://www.opengis.net/gml/3.2")";

/// A source snapshot of a parcel whose direct children are `children`.
std::string snapshot(const std::string& children) {
    return std::string("<egb:EGB_DzialkaEwidencyjna ") + kNs + " gml:id=\"D1\">" + children +
           "</egb:EGB_DzialkaEwidencyjna>";
}

// The snapshot travels as text in an attribute of the object, which is where the source state is
// read from.
ObjectPtr parcel_with_snapshot(const std::string& children, std::string change_type = "modified") {
    auto parcel = object("EGB_DzialkaEwidencyjna", "D1", "L1", std::move(change_type));
    parcel->attributes.set(rf::SOURCE_FEATURE_XML_ATTR, Value(snapshot(children)));
    return parcel;
}

using relation_elements = RelationsTest;

TEST_F(relation_elements, references_take_their_normal_form) {
    struct Case {
        Value value;
        const char* href;
    };
    const Case cases[] = {
        {Value(), ""},
        {Value("   "), ""},
        {Value(" a b "), "#a b"},
        {Value(" #x "), "#x"},
        {Value("urn:a"), "urn:a"},
        {Value("https://h/p"), "https://h/p"},
        {Value("HTTPS://h"), "#HTTPS://h"},
        {Value(12), "#12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(kal::py::py_repr(c.value));
        EXPECT_EQ(swd::normalize_xlink_href(c.value), c.href);
    }
}

TEST_F(relation_elements, a_relation_element_carries_href_then_simple_type_or_nothing) {
    const auto feature = scratch_feature();
    swd::append_xlink_relation(feature, "egb", "JRG2", Value("J1"));
    swd::append_xlink_relation(feature, "egb", "JRG2", Value("  "));
    // The last argument drops the leading #, so "#P1" is written as "P1". A value without one,
    // such as urn:p, is written as it is.
    swd::append_xlink_relation(feature, "egb", "punktGranicyDzialki", Value("#P1"), true);
    swd::append_xlink_relation(feature, "egb", "punktGranicyDzialki", Value("urn:p"), true);
    // The blank value still produced an element, but with neither href nor type.
    EXPECT_EQ(outline(feature), "Cecha(JRG2[href,type] JRG2 punktGranicyDzialki[href,type] "
                                "punktGranicyDzialki[href,type])");
    const auto children = feature.element_children();
    // Attributes are looked up by qualified name, with the namespace in braces before the local
    // name.
    const std::string href = std::string("{") + XLINK_NS + "}href";
    EXPECT_EQ(children[0].get(href).value_or(""), "#J1");
    EXPECT_EQ(children[0].get(std::string("{") + XLINK_NS + "}type").value_or(""), "simple");
    EXPECT_EQ(children[2].get(href).value_or(""), "P1");
    EXPECT_EQ(children[3].get(href).value_or(""), "urn:p");
    // The value is a valid reference, so the KeyError comes from the prefix ot, which this call
    // does not accept, unlike egb above.
    EXPECT_THROW(swd::append_xlink_relation(feature, "ot", "x", Value("a")), kal::KeyError);
}

TEST_F(relation_elements, references_are_collected_field_first_and_resolved_without_repeats) {
    // The target has the gml id G7 and the local id L7, so a reference by either can be shown to
    // end at #G7.
    auto target = object("EGB_DzialkaEwidencyjna", "G7", "L7");
    auto building = object("EGB_Budynek", "B1", "LB");
    register_export({target, building});
    // A field holding the empty text falls back to attributes; an empty
    // list is a value and contributes nothing.
    building->set_field("dzialka_zabudowana_ref", Value(""));
    building->attributes.set("dzialka_zabudowana_ref", Value("PL_L7_v1"));
    building->set_field("dzialki_zabudowane_refs", Value::list());
    building->attributes.set("dzialki_zabudowane_refs", Value::list({Value("never")}));
    // Traced through the three names: the empty field gives way to PL_L7_v1, which resolves
    // through L7 to #G7; the empty list adds nothing and hides "never"; here #G7 is a repeat and
    // is dropped, while "other" matches no exported object and is kept as #other.
    building->attributes.set("dzialkaZabudowana", Value::list({Value("#G7"), Value("other")}));
    EXPECT_EQ(
        swd::resolve_relation_list(
            *building, {"dzialka_zabudowana_ref", "dzialki_zabudowane_refs", "dzialkaZabudowana"}),
        (std::vector<std::string>{"#G7", "#other"}));
    // The single form returns the first reference of the list, and an empty string when no name
    // yields one.
    EXPECT_EQ(swd::resolve_relation_href(*building, {"dzialkaZabudowana"}), "#G7");
    EXPECT_EQ(swd::resolve_relation_href(*building, {"nothing"}), "");
}

TEST_F(relation_elements, class_lookups_list_the_exported_gml_ids) {
    register_export(
        {object("EGB_JednostkaEwidencyjna", "J1"), object("EGB_JednostkaEwidencyjna", "J2")});
    EXPECT_EQ(swd::first_exported_href_for_type("EGB_JednostkaEwidencyjna"), "#J1");
    EXPECT_EQ(swd::first_exported_href_for_type("EGB_ObrebEwidencyjny"), "");
    EXPECT_EQ(swd::exported_hrefs_for_type("EGB_JednostkaEwidencyjna"),
              (std::vector<std::string>{"#J1", "#J2"}));
    // A limit of 0 means no results, not an unlimited number. Without the argument both ids come
    // back.
    EXPECT_TRUE(swd::exported_hrefs_for_type("EGB_JednostkaEwidencyjna", 0).empty());
    EXPECT_EQ(swd::exported_hrefs_for_type("EGB_JednostkaEwidencyjna", 1),
              (std::vector<std::string>{"#J1"}));
}

TEST_F(relation_elements, a_required_relation_is_refused_with_the_object_label) {
    auto building = object("EGB_Budynek", "", "");
    // With gml id and local id both empty, the label in the message has to come from this
    // attribute.
    building->attributes.set("lokalny_id", Value("LB9"));
    EXPECT_EQ(error_message<kal::ValueError>([&] {
                  swd::require_relation_href(*building, "dzialkaZabudowana",
                                             "EGB_DzialkaEwidencyjna");
              }),
              "EGIB: EGB_Budynek (LB9) nie ma relacji dzialkaZabudowana do EGB_DzialkaEwidencyjna. "
              "Uzupelnij powiazanie budynku przed eksportem.");
}

TEST_F(relation_elements, the_source_state_of_a_relation_is_read_from_direct_children) {
    struct Case {
        const char* note;
        std::string children;
        // The expected state is in repr form, which separates a count from a word: 2 is a number,
        // while 'filled' carries quotes.
        const char* state;
    };
    const std::string href = R"( xlink:href="#J1")";
    // One filled element outweighs any blank ones; otherwise the state is the number of empty
    // elements, where a blank href counts as empty. Elements are matched by local name, so the
    // urn:x one counts. The nested one is not a direct child, which leaves 'absent'.
    const Case cases[] = {
        {"two empty", "<egb:JRG2/><egb:JRG2/>", "2"},
        {"one blank, one filled", "<egb:JRG2 xlink:href=\"  \"/><egb:JRG2" + href + "/>",
         "'filled'"},
        {"blank href only", "<egb:JRG2 xlink:href=\"  \"/>", "1"},
        {"another namespace counts", "<x:JRG2 xmlns:x=\"urn:x\"" + href + "/>", "'filled'"},
        {"nested deeper is not seen", "<egb:a><egb:JRG2" + href + "/></egb:a>", "'absent'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(
            kal::py::py_repr(swd::source_relation_state(*parcel_with_snapshot(c.children), "JRG2")),
            c.state);
    }
    // No snapshot, an empty one and one that cannot be parsed all give None. That differs from
    // 'absent', which says the source was read and the relation was not in it.
    auto without = object("EGB_DzialkaEwidencyjna", "D2");
    EXPECT_TRUE(swd::source_relation_state(*without, "JRG2").is_none());
    without->attributes.set(rf::SOURCE_FEATURE_XML_ATTR, Value(""));
    EXPECT_TRUE(swd::source_relation_state(*without, "JRG2").is_none());
    without->attributes.set(rf::SOURCE_FEATURE_XML_ATTR, Value("<egb:broken"));
    EXPECT_TRUE(swd::source_relation_state(*without, "JRG2").is_none());
}

TEST_F(relation_elements, an_empty_source_relation_is_kept_and_reported_once) {
    const auto parcel = parcel_with_snapshot("<egb:JRG2/><egb:JRG2/>");
    const auto feature = scratch_feature();
    // The state is 2, so two elements without attributes are appended, matching the count in the
    // source.
    EXPECT_TRUE(swd::keep_source_empty_relation(*parcel, feature, "egb", "JRG2"));
    EXPECT_EQ(outline(feature), "Cecha(JRG2 JRG2)");
    // A repeated call appends the elements again but does not repeat the warning: four elements,
    // one message.
    EXPECT_TRUE(swd::keep_source_empty_relation(*parcel, feature, "egb", "JRG2"));
    EXPECT_EQ(outline(feature), "Cecha(JRG2 JRG2 JRG2 JRG2)");
    EXPECT_EQ(
        sw::pop_source_defect_warnings(),
        (std::vector<std::string>{"EGB_DzialkaEwidencyjna D1: w pliku z zasobu relacja JRG2 jest "
                                  "pusta. Nowa wersja zachowuje ja tak jak w zasobie - zglos to do "
                                  "PODGiK."}));
}

TEST_F(relation_elements, a_missing_source_relation_is_kept_without_elements) {
    const auto feature = scratch_feature();
    // The snapshot has another child but not this relation. The result is true, which tells the
    // caller the gap is settled, although nothing was appended.
    EXPECT_TRUE(
        swd::keep_source_empty_relation(*parcel_with_snapshot("<egb:idDzialki>1</egb:idDzialki>"),
                                        feature, "egb", "lokalizacjaDzialki"));
    EXPECT_EQ(outline(feature), "Cecha");
    EXPECT_EQ(
        sw::pop_source_defect_warnings(),
        (std::vector<std::string>{"EGB_DzialkaEwidencyjna D1: w pliku z zasobu relacja "
                                  "lokalizacjaDzialki nie wystepuje. Nowa wersja zachowuje ja tak "
                                  "jak w zasobie - zglos to do PODGiK."}));
    // Without a snapshot nothing is known about the source, so there is no emptiness to keep and
    // the result is false.
    EXPECT_FALSE(swd::keep_source_empty_relation(*object("EGB_DzialkaEwidencyjna", "D3"), feature,
                                                 "egb", "JRG2"));
    // The source relation is filled, so it is not kept as empty either.
    EXPECT_FALSE(swd::keep_source_empty_relation(
        *parcel_with_snapshot("<egb:JRG2 xlink:href=\"#J\"/>"), feature, "egb", "JRG2"));
    // The earlier pop emptied the store, and neither refused call added a warning.
    EXPECT_TRUE(sw::pop_source_defect_warnings().empty());
}

} // namespace
} // namespace schema_writer_test
