// The folder documents are written to, and paths in their stored form.

#include <algorithm>
#include <cstddef>
#include <exception>
#include <system_error>
#include <vector>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/sys/fs.hpp"
#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "dossier_core/store/document_store.hpp"
#include "dossier_core/store/store.hpp"
#include "host/config/config.hpp"
#include "host/storage/storage.hpp"

namespace kal::dossier_core {

namespace detail {

namespace {

namespace stdfs = std::filesystem;

// Second line of the error that ends require_project_folder_for_write when cloud storage is
// required and no folder was found; the first line gives the reason.
constexpr const char* kBlockingSentence =
    "Zapis do BLOB zostal zablokowany. Uzyj w menedzerze projektu akcji 'Napraw powiazanie z "
    "folderem Google Drive'.";

/// The parts of a path as they are compared: "." and the empty part of a
/// trailing or doubled separator are no parts.
std::vector<stdfs::path> compared_parts(const stdfs::path& path) {
    // On a POSIX path "/a//b/." this yields "/", "a", "b". The root stays a part of its own, so an
    // absolute path never matches a relative one, and ".." is kept as written because nothing is
    // resolved here.
    std::vector<stdfs::path> parts;
    for (const stdfs::path& part : path) {
        if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
    }
    return parts;
}

/// The rest of `path` after `folder`, compared part by part; nothing when it does not lie under it.
std::optional<stdfs::path> lexically_under(const stdfs::path& path, const stdfs::path& folder) {
    const std::vector<stdfs::path> parts = compared_parts(path);
    const std::vector<stdfs::path> leading = compared_parts(folder);
    // The length test has to come first: std::equal reads as many parts as the folder has and
    // would run past the end of a shorter path. Whole parts are compared, so "/p/op10/a.pdf" does
    // not lie under "/p/op1", as it would with a plain text prefix.
    if (leading.size() > parts.size() ||
        !std::equal(leading.begin(), leading.end(), parts.begin())) {
        return std::nullopt;
    }
    stdfs::path rest;
    for (auto it = parts.begin() + static_cast<std::ptrdiff_t>(leading.size()); it != parts.end();
         ++it) {
        rest /= *it;
    }
    // A path equal to the folder gives ".", which keeps it distinct from the empty optional that
    // means "not under it".
    return rest.empty() ? stdfs::path(".") : rest;
}

} // namespace

// True only when both conditions hold: the configuration reports cloud mode and the session's
// engine speaks a PostgreSQL dialect. A missing configuration module or a session without an
// engine counts as no.
bool cloud_file_storage_required(db::DbSession& session) {
    try {
        const auto config =
            plugin::Registry::instance().find<host::config::Api>(host::config::MODULE_NAME);
        if (!config || !config->is_cloud_mode()) {
            return false;
        }
        const db::Engine* bind = session.get_bind();
        // rfind with position 0 can match only at the start, so this is a prefix test: a name with
        // a driver suffix after "postgresql" passes too.
        return bind != nullptr && bind->dialect_name().rfind("postgresql", 0) == 0;
    } catch (const std::exception&) {
        // No configuration to ask: no cloud storage is required.
        return false;
    }
}

// Builds the possible places of the folder and returns the first that exists, in the form it was
// built rather than resolved. A relative path is tried under the projects root before the working
// directory, so the root wins when both hold such a folder.
std::optional<stdfs::path> resolve_project_folder_path(const Value& folder_path) {
    if (folder_path.is_none()) {
        return std::nullopt;
    }
    const std::string text = folder_path.is_str() ? folder_path.as_str() : py::py_str(folder_path);
    if (text.empty()) {
        return std::nullopt;
    }
    const stdfs::path path(text);
    std::vector<stdfs::path> candidates;
    if (path.is_absolute()) {
        candidates.push_back(path);
    } else {
        try {
            if (const auto config = plugin::Registry::instance().find<host::config::Api>(
                    host::config::MODULE_NAME)) {
                candidates.push_back(config->get_projekty_path() / path);
            }
        } catch (const std::exception&) {
            // No projects root: only the working directory is asked.
        }
        // The working directory may itself be gone; the error code then drops this candidate
        // instead of throwing.
        std::error_code error;
        const stdfs::path cwd = stdfs::current_path(error);
        if (!error) {
            candidates.push_back(cwd / path);
        }
    }
    std::vector<std::string> seen;
    for (const stdfs::path& candidate : candidates) {
        // Both candidates can lead to one place, for instance when the projects root is the
        // working directory. Resolved forms are compared so that the place is checked once.
        const std::string key = fs::resolved_path(candidate).string();
        bool repeated = false;
        for (const std::string& earlier : seen) {
            repeated = repeated || earlier == key;
        }
        if (repeated) {
            continue;
        }
        seen.push_back(key);
        std::error_code error;
        // A candidate that cannot be examined is treated like a missing one, and the next is
        // tried.
        if (stdfs::exists(candidate, error) && !error) {
            return candidate;
        }
    }
    return std::nullopt;
}

// The storage module's answer takes precedence over the stored folder_path, which is used when the
// id is no integer, the module or its function is absent, or it finds nothing.
std::optional<stdfs::path> project_folder_of(db::DbSession& session, const Value& projekt_id,
                                             const Value& folder_path) {
    if (projekt_id.is_int()) {
        if (const auto storage =
                plugin::Registry::instance().find<host::storage::Api>(host::storage::MODULE_NAME);
            storage && storage->folder_beside_database) {
            if (auto beside = storage->folder_beside_database(session, projekt_id.as_int())) {
                return beside;
            }
        }
    }
    return resolve_project_folder_path(folder_path);
}

// The folder comes from the project row the document points to; a document whose project row is
// missing has none.
std::optional<stdfs::path> document_project_folder(db::DbSession& session,
                                                   const db::Row& dokument) {
    const auto row = session.query_columns(db::Projekt::info(), {db::col("folder_path")})
                         .filter(db::col("id") == dokument.get_or("projekt_id"))
                         .first();
    if (!row) {
        return std::nullopt;
    }
    return project_folder_of(session, dokument.get_or("projekt_id"), row->front());
}

// "/p/op1/PROTOKOLY/a.pdf" in "/p/op1" becomes "PROTOKOLY/a.pdf". A path outside the folder comes
// back whole, so callers cannot count on a relative result.
std::string relative_to_project_folder(const stdfs::path& path, const stdfs::path& projekt_folder) {
    std::optional<stdfs::path> rest = lexically_under(path, projekt_folder);
    if (!rest) {
        // A folder reached through a link (a cloud mount): the written path
        // is resolved, the folder as the project names it.  The path itself
        // is taken as it is.
        rest = lexically_under(path, fs::resolved_path(projekt_folder));
    }
    if (!rest) {
        return path.string();
    }
    return text::replace_all(rest->string(), "\\", "/");
}

} // namespace detail

// Asks the storage module first and falls back to the plain lookup only where cloud storage is not
// required. Without cloud the result may still be empty, so the caller must check it; with cloud
// the call either returns a folder or throws.
std::optional<std::filesystem::path>
require_project_folder_for_write(kal::host::database::DbSession& session,
                                 const std::shared_ptr<kal::host::database::Projekt>& projekt) {
    if (!projekt) {
        throw ProjectDocumentStorageError("Nie znaleziono projektu w bazie.");
    }
    try {
        const auto storage =
            plugin::Registry::instance().require<host::storage::Api>(host::storage::MODULE_NAME);
        if (const auto folder = storage->resolve_existing_project_folder(*projekt)) {
            // The binding is flushed but not committed here: keeping it depends on the caller's
            // own commit.
            storage->bind_project_folder(*projekt, *folder, false);
            session.flush();
            return folder;
        }
    } catch (const host::storage::ProjectFolderIdentityError& refused) {
        // An identity refusal ends the call in either mode, and the original exception travels
        // along as the cause.
        throw ProjectDocumentStorageError(refused.what(), std::current_exception());
    } catch (const OsError& failure) {
        // Without the cloud requirement the failure is dropped here and control goes on to the
        // fallback below.
        if (detail::cloud_file_storage_required(session)) {
            throw ProjectDocumentStorageError(
                std::string("Nie mozna potwierdzic folderu projektu: ") + failure.what(),
                std::current_exception());
        }
    } catch (const ValueError& failure) {
        if (detail::cloud_file_storage_required(session)) {
            throw ProjectDocumentStorageError(
                std::string("Nie mozna potwierdzic folderu projektu: ") + failure.what(),
                std::current_exception());
        }
    }
    // With cloud required, this point is reached when the storage module returned no folder, since
    // the failures caught above have already thrown.
    const bool cloud = detail::cloud_file_storage_required(session);
    if (!cloud) {
        // Nothing confirmed: a folder that merely exists still takes the files.
        return detail::project_folder_of(session, projekt->get_or("id"),
                                         projekt->get_or("folder_path"));
    }
    const std::string folder_text = py::trimmed_text(projekt->get_or("folder_path"));
    const std::string detail_text = folder_text.empty()
                                        ? std::string("Projekt nie ma przypisanego folder_path.")
                                        : "Nie istnieje folder projektu: " + folder_text;
    throw ProjectDocumentStorageError(detail_text + "\n" + detail::kBlockingSentence);
}

} // namespace kal::dossier_core
