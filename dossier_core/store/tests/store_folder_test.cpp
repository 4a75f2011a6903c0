// The folder documents of a project are written to, and stored paths.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "dossier_core/store/document_store.hpp"
#include "dossier_core/store/store.hpp"
#include "dossier_core/tests/store_fixture.hpp"

namespace {

using namespace store_fixture;
namespace detail = kal::dossier_core::detail;
using kal::dossier_core::require_project_folder_for_write;

// Second line of the cloud refusal. The matrix compares the whole message with ==, so this text
// must match the store's wording character for character, including the missing Polish diacritics.
constexpr const char* kBlocking = "Zapis do BLOB zostal zablokowany. Uzyj w menedzerze projektu "
                                  "akcji 'Napraw powiazanie z folderem Google Drive'.";

// The four outcomes the faked folder lookup can have: it returns a folder, throws an identity
// error, throws an I/O error, or returns no folder without an error.
enum class Service { confirms, refuses_identity, io_error, finds_nothing };
// How the project's folder_path column is filled. The first three kinds lead to a directory that
// exists; blank is a string of spaces, not a null.
enum class FolderPath { absolute, under_root, under_cwd, blank };

// Used for the trace text only. The switch has no default, so a compiler that warns about
// unhandled enumerators can point here when one is added; the "?" is reached only by a value
// outside the enum.
const char* name_of(Service service) {
    switch (service) {
    case Service::confirms:
        return "confirms";
    case Service::refuses_identity:
        return "refuses identity";
    case Service::io_error:
        return "I/O error";
    case Service::finds_nothing:
        return "finds nothing";
    }
    return "?";
}

const char* name_of(FolderPath folder) {
    switch (folder) {
    case FolderPath::absolute:
        return "absolute";
    case FolderPath::under_root:
        return "under the projects root";
    case FolderPath::under_cwd:
        return "under the working directory";
    case FolderPath::blank:
        return "blank";
    }
    return "?";
}

class FolderForWriting : public StoreTest {};

// Every combination of the cloud flag, the dialect, the folder service's
// answer and the kind of folder_path, checked against the rule: a confirmed
// folder wins (bound and flushed once); a foreign folder is refused in any
// mode; otherwise, unless cloud mode runs on PostgreSQL, the first existing
// fallback folder or the content columns; with that rule, a refusal naming
// what is missing.
TEST_F(FolderForWriting, MatrixOfModesServiceAnswersAndFolderPaths) {
    const stdfs::path confirmed = m_root / "potwierdzony";
    const stdfs::path absolute = m_root / "abs";
    const stdfs::path cwd = m_root / "cwd";
    stdfs::create_directories(confirmed);
    stdfs::create_directories(absolute);
    // pod_root exists only below the projects root and pod_cwd only below the working directory,
    // so each relative name has exactly one place where it can be found.
    stdfs::create_directories(m_root / "projekty" / "pod_root");
    stdfs::create_directories(cwd / "pod_cwd");
    // Relative folder paths are looked up against the working directory of the process, so it has
    // to stay switched for as long as the loops run.
    ScopedWorkingDirectory in_cwd(cwd);
    // Lives outside the loops and keeps growing over the combinations. Each pass therefore
    // compares it with a value taken just before its own call, not with 0 or 1.
    int binds = 0;

    // 2 cloud settings x 2 dialects x 4 service answers x 4 folder kinds give 64 passes. The
    // engine and the storage object are shared between them, so each pass sets the flag, the
    // dialect and both hooks again.
    for (const bool cloud : {false, true}) {
        for (const char* dialect : {"sqlite", "postgresql"}) {
            for (const Service service : {Service::confirms, Service::refuses_identity,
                                          Service::io_error, Service::finds_nothing}) {
                for (const FolderPath kind : {FolderPath::absolute, FolderPath::under_root,
                                              FolderPath::under_cwd, FolderPath::blank}) {
                    SCOPED_TRACE(std::string("cloud ") + (cloud ? "on" : "off") + ", " + dialect +
                                 ", service " + name_of(service) + ", folder_path " +
                                 name_of(kind));
                    configure(cloud);
                    engine()->set_dialect_name(dialect);
                    // Captures by reference: the lambda reads the loop's current service and the
                    // local confirmed path, so it is valid only within the pass that installs it.
                    m_storage->resolve_existing_project_folder =
                        [&](const db::Projekt&) -> std::optional<stdfs::path> {
                        switch (service) {
                        case Service::confirms:
                            return confirmed;
                        case Service::refuses_identity:
                            throw kal::host::storage::ProjectFolderIdentityError(
                                "Folder nalezy do projektu 9.");
                        case Service::io_error:
                            // This text has to come back inside the refusal under the cloud rule.
                            // Without that rule the error is swallowed and the lookup goes on to
                            // folder_path.
                            throw kal::OsError("dysk niedostepny");
                        case Service::finds_nothing:
                            break;
                        }
                        return std::nullopt;
                    };
                    // Installed for every service answer, not just the confirming one, so a bind
                    // made by mistake on a fallback folder would raise the counter and be noticed.
                    m_storage->bind_project_folder = [&](db::Projekt& projekt,
                                                         const stdfs::path& folder, bool root) {
                        EXPECT_EQ(folder, confirmed);
                        EXPECT_FALSE(root);
                        // Changes a column so that the row is dirty. Without a change the flush
                        // would have no UPDATE to send, and the count of statements below could
                        // not show that it ran.
                        projekt.set("nazwa_pracy", Value("zwiazany"));
                        ++binds;
                    };
                    const Value folder_path = kind == FolderPath::absolute
                                                  ? Value(absolute.string())
                                              : kind == FolderPath::under_root ? Value("pod_root")
                                              : kind == FolderPath::under_cwd  ? Value("pod_cwd")
                                                                               : Value("   ");
                    // A new row for each pass: a name set by an earlier bind cannot already be
                    // there, so the bind is a real change each time.
                    const std::int64_t id = add_project(folder_path);
                    const bool cloud_rule = cloud && std::string(dialect) == "postgresql";
                    // The result expected when the service confirms nothing and the cloud rule is
                    // off. An empty optional, for the blank path, stands for no folder, and the
                    // document goes to the content columns.
                    const std::optional<stdfs::path> fallback =
                        kind == FolderPath::absolute ? std::optional<stdfs::path>(absolute)
                        : kind == FolderPath::under_root
                            ? std::optional<stdfs::path>(m_root / "projekty" / "pod_root")
                        : kind == FolderPath::under_cwd
                            ? std::optional<stdfs::path>(cwd / "pod_cwd")
                            : std::nullopt;
                    // Quotes folder_path as stored, not the resolved location: for pod_root the
                    // line ends in "pod_root". The text is expected even where that directory
                    // exists on disk, because the cloud rule does not accept a fallback folder.
                    const std::string missing =
                        kind == FolderPath::blank
                            ? std::string("Projekt nie ma przypisanego folder_path.")
                            : "Nie istnieje folder projektu: " + folder_path.as_str();

                    db::DbSession session(engine());
                    auto projekt = session.get<db::Projekt>(id);
                    const int binds_before = binds;
                    // Started after the row was added and loaded, so it records only what the call
                    // under test sends.
                    db::StatementLog log;
                    std::optional<std::string> error;
                    std::optional<stdfs::path> result;
                    // Only the storage error is turned into text. Any other exception type leaves
                    // the test body and fails the test, which also checks that service errors do
                    // not leak out unconverted.
                    try {
                        result = require_project_folder_for_write(session, projekt);
                    } catch (const kal::ProjectDocumentStorageError& refused) {
                        error = refused.what();
                    }
                    int updates = 0;
                    for (const auto& sql : log.statements()) {
                        // rfind with position 0 can match only at the start of the string, so this
                        // is a starts-with test; a statement that merely mentions the table
                        // further on is not counted.
                        updates += sql.rfind("UPDATE \"projekty\"", 0) == 0 ? 1 : 0;
                    }
                    // Inside this switch, continue goes to the next combination, while break only
                    // leaves the switch and leads to the shared fallback checks below it.
                    switch (service) {
                    case Service::confirms:
                        ASSERT_FALSE(error) << *error;
                        EXPECT_EQ(result, confirmed);
                        EXPECT_EQ(binds, binds_before + 1);
                        EXPECT_EQ(updates, 1);
                        continue;
                    case Service::refuses_identity:
                        // ASSERT rather than EXPECT, because the next line dereferences the
                        // optional and must not run when it is empty.
                        ASSERT_TRUE(error);
                        EXPECT_EQ(*error, "Folder nalezy do projektu 9.");
                        continue;
                    case Service::io_error:
                        // A lookup that failed is not the same as a folder that was not found:
                        // under the cloud rule it gets its own message, whatever folder_path
                        // holds. Otherwise it is treated like finds_nothing.
                        if (cloud_rule) {
                            ASSERT_TRUE(error);
                            EXPECT_EQ(*error,
                                      "Nie mozna potwierdzic folderu projektu: dysk niedostepny");
                            continue;
                        }
                        break;
                    case Service::finds_nothing:
                        break;
                    }
                    // From here on no folder was confirmed, so whatever the outcome, nothing may
                    // be bound or written to the project row.
                    EXPECT_EQ(binds, binds_before);
                    EXPECT_EQ(updates, 0);
                    if (cloud_rule) {
                        ASSERT_TRUE(error);
                        // For pod_root the full message is "Nie istnieje folder projektu:
                        // pod_root", a line break, then the blocking text.
                        EXPECT_EQ(*error, missing + "\n" + kBlocking);
                    } else {
                        ASSERT_FALSE(error) << *error;
                        // Two empty optionals compare equal, so the blank path passes only if the
                        // call returned no folder and raised no error.
                        EXPECT_EQ(result, fallback);
                    }
                }
            }
        }
    }
}

TEST_F(FolderForWriting, NoProjectRowAndAMissingServiceFail) {
    db::DbSession session(engine());
    // EXPECT_THROW checks the type only. The inner catch compares the message and then rethrows,
    // so that the outer macro still sees the exception.
    EXPECT_THROW(
        {
            try {
                require_project_folder_for_write(session, nullptr);
            } catch (const kal::ProjectDocumentStorageError& refused) {
                EXPECT_EQ(std::string(refused.what()),
                          "Nie znaleziono projektu w bazie " + engine()->database_path() + ".");
                throw;
            }
        },
        kal::ProjectDocumentStorageError);
    // With the storage module gone from the registry the call fails with ImportError. It is
    // neither turned into a storage error nor treated as a folder that was not found.
    kal::plugin::Registry::instance().remove(kal::host::storage::MODULE_NAME);
    auto projekt = session.get<db::Projekt>(add_project(Value("x")));
    EXPECT_THROW(require_project_folder_for_write(session, projekt), kal::ImportError);
}

// The real stand-in: a folder confirmed by its marker is bound; a marker of
// another project refuses the write even outside cloud mode.
TEST_F(FolderForWriting, WithTheStorageStandInMarkersDecide) {
    const std::int64_t id = add_project_with_folder("P1");
    {
        db::DbSession session(engine());
        auto projekt = session.get<db::Projekt>(id);
        // No marker: found by the fallback only, nothing bound.
        EXPECT_EQ(require_project_folder_for_write(session, projekt), m_folder);
        EXPECT_FALSE(stdfs::exists(m_folder / kal::host::storage::MARKER_NAME));
    }
    // The marker is JSON that carries the project's id, built from the id the database assigned.
    write(m_folder / kal::host::storage::MARKER_NAME,
          "{\"projekt_id\": " + std::to_string(id) + "}");
    {
        db::DbSession session(engine());
        EXPECT_EQ(require_project_folder_for_write(session, session.get<db::Projekt>(id)),
                  m_folder);
    }
    // The folder still exists and folder_path still points to it, so the fallback would accept it.
    // The refusal shows that a foreign marker ends the search instead of passing on to the
    // fallback.
    write(m_folder / kal::host::storage::MARKER_NAME, "{\"projekt_id\": 999}");
    db::DbSession session(engine());
    try {
        require_project_folder_for_write(session, session.get<db::Projekt>(id));
        // Needed because a try block that throws nothing would otherwise let the test pass.
        ADD_FAILURE() << "a foreign folder was accepted";
    } catch (const kal::ProjectDocumentStorageError& refused) {
        EXPECT_EQ(std::string(refused.what()),
                  "Folder " + m_folder.string() + " nalezy do innego projektu (id 999).");
        // The storage error keeps the error it was made from as its cause, besides repeating the
        // text.
        EXPECT_TRUE(refused.cause());
    }
}

TEST_F(FolderForWriting, CloudRuleNeedsTheFlagAndAPostgresqlDialect) {
    db::DbSession session(engine());
    // Both conditions are needed. The last two rows fix how the dialect is compared: a driver
    // suffix as in postgresql+psycopg2 still counts, but the name has to begin with postgresql, so
    // xpostgresql does not.
    const struct {
        bool cloud;
        const char* dialect;
        bool expected;
    } cases[] = {{false, "sqlite", false},
                 {true, "sqlite", false},
                 {false, "postgresql", false},
                 {true, "postgresql", true},
                 {true, "postgresql+psycopg2", true},
                 {true, "xpostgresql", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.dialect) + (c.cloud ? " cloud" : ""));
        configure(c.cloud);
        engine()->set_dialect_name(c.dialect);
        EXPECT_EQ(detail::cloud_file_storage_required(session), c.expected);
    }
    kal::plugin::Registry::instance().remove(kal::host::config::MODULE_NAME);
    EXPECT_FALSE(detail::cloud_file_storage_required(session));
}

TEST_F(FolderForWriting, ResolvingAFolderPathTriesRootThenWorkingDirectory) {
    const stdfs::path cwd = m_root / "cwd";
    // oba exists in both places, so the folder that is returned shows which one is asked first;
    // tylko_cwd exists in one only and shows that the search goes on.
    stdfs::create_directories(cwd / "oba");
    stdfs::create_directories(m_root / "projekty" / "oba");
    stdfs::create_directories(cwd / "tylko_cwd");
    write(m_root / "plik.txt", "x");
    ScopedWorkingDirectory in_cwd(cwd);
    EXPECT_EQ(detail::resolve_project_folder_path(Value("oba")), m_root / "projekty" / "oba");
    EXPECT_EQ(detail::resolve_project_folder_path(Value("tylko_cwd")), cwd / "tylko_cwd");
    EXPECT_EQ(detail::resolve_project_folder_path(Value("nigdzie")), std::nullopt);
    // Existence only: a file counts.
    EXPECT_EQ(detail::resolve_project_folder_path(Value((m_root / "plik.txt").string())),
              m_root / "plik.txt");
    EXPECT_EQ(detail::resolve_project_folder_path(Value((m_root / "brak").string())), std::nullopt);
    // A null and an empty string give no folder. Joined to a base directory, an empty path would
    // name the base itself, which exists.
    EXPECT_EQ(detail::resolve_project_folder_path(Value()), std::nullopt);
    EXPECT_EQ(detail::resolve_project_folder_path(Value("")), std::nullopt);
    // Without a projects root only the working directory is asked.
    kal::plugin::Registry::instance().remove(kal::host::config::MODULE_NAME);
    // The same name gave the folder under projekty above. A missing config module is no error
    // here; it just takes the projects root out of the search.
    EXPECT_EQ(detail::resolve_project_folder_path(Value("oba")), cwd / "oba");
}

TEST_F(FolderForWriting, DocumentProjectFolderReadsTheOwningProject) {
    const std::int64_t projekt = add_project_with_folder("P1");
    const std::int64_t dokument = add_document(projekt, {{"typ_dokumentu", Value("okladka")}});
    // A document whose project id matches no project row. The lookup has to answer with no folder
    // instead of throwing.
    const std::int64_t orphan = add_document(12345, {});
    db::DbSession session(engine());
    EXPECT_EQ(detail::document_project_folder(session, *session.get<db::OperatDokument>(dokument)),
              m_folder);
    EXPECT_EQ(detail::document_project_folder(session, *session.get<db::OperatDokument>(orphan)),
              std::nullopt);
}

TEST(StoredPaths, RelativeToTheProjectFolder) {
    // Paths are compared part by part, not as strings: /p/P1 is a string prefix of /p/P1x/a.pdf,
    // but the part P1x differs from P1, so the path comes back unchanged. A match drops the
    // folder's parts, joins the rest with forward slashes, and gives "." when nothing is left.
    const struct {
        const char* path;
        const char* folder;
        const char* expected;
    } cases[] = {
        {"/p/P1/OPERAT/a.pdf", "/p/P1", "OPERAT/a.pdf"},
        {"/p/P1/OPERAT/a.pdf", "/p/P1/", "OPERAT/a.pdf"},
        {"/p/P1/a\\b.pdf", "/p/P1", "a/b.pdf"},
        {"/p/P1x/a.pdf", "/p/P1", "/p/P1x/a.pdf"},
        {"/q/a.pdf", "/p/P1", "/q/a.pdf"},
        {"/p/P1", "/p/P1", "."},
        // "." parts and doubled separators are no parts of their own.
        {"/p/P1/./OPERAT/a.pdf", "/p/P1", "OPERAT/a.pdf"},
        {"/p/P1/OPERAT//a.pdf", "/p/P1/.", "OPERAT/a.pdf"},
        {"/p/P1/OPERAT/.", "/p/P1", "OPERAT"},
        // ".." is not resolved.
        {"/p/P1/../P1x/a.pdf", "/p/P1", "../P1x/a.pdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(detail::relative_to_project_folder(c.path, c.folder), c.expected);
    }
}

// A project folder reached through a link (a cloud mount): the resolved
// path written there is stored relative, not as a full path.
TEST_F(FolderForWriting, RelativeThroughALinkedProjectFolder) {
    stdfs::create_directories(m_root / "dysk" / "P1" / "OPERAT");
    // Gives the same directory two names, dysk/P1 and chmura/P1, which share no prefix beyond
    // m_root.
    stdfs::create_symlink(m_root / "dysk", m_root / "chmura");
    const stdfs::path linked = m_root / "chmura" / "P1";
    const stdfs::path written = m_root / "dysk" / "P1" / "OPERAT" / "a.pdf";
    // Compared as written, dysk and chmura differ and the full path would be stored. Resolving the
    // folder turns chmura/P1 into dysk/P1, which leaves OPERAT/a.pdf.
    EXPECT_EQ(detail::relative_to_project_folder(written, linked), "OPERAT/a.pdf");
    // Only the folder is resolved: a path named through a link, or a link
    // outside the folder, is no path under the folder.
    EXPECT_EQ(
        detail::relative_to_project_folder(linked / "OPERAT" / "b.pdf", m_root / "dysk" / "P1"),
        (linked / "OPERAT" / "b.pdf").string());
    write(written, "%PDF");
    write(m_root / "dysk" / "P1" / "OPERAT" / "c.pdf", "%PDF");
    // The link lies outside the folder but its target lies inside. If the path were resolved too,
    // the answer would be OPERAT/a.pdf instead of the link's own path.
    stdfs::create_symlink(written, m_root / "inny.pdf");
    EXPECT_EQ(detail::relative_to_project_folder(m_root / "inny.pdf", m_root / "dysk" / "P1"),
              (m_root / "inny.pdf").string());
    // A relative path is taken as it is, not against the working directory.
    ScopedWorkingDirectory in_subfolder(m_root / "dysk" / "P1" / "OPERAT");
    // c.pdf does exist in the current directory, so making the path absolute first would give
    // OPERAT/c.pdf.
    EXPECT_EQ(detail::relative_to_project_folder("c.pdf", m_root / "dysk" / "P1"), "c.pdf");
    // Resolving a linked folder must not widen the match: a path outside it still comes back in
    // full.
    EXPECT_EQ(detail::relative_to_project_folder(m_root / "inny" / "a.pdf", linked),
              (m_root / "inny" / "a.pdf").string());
}

} // namespace
