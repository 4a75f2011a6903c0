/*
 * Exercises the functions that turn a stored reference into the href written in an export. Their
 * results depend on the shared export state, which maps a lokalnyId to a gml:id and a gml:id to
 * its exported object. The fixture registers two buildings there, and some tests add entries by
 * hand to set one version of an object against another. References are tried one at a time first,
 * then as lists, where repeats are judged by the resolved target and not by the text given.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sketchboard/schema_writer/tests/relations_support.hpp"

namespace schema_writer_test {
namespace {

using kal::Value;

// Two buildings of one class are registered, G1 with lokalnyId L1 and H1 with X9. The set-up of
// the base class runs first, before anything is put into the export state.
class export_references : public RelationsTest {
protected:
    void SetUp() override {
        RelationsTest::SetUp();
        // G1 is the version written now of lokalnyId L1; H1 is a closed
        // version of the same object carried in the same file.
        current = object("EGB_Budynek", "G1", "L1");
        closed = object("EGB_Budynek", "H1", "X9");
        register_export({current, closed});
        // The closed version's own lokalnyId would map to H1; make L1 name it
        // too, as a closed version of the same object does.
        swd::export_state().export_gml_id_by_local_id.set("X9", "H1");
    }
    ObjectPtr current;
    ObjectPtr closed;
};

TEST_F(export_references, blank_references_give_nothing_from_every_form) {
    // The last two values are not empty as text, but nothing is left of them once spaces and the
    // marker are gone. The result is then an empty string and not a bare "#".
    for (const Value& value : {Value(), Value(""), Value("   "), Value("#"), Value(" # ")}) {
        SCOPED_TRACE(kal::py::py_repr(value));
        EXPECT_EQ(swd::strip_href_marker(value), "");
        EXPECT_EQ(swd::extract_local_id_from_href(value), "");
        EXPECT_EQ(swd::resolve_export_target_id_from_href(value), "");
        EXPECT_EQ(swd::resolve_export_href(value), "");
        EXPECT_EQ(swd::resolve_current_export_href(value), "");
    }
    EXPECT_TRUE(swd::resolve_export_hrefs(Value()).empty());
}

TEST_F(export_references, marker_and_local_id_extraction_follow_the_text) {
    struct Case {
        const char* value;
        const char* stripped;
        const char* local;
    };
    // Outer spaces go first, then one marker, and what follows the marker is kept: "##G1" gives
    // "#G1" and "# G1" keeps its space. For the lokalnyId the text is split at underscores and the
    // part before the last is taken, provided there are at least three parts. So "p_q_r_s" gives
    // "r", while "a_b" has two parts and stays whole.
    const Case cases[] = {
        {"  #G1  ", "G1", "G1"},
        {"##G1", "#G1", "#G1"},
        {"# G1", " G1", " G1"},
        {"NS_a_b", "NS_a_b", "a"},
        {"a_b", "a_b", "a_b"},
        {"PL.X_L1-x_2024-01-01T00-00-00", "PL.X_L1-x_2024-01-01T00-00-00", "L1-x"},
        {"p_q_r_s", "p_q_r_s", "r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(swd::strip_href_marker(Value(c.value)), c.stripped);
        EXPECT_EQ(swd::extract_local_id_from_href(Value(c.value)), c.local);
    }
}

TEST_F(export_references, exported_targets_resolve_to_their_written_gml_id) {
    EXPECT_EQ(swd::resolve_export_href(Value("  #G1  ")), "#G1");
    EXPECT_EQ(swd::resolve_current_export_href(Value("  #G1  ")), "#G1");
    // A full identifier of an older version of L1.
    const Value older("PL.PZGIK.1004.EGIB_L1_2020-01-01T00-00-00");
    // The part before the last is L1, which the state maps to G1. An identifier of a version that
    // is not in the export thus leads to the version that is.
    EXPECT_EQ(swd::resolve_export_target_id_from_href(older), "G1");
    EXPECT_EQ(swd::resolve_export_href(older), "#G1");
    EXPECT_EQ(swd::resolve_current_export_href(older), "#G1");
}

TEST_F(export_references, the_current_form_redirects_an_exported_version_to_the_one_written_now) {
    // H1 is exported, but its lokalnyId (taken from "A_L1_v") maps to G1.
    swd::export_state().export_object_by_gml_id.set("A_L1_v", closed);
    EXPECT_EQ(swd::resolve_export_href(Value("A_L1_v")), "#A_L1_v");
    // The lokalnyId is read from the text of the reference, not from the object registered under
    // it. That object has X9, which maps to H1, so reading it from there would give "#H1".
    EXPECT_EQ(swd::resolve_current_export_href(Value("A_L1_v")), "#G1");
}

TEST_F(export_references, references_outside_the_export_keep_their_target) {
    struct Case {
        const char* value;
        const char* href;
    };
    const Case cases[] = {
        {" other ", "#other"},        {"#other", "#other"},           {" urn:x:y ", "urn:x:y"},
        {"http://a/b", "http://a/b"}, {"https://a/b", "https://a/b"}, {"HTTP://a", "#HTTP://a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(swd::resolve_export_href(Value(c.value)), c.href);
        EXPECT_EQ(swd::resolve_current_export_href(Value(c.value)), c.href);
    }
}

TEST_F(export_references, a_local_id_mapped_to_the_empty_text_counts_as_not_exported) {
    swd::export_state().export_gml_id_by_local_id.set("RAW", "");
    EXPECT_EQ(swd::resolve_export_target_id_from_href(Value("RAW")), "");
    // The entry is found but its target is empty. The reference then keeps its own text, since
    // using the empty target would produce a bare "#".
    EXPECT_EQ(swd::resolve_current_export_href(Value("RAW")), "#RAW");
    EXPECT_EQ(swd::resolve_current_export_href(Value("G1")), "#G1");
}

TEST_F(export_references, lists_resolve_in_order_without_repeats_of_the_resolved_href) {
    const Value values = Value::list(
        {Value("x"), Value("PL_L1_v1"), Value(""), Value("#G1"), Value("y"), Value("x")});
    // "PL_L1_v1" resolves to G1, so the later "#G1" is a repeat although the two texts differ. The
    // blank entry adds nothing, and the second "x" is dropped.
    EXPECT_EQ(swd::resolve_export_hrefs(values), (std::vector<std::string>{"#x", "#G1", "#y"}));
}

TEST_F(export_references, a_joined_element_and_lone_references_name_each_reference_once) {
    struct Case {
        const char* name;
        std::vector<const char*> values;
        std::vector<std::string> hrefs;
    };
    // References joined by "|" stay one element and are written without the marker, while a lone
    // one gets it. In the first case y, G1 and x have already been named inside the joined
    // element, which leaves z alone. A joined element with no new reference adds no entry at all.
    const Case cases[] = {
        // The register's joined element first, then the same parcels one by one.
        {"joined first", {"x|PL_L1_v1|y", "y", "#G1", "z", "x"}, {"x|G1|y", "#z"}},
        // References written alone first leave in a joined element only the others.
        {"lone first", {"#x", "y|x|z"}, {"#x", "y|z"}},
        {"a joined element all named before", {"x", "G1", "#x|PL_L1_v1"}, {"#x", "#G1"}},
        {"a reference twice in one element", {"x|x|y"}, {"x|y"}},
        {"separate elements", {"x", "y"}, {"#x", "#y"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kal::ValueList values;
        for (const char* value : c.values) {
            values.emplace_back(value);
        }
        EXPECT_EQ(swd::resolve_export_hrefs(Value::list(std::move(values))), c.hrefs);
    }
}

TEST_F(export_references, objects_of_a_class_come_as_an_independent_copy) {
    auto listed = swd::get_exported_objects_by_type("EGB_Budynek");
    ASSERT_EQ(listed.size(), 2u);
    // The comparison is between pointers: the list is a copy, but the objects in it are the
    // registered ones, and a change to them is seen by the export.
    EXPECT_EQ(listed[0], current);
    listed.clear();
    EXPECT_EQ(swd::get_exported_objects_by_type("EGB_Budynek").size(), 2u);
    EXPECT_TRUE(swd::get_exported_objects_by_type("EGB_DzialkaEwidencyjna").empty());
}

} // namespace
} // namespace schema_writer_test
