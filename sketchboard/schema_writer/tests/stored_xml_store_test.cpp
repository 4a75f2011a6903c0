/*
 * Checks that stored XML texts read ahead in batches give the same results as texts read one by
 * one. Each comparison first builds its expected strings with the free functions, before a
 * StoredXmlStore exists, and then reads the same texts through a store. Outlines, members and
 * whole trees are turned into plain strings, with "none" for a text that gives no result, so that
 * the outcomes of different reading paths can be compared directly. The last tests vary the number
 * of worker threads and expect the outcome to stay the same.
 */
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/sys/threads.hpp"
#include "common/value/value.hpp"
#include "common/xml/xml.hpp"
#include "sketchboard/schema_writer/detail/internal.hpp"
#include "sketchboard/schema_writer/tests/source_support.hpp"

namespace {

using namespace schema_writer_test;

class stored_xml_store : public SourceTest {};

// Texts that read alike one by one and in a batch, and texts that a batch
// must not accept although they would fit inside one.
std::vector<std::string> sample_texts() {
    // The order matters: the outline test names samples 0, 4, 5, 6 and 12 by position, so a new
    // sample belongs at the end.
    return {
        with_ns(
            R"(<egb:EGB_Budynek NS gml:id="B1"><egb:a gml:id="G1"/><!-- c --></egb:EGB_Budynek>)"),
        with_ns("  \n<egb:EGB_Budynek NS gml:id=\"B2\">\n  <egb:b>x &amp; "
                "y</egb:b>\n</egb:EGB_Budynek>\n "),
        with_ns(R"(<!-- first --><egb:EGB_Budynek NS gml:id="B3"/>)"),
        with_ns(R"(<?xml version="1.0"?><egb:EGB_Budynek NS gml:id="B4"/>)"),
        with_ns(R"(<egb:EGB_Budynek NS gml:id="B5"/><egb:EGB_Budynek NS gml:id="B6"/>)"),
        with_ns(R"(&#32;<egb:EGB_Budynek NS gml:id="B7"/>)"),
        with_ns(R"(<egb:EGB_Budynek NS gml:id="B8"/>&#32;<!-- after -->)"),
        with_ns(R"(<egb:EGB_Budynek NS gml:id="B9">)"),
        with_ns(R"(</egb:EGB_Budynek>)"),
        R"(<x:Undeclared gml:id="U1"/>)",
        "just text",
        "",
        with_ns(
            R"(<egb:EGB_Budynek NS gml:id="B10"><egb:c gml:id="G2"/><egb:d gml:id="G2"/></egb:EGB_Budynek>)"),
    };
}

/// The samples many times over, so that they are read in several batches
/// on several threads, a faulty text in nearly every batch.
std::vector<kal::Value> many_texts() {
    // 60 rounds of 13 samples make 780 values. The text at i equals sample i % 13, yet each one is
    // a value of its own, which the hand-out tests below depend on.
    std::vector<kal::Value> texts;
    for (int round = 0; round < 60; ++round) {
        for (const auto& text : sample_texts()) {
            texts.emplace_back(text);
        }
    }
    return texts;
}

// The comma after each identifier keeps repeated ones visible: a root B10 with two children G2
// ends in "B10,G2,G2,".
std::string outline_text(const std::optional<swd::StoredXmlOutline>& outline) {
    if (!outline) {
        return "none";
    }
    std::string text = outline->root_local_name + "|" + outline->root_id + "|";
    for (const auto& id : outline->element_ids) {
        text += id + ",";
    }
    return text;
}

std::string member_text(const std::optional<kal::xml::Element>& member) {
    return member ? kal::xml::serialize_element(*member) : std::string("none");
}

TEST_F(stored_xml_store, outlines_read_ahead_match_outlines_read_alone) {
    const auto texts = many_texts();
    std::vector<std::string> alone;
    for (const auto& text : texts) {
        alone.push_back(outline_text(swd::stored_xml_outline(text)));
    }
    swd::StoredXmlStore store;
    store.read_outlines(texts);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(texts[i].as_str());
        // The pointer must be set even for a text without an outline; that case is told by the
        // empty optional behind it.
        ASSERT_NE(store.outline(texts[i]), nullptr);
        EXPECT_EQ(outline_text(swd::stored_xml_outline(texts[i])), alone[i]);
    }
    EXPECT_EQ(alone[0], "EGB_Budynek|B1|B1,G1,");
    EXPECT_EQ(alone[4], "none"); // two roots
    EXPECT_EQ(alone[5], "none"); // a character before the root
    EXPECT_EQ(alone[6], "none"); // a character after the root
    EXPECT_EQ(alone[12], "EGB_Budynek|B10|B10,G2,G2,");
}

TEST_F(stored_xml_store, members_read_ahead_match_members_built_alone) {
    const auto texts = many_texts();
    std::vector<std::string> alone;
    for (const auto& text : texts) {
        const auto root = swd::parse_stored_root(text);
        alone.push_back(
            member_text(root ? std::optional(swd::new_feature_member(*root)) : std::nullopt));
    }
    // The flag says in which form a text is wanted: true for a finished member, fetched with
    // take_member, false for a parsed tree.
    std::vector<std::pair<kal::Value, bool>> wanted;
    for (const auto& text : texts) {
        wanted.emplace_back(text, true);
    }
    swd::StoredXmlStore store;
    store.read_ahead(wanted);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(texts[i].as_str());
        const auto member = store.take_member(texts[i]);
        // A text that does not parse gives nothing; its reader finds out itself.
        EXPECT_EQ(member_text(member), alone[i]);
        // The second take must come back empty although equal texts from other rounds still wait
        // in the store, and the one at i + 13 must still give its member later. Equal texts in
        // separate values are therefore separate requests, while the copy in the wanted list
        // counts as the same value as texts[i].
        EXPECT_FALSE(store.take_member(texts[i])) << "handed out twice";
    }
}

TEST_F(stored_xml_store, a_tree_read_ahead_is_handed_out_once_and_then_parsed_again) {
    const kal::Value text(with_ns(R"(<egb:EGB_Budynek NS gml:id="B1"><egb:a/></egb:EGB_Budynek>)"));
    swd::StoredXmlStore store;
    store.read_ahead({{text, false}});
    const auto first = swd::parse_stored_root(text);
    ASSERT_TRUE(first);
    // The caller may change the tree it was given. Removing the only child shows that the second
    // call returns a fresh parse, which has the child again, and not the changed tree.
    kal::xml::remove(first->element_children().front());
    const auto second = swd::parse_stored_root(text);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->element_children().size(), 1u);
}

/// What a store hands out for the texts read ahead, then in the background.
std::string read_ahead_outcome(const std::vector<kal::Value>& texts) {
    std::vector<std::pair<kal::Value, bool>> first;
    std::vector<std::pair<kal::Value, bool>> second;
    // The first 390 texts are read ahead and the other 390 in the background. Every third text is
    // wanted as a tree; as 13 and 3 share no factor, each sample is asked for in both forms within
    // each half.
    for (std::size_t i = 0; i < texts.size(); ++i) {
        (i < texts.size() / 2 ? first : second).emplace_back(texts[i], i % 3 != 0);
    }
    std::string outcome;
    swd::StoredXmlStore store;
    store.read_outlines(texts);
    for (const auto& text : texts) {
        outcome += outline_text(*store.outline(text)) + "\n";
    }
    const auto take = [&](const std::vector<std::pair<kal::Value, bool>>& wanted) {
        for (const auto& [text, as_member] : wanted) {
            if (as_member) {
                outcome += member_text(store.take_member(text)) + "\n";
            } else {
                const auto tree = store.take_parsed(text);
                outcome +=
                    (tree ? kal::xml::serialize_element(tree->root()) : std::string("none")) + "\n";
            }
        }
    };
    store.read_ahead(first);
    // The background reading starts before the first half is taken, so both kinds of reading are
    // under way in one store. The second half is taken only after use_background().
    store.read_ahead_in_background(second);
    take(first);
    store.use_background();
    take(second);
    return outcome;
}

TEST_F(stored_xml_store, by_default_every_text_is_read_on_the_callers_thread) {
    const auto texts = many_texts();
    EXPECT_EQ(sw::worker_threads(), 1u);
    const std::size_t started = kal::threads::threads_started();
    const std::string one = read_ahead_outcome(texts);
    EXPECT_EQ(kal::threads::threads_started(), started);
    // Something was read ahead: members and trees, not only "none".
    EXPECT_NE(one.find("featureMember"), std::string::npos);
    EXPECT_NE(one.find("<egb:EGB_Budynek"), std::string::npos);

    // With several workers the last check expects new threads to have been started, so it is left
    // out on a machine with a single hardware thread.
    if (kal::threads::hardware_threads() < 2) {
        GTEST_SKIP() << "one core";
    }
    sw::set_worker_threads(4);
    EXPECT_EQ(read_ahead_outcome(texts), one);
    EXPECT_GT(kal::threads::threads_started(), started);
}

TEST_F(stored_xml_store, a_thread_count_of_zero_counts_as_one) {
    sw::set_worker_threads(0);
    EXPECT_EQ(sw::worker_threads(), 1u);
    sw::set_worker_threads(3);
    EXPECT_EQ(sw::worker_threads(), 3u);
    sw::reset_for_tests();
    EXPECT_EQ(sw::worker_threads(), 1u);
}

} // namespace
