#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/sqlite/sqlite.hpp"
#include "common/sys/fs.hpp"
#include "host/config/config.hpp"
#include "host/database/folder_hold.hpp"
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

// The one rule of a marker: one naming a database is that database's,
// whichever of its projects asks; one naming none (written before markers
// named their database) is its project's alone.
TEST_F(Storage, AMarkerNamingADatabaseIsEveryProjectsOfItAndNoOtherDatabases) {
    const stdfs::path folder = m_root / "projekty" / "P1";
    const std::string marker = (folder / MARKER_NAME).string();
    struct Case {
        const char* what;
        FolderMarker marker;
        std::optional<std::int64_t> projekt_id;
        std::optional<std::string> database_id;
        std::string refusal; // empty: accepted
    };
    const Case cases[] = {
        {"this database, the project that took it", {7, "aaa"}, 7, "aaa", ""},
        {"this database, another of its projects", {7, "aaa"}, 8, "aaa", ""},
        {"another database",
         {7, "aaa"},
         7,
         "bbb",
         "Folder " + folder.string() + " należy do innej bazy projektu: jego znacznik " + marker +
             " nazywa bazę aaa (projekt 7), a ta baza ma id bbb."},
        {"a database without an id",
         {7, "aaa"},
         7,
         std::nullopt,
         "Folder " + folder.string() + " należy do innej bazy projektu: jego znacznik " + marker +
             " nazywa bazę aaa (projekt 7), a ta baza nie ma id."},
        {"an older marker of the project", {7, std::nullopt}, 7, "aaa", ""},
        {"an older marker of another project",
         {7, std::nullopt},
         8,
         "aaa",
         "Folder " + folder.string() + " nalezy do innego projektu (id 7)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            ProjectStorage::check_marker(folder, c.marker, c.projekt_id, c.database_id);
            EXPECT_EQ(c.refusal, "");
        } catch (const ProjectFolderIdentityError& refused) {
            EXPECT_EQ(refused.what(), c.refusal);
        }
    }
}

TEST_F(Storage, AMarkerIsReadWholeOrRefused) {
    const stdfs::path folder = m_root / "projekty" / "P1";
    EXPECT_EQ(ProjectStorage::read_marker(folder), std::nullopt);
    kal::fs::write_file_bytes(folder / MARKER_NAME, R"({"projekt_id": 3, "baza_id": "ab12"})");
    const auto read = ProjectStorage::read_marker(folder);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->projekt_id, 3);
    EXPECT_EQ(read->baza_id, "ab12");
    kal::fs::write_file_bytes(folder / MARKER_NAME, R"({"projekt_id": 3})");
    EXPECT_EQ(ProjectStorage::read_marker(folder)->baza_id, std::nullopt);
    for (const char* bad : {R"({"projekt_id": 3, "baza_id": 5})",
                            R"({"projekt_id": 3, "baza_id": ""})", R"({"baza_id": "ab12"})",
                            R"({"projekt_id": "3", "baza_id": "ab12"})", "[3]", "{zepsuty"}) {
        SCOPED_TRACE(bad);
        kal::fs::write_file_bytes(folder / MARKER_NAME, bad);
        EXPECT_THROW(ProjectStorage::read_marker(folder), kal::ValueError);
    }
}

// Through real databases: the folder a project of one database binds is
// confirmed for every project of that database and refused to a project of
// another, even one of the same project id; the database's id is in the
// marker, not its path, so a copy of the database confirms it too.
TEST_F(Storage, AFolderIsConfirmedForItsDatabaseThroughTheRowsSession) {
    const stdfs::path folder = m_root / "projekty" / "P1";
    auto seeded = [&](const std::string& name) {
        const std::string path = (m_root / name).string();
        database::create_project_database(path);
        auto engine = std::make_shared<database::Engine>(path);
        database::DbSession session(engine);
        for (int i = 0; i < 2; ++i) {
            auto projekt = std::make_shared<database::Projekt>();
            projekt->set("folder_path", Value(folder.string()));
            session.add(projekt);
        }
        session.commit();
        return engine;
    };
    auto own = seeded("wlasna.sqlite");
    const auto other = seeded("inna.sqlite");
    {
        database::DbSession session(own);
        auto first = session.get<database::Projekt>(1);
        ProjectStorage::bind_project_folder(*first, folder, false);
        const auto marker = ProjectStorage::read_marker(folder);
        ASSERT_TRUE(marker.has_value());
        EXPECT_EQ(marker->projekt_id, 1);
        EXPECT_EQ(marker->baza_id, database::database_identity(session));
        EXPECT_EQ(
            ProjectStorage::resolve_existing_project_folder(*session.get<database::Projekt>(2)),
            folder);
    }
    // The last connection gone, the file holds every commit by itself.
    own.reset();
    stdfs::copy_file(m_root / "wlasna.sqlite", m_root / "kopia.sqlite");
    {
        database::DbSession session(std::make_shared<database::Engine>(
            (m_root / "kopia.sqlite").string(), database::OpenMode::ReadOnly));
        EXPECT_EQ(
            ProjectStorage::resolve_existing_project_folder(*session.get<database::Projekt>(1)),
            folder);
    }
    database::DbSession session(other);
    EXPECT_THROW(
        ProjectStorage::resolve_existing_project_folder(*session.get<database::Projekt>(1)),
        ProjectFolderIdentityError);
}

/// A database with project 1 in `folder`; made `older`, it keeps no id (as
/// one made before ids were kept) and the folder holds the older marker
/// {"projekt_id": 1}.
std::shared_ptr<database::Engine> with_first_project(const stdfs::path& path,
                                                     const stdfs::path& folder, bool older) {
    database::create_project_database(path.string());
    auto engine = std::make_shared<database::Engine>(path.string());
    {
        database::DbSession session(engine);
        auto projekt = std::make_shared<database::Projekt>();
        projekt->set("folder_path", Value(folder.string()));
        session.add(projekt);
        session.commit();
    }
    if (older) {
        database::DbSession session(engine);
        session.connection().exec("DROP TABLE \"tozsamosc_bazy\"");
        kal::fs::write_file_bytes(folder / MARKER_NAME, R"({"projekt_id": 1})");
    }
    return engine;
}

/// Every name in `folder`.
std::set<std::string> names_in(const stdfs::path& folder) {
    std::set<std::string> out;
    for (const auto& entry : stdfs::directory_iterator(folder)) {
        out.insert(entry.path().filename().string());
    }
    return out;
}

// The marker of a run that gives an older database its id goes in place
// only once that id is committed: a run that does not commit (here a roll
// back, in the field a kill) leaves the older marker as it was, and never
// one naming an id no database keeps.  A database that keeps its id has
// its marker in place before the commit, put back when the run does not
// commit.
TEST_F(Storage, AMarkerNamesOnlyAnIdTheDatabaseHasCommitted) {
    const stdfs::path folder = m_root / "projekty" / "P1";
    const auto engine = with_first_project(m_root / "stara.sqlite", folder, true);
    const std::string older = R"({"projekt_id": 1})";
    auto second_project = [&](bool commit) {
        database::DbSession session(engine);
        const database::WriterGate gate = database::begin_synced_writing(session);
        auto projekt = std::make_shared<database::Projekt>();
        projekt->set("folder_path", Value(folder.string()));
        session.add(projekt);
        session.flush();
        FolderTaking taking = ProjectStorage::take_project_folder(session, 2, folder);
        EXPECT_EQ(taking.warning, std::nullopt);
        taking.marker.ready();
        // Before the commit the folder holds the older marker alone, beside
        // the new one's content ready to be put in place.
        EXPECT_EQ(kal::fs::read_file_bytes(folder / MARKER_NAME), older);
        EXPECT_TRUE(database::identity_awaits_commit(session));
        if (!commit) {
            return std::optional<std::string>();
        }
        const auto id = database::database_identity(session);
        session.commit();
        EXPECT_EQ(taking.marker.done(), std::nullopt);
        return id;
    };
    EXPECT_EQ(second_project(false), std::nullopt);
    EXPECT_EQ(kal::fs::read_file_bytes(folder / MARKER_NAME), older);
    EXPECT_EQ(names_in(folder), std::set<std::string>{MARKER_NAME});
    const auto committed = second_project(true);
    ASSERT_TRUE(committed.has_value());
    const auto marker = ProjectStorage::read_marker(folder);
    ASSERT_TRUE(marker.has_value());
    EXPECT_EQ(marker->projekt_id, 1);
    EXPECT_EQ(marker->baza_id, committed);
    EXPECT_EQ(names_in(folder), std::set<std::string>{MARKER_NAME});

    // A database that keeps its id: in place before the commit.
    const stdfs::path own_folder = m_root / "projekty" / "P2";
    stdfs::create_directories(own_folder);
    const auto own = with_first_project(m_root / "nowa.sqlite", own_folder, false);
    {
        database::DbSession session(own);
        const database::WriterGate gate = database::begin_synced_writing(session);
        FolderTaking taking = ProjectStorage::take_project_folder(session, 1, own_folder);
        taking.marker.ready();
        const auto placed = ProjectStorage::read_marker(own_folder);
        ASSERT_TRUE(placed.has_value());
        EXPECT_EQ(placed->baza_id, database::database_identity(session));
    }
    EXPECT_EQ(names_in(own_folder), std::set<std::string>{});
}

// An older marker is completed only for another project of the database
// that names the folder: the row of the project being made names the
// folder too, and must not make a stranger's marker of the same project id
// this database's.
TEST_F(Storage, AnOlderMarkerIsNotExplainedByTheProjectBeingMade) {
    const stdfs::path own_folder = m_root / "projekty" / "P1";
    const stdfs::path strange = m_root / "projekty" / "obcy";
    stdfs::create_directories(strange);
    const auto engine = with_first_project(m_root / "baza.sqlite", own_folder, false);
    kal::fs::write_file_bytes(strange / MARKER_NAME, R"({"projekt_id": 2})");
    database::DbSession session(engine);
    const database::WriterGate gate = database::begin_synced_writing(session);
    auto projekt = std::make_shared<database::Projekt>();
    projekt->set("folder_path", Value(strange.string()));
    session.add(projekt);
    session.flush();
    ASSERT_EQ(projekt->id(), 2);
    try {
        ProjectStorage::take_project_folder(session, 2, strange);
        ADD_FAILURE() << "a stranger's older marker was completed";
    } catch (const ProjectFolderIdentityError& refused) {
        EXPECT_EQ(std::string(refused.what()),
                  "folder projektu " + strange.string() + " ma znacznik " +
                      (strange / MARKER_NAME).string() +
                      " projektu 2 bez id bazy, a żaden projekt tej bazy o tym id nie ma tego "
                      "folderu: nie wiadomo, której bazy jest ten folder; podaj inny folder "
                      "(--folder)");
    }
    EXPECT_EQ(kal::fs::read_file_bytes(strange / MARKER_NAME), R"({"projekt_id": 2})");
}

/// Whether another process can take the lock of `folder` now.
bool free_for_another_process(const stdfs::path& folder) {
    const pid_t child = ::fork();
    if (child == 0) {
        int code = 1;
        try {
            const kal::fs::FolderLock lock = kal::fs::lock_folder(folder, 0);
            code = 0;
        } catch (...) {
        }
        ::_exit(code);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Taking a project folder holds its lock with the writer gate, until the
// outermost gate goes, for project init and for the catalogue's writers
// alike; a project folder that is the database's own folder is the gate's
// lock already (no wait on itself).
TEST_F(Storage, TakingAProjectFolderHoldsItsLockWithTheGate) {
    const stdfs::path folder = m_root / "projekty" / "P1";
    const auto engine = with_first_project(m_root / "baza.sqlite", folder, false);
    EXPECT_THROW(database::hold_project_folder(folder), std::logic_error);
    {
        database::DbSession session(engine);
        const database::WriterGate gate = database::begin_synced_writing(session);
        FolderTaking taking = ProjectStorage::take_project_folder(session, 1, folder);
        EXPECT_FALSE(free_for_another_process(folder));
        taking.marker.ready();
        session.commit();
        EXPECT_EQ(taking.marker.done(), std::nullopt);
        EXPECT_FALSE(free_for_another_process(folder));
    }
    EXPECT_TRUE(free_for_another_process(folder));
    {
        database::DbSession session(engine);
        const database::WriterGate gate = database::begin_synced_writing(session);
        {
            // A writer's binding inside the writer's own gate.
            auto projekt = session.get<database::Projekt>(1);
            ProjectStorage::bind_project_folder(*projekt, folder, false);
        }
        EXPECT_FALSE(free_for_another_process(folder));
    }
    EXPECT_TRUE(free_for_another_process(folder));
    {
        database::DbSession session(engine);
        const database::WriterGate gate = database::begin_synced_writing(session);
        const FolderTaking taking = ProjectStorage::take_project_folder(session, 1, m_root);
        EXPECT_FALSE(free_for_another_process(m_root));
    }
    EXPECT_TRUE(free_for_another_process(m_root));
}

// A kill between writing the marker's temporary and putting it in place
// leaves a hidden file named after the marker.  The next writer to take the
// folder, under its lock, names it in a warning and removes it (it holds a
// marker's text alone, derived again), whether it writes the marker or finds
// it whole; a file of any other name stays.
TEST_F(Storage, AMarkersLeftoverIsNamedAndRemovedByTheNextTaking) {
    const stdfs::path folder = m_root / "projekty" / "P1";
    const std::set<std::string> others = {
        ".kalviron_0123456789ab",
        "..kalviron_projekt.json.kalviron-0123456789a.part",
        ".inny.json.kalviron-0123456789ab.part",
    };
    const std::string leftover = "..kalviron_projekt.json.kalviron-0123456789ab.part";
    const auto engine = with_first_project(m_root / "baza.sqlite", folder, false);
    struct Case {
        const char* what;
        std::function<void(database::DbSession&)> take;
    };
    auto init = [&](database::DbSession& session) {
        FolderTaking taking = ProjectStorage::take_project_folder(session, 1, folder);
        taking.marker.ready();
        session.commit();
        EXPECT_EQ(taking.marker.done(), std::nullopt);
    };
    const std::vector<Case> cases = {
        {"project init, marker written", init},
        {"project init, marker found whole", init},
        {"catalogue writer",
         [&](database::DbSession& session) {
             auto projekt = session.get<database::Projekt>(1);
             ProjectStorage::bind_project_folder(*projekt, folder, false);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& name : others) {
            kal::fs::write_file_bytes(folder / name, "inny");
        }
        kal::fs::write_file_bytes(folder / leftover, R"({"projekt_id": 1, "baza_id": "x"})");
        console::ConsoleCapture capture;
        {
            database::DbSession session(engine);
            const database::WriterGate gate = database::begin_synced_writing(session);
            c.take(session);
        }
        std::set<std::string> wanted = others;
        wanted.insert(MARKER_NAME);
        EXPECT_EQ(names_in(folder), wanted);
        EXPECT_EQ(capture.text(), "plik " + (folder / leftover).string() +
                                      " to niedokończony zapis znacznika folderu projektu " +
                                      (folder / MARKER_NAME).string() +
                                      " (przerwany przebieg); usunięto go: zawierał tylko treść "
                                      "znacznika, którą ten przebieg ustala ponownie\n");
        EXPECT_EQ(capture.lines().kinds, std::vector<console::Kind>{console::Kind::warning});
    }
    // What a marker write holds before it is put in place is such a file:
    // the one a kill there leaves.
    const stdfs::path older = m_root / "projekty" / "P2";
    stdfs::create_directories(older);
    const auto aged = with_first_project(m_root / "stara.sqlite", older, true);
    database::DbSession session(aged);
    const database::WriterGate gate = database::begin_synced_writing(session);
    auto second = std::make_shared<database::Projekt>();
    second->set("folder_path", Value(older.string()));
    session.add(second);
    session.flush();
    FolderTaking taking = ProjectStorage::take_project_folder(session, 2, older);
    taking.marker.ready();
    const std::vector<stdfs::path> pending = kal::fs::staged_temp_files(older / MARKER_NAME);
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(names_in(older),
              (std::set<std::string>{MARKER_NAME, pending.front().filename().string()}));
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
