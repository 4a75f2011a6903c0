#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/sys/fs.hpp"
#include "host/config/config.hpp"
#include "host/storage/storage.hpp"

namespace kal::host::storage {
namespace {

namespace stdfs = std::filesystem;

class Storage : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tmp = std::getenv("TMPDIR");
        const stdfs::path base = tmp != nullptr ? stdfs::path(tmp) : stdfs::temp_directory_path();
        m_root =
            base / ("storage_" +
                    std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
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
    EXPECT_EQ(ProjectStorage::resolve_existing_project_folder(m_projekt),
              m_root / "projekty" / "P1");
    EXPECT_EQ(m_projekt.get_or("folder_path"), Value("P1"));
    database::Projekt other;
    other.set("id", Value(8));
    other.set("folder_path", Value((m_root / "projekty" / "P1").string()));
    try {
        ProjectStorage::resolve_existing_project_folder(other);
        ADD_FAILURE() << "a foreign folder was confirmed";
    } catch (const ProjectFolderIdentityError& refused) {
        EXPECT_EQ(std::string(refused.what()), "Folder " + (m_root / "projekty" / "P1").string() +
                                                   " nalezy do innego projektu (id 7).");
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
    EXPECT_THROW(ProjectStorage::bind_project_folder(m_projekt, m_root / "obok", true),
                 kal::ValueError);
    ProjectStorage::bind_project_folder(m_projekt, m_root / "obok", false);
    EXPECT_EQ(m_projekt.get_or("folder_path"), Value((m_root / "obok").string()));
}

TEST_F(Storage, SavedDocumentsGetAFreeNameUnlessOverwriting) {
    const stdfs::path folder = m_root / "projekty" / "P1";
    EXPECT_EQ(ProjectStorage::save_document(folder, "a.pdf", "1", "OPERAT/wygenerowane"),
              "OPERAT/wygenerowane/a.pdf");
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

unsigned mode_of(const stdfs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

/// Restores the process's umask when the test ends.
class UmaskScope {
public:
    explicit UmaskScope(mode_t mask) : m_previous(::umask(mask)) {}
    ~UmaskScope() { ::umask(m_previous); }
    UmaskScope(const UmaskScope&) = delete;
    UmaskScope& operator=(const UmaskScope&) = delete;

private:
    mode_t m_previous;
};

// Many saves of one name at the same moment: each gets a name of its own
// and each file holds its own bytes (a check-then-rename lets two saves take
// one name, and the second file then replaces the first).
TEST_F(Storage, ConcurrentSavesOfOneNameNeverShareAFile) {
    const stdfs::path folder = m_root / "projekty" / "P1";
    stdfs::create_directories(folder / "OPERAT" / "wygenerowane");
    constexpr int kRounds = 20;
    constexpr int kThreads = 8;
    for (int round = 0; round < kRounds; ++round) {
        const std::string name = "szkic_" + std::to_string(round) + ".pdf";
        std::vector<std::string> written(kThreads);
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                ++ready;
                while (ready.load() < kThreads) {
                    std::this_thread::yield();
                }
                written[static_cast<std::size_t>(t)] = ProjectStorage::save_document(
                    folder, name, "tresc " + std::to_string(t), "OPERAT/wygenerowane");
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        std::set<std::string> distinct(written.begin(), written.end());
        ASSERT_EQ(distinct.size(), static_cast<std::size_t>(kThreads)) << "round " << round;
        for (int t = 0; t < kThreads; ++t) {
            EXPECT_EQ(kal::fs::read_file_bytes(folder / written[static_cast<std::size_t>(t)]),
                      "tresc " + std::to_string(t));
        }
    }
    // Nothing but the documents: no temporary file is left behind.
    std::size_t files = 0;
    for (const auto& entry : stdfs::directory_iterator(folder / "OPERAT" / "wygenerowane")) {
        EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
        ++files;
    }
    EXPECT_EQ(files, static_cast<std::size_t>(kRounds * kThreads));
}

// A taken name keeps its file whatever the new file's name turns out to be.
TEST_F(Storage, ATakenNameKeepsItsFile) {
    const stdfs::path folder = m_root / "projekty" / "P1";
    stdfs::create_directories(folder / "OPERAT");
    kal::fs::write_file_bytes(folder / "OPERAT" / "a.pdf", "cudzy");
    kal::fs::write_file_bytes(folder / "OPERAT" / "a (2).pdf", "cudzy 2");
    EXPECT_EQ(ProjectStorage::save_document(folder, "a.pdf", "nowy", "OPERAT"), "OPERAT/a (3).pdf");
    EXPECT_EQ(kal::fs::read_file_bytes(folder / "OPERAT" / "a.pdf"), "cudzy");
    EXPECT_EQ(kal::fs::read_file_bytes(folder / "OPERAT" / "a (2).pdf"), "cudzy 2");
    EXPECT_EQ(kal::fs::read_file_bytes(folder / "OPERAT" / "a (3).pdf"), "nowy");
}

// A new file gets what the umask gives; a file rewritten in place keeps its
// own permission bits.
TEST_F(Storage, NewFilesFollowTheUmaskRewrittenOnesKeepTheirMode) {
    const stdfs::path folder = m_root / "projekty" / "P1";
    const struct {
        mode_t mask;
        unsigned created;
    } cases[] = {{022, 0644}, {027, 0640}, {077, 0600}, {002, 0664}};
    for (const auto& c : cases) {
        const UmaskScope scope(c.mask);
        const std::string rel = ProjectStorage::save_document(folder, "nowy.pdf", "1", "OPERAT");
        EXPECT_EQ(mode_of(folder / rel), c.created) << "umask " << std::oct << c.mask;
    }
    const UmaskScope scope(022);
    const stdfs::path own = folder / "OPERAT" / "operat.pdf";
    kal::fs::write_file_bytes(own, "stary");
    ::chmod(own.c_str(), 0640);
    EXPECT_EQ(ProjectStorage::save_document(folder, "operat.pdf", "nowy", "OPERAT", true),
              "OPERAT/operat.pdf");
    EXPECT_EQ(kal::fs::read_file_bytes(own), "nowy");
    EXPECT_EQ(mode_of(own), 0640u);
    ::chmod(own.c_str(), 0604);
    ProjectStorage::save_document(folder, "operat.pdf", "jeszcze nowszy", "OPERAT", true);
    EXPECT_EQ(mode_of(own), 0604u);
}

// A file where the document's folder should be: a Polish sentence that names
// both, and nothing written.
TEST_F(Storage, AFileInPlaceOfTheFolderIsNamed) {
    const stdfs::path folder = m_root / "projekty" / "P1";
    kal::fs::write_file_bytes(folder / "OPERAT", "to jest plik");
    try {
        ProjectStorage::save_document(folder, "a.pdf", "x", "OPERAT/wygenerowane");
        ADD_FAILURE() << "saved under a file";
    } catch (const kal::OsError& refused) {
        EXPECT_EQ(std::string(refused.what()),
                  "Nie można utworzyć folderu " + (folder / "OPERAT" / "wygenerowane").string() +
                      ": " + (folder / "OPERAT").string() + " jest plikiem, a nie folderem");
    }
    EXPECT_EQ(kal::fs::read_file_bytes(folder / "OPERAT"), "to jest plik");
}

} // namespace
} // namespace kal::host::storage
