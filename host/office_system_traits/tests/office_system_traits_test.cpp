// The receiving centre's system recognised from the producer comment.

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "common/value/value.hpp"
#include "host/office_system_traits/office_system_traits.hpp"

namespace ost = kal::host::office_system_traits;
using kal::Value;

namespace {

// Writes the text unchanged to a file in the temporary directory and returns its path. The unnamed
// stream closes at the end of its statement, so the content is written out before a caller opens
// the file. A repeated name overwrites the earlier file.
std::string write_file(const std::string& name, const std::string& text) {
    const auto path = std::filesystem::temp_directory_path() / ("office_traits_" + name);
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

} // namespace

TEST(office_system_traits, the_sample_issued_by_cgeo_is_recognised_by_its_producer_comment) {
    // The build must define KAL_SAMPLES_DIR as a string literal naming the folder with this
    // sample.
    const Value found = ost::detect_system(std::string(KAL_SAMPLES_DIR) + "/dane-EGiB.gml");
    EXPECT_EQ(found["system"], Value("cgeo"));
    // The comment as the file holds it, its line breaks collapsed.
    EXPECT_EQ(found["evidence"],
              Value("Utworzono w: C-GEO wersja: 8.18.3.12 Czas eksportu: 2025-03-15T15:13:36 "
                    "Kod licencji: 943151322 Projekt : gml21 Mapa : mz1"));
    EXPECT_EQ(ost::SYSTEM_LABELS()["cgeo"], Value("C-GEO"));
}

TEST(office_system_traits, only_a_comment_before_the_root_names_the_producer) {
    struct Case {
        const char* name;
        const char* text;
        const char* system;
    };
    // Each row pins one rule: letter case does not matter, a comment inside the root is ignored,
    // an unknown producer gives no system, and neither does an unclosed comment or an empty file.
    const Case cases[] = {
        {"lower.gml", "<?xml version=\"1.0\"?>\n<!-- eksport: ewmapa 6 -->\n<a/>", "ewmapa"},
        {"after_root.gml", "<?xml version=\"1.0\"?>\n<a><!-- C-GEO --></a>", ""},
        {"unknown.gml", "<!-- Inny program -->\n<a/>", ""},
        {"unclosed.gml", "<!-- C-GEO ", ""},
        {"empty.gml", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ost::detect_system(write_file(c.name, c.text))["system"], Value(c.system))
            << c.name;
    }
    // Compares the whole map, so a missing file must give empty evidence as well as an empty
    // system.
    EXPECT_EQ(ost::detect_system("/nonexistent/base.gml"),
              Value::map({{"system", Value("")}, {"evidence", Value("")}}));
    EXPECT_EQ(ost::detect_system(""), Value::map({{"system", Value("")}, {"evidence", Value("")}}));
}

TEST(office_system_traits, every_system_gets_hints_the_unrecognised_one_too) {
    EXPECT_FALSE(ost::export_settings_for(Value("cgeo"))["hints"].empty());
    // The empty text is what detection reports for an unrecognised system, so that result can be
    // passed straight on.
    const Value general = ost::export_settings_for(Value(""));
    ASSERT_EQ(general["hints"].size(), 1U);
    // A default-constructed Value is not text and must end up with the same hints as an unknown
    // name.
    EXPECT_EQ(ost::export_settings_for(Value()), general);
    EXPECT_EQ(ost::export_settings_for(Value("nieznany")), general);
    // Shows that a known system gets its own table row and does not fall back to the general
    // hints.
    EXPECT_NE(ost::export_settings_for(Value("cgeo")), general);
}
