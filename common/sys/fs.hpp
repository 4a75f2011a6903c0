#pragma once

// File operations over std::filesystem and POSIX with the project's errors
// and Polish messages: whole-file reads and writes, same-file tests,
// exclusive temporary files and folders beside a target, overwriting
// renames, metadata-preserving copies, containment checks, and the folders
// of the deliverables.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kal::fs {

using Path = std::filesystem::path;

/// What an operating-system error number means, as a short Polish phrase
/// for a message ("brak miejsca na dysku"); an unusual error is named by its
/// number.  The library's own texts are English and never reach the user.
std::string os_error_reason(int error);

/// The whole content of a file.  Throws FileNotFoundError "Nie znaleziono
/// pliku: <path>", PermissionError, or OsError.
std::string read_file_bytes(const Path& path);

/// Creates or truncates the file and writes the bytes.  Throws as read_file_bytes.
void write_file_bytes(const Path& path, std::string_view bytes);

/// Whether both paths name the same file: by device and inode when both
/// exist, else by comparing their resolved, normalised spellings.
bool same_file(const Path& a, const Path& b);

/// The key Windows would compare paths by: "/" becomes "\", lower case.
std::string windows_path_key(std::string_view path);

/// What stat says of a file: its size in bytes, its modification time in
/// nanoseconds and whether it is a regular file.  Throws FileNotFoundError,
/// PermissionError or OsError.
struct FileStat {
    std::uintmax_t size = 0;
    std::int64_t mtime_ns = 0;
    bool regular = false;
};
FileStat file_stat(const Path& path);

/// Reads the file from its start in blocks of at most `block` bytes (0 is
/// taken as 1 MiB), handing each to `consume` in order; stops early when
/// `consume` returns false.  Memory stays at one block whatever the file's
/// size.  Throws as read_file_bytes, also after some blocks were handed on.
void read_file_blocks(const Path& path, std::size_t block,
                      const std::function<bool(std::string_view)>& consume);

/// Modification time in nanoseconds since the epoch (stat's st_mtim).
/// Throws FileNotFoundError, PermissionError or OsError.
std::int64_t mtime_ns(const Path& path);

class TempFile;

/// The one replacement of a file at its target: the file that was there
/// (a regular file or a symbolic link) kept under a hidden name beside it
/// ("." and the target's name and ".kalviron-poprzedni", a number after it
/// when that is taken) until the new name is on the disk.  Made by
/// TempFile::replace(), or by keep_earlier() and place() where a set of
/// files is replaced together (the earlier files kept, and listed, before
/// the first rename).  Unless finished, it is put back when the object goes
/// away: the earlier file under its name again, or, where there was none,
/// the new file removed; one never placed only lets its hidden name go.
class Replacement {
public:
    Replacement(Replacement&& other) noexcept;
    Replacement& operator=(Replacement&&) = delete;
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;
    ~Replacement();

    /// Keeps the file at `target` under its first free hidden name (a hard
    /// link; where the file system has none, a synced copy of a regular
    /// file); nothing is renamed yet.  An earlier file left under such a name
    /// by an interrupted replacement is named in a warning and left where it
    /// is.  Throws OsError naming `target`.
    static Replacement keep_earlier(const Path& target);
    /// Renames `file` onto the target.  Throws OsError naming the target and
    /// the reason (never the hidden name of `file`), the target as it was.
    void place(const Path& file);

    const Path& target() const noexcept { return m_target; }
    /// The hidden name the earlier file is kept under; empty when there was none.
    const Path& earlier() const noexcept { return m_earlier; }
    /// Syncs the target's folder, so that the new name survives a power
    /// loss.  Throws OsError naming the target (not its folder) when that fails.
    void sync();
    /// Lets the earlier file go (its hidden name removed); false when it
    /// could not be removed: it is then left for the next replacement of the
    /// target to name.
    bool finish() noexcept;
    /// sync() and finish(); the replacement is put back when sync() throws.
    void settle();
    /// Puts the earlier file back (the new one removed where there was
    /// none).  Throws OsError naming the target and the hidden name when
    /// that fails; the earlier file then stays under that name.
    void restore();
    /// restore(), a failure left as it is (the earlier file under its
    /// hidden name, for the next replacement of the target to name).
    void put_back() noexcept;

private:
    Replacement(Path target, Path earlier) noexcept
        : m_target(std::move(target)), m_earlier(std::move(earlier)) {}
    Path m_target;
    /// The earlier file's hidden name; empty when there was none.
    Path m_earlier;
    /// Whether the new file was renamed onto the target.
    bool m_placed = false;
    bool m_done = false;
};

/// Removes the hidden earlier names in `folder` (Replacement) that are only
/// second names of their targets, the same file (a run killed before it
/// renamed its new file onto the target left them): nothing is lost with
/// them.  Any other earlier file stays.  Never throws.
void remove_second_names(const Path& folder) noexcept;

/// A file created exclusively (O_EXCL) in the folder of a target, under a
/// hidden name.  It is removed when the object goes away unless commit() or
/// commit_new() put it at its target.
class TempFile {
public:
    TempFile(TempFile&& other) noexcept;
    TempFile& operator=(TempFile&& other) noexcept;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile();

    const Path& path() const noexcept { return m_path; }

    /// Names `target` in the messages of this file's failures (the place it
    /// is meant for); returns the file.
    TempFile& meant_for(const Path& target) {
        m_for = target;
        return *this;
    }
    /// Appends bytes.  Throws OsError.
    void write(std::string_view bytes);
    /// Closes the file (once); throws OsError when the data could not be
    /// written out.  Needed before another writer opens path().
    void close();
    /// Syncs the data to the disk and closes the file, so that a later
    /// commit() has only the rename and the folder's sync left.  Throws OsError.
    void sync();
    /// Syncs the data to the disk, closes the file and renames it over
    /// `target`, the file that was there kept until the folder is synced
    /// (replace(target), then settle()): a failure leaves `target` as it was.
    void commit(const Path& target);
    /// Syncs the data to the disk, closes the file and renames it over
    /// `target`, keeping the file that was there under its hidden name
    /// (Replacement::keep_earlier(), then place()).  Throws OsError naming
    /// `target`.
    Replacement replace(const Path& target);
    /// Closes the file and puts it at `target` only when nothing is there
    /// (checked and claimed in one step: a hard link, the temporary name
    /// then removed; where the file system has no hard links, the name is
    /// created exclusively and the file renamed onto it).  False, and the
    /// temporary file kept, when the name is taken.  The data and the new
    /// name are synced to the disk; when that fails, or the temporary name
    /// cannot be removed, the new name is given up again.  Throws OsError.
    bool commit_new(const Path& target);

private:
    friend TempFile make_temp_file_in(const Path&, std::string_view, std::string_view, const Path*);
    friend TempFile make_temp_file_beside(const Path&, std::string_view, std::string_view);
    TempFile(Path path, int fd) noexcept : m_path(std::move(path)), m_fd(fd) {}
    void discard() noexcept;
    void sync_and_close();

    /// The file messages name: the target once known, the hidden name only
    /// before (a failure removes the hidden file, so naming it tells nothing).
    const Path& named() const noexcept { return m_for.empty() ? m_path : m_for; }

    Path m_path;
    Path m_for;
    int m_fd = -1;
    bool m_done = false;
};

/// Creates "<folder of target>/.<prefix><random><suffix>" exclusively; a
/// prefix that already begins with "." is used as it is.  The file has the
/// permission bits of the regular file at `target` when there is one (a
/// rewritten file keeps its own), else those the user's umask gives a new
/// file.  Throws FileNotFoundError, PermissionError or OsError naming the
/// folder (the hidden name is not there and means nothing to the user).
TempFile make_temp_file_beside(const Path& target, std::string_view prefix,
                               std::string_view suffix = {});

/// A temporary for a file that goes to `target`, made as
/// make_temp_file_beside and named after the target (".<name>.kalviron-<12
/// hex>.part", or ".kalviron-<12 hex>.part" where that name would not fit
/// the folder), so that what a killed run left is known as the target's.
TempFile make_staged_temp_file(const Path& target);

/// The files beside `target` named as its temporaries by
/// make_staged_temp_file (none where the target's own name would not fit).
/// Never throws: a folder that cannot be read has none.
std::vector<Path> staged_temp_files(const Path& target);

/// The same in `folder`, with the permission bits of a new file (for a file
/// that goes under a name not yet taken, commit_new()), or, when `like` is
/// given and names a regular file, that file's.  Throws OsError.
TempFile make_temp_file_in(const Path& folder, std::string_view prefix,
                           std::string_view suffix = {}, const Path* like = nullptr);

/// A folder created exclusively (mode 0700) beside a target; removed with
/// its content when the object goes away unless keep() was called.
class TempDir {
public:
    TempDir(TempDir&& other) noexcept;
    TempDir& operator=(TempDir&& other) noexcept;
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();

    const Path& path() const noexcept { return m_path; }
    /// Leaves the folder in place.
    void keep() noexcept { m_kept = true; }

private:
    friend TempDir make_temp_dir_beside(const Path&, std::string_view);
    explicit TempDir(Path path) noexcept : m_path(std::move(path)) {}
    void discard() noexcept;

    Path m_path;
    bool m_kept = false;
};

/// The folder `target` lies in: its parent, "." for a bare name.
Path folder_beside(const Path& target);

/// Creates "<folder of target>/.<prefix><random>" exclusively.  Throws as
/// make_temp_file_beside.
TempDir make_temp_dir_beside(const Path& target, std::string_view prefix);

/// An exclusive advisory lock (flock) on a folder, held until the object
/// goes away; nothing is created in the folder.
class FolderLock {
public:
    FolderLock() = default;
    FolderLock(FolderLock&& other) noexcept;
    FolderLock& operator=(FolderLock&& other) noexcept;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock();

    bool held() const noexcept { return m_fd >= 0; }

private:
    friend FolderLock lock_folder(const Path&, int);
    friend FolderLock lock_folder_when_free(const Path&, const std::string&,
                                            const std::function<void()>&);
    explicit FolderLock(int fd) noexcept : m_fd(fd) {}
    int m_fd = -1;
};

/// Takes the lock of `folder`, waiting up to `wait_ms` milliseconds while
/// another holds it.  Throws OsError naming the folder: "system plików
/// folderu X nie obsługuje blokad plików" where it has no locks (ENOLCK),
/// that it is held by another program when the wait ends, or the reason
/// the folder cannot be opened.
FolderLock lock_folder(const Path& folder, int wait_ms);

/// Takes the lock of `folder`, waiting for as long as another holds it;
/// `on_wait`, when set, is called once before the wait begins.  Throws
/// OsError "<failure> <folder>: <reason>", the reason of a file system
/// without locks being no_locks_message(folder).
FolderLock lock_folder_when_free(const Path& folder, const std::string& failure,
                                 const std::function<void()>& on_wait);

/// The sentence for a file system that keeps no locks in `folder`.
std::string no_locks_message(const Path& folder);
/// Why a lock of `folder` could not be taken, for the errno `error`:
/// no_locks_message(folder) for ENOLCK, else os_error_reason(error).
std::string lock_failure_reason(const Path& folder, int error);

/// Creates the folder and the folders above it that are missing.  Throws
/// OsError with a Polish sentence naming the folder: a part of its path
/// that is a file and no folder is named as such, other failures by their
/// reason ("brak miejsca na dysku", "brak uprawnien").
void make_folders(const Path& folder);

/// Removes each folder make_folders made in this process that is still
/// empty, the newest first, and forgets them all: a run that fails leaves
/// no folder of its own behind (the host calls it).  Never throws.
void remove_made_folders_left_empty() noexcept;

/// Renames `from` onto `to`, replacing an existing file, and syncs the
/// folder of `to`, so that the new name survives a power loss.  Throws
/// FileNotFoundError, PermissionError or OsError.
void atomic_replace(const Path& from, const Path& to);

/// The longest file name `folder` takes (pathconf _PC_NAME_MAX of it, or of
/// the nearest existing folder above it; 255 when none tells).
std::size_t name_limit(const Path& folder);

/// `name` when it fits the limit of `folder`; else shortened before its
/// extension on a UTF-8 character boundary, with "~" and ten hex digits of
/// the SHA-256 of the whole name before the extension.
std::string fitted_file_name(const Path& folder, const std::string& name);

/// Writes the names of `folder` (created, renamed, removed) out to the disk.
/// Throws OsError.
void sync_folder(const Path& folder);

/// Writes the data and metadata of the file at `path` out to the disk
/// (fsync).  Throws as atomic_replace.
void sync_file(const Path& path);

/// Copies the content, then the permission bits and the access and
/// modification times (Python shutil.copy2).  Throws as atomic_replace.
void copy_with_metadata(const Path& from, const Path& to);

/// Whether `child`, resolved (symbolic links followed), is `parent` or lies
/// inside it, compared by whole path components.
bool is_within(const Path& child, const Path& parent);

/// The path made absolute, symbolic links of its existing part followed,
/// "." and ".." removed (Python Path.resolve()).  Never throws.
Path resolved_path(const Path& path);

/// The path made absolute with every symbolic link followed, component by
/// component, a link whose target is missing too ("." and ".." removed,
/// ".." climbing from where a link led): the file a write through `path`
/// would reach.  Nothing for a link loop.  Never throws; touches nothing.
std::optional<Path> followed_path(const Path& path);

/// The containment rule for paths that come from outside data: `rel`
/// (relative, not empty) joined onto `folder` and resolved, every symbolic
/// link followed component by component (also after a missing folder and
/// "..", and a link whose target is missing), when that is the resolved
/// folder itself or lies beneath it, compared by whole components (so "P1x"
/// is not inside "P1", and a link leading out is refused); otherwise
/// nothing (also for a link loop).  Never throws; touches nothing on disk.
std::optional<Path> safe_child_path(const Path& folder, std::string_view rel);

/// The one check of a file a command writes for its user (an --out file,
/// each file of an --out-dir set, an export's targets), made before anything
/// is written: why that file may not be written (a phrase naming what it
/// is, "to baza danych projektu"), or nothing.  The host sets it (it knows
/// the project files); until then every target passes.
using WrittenFileCheck = std::function<std::optional<std::string>(const Path& target)>;
void set_written_file_check(WrittenFileCheck check);
/// The set check's refusal of `target`, or nothing.
std::optional<std::string> written_file_refusal(const Path& target);

/// The folder of a deliverable's own files ("sketchboard.drawing_loader",
/// "dossier_core").  A folder set with set_module_dir wins; otherwise the
/// folder of the deliverable's loaded library (libkal_<name>.so, the dots of
/// the name as underscores or the last part alone), the same in the build
/// tree and in an installed tree; otherwise the executable's folder.
Path module_dir(std::string_view deliverable);

/// The folder of the running executable.
Path executable_dir();

/// Points a deliverable at a folder (the host, or a test).
void set_module_dir(std::string_view deliverable, const Path& folder);
/// Forgets a folder set with set_module_dir.
void clear_module_dir(std::string_view deliverable);

} // namespace kal::fs
