// The overwrite guard and the staged publication of a set of files: every
// existing target is kept under its hidden name first (the one replacement
// path of fs::Replacement), then the pending files are renamed onto their
// targets one by one, and a failed rename puts back what was already
// replaced.

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "common/core/errors.hpp"
#include "common/sys/fs.hpp"
#include "common/sys/publication_set.hpp"
#include "common/text/text.hpp"
#include "sketchboard/schema_writer/drivers.hpp"
#include "sketchboard/schema_writer/exports.hpp"
#include "sketchboard/schema_writer/shared_with_delta_publisher.hpp"

namespace kal::sketchboard::schema_writer {

namespace detail {

namespace {

bool is_regular_file(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

/// Throws `sentence` followed by the Polish reason of `error`, as the
/// project's kind of that error.
[[noreturn]] void raise_with_reason(const std::string& sentence, int error) {
    const std::string message = sentence + kal::fs::os_error_reason(error);
    if (error == ENOENT) {
        throw kal::FileNotFoundError(message);
    }
    if (error == EACCES || error == EPERM) {
        throw kal::PermissionError(message);
    }
    throw kal::OsError(message);
}

bool entry_exists(const kal::fs::Path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

/// Writes a new file of the set out to the disk before it is listed and
/// renamed.  A missing file is left to its rename, which says that the new
/// content is gone.
void sync_pending_file(const std::string& pending, const std::string& target) {
    if (!entry_exists(pending)) {
        return;
    }
    try {
        sync_published_content(pending, target);
    } catch (const kal::OsError& error) {
        throw kal::OsError(std::string(error.what()) + "; żaden plik nie został zastąpiony");
    }
}

/// Writes the names of each folder out to the disk.
void sync_folders(const std::set<kal::fs::Path>& folders, const std::string& outcome) {
    for (const kal::fs::Path& folder : folders) {
        try {
            kal::fs::sync_folder(folder);
        } catch (const kal::OsError& error) {
            throw kal::OsError("Nie można zapisać na dysku zawartości folderu " + folder.string() +
                               outcome + " (" + error.what() + ")");
        }
    }
}

} // namespace

} // namespace detail

namespace shared {

DriverHooks& driver_hooks() {
    static DriverHooks hooks;
    return hooks;
}

} // namespace shared

namespace detail {

void give_published_mode(const kal::fs::Path& file, const kal::fs::Path& target) {
    struct stat info {};
    mode_t mode = 0;
    if (::stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        mode = info.st_mode & 07777;
    } else {
        // umask can only be read by setting it; the host calls from one thread.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::chmod(file.c_str(), mode) != 0) {
        const int error = errno;
        raise_with_reason("Nie mozna zastapic pliku " + target.string() +
                              ": nie mozna nadac uprawnien nowej tresci pliku - ",
                          error);
    }
}

void sync_published_content(const kal::fs::Path& file, const kal::fs::Path& target) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    const int error = fd < 0 ? errno : ::fsync(fd) == 0 ? 0 : errno;
    if (fd >= 0) {
        ::close(fd);
    }
    if (error != 0) {
        raise_with_reason("Nie można zapisać na dysku nowej treści pliku " + target.string() + ": ",
                          error);
    }
}

} // namespace detail

namespace shared {

std::string kept_files_left(const std::vector<std::string>& kept) {
    return "nie usunięto poprzedniej treści plików zachowanej obok nich: " +
           kal::text::join(kept, ", ") + "; jego lista ją nazywa";
}

std::string message_naming_target(const std::string& message, const std::string& pending,
                                  const std::string& target) {
    std::string named = kal::text::replace_all(message, pending, target);
    const kal::fs::Path folder = kal::fs::folder_beside(pending);
    if (folder.filename().string().starts_with(".")) {
        named =
            kal::text::replace_all(named, folder.string(), kal::fs::folder_beside(folder).string());
    }
    return named;
}

void remove_temporary_file(const kal::fs::Path& path) {
    if (::unlink(path.c_str()) != 0) {
        const int error = errno;
        if (error != ENOENT) {
            raise_with_reason("Nie mozna usunac pliku tymczasowego " + path.string() + ": ", error);
        }
    }
}

bool same_file_path(const std::string& path_a, const std::string& path_b) {
    // Device and inode when both exist, else the normalised absolute paths;
    // the file-system test never fails the guard.
    return kal::fs::same_file(path_a, path_b);
}

std::vector<std::string> publish_gml_set(const std::vector<PendingPair>& pending_pairs,
                                         const std::string& set_dir,
                                         const std::vector<std::string>& protected_paths) {
    using detail::sync_folders;
    using detail::sync_pending_file;
    std::vector<std::string> targets;
    targets.reserve(pending_pairs.size());
    for (const auto& pair : pending_pairs) {
        targets.push_back(pair.second);
    }
    ensure_gml_targets_do_not_overwrite_sources(targets, protected_paths);

    // The one replacement path of the project's files, as a set: every
    // earlier target is kept under its hidden name beside it first; one not
    // yet renamed onto lets that name go again when the object goes away.
    std::vector<kal::fs::Replacement> replacements;
    replacements.reserve(pending_pairs.size());
    for (const auto& pair : pending_pairs) {
        try {
            replacements.push_back(kal::fs::Replacement::keep_earlier(pair.second));
        } catch (const kal::OsError& error) {
            throw kal::OsError(std::string(error.what()) + "; żaden plik nie został zastąpiony");
        }
    }
    // The new files and the kept earlier ones are on the disk, and so are
    // their names, before the list names them: after a power cut either set
    // stands whole.
    std::set<kal::fs::Path> pending_folders{kal::fs::Path(set_dir)};
    std::set<kal::fs::Path> target_folders;
    for (const auto& [pending, target] : pending_pairs) {
        sync_pending_file(pending, target);
        pending_folders.insert(kal::fs::folder_beside(pending));
        target_folders.insert(kal::fs::folder_beside(target));
    }
    pending_folders.insert(target_folders.begin(), target_folders.end());
    sync_folders(pending_folders, "; żaden plik nie został zastąpiony");

    // The list of targets and their kept files goes into the set folder
    // before the first rename: should the process stop among the renames,
    // the next publication into the folder puts the earlier set back from it.
    std::vector<kal::fs::PublishedFile> listed;
    for (std::size_t i = 0; i < pending_pairs.size(); ++i) {
        listed.push_back(
            {pending_pairs[i].second, pending_pairs[i].first, replacements[i].earlier().string()});
    }
    kal::fs::record_publication(set_dir, listed);

    try {
        for (std::size_t i = 0; i < pending_pairs.size(); ++i) {
            const auto& [pending, target] = pending_pairs[i];
            if (driver_hooks().before_publish_move) {
                driver_hooks().before_publish_move(i);
            }
            if (is_regular_file(target)) {
                give_published_mode(pending, target);
            }
            replacements[i].place(pending);
        }
        // The renames are on the disk before the publication counts as done.
        sync_folders(target_folders, "");
    } catch (const std::exception&) {
        // Newest first; a failure of the roll-back itself replaces the
        // move's failure (the earlier file stays under its hidden name, which
        // it names), and the list stays for the next publication.
        for (auto it = replacements.rbegin(); it != replacements.rend(); ++it) {
            it->restore();
        }
        // The earlier set back on the disk, the list goes; else it stays
        // (and with it the set folder) for the next publication.
        try {
            sync_folders(target_folders, "");
            kal::fs::end_publication(set_dir);
        } catch (const kal::OsError&) {
        }
        throw;
    }
    // Every target is replaced and on the disk: the kept earlier files go,
    // then the list.  A kept file that cannot be removed keeps the list, so
    // that the next publication into the folder removes it; a list that
    // cannot be removed now is taken again, first, by the removal of the set
    // folder, which says so when it fails.
    std::vector<std::string> left;
    for (kal::fs::Replacement& replacement : replacements) {
        if (!replacement.finish()) {
            left.push_back(replacement.earlier().string());
        }
    }
    if (left.empty()) {
        try {
            kal::fs::end_publication(set_dir);
        } catch (const kal::OsError&) {
        }
    }
    return left;
}

} // namespace shared

std::vector<std::string>
gml_targets_overwriting_sources(const std::vector<std::string>& target_paths,
                                const std::vector<std::string>& protected_paths) {
    std::vector<std::string> guarded;
    for (const auto& path : protected_paths) {
        if (!path.empty()) {
            guarded.push_back(path);
        }
    }
    std::vector<std::string> conflicts;
    for (const auto& target : target_paths) {
        for (const auto& source : guarded) {
            if (shared::same_file_path(target, source) &&
                std::find(conflicts.begin(), conflicts.end(), source) == conflicts.end()) {
                conflicts.push_back(source);
            }
        }
    }
    return conflicts;
}

std::optional<std::string> refused_gml_target(const std::vector<std::string>& target_paths) {
    for (const auto& target : target_paths) {
        if (const auto refusal = kal::fs::written_file_refusal(target)) {
            return "Nie można zapisać pliku " + target + " (" + *refusal + ")";
        }
    }
    return std::nullopt;
}

void ensure_gml_targets_do_not_overwrite_sources(const std::vector<std::string>& target_paths,
                                                 const std::vector<std::string>& protected_paths) {
    if (const auto refused = refused_gml_target(target_paths)) {
        throw kal::ValueError(*refused);
    }
    const auto conflicts = gml_targets_overwriting_sources(target_paths, protected_paths);
    if (conflicts.empty()) {
        return;
    }
    std::string joined;
    for (std::size_t i = 0; i < conflicts.size(); ++i) {
        if (i > 0) {
            joined += "; ";
        }
        joined += conflicts[i];
    }
    throw kal::ValueError("Eksport zapisalby wynik w miejscu zrodlowego pliku GML: " + joined +
                          ". Zmien nazwe bazowa albo folder eksportu. Plik zrodlowy nie zostal "
                          "zmieniony.");
}

} // namespace kal::sketchboard::schema_writer
