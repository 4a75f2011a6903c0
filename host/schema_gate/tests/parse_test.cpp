/*
 * Checks the free parse_gml on files written to temporary folders: the source lines its elements
 * keep, and the error it throws for a missing file, malformed XML, a document type in the prolog
 * and exhausted memory. Each kind of failure has its own exception type, and where the message
 * matters the test compares it word for word. Each test makes its own folder and removes it at the
 * end.
 */
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/core/memory_error.hpp"
#include "common/xml/tests/failing_allocations.hpp"
#include "host/schema_gate/schema_gate.hpp"

namespace sg = kal::host::schema_gate;

TEST(parse, parse_gml_keeps_source_lines_and_names_bad_files) {
    const auto dir = std::filesystem::path(::testing::TempDir()) / "schema_gate_parse";
    std::filesystem::create_directories(dir);
    const auto good = (dir / "good.gml").string();
    std::ofstream(good) << "<?xml version=\"1.0\"?>\n<r>\n  <a/>\n  <!DOCTYPE x>\n</r>";
    EXPECT_THROW(sg::parse_gml(good), kal::XmlSyntaxError);
    std::ofstream(good) << "<?xml version=\"1.0\"?>\n<r>\n  <a/>\n</r>";
    const auto root = sg::parse_gml(good);
    ASSERT_EQ(root.element_children().size(), 1u);
    EXPECT_EQ(root.element_children().front().line(), 3);

    EXPECT_THROW(sg::parse_gml((dir / "missing.gml").string()), kal::FileNotFoundError);
    std::filesystem::remove_all(dir);
}

TEST(parse, a_document_type_in_the_prolog_is_refused_as_the_register_reader_refuses_it) {
    const auto dir = std::filesystem::path(::testing::TempDir()) / "schema_gate_parse_doctype";
    std::filesystem::create_directories(dir);
    const std::string refused = "Plik GML zawiera deklaracje typu dokumentu (<!DOCTYPE>); KALVIRON "
                                "nie wczytuje takich plikow ze wzgledow "
                                "bezpieczenstwa";
    // A comment longer than one block of the prolog's reading.
    const std::string long_comment = "<!--" + std::string(100000, 'k') + "\n-->\n";
    struct Case {
        const char* what;
        std::string text;
        long line; // of the refused declaration; 0: read
    };
    const Case cases[] = {
        {"entity", "<!DOCTYPE r [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><r>&e;</r>", 1},
        {"after the declaration, a comment and an instruction",
         "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- a\nb -->\n<?pi x?>\n  <!DOCTYPE r>\n<r/>", 5},
        {"after a long comment",
         "<?xml version=\"1.0\"?>\n" + long_comment + "<!DOCTYPE r SYSTEM \"r.dtd\">\n<r/>", 4},
        {"named in a comment only",
         "<?xml version=\"1.0\"?>\n<!-- <!DOCTYPE r> -->\n<r><!-- <!DOCTYPE r> --></r>", 0},
        {"a long comment without one", "<?xml version=\"1.0\"?>\n" + long_comment + "<r/>", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto path = (dir / "doc.gml").string();
        // Binary mode writes the bytes as given, so neither the byte order mark nor the line ends
        // are altered.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.text;
        if (c.line == 0) {
            EXPECT_EQ(sg::parse_gml(path).local_name(), "r");
            continue;
        }
        try {
            sg::parse_gml(path);
            // Reached only when parse_gml returned, which means that the declaration was let
            // through.
            ADD_FAILURE() << "read";
        } catch (const kal::XmlSyntaxError& error) {
            EXPECT_EQ(error.what(), refused);
            EXPECT_EQ(error.line(), c.line);
        }
    }
    std::filesystem::remove_all(dir);
}

TEST(parse, memory_that_runs_out_is_named_so_never_a_fault_of_the_file) {
    const auto dir = std::filesystem::path(::testing::TempDir()) / "schema_gate_parse_memory";
    std::filesystem::create_directories(dir);
    // The text is plain ASCII and so valid in both encodings; only the declared name differs
    // between the two rounds.
    for (const char* declared : {"UTF-8", "windows-1250"}) {
        SCOPED_TRACE(declared);
        const auto path = (dir / "pamiec.gml").string();
        std::ofstream(path) << "<?xml version=\"1.0\" encoding=\"" << declared << "\"?>\n<r><a>"
                            << std::string(std::size_t{4} << 20, 'x') << "</a></r>\n";
        // Stays empty when parse_gml throws nothing, so the comparison below then fails; an error
        // of another type leaves the test and fails it too.
        std::string message;
        {
            // The inner braces end this object's life before the message is compared. The file's
            // text is 4 MiB, four times the 1 MiB passed here.
            const kal::xml::testing::FailingAllocations failing(std::size_t{1} << 20);
            try {
                (void)sg::parse_gml(path);
            } catch (const kal::MemoryError& refused) {
                message = refused.what();
            }
        }
        EXPECT_EQ(message, "brak pamięci przy odczycie pliku " + path);
    }
    std::filesystem::remove_all(dir);
}
