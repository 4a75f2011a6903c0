#pragma once

// Stand-in of the host's project folder service `storage`: its class
// ProjectStorage, never made into an object, and its error kind.
//
// Rules of this stand-in (the host owns the real ones):
// - A project folder is confirmed as the project's own by the marker file
//   MARKER_NAME in it, a JSON object {"projekt_id": N}.  A folder without a
//   marker is not confirmed (nothing found); a marker of another project
//   raises ProjectFolderIdentityError; an unreadable marker a value error.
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

/// The service's operations, called on the class itself.
class ProjectStorage {
public:
    /// The project's confirmed folder, or nothing.  Throws
    /// ProjectFolderIdentityError, kal::OsError or kal::ValueError.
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
