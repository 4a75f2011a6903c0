/*
 * Runs land_change_workbooks on two small groups and checks the returned bytes as well as the
 * state of the temporary folder. Each test points TMPDIR at a path of its own through a scoped
 * guard, so that leftovers become visible or the making of a folder fails. The guard must stand
 * before the call and be gone before the next test, because the environment belongs to the whole
 * process.
 */
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "dossier_core/land_change_internal.hpp"
#include "dossier_core/tests/host_fixture.hpp"

namespace {

namespace dc = kal::dossier_core;
using kal::Value;

/// TMPDIR pointed at a folder of the test's own for its lifetime.
class ScopedTmpdir {
public:
    explicit ScopedTmpdir(const std::filesystem::path& path) : m_path(path) {
        // The text is copied into m_old before setenv runs, since setenv may invalidate the
        // pointer that getenv returned.
        const char* old = std::getenv("TMPDIR");
        m_old = old != nullptr ? old : "";
        // An unset TMPDIR and an empty one both leave m_old empty; this flag tells the destructor
        // whether to restore or to unset.
        m_had = old != nullptr;
        ::setenv("TMPDIR", path.c_str(), 1);
    }
    ~ScopedTmpdir() {
        if (m_had) {
            ::setenv("TMPDIR", m_old.c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
    }
    ScopedTmpdir(const ScopedTmpdir&) = delete;
    ScopedTmpdir& operator=(const ScopedTmpdir&) = delete;

private:
    std::filesystem::path m_path;
    std::string m_old;
    bool m_had = false;
};

std::vector<dc::detail::LandChangeGroup> two_groups() {
    std::vector<dc::detail::LandChangeGroup> grupy(2);
    grupy[0].label = "dzialka 10";
    grupy[0].stare = {Value::map({{"nr", "10"}, {"id_pelny", "a.b.10"}, {"pow", "0.1"}, {"ku", Value::list()}})};
    grupy[0].nastepcy = {Value::map({{"nr", "10/1"}, {"id_full", "a.b.10/1"}, {"pow", "0.1"},
                                     {"klasouzytki", Value::list()}})};
    // The second group shares the parcels but sets no label, which has to come back as an empty
    // string.
    grupy[1].stare = grupy[0].stare;
    grupy[1].nastepcy = grupy[0].nastepcy;
    return grupy;
}

class land_change_workbook : public host_fixture::LoadedHosts {};

TEST_F(land_change_workbook, gives_one_labelled_workbook_per_group_and_leaves_no_file_behind) {
    // Taken before the guard changes TMPDIR, because temp_directory_path reads that variable
    // itself.
    const auto base = std::filesystem::temp_directory_path() / "kal_land_change_workbook_test";
    std::filesystem::remove_all(base);
    std::filesystem::create_directories(base);
    {
        ScopedTmpdir tmpdir(base);
        kal::console::ConsoleCapture capture;
        const auto wyniki = dc::detail::land_change_workbooks(two_groups());
        ASSERT_EQ(wyniki.size(), 2U);
        EXPECT_EQ(wyniki[0].first, "dzialka 10");
        EXPECT_EQ(wyniki[1].first, "");
        for (const auto& [label, bytes] : wyniki) {
            EXPECT_EQ(bytes.substr(0, 4), std::string("PK\x03\x04", 4)) << label;
        }
        EXPECT_NE(capture.text().find("[WYKAZ v5] Dokument 'dzialka 10': " + std::to_string(wyniki[0].second.size()) +
                                      " bajtow"),
                  std::string::npos);
    }
    EXPECT_TRUE(std::filesystem::is_empty(base));
    std::filesystem::remove_all(base);
}

TEST_F(land_change_workbook, a_temporary_folder_that_cannot_be_made_ends_the_call) {
    // Two levels are missing, as the parent is removed as well, so a folder cannot simply be made
    // inside TMPDIR.
    const auto missing = std::filesystem::temp_directory_path() / "kal_land_change_workbook_brak" / "nie_ma";
    std::filesystem::remove_all(missing.parent_path());
    ScopedTmpdir tmpdir(missing);
    kal::console::ConsoleCapture quiet;
    EXPECT_THROW(dc::detail::land_change_workbooks(two_groups()), kal::OsError);
    EXPECT_FALSE(std::filesystem::exists(missing));
}

} // namespace
