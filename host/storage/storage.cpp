/*
 * Ties a project to its folder through two records: a marker file inside the folder, and a path in
 * the database relative to the database's own folder. Taking a folder, or binding one for a row
 * with a session, locks it, clears leftover temporaries, then reads and checks the marker. Lookup
 * goes from the recorded path, or else the row's folder_path, to a folder whose marker must agree.
 * When a folder is taken, the marker write is split around the commit, so the caller runs ready()
 * before it and done() after it. Saving documents is independent of markers.
 */
#include "host/storage/storage.hpp"

#include <system_error>
#include <utility>

#include "common/core/console.hpp"
#include "common/core/plugin.hpp"
#include "common/sqlite/sqlite.hpp"
#include "common/sys/fs.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "host/config/config.hpp"
#include "host/database/folder_hold.hpp"

namespace kal::host::storage {

namespace {

namespace stdfs = std::filesystem;

/// The folder of the database file `session` reads, absolute.
std::optional<stdfs::path> database_folder(database::DbSession& session) {
    const std::string path = session.engine()->database_path();
    if (path.empty()) {
        return std::nullopt;
    }
    // The clean-up is purely lexical, so symbolic links stay unresolved: "/d/x/../base/p.db" gives
    // "/d/base".
    return stdfs::absolute(stdfs::path(path)).lexically_normal().parent_path();
}

// Asks the schema table first, because preparing a SELECT on a table that does not exist is an
// error in SQLite.
bool has_folder_table(sqlite::Connection& connection) {
    auto statement = connection.prepare(
        "SELECT 1 FROM \"sqlite_master\" WHERE \"type\" = 'table' AND \"name\" = ?");
    statement.bind(1, sqlite::Param::of_text(FOLDER_TABLE));
    return statement.step();
}

/// The relative path recorded for the project, nothing when none is.
std::optional<std::string> recorded_folder(sqlite::Connection& connection,
                                           std::int64_t projekt_id) {
    // Reading never creates the table; a database without it simply has no folder recorded.
    if (!has_folder_table(connection)) {
        return std::nullopt;
    }
    auto statement = connection.prepare(std::string("SELECT \"sciezka\" FROM \"") + FOLDER_TABLE +
                                        "\" WHERE \"projekt_id\" = ?");
    statement.bind(1, sqlite::Param::of_int(projekt_id));
    if (!statement.step()) {
        return std::nullopt;
    }
    return statement.column_bytes(0);
}

/// Records `folder` for the project as a path relative to the database's
/// folder, in the transaction the writer of `session` holds (none held:
/// nothing is recorded, the next writer records it).
void record_folder(database::DbSession& session, std::int64_t projekt_id,
                   const stdfs::path& folder) {
    sqlite::Connection& connection = session.connection();
    const auto beside = database_folder(session);
    if (!beside || !connection.in_transaction()) {
        return;
    }
    // Both sides are absolute and normalized before they are compared. With the database in
    // /d/base, the folder /d/projects/p1 is stored as "../projects/p1", and /d/base itself as ".".
    const std::string relative =
        stdfs::absolute(folder).lexically_normal().lexically_relative(*beside).generic_string();
    // The result is empty when no relative path exists, as between two Windows drives. An
    // unchanged path is not written again; a missing record compares unequal and goes on to the
    // insert.
    if (relative.empty() || recorded_folder(connection, projekt_id) == relative) {
        return;
    }
    // The table is created on the first record, inside the caller's transaction, so a rollback
    // removes it together with the row.
    connection.exec(std::string("CREATE TABLE IF NOT EXISTS \"") + FOLDER_TABLE +
                    "\" (\"projekt_id\" INTEGER PRIMARY KEY, \"sciezka\" TEXT NOT NULL)");
    // projekt_id is the primary key, so a second folder for the same project replaces the first
    // instead of adding a row.
    auto statement = connection.prepare(std::string("INSERT OR REPLACE INTO \"") + FOLDER_TABLE +
                                        "\" (\"projekt_id\", \"sciezka\") VALUES (?, ?)");
    statement.bind(1, sqlite::Param::of_int(projekt_id));
    statement.bind(2, sqlite::Param::of_text(relative));
    statement.step();
}

/// The folder a row names, before it is confirmed; nothing when the row names none.
std::optional<stdfs::path> named_folder(const database::Projekt& projekt) {
    // A detached row or one without an id has no recorded path to ask for and goes straight to
    // folder_path.
    if (database::DbSession* session = database::object_session(projekt);
        session != nullptr && projekt.id()) {
        // This also gives nothing when the recorded directory is gone, and then folder_path gets
        // its turn.
        if (auto beside = ProjectStorage::folder_beside_database(*session, *projekt.id())) {
            return beside;
        }
    }
    const std::string text = py::trimmed_text(projekt.get_or("folder_path"));
    if (text.empty()) {
        return std::nullopt;
    }
    const stdfs::path folder(text);
    if (folder.is_absolute()) {
        return folder;
    }
    const auto config = plugin::Registry::instance().find<config::Api>(config::MODULE_NAME);
    if (!config) {
        return std::nullopt;
    }
    // A configuration that raises a kal::Error counts as having no root, so the relative path
    // names no folder and the lookup does not fail.
    try {
        return config->get_projekty_path() / folder;
    } catch (const kal::Error&) {
        return std::nullopt;
    }
}

// Replaces whatever stands at the target, so save_document uses it for overwriting alone.
void write_beside(const stdfs::path& target, const std::string& content) {
    fs::TempFile temp = fs::make_temp_file_beside(target, "kalviron_");
    temp.write(content);
    temp.commit(target);
}

/// The id of the database that holds the row, nothing for a detached row or
/// a database without one.
std::optional<std::string> database_of(const database::Projekt& projekt) {
    database::DbSession* session = database::object_session(projekt);
    return session != nullptr ? database::database_identity(*session) : std::nullopt;
}

// The baza_id key is left out when there is no id, not written as null: read_marker refuses a
// baza_id that is present but not a non-empty string.
std::string marker_text(std::int64_t projekt_id, const std::optional<std::string>& database_id) {
    Value content = Value::map();
    content.set("projekt_id", Value(projekt_id));
    if (database_id) {
        content.set("baza_id", Value(*database_id));
    }
    return json::dumps(content);
}

/// The marker's content written and synced beside it, to be put in place later.
fs::TempFile marker_beside(const stdfs::path& folder, std::int64_t projekt_id,
                           const std::optional<std::string>& database_id) {
    const stdfs::path marker = folder / MARKER_NAME;
    // The staged name derives from the marker's, which is how remove_marker_leftovers finds the
    // file again if the run is killed before it is put in place.
    fs::TempFile temp = fs::make_staged_temp_file(marker);
    temp.write(marker_text(projekt_id, database_id));
    return temp;
}

/// Removes what a killed marker write left in `folder` (a temporary named
/// after the marker), each named in a warning: it only ever holds a
/// marker's text, which the run derives again.  Called under the folder's
/// lock, so that no marker write is under way.
void remove_marker_leftovers(const stdfs::path& folder) {
    const stdfs::path marker = folder / MARKER_NAME;
    for (const stdfs::path& left : fs::staged_temp_files(marker)) {
        const std::string what = "plik " + left.string() +
                                 " to niedokończony zapis znacznika folderu projektu " +
                                 marker.string() + " (przerwany przebieg)";
        // A failed removal becomes part of the warning and does not stop the caller from taking or
        // binding the folder.
        std::error_code error;
        stdfs::remove(left, error);
        if (error) {
            console::warning(what + "; nie usunięto go (" + fs::os_error_reason(error.value()) +
                             ")");
        } else {
            console::warning(what + "; usunięto go: zawierał tylko treść znacznika, którą ten "
                                    "przebieg ustala ponownie");
        }
    }
}

/// Whether another project of the database than `projekt_id`, the project
/// `older` that an older marker names, names `folder` as its own.
bool other_project_in(database::DbSession& session, std::int64_t older, std::int64_t projekt_id,
                      const stdfs::path& folder) {
    // The new project cannot vouch for itself. If an old marker says 5 and the new project also
    // gets id 5, the equal number does not show that the marker came from this database.
    if (older == projekt_id) {
        return false;
    }
    const auto row =
        session.query_columns(database::Projekt::info(), {database::col("folder_path")})
            .filter(database::col("id") == Value(older))
            .first();
    // A missing row, a non-text or empty folder_path and a path to some other folder all give
    // false; the emptiness test comes first so that same_file is never asked about an empty path.
    return row && row->front().is_str() && !row->front().as_str().empty() &&
           fs::same_file(row->front().as_str(), folder);
}

} // namespace

// At most one of the two members is set. Neither is set when an existing marker was kept, and then
// this does nothing.
void MarkerWrite::ready() {
    if (m_placed) {
        m_placed->sync();
    } else if (m_after_commit) {
        m_after_commit->sync();
    }
}

std::optional<std::string> MarkerWrite::done() noexcept {
    if (m_placed) {
        m_placed->finish();
        return std::nullopt;
    }
    if (!m_after_commit) {
        return std::nullopt;
    }
    // The database commit has already happened, so a failure here is turned into the text of a
    // warning instead of leaving this noexcept method as an exception.
    try {
        m_after_commit->commit(m_marker);
        // Clearing the member makes a repeated call return nothing instead of committing the same
        // temporary twice.
        m_after_commit.reset();
        return std::nullopt;
    } catch (const std::exception& failure) {
        m_after_commit.reset();
        return std::string("nie zapisano znacznika folderu projektu ") + m_marker.string() + " (" +
               failure.what() +
               "); projekt jest zapisany w bazie, a znacznik zapisze następny project init tej "
               "bazy z tym folderem";
    }
}

std::optional<FolderMarker> ProjectStorage::read_marker(const stdfs::path& folder) {
    const stdfs::path marker = folder / MARKER_NAME;
    std::error_code error;
    // The status is that of the entry itself, not of a link's target, so a dangling link goes on
    // to the read below and does not pass for a folder without a marker.
    const auto status = stdfs::symlink_status(marker, error);
    // Only a missing entry may mean "no marker". Any other failure must stop here, since
    // take_project_folder would otherwise claim a folder whose owner it could not see.
    if (error && error != std::errc::no_such_file_or_directory) {
        throw OsError("Nie można sprawdzić znacznika folderu projektu " + marker.string() + " (" +
                      fs::os_error_reason(error.value()) + ")");
    }
    if (!stdfs::exists(status)) {
        return std::nullopt;
    }
    const std::string text = fs::read_file_bytes(marker);
    Value parsed;
    try {
        parsed = json::parse(text);
    } catch (const JsonDecodeError& failure) {
        throw ValueError("Nieczytelny znacznik folderu projektu " + marker.string() + " (" +
                         failure.what() + ")");
    }
    // JSON that is not an object leaves both pointers null and ends in the same error as a missing
    // projekt_id.
    const Value* owner = parsed.is_map() ? parsed.find("projekt_id") : nullptr;
    const Value* database = parsed.is_map() ? parsed.find("baza_id") : nullptr;
    // A missing baza_id is accepted as the older form, while a null or empty one makes the marker
    // unreadable.
    if (owner == nullptr || !owner->is_int() ||
        (database != nullptr && (!database->is_str() || database->as_str().empty()))) {
        throw ValueError("Nieczytelny znacznik folderu projektu " + marker.string());
    }
    FolderMarker out;
    out.projekt_id = owner->as_int();
    if (database != nullptr) {
        out.baza_id = database->as_str();
    }
    return out;
}

void ProjectStorage::check_marker(const stdfs::path& folder, const FolderMarker& marker,
                                  std::optional<std::int64_t> projekt_id,
                                  const std::optional<std::string>& database_id) {
    // Once a database is named, the project id is not compared. A marker with project 3 and
    // database "A" admits project 8 of "A" but refuses project 3 of "B".
    if (marker.baza_id) {
        // Two optionals are compared here, so a database without an id never equals a named one
        // and is refused.
        if (database_id == marker.baza_id) {
            return;
        }
        throw ProjectFolderIdentityError(
            "Folder " + folder.string() + " należy do innej bazy projektu: jego znacznik " +
            (folder / MARKER_NAME).string() + " nazywa bazę " + *marker.baza_id + " (projekt " +
            std::to_string(marker.projekt_id) + "), a " +
            (database_id ? "ta baza ma id " + *database_id : std::string("ta baza nie ma id")) +
            ".");
    }
    // Without a database name the project id decides alone, and a project that has no id yet
    // cannot match.
    if (!projekt_id || marker.projekt_id != *projekt_id) {
        throw ProjectFolderIdentityError("Folder " + folder.string() +
                                         " nalezy do innego projektu (id " +
                                         std::to_string(marker.projekt_id) + ").");
    }
}

// The returned object carries the undo, so a caller must hold or settle it: bind_project_folder
// settles at once, take_project_folder keeps it in the MarkerWrite until done().
fs::Replacement ProjectStorage::write_marker(const stdfs::path& folder, std::int64_t projekt_id,
                                             const std::optional<std::string>& database_id) {
    return marker_beside(folder, projekt_id, database_id).replace(folder / MARKER_NAME);
}

FolderTaking ProjectStorage::take_project_folder(database::DbSession& session,
                                                 std::int64_t projekt_id,
                                                 const stdfs::path& folder) {
    const auto database_id = database::database_identity(session);
    if (!database_id) {
        throw Error("baza projektu nie ma id, choć jej zapis je nadaje");
    }
    // The lock must come before both the clean-up and the read of the marker. Otherwise the
    // clean-up could delete another run's temporary, and two runs could each find the folder
    // unmarked.
    database::hold_project_folder(folder);
    remove_marker_leftovers(folder);
    FolderTaking taking;
    taking.marker.m_marker = folder / MARKER_NAME;
    // A marker naming the id this run's commit gives the database goes in
    // place after that commit: a run killed before it leaves the folder as
    // it was, never naming an id the database does not keep.
    const bool after_commit = database::identity_awaits_commit(session);
    // Fills exactly one of the two MarkerWrite members. The owner is a parameter because
    // completing an older marker keeps the project id it already names.
    auto write = [&](std::int64_t owner) {
        if (after_commit) {
            taking.marker.m_after_commit.emplace(marker_beside(folder, owner, database_id));
        } else {
            taking.marker.m_placed.emplace(write_marker(folder, owner, database_id));
        }
    };
    // This goes into the open transaction before the marker is judged; if a check below throws,
    // the record lasts only if the caller still commits.
    record_folder(session, projekt_id, folder);
    const auto marker = read_marker(folder);
    if (marker && !marker->baza_id) {
        // An older marker says nothing about its database, so it is accepted only when another
        // project here has that id and names this same folder.
        if (!other_project_in(session, marker->projekt_id, projekt_id, folder)) {
            throw ProjectFolderIdentityError(
                "folder projektu " + folder.string() + " ma znacznik " +
                (folder / MARKER_NAME).string() + " projektu " +
                std::to_string(marker->projekt_id) +
                " bez id bazy, a żaden projekt tej bazy o tym id nie ma tego folderu: nie "
                "wiadomo, której bazy jest ten folder; podaj inny folder (--folder)");
        }
        // Only the database id is added. With database "A" and new project 9, a marker for project
        // 5 becomes project 5 of "A".
        write(marker->projekt_id);
        return taking;
    }
    if (marker) {
        // The check is shared with lookups, so the advice to choose another folder is added here,
        // where the caller can act on it.
        try {
            check_marker(folder, *marker, projekt_id, database_id);
        } catch (const ProjectFolderIdentityError& refused) {
            throw ProjectFolderIdentityError(std::string(refused.what()) +
                                             " Podaj inny folder (--folder).");
        }
        // The existing marker already names this database, so nothing is staged and ready() and
        // done() have no work.
        return taking;
    }
    std::error_code error;
    // The lookup feeds a warning and nothing else, so its error code is not examined. The loop
    // stops at the first hit: with both folders present, OPERAT alone is named.
    for (const char* held : {"OPERAT", "ARCHIWUM_WERSJI"}) {
        if (stdfs::exists(stdfs::symlink_status(folder / held, error))) {
            taking.warning = "folder projektu " + folder.string() + " nie ma znacznika " +
                             MARKER_NAME + ", a zawiera już " + held +
                             "/: mogą to być pliki innego projektu; zapisano w nim znacznik tej "
                             "bazy";
            break;
        }
    }
    write(projekt_id);
    return taking;
}

std::optional<stdfs::path> ProjectStorage::folder_beside_database(database::DbSession& session,
                                                                  std::int64_t projekt_id) {
    const auto beside = database_folder(session);
    if (!beside) {
        return std::nullopt;
    }
    const auto relative = recorded_folder(session.connection(), projekt_id);
    if (!relative) {
        return std::nullopt;
    }
    // The stored path is applied to where the database is now. "../projects/p1" gives
    // /d/projects/p1 for a database in /d/base, and /e/projects/p1 once both are copied under /e.
    const stdfs::path folder = (*beside / *relative).lexically_normal();
    std::error_code error;
    // A failed check also counts as not there, which lets named_folder fall back to folder_path.
    if (!stdfs::is_directory(folder, error)) {
        return std::nullopt;
    }
    return folder;
}

std::optional<stdfs::path>
ProjectStorage::resolve_existing_project_folder(const database::Projekt& projekt) {
    const auto folder = named_folder(projekt);
    if (!folder) {
        return std::nullopt;
    }
    std::error_code error;
    const auto status = stdfs::status(*folder, error);
    // A missing path, or one that runs through a plain file, means nothing found. Other failures,
    // such as denied access, are raised so that they are not mistaken for an absent folder.
    if (error && error != std::errc::no_such_file_or_directory &&
        error != std::errc::not_a_directory) {
        throw OsError("Nie mozna sprawdzic folderu projektu " + folder->string() + " (" +
                      error.message() + ")");
    }
    if (!stdfs::exists(status)) {
        return std::nullopt;
    }
    if (!stdfs::is_directory(status)) {
        throw ValueError("Sciezka projektu nie jest folderem: " + folder->string());
    }
    const auto marker = read_marker(*folder);
    // An existing folder without a marker is reported like a missing one; this lookup never writes
    // a marker to claim it.
    if (!marker) {
        return std::nullopt;
    }
    check_marker(*folder, *marker, projekt.id(), database_of(projekt));
    return folder;
}

void ProjectStorage::bind_project_folder(database::Projekt& projekt, const stdfs::path& folder,
                                         bool require_configured_root) {
    // The root is checked before any lock is taken or file written, so a refused folder stays
    // untouched.
    if (require_configured_root) {
        const auto config = plugin::Registry::instance().find<config::Api>(config::MODULE_NAME);
        if (!config || !fs::is_within(folder, config->get_projekty_path())) {
            throw ValueError("Folder projektu lezy poza folderem projektow: " + folder.string());
        }
    }
    const auto own_id = projekt.id();
    if (!own_id) {
        throw ValueError("Projekt nie ma jeszcze id.");
    }
    // The marker is read again under the folder's lock: what was checked
    // before it was taken may have changed.
    database::DbSession* session = database::object_session(projekt);
    // Declared outside the block so that the gate is held until the method returns, covering the
    // marker write and record_folder below.
    database::WriterGate gate;
    if (session != nullptr) {
        gate = database::WriterGate::take(session->engine()->database_path());
        database::hold_project_folder(folder);
        remove_marker_leftovers(folder);
    }
    const std::optional<std::string> database_id = database_of(projekt);
    if (const auto marker = read_marker(folder)) {
        // A marker that passes is left as it is, even if it names another project of the same
        // database.
        check_marker(folder, *marker, own_id, database_id);
    } else if (session == nullptr || !database::identity_awaits_commit(*session)) {
        // Settling at once makes the marker final here, so a later rollback of the caller's
        // transaction does not take it back. While the database id still awaits its commit, no
        // marker is written.
        write_marker(folder, *own_id, database_id).settle();
    }
    // A folder_path that is already filled stays, even if it differs from the folder being bound;
    // the recorded relative path is what lookups try first.
    if (py::trimmed_text(projekt.get_or("folder_path")).empty()) {
        projekt.set("folder_path", Value(folder.string()));
    }
    if (session != nullptr) {
        record_folder(*session, *own_id, folder);
    }
}

std::string ProjectStorage::save_document(const stdfs::path& projekt_folder,
                                          const std::string& filename, const std::string& content,
                                          const std::string& subfolder, bool overwrite) {
    const stdfs::path name(filename);
    // The filename must be a single component, so "a/b.pdf" is refused. Nested folders belong in
    // subfolder, which the containment check below covers.
    if (filename.empty() || name.has_parent_path() || filename == "." || filename == "..") {
        throw ValueError("Niepoprawna nazwa pliku dokumentu: " + filename);
    }
    const std::string rel = subfolder.empty() ? filename : subfolder + "/" + filename;
    auto target = fs::safe_child_path(projekt_folder, rel);
    // The folder itself is refused as well, since a document needs a name beneath it.
    if (!target || *target == fs::resolved_path(projekt_folder)) {
        throw ValueError("Sciezka dokumentu wychodzi poza folder projektu: " + rel);
    }
    fs::make_folders(target->parent_path());
    if (overwrite) {
        write_beside(*target, content);
    } else {
        // The name is claimed in the same step that puts the complete file
        // there, so two saves of one name never both take it.
        fs::TempFile temp = fs::make_temp_file_in(target->parent_path(), "kalviron_");
        temp.meant_for(*target);
        temp.write(content);
        // Stem and suffix are taken once, before the target changes, so numbers do not pile up:
        // "plan.pdf" is followed by "plan (2).pdf" and then "plan (3).pdf".
        const stdfs::path stem = target->stem();
        const stdfs::path suffix = target->extension();
        // A taken name makes commit_new return false, and the same temporary is offered under the
        // next name, so the content is written once.
        for (int n = 2; !temp.commit_new(*target); ++n) {
            // The last name tried carries (100000); if that is taken too, the save gives up with
            // an error.
            if (n > 100000) {
                throw OsError("Brak wolnej nazwy pliku dla " + filename + " w folderze " +
                              target->parent_path().string());
            }
            *target = target->parent_path() /
                      fs::fitted_file_name(target->parent_path(), stem.string() + " (" +
                                                                      std::to_string(n) + ")" +
                                                                      suffix.string());
        }
    }
    // Computed from the final target, so the caller learns the numbered name if one was used.
    return target->lexically_relative(fs::resolved_path(projekt_folder)).generic_string();
}

// Each call provides a fresh Api with the default functions, so replacements a test made in an
// earlier object do not carry over.
std::shared_ptr<Api> register_standin() {
    auto api = std::make_shared<Api>();
    plugin::Registry::instance().provide<Api>(MODULE_NAME, api);
    return api;
}

} // namespace kal::host::storage
