#pragma once

// Stand-in of the host's project folder service `storage`: its class
// ProjectStorage, never made into an object, and its error kind.
//
// Rules of this stand-in (the host owns the real ones):
// - A project folder is confirmed as the project's own by the marker file
//   MARKER_NAME in it, a JSON object {"projekt_id": N, "baza_id": "…"}: the
//   project that took the folder and the id its database keeps
//   (database::database_identity()).  A marker that names a database is
//   the database's, whichever of its projects writes there (the projects of
//   one database share its default folder); one written before markers
//   named their database, {"projekt_id": N} alone, is its project's.  A
//   folder without a marker is not confirmed (nothing found); a marker of
//   another database or project raises ProjectFolderIdentityError; an
//   unreadable marker a value error.  check_marker() is that one rule.
// - The project folder is found first beside the database: by the path
//   relative to the database's folder that taking or binding the folder
//   records in the database (table FOLDER_TABLE), so that a database copied
//   or moved with its folder finds its own copy of the folder, never the
//   original's.  Only where none is recorded (a database stored before it
//   kept one) or the recorded folder is not there, `folder_path` of the row
//   is taken: as it is when absolute, else under the projects root of
//   `config` (not found when the configuration has none).
// - Taking a project folder (take_project_folder for a new project,
//   bind_project_folder for the catalogue's writers) holds the folder's lock
//   beside the database's under the writer gate (database::
//   hold_project_folder) and reads the marker under it, so that two
//   databases never both find a folder without a marker and take it.
//   Under that lock no marker write is under way, so a temporary named after
//   the marker (fs::make_staged_temp_file) that a killed run left is named
//   in a warning and removed: it holds a marker's text alone.
// - A marker is written through write_marker() alone.  One naming an id the
//   database keeps goes in place before the run's commit and is put back if
//   the run does not commit; one naming the id that the run's own commit
//   gives an older database goes in place after that commit (MarkerWrite),
//   so that no marker names an id no database keeps.
// - bind_project_folder writes the marker when the folder has none (not
//   while the database's id waits for the commit) and fills an empty
//   `folder_path` of the row with the folder.
// - save_document writes inside the project folder only (the containment
//   rule of kal::fs::safe_child_path), through a temporary file beside the
//   target and a rename; an existing file keeps its place unless
//   `overwrite`: the new one is named "<stem> (2)<suffix>", "(3)", ...
// - Every operation is also a member of the registered Api, so that a test
//   can put a failing one in its place.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/core/errors.hpp"
#include "common/sys/fs.hpp"
#include "host/database/database.hpp"

namespace kal::host::storage {

/// The name under which deliverables find this module.
inline constexpr const char* MODULE_NAME = "storage";

/// The file that marks a folder as a project's own.
inline constexpr const char* MARKER_NAME = ".kalviron_projekt.json";

/// The table of the project database that keeps each project's folder as a
/// path relative to the database's folder (projekt_id, sciezka).
inline constexpr const char* FOLDER_TABLE = "kalviron_folder_projektu";

/// The folder found does not belong to the project (the message says whose it is).
class ProjectFolderIdentityError : public kal::Error {
public:
    using kal::Error::Error;
};

/// What a folder's marker names.
struct FolderMarker {
    std::int64_t projekt_id = 0;
    /// The database's id; nothing in a marker written before markers named it.
    std::optional<std::string> baza_id;
};

/// The marker that taking a project folder writes, settled with the run's
/// commit: ready() before it, done() after it.  Unless done() is reached,
/// the folder is left as it was when the object goes away.  An empty one
/// writes nothing.
class MarkerWrite {
public:
    MarkerWrite() = default;
    MarkerWrite(MarkerWrite&&) noexcept = default;
    MarkerWrite& operator=(MarkerWrite&&) = delete;
    MarkerWrite(const MarkerWrite&) = delete;
    MarkerWrite& operator=(const MarkerWrite&) = delete;
    ~MarkerWrite() = default;

    /// Before the commit: the marker in place with its name on the disk,
    /// or, for one naming the id the commit gives the database, its content
    /// on the disk beside the marker.  Throws kal::OsError naming the marker.
    void ready();
    /// After the commit: the marker in place, the one it replaced let go.
    /// The commit stands whatever happens here: a marker that cannot be put
    /// in place now is left as it was, and the sentence that says so is
    /// returned for a warning (the next `project init` of the database into
    /// the folder writes it).
    std::optional<std::string> done() noexcept;

private:
    friend class ProjectStorage;
    std::filesystem::path m_marker;
    /// Put in place before the commit.
    std::optional<fs::Replacement> m_placed;
    /// Put in place after the commit.
    std::optional<fs::TempFile> m_after_commit;
};

/// What taking a project folder for a new project found.
struct FolderTaking {
    MarkerWrite marker;
    /// The sentence of a warning: the folder had no marker and already holds
    /// a project's files.
    std::optional<std::string> warning;
};

/// The service's operations, called on the class itself.
class ProjectStorage {
public:
    /// The marker of `folder`, nothing when it holds none.  Throws
    /// kal::ValueError for a marker that cannot be read, kal::OsError.
    static std::optional<FolderMarker> read_marker(const std::filesystem::path& folder);
    /// The one check of a marker against the project `projekt_id` of the
    /// database whose id is `database_id` (nothing: a database without one):
    /// a marker naming a database must name this one, a marker naming none
    /// this project.  Throws ProjectFolderIdentityError naming the folder,
    /// the marker and what it names.
    static void check_marker(const std::filesystem::path& folder, const FolderMarker& marker,
                             std::optional<std::int64_t> projekt_id,
                             const std::optional<std::string>& database_id);
    /// Puts a marker naming `projekt_id` and `database_id` (nothing: a
    /// marker naming no database) into `folder` through the one replacement
    /// path, the marker that was there kept until the caller settles the
    /// replacement (put back, or the new one removed, when it does not).
    /// Throws kal::OsError naming the marker.
    static fs::Replacement write_marker(const std::filesystem::path& folder,
                                        std::int64_t projekt_id,
                                        const std::optional<std::string>& database_id);
    /// Takes `folder` for the new project `projekt_id` of the database that
    /// `session` writes under the writer gate (its transaction holds the
    /// project's row), the folder's lock held with the gate: a folder
    /// without a marker gets one naming the project and the database (one
    /// that already holds `OPERAT/` or `ARCHIWUM_WERSJI/` is warned of); a
    /// marker naming this database stays as it is; an older marker naming
    /// none is completed with the database's id when another project of this
    /// database with its id names the folder.  Throws
    /// ProjectFolderIdentityError naming the folder and the marker for a
    /// marker of another database and for an older one no other project of
    /// this database explains, kal::OsError, kal::ValueError.
    static FolderTaking take_project_folder(database::DbSession& session, std::int64_t projekt_id,
                                            const std::filesystem::path& folder);
    /// The project's confirmed folder, or nothing.  The database's id is
    /// asked through the row's session (a row without one has no database
    /// to match).  Throws ProjectFolderIdentityError, kal::OsError or
    /// kal::ValueError.
    static std::optional<std::filesystem::path>
    resolve_existing_project_folder(const database::Projekt& projekt);
    /// The folder of project `projekt_id` beside the database `session`
    /// reads, by the relative path recorded for it, when that folder is
    /// there; nothing otherwise (none recorded, or not there).  Never
    /// confirms the marker.
    static std::optional<std::filesystem::path> folder_beside_database(database::DbSession& session,
                                                                       std::int64_t projekt_id);
    /// Records `folder` for the project: its lock held with the writer gate
    /// of the row's database (taken here when the caller holds none), its
    /// marker checked again under it (check_marker) and written when the
    /// folder has none; an empty folder_path.  Throws as
    /// resolve_existing_project_folder; with `require_configured_root` a
    /// value error for a folder outside the root.
    static void bind_project_folder(database::Projekt& projekt, const std::filesystem::path& folder,
                                    bool require_configured_root);
    /// Writes `content` as `filename` in `subfolder` ("/" separators) of the
    /// project folder, replacing a file of that name when `overwrite`, else
    /// taking the first free name "<stem> (2)<ext>", "<stem> (3)<ext>", ...;
    /// the path written, relative to the folder, "/" separators.  Throws
    /// kal::ValueError for a name or folder that would leave the project
    /// folder, kal::OsError when writing fails.
    static std::string save_document(const std::filesystem::path& projekt_folder,
                                     const std::string& filename, const std::string& content,
                                     const std::string& subfolder, bool overwrite = false);
};

/// The module object registered under MODULE_NAME.
struct Api {
    std::function<std::optional<std::filesystem::path>(const database::Projekt&)>
        resolve_existing_project_folder = ProjectStorage::resolve_existing_project_folder;
    std::function<void(database::Projekt&, const std::filesystem::path&, bool)>
        bind_project_folder = ProjectStorage::bind_project_folder;
    std::function<std::optional<std::filesystem::path>(database::DbSession&, std::int64_t)>
        folder_beside_database = ProjectStorage::folder_beside_database;
    std::function<std::string(const std::filesystem::path&, const std::string&, const std::string&,
                              const std::string&, bool)>
        save_document = ProjectStorage::save_document;
};

/// Registers (or replaces) the stand-in under MODULE_NAME and returns it.
std::shared_ptr<Api> register_standin();

} // namespace kal::host::storage
