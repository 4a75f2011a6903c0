// What a reader of register files refuses before its parse: a document type
// in the prolog, and bytes of two encodings mixed.

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/text/decoding.hpp"
#include "common/xml/prolog.hpp"
#include "common/xml/xml.hpp"

namespace kal::xml {
namespace {

TEST(prolog, a_document_type_counts_only_in_the_prolog_and_is_given_its_line) {
    struct Case {
        const char* what;
        std::string text;
        std::optional<long> line;
    };
    const std::string long_comment = "<!--" + std::string(100000, 'k') + "\n-->\n";
    const Case cases[] = {
        {"first", "<!DOCTYPE a><a/>", 1},
        {"after a mark, a declaration and a comment naming one",
         "\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<!-- <!DOCTYPE x> -->\n<!DOCTYPE a [<!ENTITY e "
         "\"x\">]><a/>",
         3},
        {"after a long comment", "<?xml version=\"1.0\"?>\n" + long_comment + "<!DOCTYPE r>\n<r/>",
         4},
        {"in a comment and as text only",
         "<?xml version=\"1.0\"?><!-- <!DOCTYPE x> --><a>&lt;!DOCTYPE b&gt;</a>", std::nullopt},
        {"in a CDATA section", "<a><![CDATA[<!DOCTYPE b>]]></a>", std::nullopt},
        {"lower case, which XML does not know", "<!doctype a><a/>", std::nullopt},
        {"a short document", "<a/>", std::nullopt},
        {"cut short in the prolog", "<?xml version=\"1.0\"?>\n<!DOC", std::nullopt},
        {"empty", "", std::nullopt},
    };
    const auto path = (std::filesystem::temp_directory_path() / "prolog_test.gml").string();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(document_type_line(c.text), c.line);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.text;
        EXPECT_EQ(file_document_type_line(path), c.line);
    }
    std::remove(path.c_str());
    EXPECT_EQ(file_document_type_line(path), std::nullopt);
}

TEST(prolog, bytes_of_two_encodings_are_refused_as_the_parser_refuses_a_byte_that_is_not_utf8) {
    // "Łąka" in UTF-8 on line 2, "Wólka" in Windows-1250 on line 3.
    const std::string mixed = "<r>\n<a>\xC5\x81\xC4\x85ka</a>\n<b>W\xF3lka</b>\n</r>";
    try {
        refuse_mixed_encodings(mixed, "mieszany.gml");
        ADD_FAILURE() << "taken";
    } catch (const XmlSyntaxError& refused) {
        EXPECT_STREQ(refused.what(), "Dokument nie jest poprawnym tekstem UTF-8 (bajty 0xF3 0x6C "
                                     "0x6B 0x61) (plik mieszany.gml, wiersz 3, kolumna 5)");
        EXPECT_EQ(refused.line(), 3);
    }
    // The parser's own words for the same file.
    try {
        (void)parse(mixed, ParserConfig{}, "mieszany.gml");
        ADD_FAILURE() << "parsed";
    } catch (const XmlSyntaxError& refused) {
        EXPECT_STREQ(refused.what(), "Dokument nie jest poprawnym tekstem UTF-8 (bajty 0xF3 0x6C "
                                     "0x6B 0x61) (plik mieszany.gml, wiersz 3, kolumna 5)");
    }
    struct Refused {
        const char* what;
        std::string bytes;
        std::string message;
    };
    // Faults the parser would name first are no reason to leave the bytes
    // unnamed; a fault near the end shows the one byte left.
    const Refused refused[] = {
        {"after a control character and a CR LF", "<r>\x01\r\n<a>\xC5\xBC\xC3\xB3\xB9ty</a></r>",
         "Dokument nie jest poprawnym tekstem UTF-8 (bajty 0xB9 0x74 0x79 0x3C) (plik m.gml, "
         "wiersz 2, kolumna 6)"},
        {"at the end", "<r>ż</r>\xB9",
         "Dokument nie jest poprawnym tekstem UTF-8 (bajty 0xB9) "
         "(plik m.gml, wiersz 1, kolumna 9)"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        try {
            refuse_mixed_encodings(c.bytes, "m.gml");
            ADD_FAILURE() << "taken";
        } catch (const XmlSyntaxError& failure) {
            EXPECT_EQ(failure.what(), c.message);
        }
    }
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case taken[] = {
        {"UTF-8", "<r>Łąka Wólka</r>"},
        // "PODRÓŻNA" in Windows-1250 holds D3 AF, a valid UTF-8 pair.
        {"Windows-1250 with capitals", "<r>PODR\xD3\xAFNA \xA3\xB9ka W\xF3lka</r>"},
        {"bytes of no encoding without a Polish letter", "<r>\xFF\xFE</r>"},
    };
    for (const auto& c : taken) {
        SCOPED_TRACE(c.what);
        EXPECT_NO_THROW(refuse_mixed_encodings(c.bytes, "plik.gml"));
    }
}

TEST(prolog, a_fault_anywhere_in_a_long_text_falls_back_to_windows_1250) {
    // The check skips ASCII a word at a time; a fault at the start, inside
    // or at the end of a run of other bytes, or cut short by ASCII, is found.
    // (é is no Polish letter: the bytes are no mix of two encodings.)
    const std::string ascii(21, 'a');
    for (const std::string_view fault :
         {"\xc5", "\xc3\xa9\x82", "\xed\xa0\x80", "\xc0\xaf", "\x82"}) {
        for (std::size_t at = 0; at <= ascii.size(); at += 4) {
            std::string bytes = ascii;
            bytes.insert(at, "\xc3\xa9");
            bytes.insert(at + 2, fault);
            const std::string windows = text::decode_cp1250(bytes, text::DecodeErrors::Replace);
            EXPECT_EQ(decode_register_bytes(std::move(bytes)), windows);
        }
    }
    std::string valid = ascii + "\xc5\x82" + ascii + "\xe2\x82\xac\xf0\x9f\x98\x80";
    const std::string copy = valid;
    EXPECT_EQ(decode_register_bytes(std::move(valid)), copy);
}

TEST(prolog, a_fault_after_any_length_of_ascii_falls_back_to_windows_1250) {
    // ASCII is skipped four words and then one word at a time: a fault after
    // every length of ASCII up to past three strides, and valid text alike.
    for (std::size_t length = 0; length <= 100; ++length) {
        SCOPED_TRACE(length);
        const std::string ascii(length, 'a');
        EXPECT_EQ(decode_register_bytes(ascii + "\x82" + ascii),
                  text::decode_cp1250(ascii + "\x82" + ascii, text::DecodeErrors::Replace));
        EXPECT_EQ(decode_register_bytes(ascii + "\xC5\x82" + ascii), ascii + "\xC5\x82" + ascii);
    }
}

TEST(prolog, invalid_utf8_falls_back_to_windows_1250) {
    // "Łódź" in Windows-1250, and 0x81 which the code page does not define.
    std::string bytes = "\xa3\xf3"
                        "d\x9f \x81";
    EXPECT_EQ(decode_register_bytes(std::move(bytes)), "Łódź \xEF\xBF\xBD");
    std::string utf8 = "Łódź";
    EXPECT_EQ(decode_register_bytes(std::move(utf8)), "Łódź");
    // Whatever the declaration names: it is never consulted.
    for (const char* declared : {"UTF-8", "windows-1250", "ISO-8859-2"}) {
        const std::string prolog =
            std::string("<?xml version=\"1.0\" encoding=\"") + declared + "\"?>\n";
        EXPECT_EQ(decode_register_bytes(prolog + "<r>\xa3\xc1\x8c</r>"), prolog + "<r>ŁÁŚ</r>");
        EXPECT_EQ(decode_register_bytes(prolog + "<r>ŁÁŚ</r>"), prolog + "<r>ŁÁŚ</r>");
    }
    // A mix is refused as refuse_mixed_encodings() refuses it: no letter dropped.
    try {
        (void)decode_register_bytes("<r>\xC5\x81\xC4\x85ka W\xF3lka</r>", "m.gml");
        ADD_FAILURE() << "decoded";
    } catch (const XmlSyntaxError& refused) {
        EXPECT_STREQ(refused.what(), "Dokument nie jest poprawnym tekstem UTF-8 (bajty 0xF3 0x6C "
                                     "0x6B 0x61) (plik m.gml, wiersz 1, kolumna 10)");
    }
}

} // namespace
} // namespace kal::xml
