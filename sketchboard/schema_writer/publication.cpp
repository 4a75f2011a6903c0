// The overwrite guard and the staged publication of a set of files: every
// existing target is backed up first, then the pending files are renamed
// onto their targets one by one, and a failed rename puts back what was
// already replaced.

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "common/core/errors.hpp"
#include "common/sys/fs.hpp"
#include "common/sys/publication_set.hpp"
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

/// Puts the backup of a replaced target back in its place.
void restore_from_backup(const std::string& backup, const std::string& target) {
    if (::rename(backup.c_str(), target.c_str()) != 0) {
        const int error = errno;
        raise_with_reason("Nie mozna przywrocic pliku " + target + " z kopii zapasowej " + backup +
                              " po nieudanej publikacji: ",
                          error);
    }
}

/// Removes a target that did not exist before the publication.
void remove_new_target(const std::string& target) {
    if (::unlink(target.c_str()) != 0) {
        const int error = errno;
        if (error != ENOENT) {
            raise_with_reason(
                "Nie mozna usunac nowego pliku " + target + " po nieudanej publikacji: ", error);
        }
    }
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

void replace_published_target(const kal::fs::Path& file, const kal::fs::Path& target) {
    if (::rename(file.c_str(), target.c_str()) == 0) {
        return;
    }
    const int error = errno;
    const std::string sentence = "Nie mozna zastapic pliku " + target.string() + ": ";
    if (error == ENOENT) {
        // The user needs to know which side is missing, not the hidden name.
        throw kal::FileNotFoundError(sentence + (entry_exists(file)
                                                     ? "folder docelowy nie istnieje"
                                                     : "nie ma nowej tresci pliku do zapisania"));
    }
    raise_with_reason(sentence, error);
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

void publish_gml_set(const std::vector<PendingPair>& pending_pairs, const std::string& backup_dir,
                     const std::vector<std::string>& protected_paths) {
    using detail::sync_folders;
    using detail::sync_pending_file;
    std::vector<std::string> targets;
    targets.reserve(pending_pairs.size());
    for (const auto& pair : pending_pairs) {
        targets.push_back(pair.second);
    }
    ensure_gml_targets_do_not_overwrite_sources(targets, protected_paths);

    std::vector<std::string> backups(pending_pairs.size());
    for (std::size_t i = 0; i < pending_pairs.size(); ++i) {
        const std::string& target = pending_pairs[i].second;
        if (!is_regular_file(target)) {
            continue;
        }
        const auto backup = kal::fs::Path(backup_dir) / ("previous-" + std::to_string(i) + ".gml");
        try {
            kal::fs::copy_with_metadata(target, backup);
            kal::fs::sync_file(backup);
        } catch (const kal::OsError& error) {
            throw kal::OsError("Nie mozna zapisac kopii zapasowej pliku " + target +
                               "; zaden plik nie zostal zastapiony (" + error.what() + ")");
        }
        backups[i] = backup.string();
    }
    // The new files and the backups are on the disk, and so are their
    // names, before the list names them: after a power cut either set
    // stands whole.
    std::set<kal::fs::Path> pending_folders{kal::fs::Path(backup_dir)};
    std::set<kal::fs::Path> target_folders;
    for (const auto& [pending, target] : pending_pairs) {
        sync_pending_file(pending, target);
        pending_folders.insert(kal::fs::folder_beside(pending));
        target_folders.insert(kal::fs::folder_beside(target));
    }
    sync_folders(pending_folders, "; żaden plik nie został zastąpiony");

    // The list of targets and backups goes into the set folder before the
    // first rename: should the process stop among the renames, the next
    // publication into the folder puts the earlier set back from it.
    std::vector<kal::fs::PublishedFile> listed;
    for (std::size_t i = 0; i < pending_pairs.size(); ++i) {
        listed.push_back({pending_pairs[i].second, pending_pairs[i].first, backups[i]});
    }
    kal::fs::record_publication(backup_dir, listed);

    std::vector<std::size_t> published;
    // Newest first; a failure of the roll-back itself replaces the move's
    // failure and leaves the rest as it is.
    const auto roll_back = [&] {
        for (auto it = published.rbegin(); it != published.rend(); ++it) {
            const std::string& target = pending_pairs[*it].second;
            if (!backups[*it].empty()) {
                restore_from_backup(backups[*it], target);
            } else if (is_regular_file(target)) {
                remove_new_target(target);
            }
        }
    };
    try {
        for (std::size_t i = 0; i < pending_pairs.size(); ++i) {
            const auto& [pending, target] = pending_pairs[i];
            if (driver_hooks().before_publish_move) {
                driver_hooks().before_publish_move(i);
            }
            if (is_regular_file(target)) {
                give_published_mode(pending, target);
            }
            replace_published_target(pending, target);
            published.push_back(i);
        }
        // The renames are on the disk before the publication counts as done.
        sync_folders(target_folders, "");
    } catch (const std::exception&) {
        roll_back();
        // The earlier set back on the disk, the list goes; else it stays
        // (and with it the set folder) for the next publication.
        try {
            sync_folders(target_folders, "");
            kal::fs::end_publication(backup_dir);
        } catch (const kal::OsError&) {
        }
        throw;
    }
    // Every target is replaced: the publication has succeeded.  A list that
    // cannot be removed now is taken again, first, by the removal of the set
    // folder, which says so when it fails.
    try {
        kal::fs::end_publication(backup_dir);
    } catch (const kal::OsError&) {
    }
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

void ensure_gml_targets_do_not_overwrite_sources(const std::vector<std::string>& target_paths,
                                                 const std::vector<std::string>& protected_paths) {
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
