#include <algorithm>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "common/text/decoding.hpp"
#include "sketchboard/drawing_loader/detail/source_text.hpp"
#include "sketchboard/drawing_loader/detail/tables.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"
#include "sketchboard/drawing_loader/tests/fixtures.hpp"

namespace kal::sketchboard::drawing_loader::detail {
namespace {

TEST(source_text, control_byte_set_holds_exactly_the_29_forbidden_bytes) {
    const auto& table = XML_INVALID_CONTROL_BYTES();
    int count = 0;
    for (int b = 0; b < 256; ++b) {
        count += table[static_cast<std::size_t>(b)] ? 1 : 0;
    }
    EXPECT_EQ(count, 29);
    EXPECT_TRUE(table[0]);
    EXPECT_TRUE(table[31]);
    EXPECT_FALSE(table[9]);
    EXPECT_FALSE(table[10]);
    EXPECT_FALSE(table[13]);
    EXPECT_FALSE(table[32]);
}

TEST(source_text, control_bytes_are_deleted_and_tab_newline_return_stay) {
    std::string bytes("a\x01"
                      "b\x1f"
                      "c\t\n\rd\x0b\x0c",
                      12);
    bytes.push_back('\0');
    bytes += "e";
    delete_invalid_control_bytes(bytes);
    EXPECT_EQ(bytes, "abc\t\n\rde");
}

TEST(source_text, control_bytes_are_found_at_every_place_of_a_long_text) {
    // The scan goes a word at a time: a forbidden byte at each offset around
    // the word boundaries, in a text of tabs, line breaks and letters.
    const std::string base = "ab\tcd\nefgh\r\nijklmnop qrstuvwxyz";
    for (std::size_t at = 0; at <= base.size(); ++at) {
        for (const char forbidden : {'\x01', '\x1f', '\x0b', '\0'}) {
            SCOPED_TRACE(at);
            std::string bytes = base;
            bytes.insert(at, 1, forbidden);
            delete_invalid_control_bytes(bytes);
            EXPECT_EQ(bytes, base);
        }
    }
}

TEST(source_text, character_references_follow_the_removal_rule) {
    struct Case {
        const char* input;
        const char* expected;
    };
    const Case cases[] = {
        {"a&#x1F;b", "ab"},
        {"a&#31;b", "ab"},
        {"a&#0;b", "ab"},
        {"&#x9;", "&#x9;"},
        {"&#10;&#13;&#32;", "&#10;&#13;&#32;"},
        // XML takes the hexadecimal mark in lower case only.
        {"&#x41;&#X41;", "&#x41;&#x41;"},
        {"&#X9;&#X1F;&#XFFFF;&#X10FFFF;", "&#x9;&#x10FFFF;"},
        {"&#1A;", ""}, // a decimal reference holding a letter is no number
        {"&#65;", "&#65;"},
        {"&#x;", "&#x;"}, // not a reference: left alone
        {"&amp;&#;", "&amp;&#;"},
        {"&#x41", "&#x41"}, // no closing semicolon
        {"&&#x1;;", "&;"},
        // References XML forbids outright would make the parser refuse the
        // whole file; they are dropped like the control references.
        {"a&#xFFFF;b", "ab"},
        {"a&#xFFFE;b", "ab"},
        {"a&#xD800;b", "ab"},
        {"a&#57343;b", "ab"},
        {"a&#x110000;b", "ab"},
        {"a&#99999999999999999999999;b", "ab"},
        {"&#xFFFD;&#x10FFFF;&#xE000;", "&#xFFFD;&#x10FFFF;&#xE000;"},
        // Raw U+FFFE and U+FFFF go too; their neighbours U+FFFD and U+FEFF stay.
        {"a\xEF\xBF\xBE"
         "b\xEF\xBF\xBF"
         "c",
         "abc"},
        {"\xEF\xBF\xBD\xEF\xBB\xBF\xEF\xBF", "\xEF\xBF\xBD\xEF\xBB\xBF\xEF\xBF"},
        {"\xEF\xBF\xBF&#X41;\xEF\xBF\xBE", "&#x41;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(remove_invalid_char_refs(std::string(c.input)), c.expected);
    }
}

class source_text_import : public testing::StandinTest {};

TEST_F(source_text_import, upper_case_hex_references_and_raw_noncharacters_do_not_fail_the_file) {
    const std::string bytes = testing::collection(
        "<gml:featureMember><egb:EGB_Dokument gml:id=\"D1\"><egb:tytul>"
        "&#X41;\xEF\xBF\xBE"
        "b\xEF\xBF\xBF"
        "c&#xFFFE;&#XFFFF;d</egb:tytul></egb:EGB_Dokument></gml:featureMember>");
    const auto path = testing::write_temp_file("upper_x.gml", bytes);
    RORIZUImporter reader;
    const auto result = reader.import_file(path);
    EXPECT_TRUE(reader.errors.empty()) << reader.errors.front();
    ASSERT_EQ(result.size(), 1u);
    const std::string xml = result[0]->attributes["_raw_feature_xml"].as_str();
    EXPECT_NE(xml.find("<egb:tytul>Abcd</egb:tytul>"), std::string::npos) << xml;
}

TEST(source_text, namespace_spellings_in_any_case_become_canonical) {
    struct Case {
        const char* input;
        const char* expected;
    };
    const Case cases[] = {
        {"xmlns:egb=\"EWIDENCJAGRUNTOWIBUDYNKOW:1.0\"",
         "xmlns:egb=\"ewidencjaGruntowIBudynkow:1.0\""},
        {"ewidencjagruntowibudynkow:1.0", "ewidencjaGruntowIBudynkow:1.0"},
        {"Ewidencjagruntowibudynkow:1.0", "ewidencjaGruntowIBudynkow:1.0"},
        {"GEODEZYJNAEWIDENCJASIECIUZBROJENIATERENU:1.0",
         "geodezyjnaEwidencjaSieciUzbrojeniaTerenu:1.0"},
        {"urn:x:BAZADANYCHOBIEKTOWTOPOGRAFICZNYCH500:1.0 y",
         "urn:x:bazaDanychObiektowTopograficznych500:1.0 y"},
        {"ewidencjagruntowibudynkow:1x0", "ewidencjagruntowibudynkow:1x0"},
        {"urn:gugik:specyfikacje:gmlas:ewidencjaGruntowBudynkow:1.0",
         "urn:gugik:specyfikacje:gmlas:ewidencjaGruntowBudynkow:1.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(normalize_application_namespace_case(std::string(c.input)), c.expected);
    }
}

TEST(source_text, namespace_spellings_are_found_wherever_they_stand) {
    // Far into a long text, several of them, among other ":1.0" and with
    // multi-byte letters that match without regard to case (the Kelvin sign
    // for k, the long s for s): each spelling becomes canonical, the rest stays.
    const std::string kelvin = "\xE2\x84\xAA";
    const std::string long_s = "\xC5\xBF";
    const std::string filler(300000, 'x');
    const std::string bdot = "bazaDanychObiektowTopograficznych500:1.0";
    std::string wide_spelling;
    for (const char c : bdot) {
        wide_spelling += c == 'k' ? kelvin : c == 's' ? long_s : std::string(1, c);
    }
    const std::string input = filler + "a:1.0 \xC4\x85" + wide_spelling + ":1.0:1.0 " + filler +
                              "GEODEZYJNAEWIDENCJASIECIUZBROJENIATERENU:1.0" +
                              "ewidencjaGruntowIBudynkow:1.0" + "ewidencjagruntowibudynkow:1.0";
    const std::string expected = filler + "a:1.0 \xC4\x85" + bdot + ":1.0:1.0 " + filler +
                                 "geodezyjnaEwidencjaSieciUzbrojeniaTerenu:1.0" +
                                 "ewidencjaGruntowIBudynkow:1.0" + "ewidencjaGruntowIBudynkow:1.0";
    EXPECT_EQ(normalize_application_namespace_case(std::string(input)), expected);
    // Spelt canonically everywhere: the text comes back as it was.
    const std::string canonical = filler + bdot + filler + bdot;
    EXPECT_EQ(normalize_application_namespace_case(std::string(canonical)), canonical);
}

TEST(source_text, a_namespace_spelling_is_found_at_every_place_around_the_blocks) {
    // The search for ":1.0" tests sixteen places at a time: a spelling ending
    // at each offset of a text of near misses, up to the text's last byte.
    const std::string spelling = "EWIDENCJAGRUNTOWIBUDYNKOW:1.0";
    const std::string canonical = "ewidencjaGruntowIBudynkow:1.0";
    const std::string misses = ":1x0 :1. :: 11.0 :1.1 ::1. 0:1";
    for (std::size_t before = 0; before <= 40; ++before) {
        for (const std::size_t after :
             {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{4}, std::size_t{17}}) {
            SCOPED_TRACE(std::to_string(before) + " " + std::to_string(after));
            std::string head;
            while (head.size() < before) {
                head += misses;
            }
            head.resize(before);
            const std::string tail = std::string(misses).substr(0, std::min(after, misses.size()));
            EXPECT_EQ(normalize_application_namespace_case(head + spelling + tail),
                      head + canonical + tail);
            EXPECT_EQ(normalize_application_namespace_case(head + tail), head + tail);
        }
    }
}

TEST(source_text, control_bytes_are_found_next_to_every_kept_control_byte) {
    // Each block with a tab, a line break or a carriage return is looked at
    // byte by byte; a forbidden byte beside them, and alone, in each block.
    std::string base;
    for (int i = 0; i < 50; ++i) {
        base += i % 7 == 0 ? '\t' : i % 5 == 0 ? '\n' : i % 11 == 0 ? '\r' : 'a';
    }
    for (std::size_t at = 0; at <= base.size(); ++at) {
        SCOPED_TRACE(at);
        std::string bytes = base;
        bytes.insert(at, 1, '\x08');
        delete_invalid_control_bytes(bytes);
        EXPECT_EQ(bytes, base);
        std::string plain(base.size(), 'b');
        std::string with = plain;
        with.insert(at, 1, '\x1e');
        delete_invalid_control_bytes(with);
        EXPECT_EQ(with, plain);
    }
    std::string kept = base;
    delete_invalid_control_bytes(kept);
    EXPECT_EQ(kept, base);
}

TEST(source_text, references_far_apart_in_a_long_text_are_all_handled) {
    const std::string filler(100000, 'y');
    const std::string input = filler + "&#x1;" + filler + "\xEF\xBF\xBE" + filler + "&amp;&#X41;" +
                              filler + "\xEF\xBB\xBF&" + filler + "&#1;";
    const std::string expected =
        filler + filler + filler + "&amp;&#x41;" + filler + "\xEF\xBB\xBF&" + filler;
    EXPECT_EQ(remove_invalid_char_refs(std::string(input)), expected);
}

TEST(source_text, unsupported_schema_is_found_only_within_the_first_200000_characters) {
    const std::string ns = "urn:gugik:specyfikacje:gmlas:EwidencjaGruntowBudynkow:1.0";
    const std::string message(UNSUPPORTED_SCHEMA_NAMESPACES[0].second);
    EXPECT_EQ(detect_unsupported_schema("<a xmlns=\"" + ns + "\"/>"), message);
    EXPECT_EQ(detect_unsupported_schema("xmlns=\"ewidencjaGruntowIBudynkow:1.0\""), "");

    // Characters, not bytes: 199000 two-byte letters leave room for the key.
    std::string within;
    for (int i = 0; i < 199000; ++i) {
        within += "ą";
    }
    EXPECT_EQ(detect_unsupported_schema(within + ns), message);
    const std::string beyond(200000 - ns.size() + 1, ' ');
    EXPECT_EQ(detect_unsupported_schema(beyond + ns), "");
    const std::string exact(200000 - ns.size(), ' ');
    EXPECT_EQ(detect_unsupported_schema(exact + ns), message);
}

} // namespace
} // namespace kal::sketchboard::drawing_loader::detail
