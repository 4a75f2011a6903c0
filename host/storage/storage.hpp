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
// - `folder_path` of the row is taken as it is when absolute, else under the
//   projects root of `config` (not found when the configuration has none).
// - bind_project_folder writes the marker when the folder has none and
//   fills an empty `folder_path` of the row with the folder.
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
    /// Puts a marker naming `projekt_id` and `database_id` into `folder`
    /// through the one replacement path, the marker that was there kept
    /// until the caller settles the replacement (put back, or the new one
    /// removed, when it does not).  Throws kal::OsError naming the marker.
    static fs::Replacement write_marker(const std::filesystem::path& folder,
                                        std::int64_t projekt_id, const std::string& database_id);
    /// The project's confirmed folder, or nothing.  The database's id is
    /// asked through the row's session (a row without one has no database
    /// to match).  Throws ProjectFolderIdentityError, kal::OsError or
    /// kal::ValueError.
    static std::optional<std::filesystem::path>
    resolve_existing_project_folder(const database::Projekt& projekt);
    /// Records `folder` for the project (marker; an empty folder_path).
    /// Throws as resolve_existing_project_folder; with
    /// `require_configured_root` a value error for a folder outside the root.
    static void bind_project_folder(database::Projekt& projekt, const std::filesystem::path& folder,
                                    bool require_configured_root);
    /// Writes `content` as `filename` in `subfolder` ("/" separators) of the
    /// project folder; the path written, relative to the folder, "/"
    /// separators.  Throws kal::ValueError for a name or folder that would
    /// leave the project folder, kal::OsError when writing fails.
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
    std::function<std::string(const std::filesystem::path&, const std::string&, const std::string&,
                              const std::string&, bool)>
        save_document = ProjectStorage::save_document;
};

/// Registers (or replaces) the stand-in under MODULE_NAME and returns it.
std::shared_ptr<Api> register_standin();

} // namespace kal::host::storage
