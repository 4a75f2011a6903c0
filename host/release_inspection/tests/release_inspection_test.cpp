/*
 * Checks how findings are split by tag and how file validation reacts to unreadable input and to
 * its switches. The first test works on values alone; the second writes small GML files to a
 * temporary directory and runs the validation on them with different keyword arguments.
 */
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "common/value/value.hpp"
#include "host/release_inspection/release_inspection.hpp"

namespace inspection = kal::host::release_inspection;

namespace {

kal::Value lines(std::initializer_list<const char*> items) {
    kal::Value list = kal::Value::list();
    for (const auto* item : items) {
        list.push_back(item);
    }
    return list;
}

} // namespace

TEST(release_inspection, issues_split_into_errors_and_warnings_per_file) {
    // "[INFO]" is neither an error nor a known warning tag, which shows that whatever is not
    // "[BLAD]" lands in the warnings. b.gml has no error line and so must have no key in the
    // errors.
    const auto [errors, warnings] = inspection::partition_kalviron_issues(
        kal::Value::map({{"a.gml", lines({"[BLAD] x", "[UWAGA] y", "[INFO] z"})},
                         {"b.gml", lines({"[UWAGA] w"})}}));
    EXPECT_EQ(errors, kal::Value::map({{"a.gml", lines({"[BLAD] x"})}}));
    EXPECT_EQ(warnings, kal::Value::map({{"a.gml", lines({"[UWAGA] y", "[INFO] z"})},
                                         {"b.gml", lines({"[UWAGA] w"})}}));
}

TEST(release_inspection,
     files_that_cannot_be_read_get_one_finding_and_switched_off_checks_stay_silent) {
    const auto dir = std::filesystem::path(::testing::TempDir()) / "release_inspection";
    // Accepts a directory that already exists, so one left behind when the ASSERT below ends the
    // test early does no harm.
    std::filesystem::create_directories(dir);
    const auto broken = (dir / "broken.gml").string();
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the validation reads it.
    std::ofstream(broken) << "<unclosed>";
    const auto result = inspection::validate_exported_gml_files(
        kal::Value::map({{"files", lines({broken.c_str()})}}));
    const auto& found = result["kalviron_issues"][broken];
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(
        found[0].as_str().starts_with("[BLAD] [WALIDATOR KALVIRON] Nie mozna wczytac pliku GML: "));
    EXPECT_EQ(result["xsd_errors"], kal::Value::map());
    EXPECT_EQ(result["xsd_sources"], kal::Value::map());

    // Well-formed XML whose xlink:href "#R" points to an id that the file does not contain.
    const auto dangling = (dir / "dangling.gml").string();
    std::ofstream(dangling)
        << R"(<FeatureCollection xmlns:xlink="http://www.w3.org/1999/xlink"><featureMember>
        <GES_PrzewodWodociagowy><rzednaObiektu xlink:href="#R"/></GES_PrzewodWodociagowy></featureMember></FeatureCollection>)";
    const auto quiet = inspection::validate_exported_gml_files(
        kal::Value::map({{"files", lines({dangling.c_str()})},
                         {"validate_kalviron_rules", false},
                         {"validate_kalviron_history", false}}));
    EXPECT_EQ(quiet["kalviron_issues"], kal::Value::map());
    const auto loud = inspection::validate_exported_gml_files(
        kal::Value::map({{"files", lines({dangling.c_str()})}}));
    // Both switches default to on, so one line is the total of the history and rules checks. The
    // silent run above shows that it does not come from reading the file.
    EXPECT_EQ(loud["kalviron_issues"][dangling].size(), 1u);
    std::filesystem::remove_all(dir);
}
