/*
 * Covers three checks that need little context: surplus spaces in name fields, the name of the
 * result file, and the age of the base file. The first goes through parsed features, the second
 * works on path text alone, and the third uses a real file in the test's temporary directory with
 * the current time passed in, so no test waits or depends on the clock.
 */
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "conformance/office_intake_audit/detail/internal.hpp"
#include "conformance/office_intake_audit/tests/gml.hpp"

namespace intake = kal::conformance::office_intake_audit;
using intake_test::collection;
using intake_test::feature;
using intake_test::parse;

namespace {

// Wraps the body in one EGB_OsobaFizyczna record, so the number of lines returned is the number of
// name fields found faulty.
std::vector<std::string> names(const std::string& body) {
    const auto doc = parse(collection(feature("EGB_OsobaFizyczna", "O", "o", "N", body)));
    return intake::check_text_whitespace(intake::detail::features(doc.root()));
}

} // namespace

TEST(texts, surplus_spaces_in_names_are_warnings) {
    EXPECT_EQ(names("<g:nazwisko>Kowalski </g:nazwisko>"),
              (std::vector<std::string>{
                  "[UWAGA] [GOTOWOSC PODGIK] tekst_spacje | nazwisko = \xE2\x80\x9EKowalski "
                  "\xE2\x80\x9D | gml:id=\"O\" | [Linia 2]"}));
    EXPECT_EQ(names("<g:nazwaPelna>Firma  Sp</g:nazwaPelna>").size(), 1u);
    // A tab between words is not surplus, nor is a single space followed by a character other than
    // a plain space; two plain spaces in a row are.
    EXPECT_TRUE(names("<g:nazwaPelna>Firma\tSp</g:nazwaPelna>").empty());
    EXPECT_TRUE(names("<g:nazwaPelna>Firma \xC2\xA0Sp</g:nazwaPelna>").empty());
    // A name made of spaces is reported, while an empty one is skipped, which leaves one line for
    // the two fields.
    EXPECT_EQ(names("<g:pierwszeImie>   </g:pierwszeImie><g:drugieImie></g:drugieImie>").size(),
              1u);
    // Name fields are found at depth, here two elements below the feature.
    EXPECT_EQ(names("<g:a><g:b><g:wladajacy> X</g:wladajacy></g:b></g:a>").size(), 1u);
    EXPECT_TRUE(
        names("<g:nazwisko>Kowalski </g:nazwisko><g:koniecObiekt>2024</g:koniecObiekt>").empty());
}

TEST(texts, result_file_names_follow_the_submission_pattern) {
    // Accepted names show the freedom in the pattern: letter case is open, the identifier may
    // contain dots and hyphens, databases may be joined by underscores, and both kinds of
    // directory separator are cut off first.
    for (const std::string name :
         {"123-EGiB.gml", "zg.6640.1.2024-gesut.GML", "123-EGiB_GESUT_BDOT500.gml",
          "C:\\dane\\1-2-BDOT500.gml", "/x/y/1-2-BDOT500.gml"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(intake::check_file_name(name).empty());
    }
    // Each refused name breaks one part: the hyphen, the identifier (absent or empty), the end of
    // the database list, the extension, or the end of the name.
    for (const std::string name : {"123_EGiB.gml", "EGiB.gml", "-EGiB.gml", "123-EGiB_.gml",
                                   "123-EGiB.xml", "123-EGiB.gml.bak"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(intake::check_file_name(name),
                  (std::vector<std::string>{
                      "[UWAGA] [GOTOWOSC PODGIK] nazwa_pliku | " + name +
                      " (wzor: <identyfikator zgloszenia>-<EGiB|GESUT|BDOT500>.gml)"}));
    }
    // A path ending in a slash has an empty last component, hence the two spaces after the bar.
    EXPECT_EQ(intake::check_file_name("/dane/wynik/").front(),
              "[UWAGA] [GOTOWOSC PODGIK] nazwa_pliku |  (wzor: <identyfikator "
              "zgloszenia>-<EGiB|GESUT|BDOT500>.gml)");
}

TEST(texts, base_age_is_judged_by_the_file_date) {
    const auto dir = std::filesystem::path(::testing::TempDir()) / "intake_base_age";
    std::filesystem::create_directories(dir);
    const auto path = dir / "baza.gml";
    // The stream is a temporary, closed at the end of this statement, so the modification time
    // read next is final.
    std::ofstream(path) << "<r/>";
    // The file clock may count from another epoch than the system clock; the conversion gives
    // seconds on the scale that the check uses for its current time.
    const auto modified = std::chrono::duration<double>(std::chrono::file_clock::to_sys(
                                                            std::filesystem::last_write_time(path))
                                                            .time_since_epoch())
                              .count();
    const double day = 86400.0;
    // Days are whole and rounded down: 3 days 23 hours is 3 and silent, 4 starts INFO, 14 days 23
    // hours is still 14 and INFO, and 15 starts UWAGA. A file dated 10 seconds ahead gives
    // nothing.
    const struct {
        double age;
        const char* expected;
    } cases[] = {
        {3 * day + 23 * 3600, ""},
        {4 * day, "[INFO] [GOTOWOSC PODGIK] wiek_pliku_bazowego | plik bazowy baza.gml ma 4 dni "
                  "(wg daty pliku na dysku)"},
        {14 * day + 23 * 3600, "[INFO] [GOTOWOSC PODGIK] wiek_pliku_bazowego | plik bazowy "
                               "baza.gml ma 14 dni (wg daty pliku na dysku)"},
        {15 * day, "[UWAGA] [GOTOWOSC PODGIK] wiek_pliku_bazowego | plik bazowy baza.gml ma 15 dni "
                   "(wg daty pliku na dysku)"},
        {-10, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.age);
        const auto lines = intake::check_base_age(path.string(), modified + c.age);
        if (std::string(c.expected).empty()) {
            EXPECT_TRUE(lines.empty());
        } else {
            EXPECT_EQ(lines, (std::vector<std::string>{c.expected}));
        }
    }
    // A missing file, an empty path and a directory give no line, even at an age of 100 days. The
    // directory must still exist for the last of these, so cleanup comes afterwards.
    EXPECT_TRUE(
        intake::check_base_age((dir / "missing.gml").string(), modified + 100 * day).empty());
    EXPECT_TRUE(intake::check_base_age("", modified + 100 * day).empty());
    EXPECT_TRUE(intake::check_base_age(dir.string(), modified + 100 * day).empty());
    std::filesystem::remove_all(dir);
}
