/*
 * Checks the candidate list against real files in a temporary folder, and the report text against
 * plain values. For each file test the fixture builds a fresh tree with two folders, and its
 * helper writes a file and backdates it, so the order by time comes from the test and not from how
 * fast files are written. The process id in the folder name keeps runs going on at once apart.
 */
#include <chrono>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "common/sys/fs.hpp"
#include "host/issued_extracts/issued_extracts.hpp"

namespace kal::host::issued_extracts {
namespace {

namespace stdfs = std::filesystem;

class IssuedExtractsTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = stdfs::temp_directory_path() / ("kal_issued_" + std::to_string(::getpid()));
        // Clears what an aborted run with the same process id may have left; stray ".gml" files
        // would show up as candidates.
        stdfs::remove_all(m_dir);
        stdfs::create_directories(m_dir / "zasob");
        stdfs::create_directories(m_dir / "projekt");
    }
    void TearDown() override { stdfs::remove_all(m_dir); }

    // The age counts back from now, so 5 is newer than 30. The returned string has the spelling
    // kandydaci gives back for folders under m_dir.
    std::string file(const std::string& name, int age_minutes) const {
        const stdfs::path path = m_dir / name;
        kal::fs::write_file_bytes(path, "<gml/>");
        stdfs::last_write_time(path, stdfs::file_time_type::clock::now() -
                                         std::chrono::minutes(age_minutes));
        return path.string();
    }

    stdfs::path m_dir;
};

TEST_F(IssuedExtractsTest,
       candidates_are_the_gml_files_beside_the_base_and_in_the_project_newest_first) {
    const std::string base = file("zasob/wydanie1.gml", 30);
    const std::string newer = file("zasob/wydanie2.GML", 10);
    // The youngest file of all: it would head the list if the extension were not checked.
    file("zasob/opis.txt", 1);
    const std::string in_project = file("projekt/pobrany.gml", 20);
    const std::string newest = file("projekt/najnowszy.gml", 5);
    // Passes the extension check by its name and must be dropped because it is not a regular file.
    stdfs::create_directories(m_dir / "projekt" / "folder.gml");
    EXPECT_EQ(kandydaci(base, Value::map(), (m_dir / "projekt").string()),
              (std::vector<std::string>{newest, newer, in_project, base}));
    // The project folder given as the base's own folder lists each file once.
    EXPECT_EQ(kandydaci(base, Value(), (m_dir / "zasob").string()),
              (std::vector<std::string>{newer, base}));
    EXPECT_EQ(kandydaci(base, Value(), ""), (std::vector<std::string>{newer, base}));
    // Reached once by a relative spelling and once by the absolute one.
    const stdfs::path previous = stdfs::current_path();
    // The working directory belongs to the whole process, so it is changed only around this one
    // call and then put back.
    stdfs::current_path(m_dir);
    // The base's folder is read first, so the relative spellings stay and the absolute ones are
    // dropped as repeats.
    EXPECT_EQ(kandydaci("zasob/wydanie1.gml", Value(), (m_dir / "zasob").string()),
              (std::vector<std::string>{"zasob/wydanie2.GML", "zasob/wydanie1.gml"}));
    stdfs::current_path(previous);
    EXPECT_TRUE(kandydaci((m_dir / "brak" / "x.gml").string(), Value(), "").empty());
}

TEST_F(IssuedExtractsTest, files_of_one_time_come_in_the_order_of_their_paths_across_folders) {
    const std::string base = file("zasob/b.gml", 30);
    const std::string in_project = file("projekt/a.gml", 30);
    const std::string other = file("zasob/c.gml", 30);
    // Each call of file() reads the clock anew, so equal ages still give slightly different times;
    // copying one file's time makes a true tie.
    const auto when = stdfs::last_write_time(base);
    stdfs::last_write_time(in_project, when);
    stdfs::last_write_time(other, when);
    // ".../projekt/a.gml" < ".../zasob/b.gml" < ".../zasob/c.gml", whichever folder is read first.
    EXPECT_EQ(kandydaci(base, Value(), (m_dir / "projekt").string()),
              (std::vector<std::string>{in_project, base, other}));
}

TEST(issued_extracts, a_report_is_described_by_its_text_or_its_issue) {
    EXPECT_EQ(opis_raportu(Value()), "");
    EXPECT_EQ(opis_raportu(Value("")), "");
    EXPECT_EQ(opis_raportu(Value("  wydanie z 2026-12-01 ")), "wydanie z 2026-12-01");
    EXPECT_EQ(opis_raportu(Value::map({{"opis", Value("nowe wydanie EGiB")}})),
              "nowe wydanie EGiB");
    EXPECT_EQ(opis_raportu(Value::map({{"data", Value("2026-12-01")}, {"plik", Value("b.gml")}})),
              "wydanie z 2026-12-01: b.gml");
    // A map that is not empty but has none of the known keys gets past the first check and still
    // gives no text.
    EXPECT_EQ(opis_raportu(Value::map({{"inne", Value(1)}})), "");
}

} // namespace
} // namespace kal::host::issued_extracts
