#include "host/storage/storage.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/core/errors.hpp"
#include "common/sys/fs.hpp"
#include "host/config/config.hpp"

namespace kal::host::storage {
namespace {

namespace stdfs = std::filesystem;

class Storage : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tmp = std::getenv("TMPDIR");
        const stdfs::path base = tmp != nullptr ? stdfs::path(tmp) : stdfs::temp_directory_path();
        m_root = base / ("storage_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        stdfs::remove_all(m_root);
        stdfs::create_directories(m_root / "projekty" / "P1");
        config::Settings settings;
        settings.projekty_path = m_root / "projekty";
        config::register_standin(settings);
        m_projekt.set("id", Value(7));
    }
    void TearDown() override { stdfs::remove_all(m_root); }

    stdfs::path m_root;
    database::Projekt m_projekt;
};

TEST_F(Storage, AFolderIsConfirmedByItsMarker) {
    m_projekt.set("folder_path", Value("P1"));
    EXPECT_EQ(ProjectStorage::resolve_existing_project_folder(m_projekt), std::nullopt);
    ProjectStorage::bind_project_folder(m_projekt, m_root / "projekty" / "P1", false);
    EXPECT_EQ(ProjectStorage::resolve_existing_project_folder(m_projekt), m_root / "projekty" / "P1");
    EXPECT_EQ(m_projekt.get_or("folder_path"), Value("P1"));
    database::Projekt other;
    other.set("id", Value(8));
    other.set("folder_path", Value((m_root / "projekty" / "P1").string()));
    try {
        ProjectStorage::resolve_existing_project_folder(other);
        ADD_FAILURE() << "a foreign folder was confirmed";
    } catch (const ProjectFolderIdentityError& refused) {
        EXPECT_EQ(std::string(refused.what()),
                  "Folder " + (m_root / "projekty" / "P1").string() + " nalezy do innego projektu (id 7).");
    }
    kal::fs::write_file_bytes(m_root / "projekty" / "P1" / MARKER_NAME, "{zepsuty");
    EXPECT_THROW(ProjectStorage::resolve_existing_project_folder(m_projekt), kal::ValueError);
    m_projekt.set("folder_path", Value("   "));
    EXPECT_EQ(ProjectStorage::resolve_existing_project_folder(m_projekt), std::nullopt);
}

// A folder under a file, like a missing one, is no folder: nothing found,
// no error.
TEST_F(Storage, AFolderUnderAFileIsNotFound) {
    kal::fs::write_file_bytes(m_root / "plik.txt", "x");
    m_projekt.set("folder_path", Value((m_root / "plik.txt" / "P1").string()));
    EXPECT_EQ(ProjectStorage::resolve_existing_project_folder(m_projekt), std::nullopt);
    m_projekt.set("folder_path", Value((m_root / "brak" / "P1").string()));
    EXPECT_EQ(ProjectStorage::resolve_existing_project_folder(m_projekt), std::nullopt);
}

TEST_F(Storage, BindingOutsideTheConfiguredRootIsRefusedWhenAsked) {
    stdfs::create_directories(m_root / "obok");
    EXPECT_THROW(ProjectStorage::bind_project_folder(m_projekt, m_root / "obok", true), kal::ValueError);
    ProjectStorage::bind_project_folder(m_projekt, m_root / "obok", false);
    EXPECT_EQ(m_projekt.get_or("folder_path"), Value((m_root / "obok").string()));
}

TEST_F(Storage, SavedDocumentsGetAFreeNameUnlessOverwriting) {
    const stdfs::path folder = m_root / "projekty" / "P1";
    EXPECT_EQ(ProjectStorage::save_document(folder, "a.pdf", "1", "OPERAT/wygenerowane"), "OPERAT/wygenerowane/a.pdf");
    EXPECT_EQ(ProjectStorage::save_document(folder, "a.pdf", "2", "OPERAT/wygenerowane"),
              "OPERAT/wygenerowane/a (2).pdf");
    EXPECT_EQ(ProjectStorage::save_document(folder, "a.pdf", "3", "OPERAT/wygenerowane", true),
              "OPERAT/wygenerowane/a.pdf");
    EXPECT_EQ(kal::fs::read_file_bytes(folder / "OPERAT" / "wygenerowane" / "a.pdf"), "3");
    EXPECT_EQ(kal::fs::read_file_bytes(folder / "OPERAT" / "wygenerowane" / "a (2).pdf"), "2");
    EXPECT_EQ(ProjectStorage::save_document(folder, "b.docx", "4", ""), "b.docx");
}

TEST_F(Storage, SavingNeverLeavesTheProjectFolder) {
    const stdfs::path folder = m_root / "projekty" / "P1";
    stdfs::create_directories(m_root / "poza");
    stdfs::create_symlink(m_root / "poza", folder / "link");
    EXPECT_THROW(ProjectStorage::save_document(folder, "a.pdf", "x", "../P1x"), kal::ValueError);
    EXPECT_THROW(ProjectStorage::save_document(folder, "a.pdf", "x", "link"), kal::ValueError);
    EXPECT_THROW(ProjectStorage::save_document(folder, "../a.pdf", "x", "OPERAT"), kal::ValueError);
    EXPECT_THROW(ProjectStorage::save_document(folder, "..", "x", ""), kal::ValueError);
    EXPECT_TRUE(stdfs::is_empty(m_root / "poza"));
    EXPECT_FALSE(stdfs::exists(m_root / "projekty" / "P1x"));
}

} // namespace
} // namespace kal::host::storage
