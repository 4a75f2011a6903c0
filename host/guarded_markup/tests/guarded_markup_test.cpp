/*
 * Checks that both forms of the configuration carry the expected switches, and that parsing with
 * them behaves accordingly: strict by default, recovering on request, and without loading external
 * entities.
 */
#include <string>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "host/guarded_markup/guarded_markup.hpp"

namespace kal::host::guarded_markup {
namespace {

TEST(guarded_markup, the_plain_call_gives_a_fresh_strict_configuration) {
    kal::xml::ParserConfig first = safe_xml_parser();
    EXPECT_FALSE(first.recover);
    EXPECT_FALSE(first.remove_blank_text);
    EXPECT_FALSE(first.huge_tree);
    // Alters the caller's own copy; the next call must still return the default, so no
    // configuration is shared between callers.
    first.recover = true;
    EXPECT_FALSE(safe_xml_parser().recover);
    EXPECT_THROW(kal::xml::parse("<r><a></r>", safe_xml_parser()), XmlSyntaxError);
}

TEST(guarded_markup, the_keyword_form_sets_each_switch) {
    const struct {
        bool huge_tree;
        bool remove_blank_text;
        bool recover;
    } cases[] = {
        {true, true, true}, {true, false, false}, {false, true, false}, {false, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.huge_tree) + std::to_string(c.remove_blank_text) +
                     std::to_string(c.recover));
        const kal::xml::ParserConfig config =
            safe_xml_parser(c.huge_tree, c.remove_blank_text, c.recover);
        EXPECT_EQ(config.huge_tree, c.huge_tree);
        EXPECT_EQ(config.remove_blank_text, c.remove_blank_text);
        EXPECT_EQ(config.recover, c.recover);
    }
}

TEST(guarded_markup, the_register_reader_form_reports_recovery_and_keeps_entities_off) {
    const kal::xml::ParserConfig config = safe_xml_parser(true, true, true);
    // The closing tag does not match the open one, an error that the strict form would throw on.
    const kal::xml::Document broken = kal::xml::parse("<r>\n  <a>x</b>\n</r>", config);
    EXPECT_TRUE(broken.recovered());
    const kal::xml::Document entity = kal::xml::parse(
        "<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>\n<r>&x;</r>", config);
    // An entity left unresolved is no syntax error: recovery stays unreported and the entity
    // contributes no text.
    EXPECT_FALSE(entity.recovered());
    EXPECT_EQ(entity.root().full_text(), "");
}

} // namespace
} // namespace kal::host::guarded_markup
