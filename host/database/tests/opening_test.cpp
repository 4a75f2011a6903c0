// How engines open the database file: only a creating engine makes the
// schema; the others take the file as it is, check that it is a project
// database of this shape, and a read-only one leaves the file and its
// folder exactly as they were.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "common/core/errors.hpp"
#include "common/sqlite/sqlite.hpp"
#include "host/database/database.hpp"

namespace kal::host::database {
namespace {

namespace fs = std::filesystem;

std::string bytes_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

/// Runs SQL on a file with the library itself, as another program would.
void foreign_sql(const fs::path& path, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
    EXPECT_EQ(rc, SQLITE_OK) << (message != nullptr ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
}

std::string journal_mode(const fs::path& path) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &statement, nullptr);
    std::string mode;
    if (sqlite3_step(statement) == SQLITE_ROW) {
        mode = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return mode;
}

/// What an engine of `mode` says when a session first reads the file;
/// empty when it reads without error.
std::string opening_error(const fs::path& path, OpenMode mode) {
    auto engine = std::make_shared<Engine>(path.string(), mode);
    try {
        DbSession session(engine);
        session.query<Projekt>().count();
    } catch (const ProjectDatabaseError& refused) {
        return refused.what();
    } catch (const kal::Error& failure) {
        return std::string("inny blad: ") + failure.what();
    }
    return {};
}

class DatabaseOpening : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tmp = std::getenv("TMPDIR");
        const fs::path base = tmp != nullptr ? fs::path(tmp) : fs::temp_directory_path();
        m_folder =
            base / ("database_opening_" +
                    std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::permissions(m_folder, fs::perms::owner_all, ignored);
        fs::remove_all(m_folder);
    }

    fs::path m_folder;
};

// Another program's SQLite file, in either journal mode, an empty file and a
// file that is no database: every mode but creation refuses it, names the
// file and what is missing, and leaves it byte for byte with nothing beside.
TEST_F(DatabaseOpening, AFileThatIsNoProjectDatabaseIsRefusedAndLeftAsItWas) {
    const fs::path rollback = m_folder / "inny.sqlite";
    foreign_sql(rollback, "CREATE TABLE klienci (id INTEGER PRIMARY KEY, nazwa TEXT);"
                          "INSERT INTO klienci (nazwa) VALUES ('Kowalski');");
    const fs::path logged = m_folder / "inny_wal.sqlite";
    foreign_sql(logged, "PRAGMA journal_mode=WAL; CREATE TABLE t (x); INSERT INTO t VALUES (1);");
    const fs::path empty = m_folder / "pusty.sqlite";
    std::ofstream(empty).close();
    const fs::path text = m_folder / "notatki.sqlite";
    std::ofstream(text)
        << "to nie jest baza danych, tylko tekst dluzszy niz naglowek SQLite ma bajtow........";

    const std::vector<std::string> before = names_in(m_folder);
    struct Case {
        fs::path file;
        std::string error;
    };
    const std::vector<Case> cases = {
        {rollback, "plik " + rollback.string() + " nie jest bazą projektu: brak tabeli projekty"},
        {logged, "plik " + logged.string() + " nie jest bazą projektu: brak tabeli projekty"},
        {empty, "plik " + empty.string() + " nie jest bazą projektu: brak tabeli projekty"},
        {text,
         "plik " + text.string() + " nie jest bazą projektu: to nie jest plik bazy danych SQLite"},
    };
    for (const Case& c : cases) {
        const std::string content = bytes_of(c.file);
        for (const OpenMode mode : {OpenMode::ReadOnly, OpenMode::ReadWrite}) {
            EXPECT_EQ(opening_error(c.file, mode), c.error)
                << c.file << " mode " << static_cast<int>(mode);
            EXPECT_EQ(bytes_of(c.file), content) << c.file;
            EXPECT_EQ(names_in(m_folder), before) << c.file;
        }
    }
    EXPECT_EQ(journal_mode(rollback), "delete");
    EXPECT_EQ(journal_mode(logged), "wal");
    // Creation does not put the schema into another program's database.
    EXPECT_EQ(opening_error(rollback, OpenMode::Create), cases[0].error);
    EXPECT_EQ(journal_mode(rollback), "delete");
    EXPECT_EQ(bytes_of(rollback).size(), fs::file_size(rollback));
}

/// Every file of the folder with the size and a hash of its bytes.
std::vector<std::pair<std::string, std::string>> contents_of(const fs::path& folder) {
    std::vector<std::pair<std::string, std::string>> contents;
    for (const std::string& name : names_in(folder)) {
        const std::string bytes = bytes_of(folder / name);
        contents.emplace_back(name, std::to_string(bytes.size()) + " " +
                                        std::to_string(std::hash<std::string>{}(bytes)));
    }
    return contents;
}

/// Runs SQL on `path` and copies the file with what lies beside it (its log,
/// its index, its journal) to `copy` while the connection is still in the
/// middle of it: the files another program leaves when it is killed.
void killed_program(const fs::path& path, const std::string& sql, const fs::path& copy) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* message = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
        << (message ? message : "");
    sqlite3_free(message);
    for (const char* beside : {"", "-wal", "-shm", "-journal"}) {
        if (fs::exists(path.string() + beside)) {
            fs::copy_file(path.string() + beside, copy.string() + beside);
        }
    }
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    fs::remove(path);
}

// Another program's file left with its live log (and index), with its log
// alone, or with a hot journal is examined through a connection that cannot
// change it: refused, every byte of it and of what lies beside it kept (a
// hot journal is not rolled back, a log not taken into the file).
TEST_F(DatabaseOpening, AForeignFileWithItsLogOrJournalKeepsEveryByte) {
    const fs::path folder = m_folder / "obce";
    fs::create_directories(folder);
    const std::string wal_sql =
        "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; CREATE TABLE t (x);"
        "INSERT INTO t VALUES (randomblob(5000));";
    killed_program(m_folder / "a.sqlite", wal_sql, folder / "log.sqlite");
    killed_program(m_folder / "b.sqlite", wal_sql, folder / "log_bez_indeksu.sqlite");
    fs::remove(folder / "log_bez_indeksu.sqlite-shm");
    killed_program(
        m_folder / "c.sqlite",
        "CREATE TABLE t (x); INSERT INTO t VALUES (randomblob(200000)); PRAGMA cache_size=1; BEGIN;"
        "UPDATE t SET x = randomblob(200000);",
        folder / "dziennik.sqlite");
    ASSERT_TRUE(fs::exists(folder / "log.sqlite-wal"));
    ASSERT_TRUE(fs::exists(folder / "log.sqlite-shm"));
    ASSERT_TRUE(fs::exists(folder / "log_bez_indeksu.sqlite-wal"));
    ASSERT_GT(fs::file_size(folder / "dziennik.sqlite-journal"), 0u);

    const auto before = contents_of(folder);
    const fs::path journal = folder / "dziennik.sqlite";
    const std::vector<std::pair<fs::path, std::string>> cases = {
        {folder / "log.sqlite", "plik " + (folder / "log.sqlite").string() +
                                    " nie jest bazą projektu: brak tabeli projekty"},
        {folder / "log_bez_indeksu.sqlite", "plik " + (folder / "log_bez_indeksu.sqlite").string() +
                                                " nie jest bazą projektu: brak tabeli projekty"},
        {journal, "Baza danych " + journal.string() +
                      " ma niedokończoną transakcję innego programu (plik " + journal.string() +
                      "-journal), której nie można wycofać bez zmiany pliku: nie otwarto jej "
                      "(attempt to write a "
                      "readonly database)"},
    };
    for (const auto& [file, error] : cases) {
        for (const OpenMode mode : {OpenMode::ReadOnly, OpenMode::ReadWrite, OpenMode::Create}) {
            EXPECT_EQ(opening_error(file, mode), error)
                << file << " mode " << static_cast<int>(mode);
            // The index of a live log is shared memory its readers mark;
            // the file, its log and its journal keep every byte.
            auto after = contents_of(folder);
            auto expected = before;
            for (auto* listing : {&after, &expected}) {
                for (auto& [name, bytes] : *listing) {
                    if (name == "log.sqlite-shm") {
                        bytes.clear();
                    }
                }
            }
            EXPECT_EQ(after, expected) << file << " mode " << static_cast<int>(mode);
        }
    }
}

// The busy, the too long and the read-only: each said as it is, naming the file.
TEST_F(DatabaseOpening, AFileHeldLongOrReadOnlyIsSaidAsItIs) {
    const fs::path path = m_folder / "projekt.sqlite";
    create_project_database(path.string());
    {
        // Held by another connection past the busy timeout.
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        auto engine = std::make_shared<Engine>(path.string());
        DbSession session(engine);
        session.connection().busy_timeout(50);
        session.add(std::make_shared<Projekt>());
        try {
            session.commit();
            ADD_FAILURE() << "written past another program's transaction";
        } catch (const kal::Error& refused) {
            EXPECT_EQ(std::string(refused.what()),
                      "Baza danych " + path.string() +
                          " jest zajęta przez inny program: nie zapisano zmian "
                          "(database is locked)");
        }
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
    }
    // The longest path the library opens, and one byte more.
    for (const std::size_t length : {503u, 504u}) {
        fs::path deep = m_folder;
        while (deep.string().size() + 1 + 100 + 20 < length) {
            deep /= std::string(100, 'k');
        }
        fs::create_directories(deep);
        const std::string name =
            std::string(length - deep.string().size() - 1 - 7, 'p') + ".sqlite";
        const fs::path file = deep / name;
        ASSERT_EQ(file.string().size(), length);
        const std::string error = opening_error(file, OpenMode::Create);
        if (length == 503u) {
            EXPECT_EQ(error, "");
        } else {
            EXPECT_EQ(error, "Ścieżka bazy danych " + file.string() +
                                 " jest za długa (504 bajtów, biblioteka SQLite przyjmuje najwyżej "
                                 "503): przenieś "
                                 "projekt do folderu o krótszej ścieżce");
            EXPECT_FALSE(fs::exists(file));
        }
    }
}

TEST_F(DatabaseOpening, AMissingFileIsCreatedOnlyByCreation) {
    const fs::path path = m_folder / "nowy.sqlite";
    EXPECT_EQ(opening_error(path, OpenMode::ReadWrite),
              "Nie ma pliku bazy projektu " + path.string());
    EXPECT_EQ(opening_error(path, OpenMode::ReadOnly),
              "Nie ma pliku bazy projektu " + path.string());
    EXPECT_TRUE(names_in(m_folder).empty());
    EXPECT_EQ(opening_error(path, OpenMode::Create), "");
    EXPECT_EQ(journal_mode(path), "wal");
    EXPECT_EQ(opening_error(path, OpenMode::ReadWrite), "");
    EXPECT_EQ(opening_error(path, OpenMode::ReadOnly), "");
    // An empty file is a new one for creation.
    const fs::path empty = m_folder / "pusty.sqlite";
    std::ofstream(empty).close();
    create_project_database(empty.string());
    EXPECT_EQ(opening_error(empty, OpenMode::ReadWrite), "");
}

// A log left beside a removed database (the database deleted without its
// "-wal") is not taken into a new file created at that name.
TEST_F(DatabaseOpening, ALeftoverLogIsNotTakenIntoANewDatabase) {
    const fs::path old_db = m_folder / "stary.sqlite";
    create_project_database(old_db.string());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(old_db.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(
            db, "PRAGMA wal_autocheckpoint=0; INSERT INTO projekty (nazwa_pracy) VALUES ('stary');",
            nullptr, nullptr, nullptr),
        SQLITE_OK);
    const fs::path path = m_folder / "projekt.sqlite";
    // The log still holds the row: copied while the connection is open.
    fs::copy_file(old_db.string() + "-wal", path.string() + "-wal");
    sqlite3_close(db);
    ASSERT_GT(fs::file_size(path.string() + "-wal"), 0u);

    create_project_database(path.string());
    auto engine = std::make_shared<Engine>(path.string());
    DbSession session(engine);
    EXPECT_EQ(session.query<Projekt>().count(), 0);
}

// A project database of another shape is named as such, with the first
// table or column it lacks; it is never completed behind the user's back.
TEST_F(DatabaseOpening, AProjectDatabaseOfAnotherShapeIsNamedAsSuch) {
    const fs::path path = m_folder / "stary.sqlite";
    foreign_sql(path, "CREATE TABLE projekty (id INTEGER PRIMARY KEY, nazwa_pracy TEXT);");
    const std::string shape =
        "plik " + path.string() + " jest bazą projektu innej lub starszej postaci: ";
    EXPECT_EQ(opening_error(path, OpenMode::ReadWrite), shape + "brak kolumny projekty._extra");
    EXPECT_EQ(opening_error(path, OpenMode::Create), shape + "brak kolumny projekty._extra");

    const fs::path full = m_folder / "pelny.sqlite";
    create_project_database(full.string());
    foreign_sql(full, "DROP TABLE operat_dokumenty_tresc;");
    EXPECT_EQ(
        opening_error(full, OpenMode::ReadOnly),
        "plik " + full.string() +
            " jest bazą projektu innej lub starszej postaci: brak tabeli operat_dokumenty_tresc");
    foreign_sql(
        full, "CREATE TABLE operat_dokumenty_tresc (id INTEGER PRIMARY KEY, dokument_docx BLOB);");
    EXPECT_EQ(opening_error(full, OpenMode::ReadWrite),
              "plik " + full.string() +
                  " jest bazą projektu innej lub starszej postaci: brak kolumny "
                  "operat_dokumenty_tresc.dokument_pdf");
}

// A read-only engine writes nothing, and no log or index is left beside the
// file, whether the file and its folder may be written or not.
TEST_F(DatabaseOpening, AReadOnlyEngineLeavesTheFileAndItsFolderAsTheyWere) {
    const fs::path path = m_folder / "projekt.sqlite";
    {
        auto engine = std::make_shared<Engine>(path.string(), OpenMode::Create);
        DbSession session(engine);
        auto projekt = std::make_shared<Projekt>();
        projekt->set("nazwa_pracy", Value("Podzial"));
        session.add(projekt);
        session.commit();
    }
    ASSERT_EQ(names_in(m_folder), std::vector<std::string>{"projekt.sqlite"});
    const std::string content = bytes_of(path);

    auto read_all = [&] {
        auto engine = std::make_shared<Engine>(path.string(), OpenMode::ReadOnly);
        {
            DbSession session(engine);
            EXPECT_EQ(session.query<Projekt>().first()->get_or("nazwa_pracy"), Value("Podzial"));
        }
        DbSession session(engine);
        auto projekt = session.query<Projekt>().first();
        projekt->set("nazwa_pracy", Value("zmieniona"));
        try {
            session.commit();
            ADD_FAILURE() << "a read-only engine wrote";
        } catch (const kal::Error& refused) {
            EXPECT_EQ(std::string(refused.what())
                          .rfind("Baza danych " + path.string() + " jest tylko do odczytu", 0),
                      0u)
                << refused.what();
        }
    };
    read_all();
    EXPECT_EQ(bytes_of(path), content);
    EXPECT_EQ(names_in(m_folder), std::vector<std::string>{"projekt.sqlite"});

    if (::geteuid() == 0) {
        return; // permission bits bind no superuser
    }
    // A file this process may not write.
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read);
    read_all();
    EXPECT_EQ(names_in(m_folder), std::vector<std::string>{"projekt.sqlite"});
    // A folder this process may not write.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(m_folder, fs::perms::owner_read | fs::perms::owner_exec);
    read_all();
    fs::permissions(m_folder, fs::perms::owner_all);
    EXPECT_EQ(names_in(m_folder), std::vector<std::string>{"projekt.sqlite"});
    EXPECT_EQ(bytes_of(path), content);
}

// A read-write engine on a read-only file says so in Polish before the
// library's text.
TEST_F(DatabaseOpening, AWriteToAReadOnlyFileIsSaidInPolish) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "permission bits bind no superuser";
    }
    const fs::path path = m_folder / "projekt.sqlite";
    create_project_database(path.string());
    ::chmod(path.c_str(), 0444);
    auto engine = std::make_shared<Engine>(path.string());
    DbSession session(engine);
    session.add(std::make_shared<Projekt>());
    try {
        session.commit();
        ADD_FAILURE() << "written";
    } catch (const kal::Error& refused) {
        EXPECT_EQ(std::string(refused.what()), "Baza danych " + path.string() +
                                                   " jest tylko do odczytu: nie zapisano zmian "
                                                   "(attempt to write a readonly database)");
    }
}

// A project database is told by its content, whatever its name: a SQLite
// file holding the projects' and the documents' tables, in either journal
// mode, also while its log holds commits; another program's database, a
// project database without its documents' table, a file that only begins
// as one, an empty file, a folder and a missing file are none.  Telling
// leaves every file as it was, with nothing beside it.
TEST_F(DatabaseOpening, AProjectDatabaseIsToldByItsHeaderAndTables) {
    const fs::path project = m_folder / "kopia.bin";
    create_project_database(project.string());
    const fs::path logged = m_folder / "w_toku.sqlite";
    create_project_database(logged.string());
    // A commit kept in the log while another connection holds the file open.
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(logged.c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder,
                           "PRAGMA wal_autocheckpoint=0; CREATE TABLE dodatkowa (id INTEGER)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    const fs::path foreign = m_folder / "inny.sqlite";
    foreign_sql(foreign, "CREATE TABLE projekty (id INTEGER PRIMARY KEY)");
    const fs::path headed = m_folder / "naglowek.sqlite";
    std::ofstream(headed, std::ios::binary) << std::string("SQLite format 3\0", 16) << "reszta";
    const fs::path empty = m_folder / "pusty.sqlite";
    std::ofstream(empty, std::ios::binary).flush();
    fs::create_directories(m_folder / "folder.sqlite");
    const auto before = names_in(m_folder);
    const struct {
        fs::path path;
        bool project;
    } cases[] = {{project, true},
                 {logged, true},
                 {foreign, false},
                 {headed, false},
                 {empty, false},
                 {m_folder / "folder.sqlite", false},
                 {m_folder / "brak.sqlite", false}};
    for (const auto& item : cases) {
        const std::string bytes = fs::is_regular_file(item.path) ? bytes_of(item.path) : "";
        EXPECT_EQ(is_project_database_file(item.path.string()), item.project) << item.path;
        EXPECT_EQ(fs::is_regular_file(item.path) ? bytes_of(item.path) : "", bytes) << item.path;
    }
    EXPECT_EQ(names_in(m_folder), before);
    sqlite3_close(holder);
}

} // namespace
} // namespace kal::host::database
