#include "common/sys/publication_set.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

#include "common/core/errors.hpp"
#include "common/sys/clock.hpp"
#include "common/sys/detail/internal.hpp"
#include "common/sys/hash.hpp"
#include "common/text/text.hpp"

namespace kal::fs {

namespace {

/// The file whose lock tells a set folder in use, and the list of its publication.
constexpr const char* kLockName = "blokada";
/// The lock file before it is named kLockName: this prefix and a random part.
constexpr std::string_view kUnnamedLockPrefix = ".blokada-";
constexpr const char* kListName = "lista";
constexpr const char* kListHeader = "kalviron-publikacja";
/// The names the exports give their set folders: such a folder is one even
/// before its lock file is made.
constexpr std::array<std::string_view, 2> kSetFolderPrefixes = {".gml-export-set-",
                                                                ".gml-export-backup-"};
/// The pending files an export of all registers keeps in its set folder.
constexpr std::array<std::string_view, 4> kRegisterFiles = {"EGiB.gml", "BDOT500.gml", "GESUT.gml",
                                                            "PRPOG.gml"};

[[noreturn]] void raise(const std::string& sentence, int error) {
    throw OsError(sentence + ": " + os_error_reason(error));
}

/// A path as the list names a file: relative, every part a name (no "."
/// or ".."), so that it stays inside the folder it is resolved against.
bool listed_name_ok(const std::string& name) {
    const Path path(name);
    if (name.empty() || path.is_absolute()) {
        return false;
    }
    return std::none_of(path.begin(), path.end(), [](const Path& part) {
        return part.empty() || part == "." || part == "..";
    });
}

Path normal_absolute(const Path& path) {
    std::error_code ignored;
    Path normal = std::filesystem::absolute(path, ignored).lexically_normal();
    if (normal.has_relative_path() && normal.filename().empty()) {
        normal = normal.parent_path();
    }
    return normal;
}

/// `path` as a path inside `folder` ("a.gml", ".set/previous-0.gml"), by
/// spelling; empty when it lies elsewhere.
std::string name_inside(const Path& folder, const std::string& path) {
    const std::string name = normal_absolute(path).lexically_relative(normal_absolute(folder));
    return listed_name_ok(name) ? name : std::string();
}

/// A file the publication makes in its set folder.
bool own_file_name(const std::string& name) {
    if (name == kLockName || name == kListName || name == "." + std::string(kListName) ||
        name.starts_with(kUnnamedLockPrefix) ||
        std::find(kRegisterFiles.begin(), kRegisterFiles.end(), name) != kRegisterFiles.end() ||
        (name.starts_with(".gml-export-") && name.ends_with(".part"))) {
        return true;
    }
    constexpr std::string_view backup_prefix = "previous-";
    constexpr std::string_view backup_suffix = ".gml";
    if (!name.starts_with(backup_prefix) || !name.ends_with(backup_suffix) ||
        name.size() == backup_prefix.size() + backup_suffix.size()) {
        return false;
    }
    const std::string_view number(name.data() + backup_prefix.size(),
                                  name.size() - backup_prefix.size() - backup_suffix.size());
    return std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool entry_exists(const Path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

/// What lstat says of `path`: none when nothing is there.  Any other
/// failure throws: a restore never takes a file it cannot see for a
/// missing one.
std::optional<struct stat> status_of(const Path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) {
        return info;
    }
    if (errno == ENOENT) {
        return std::nullopt;
    }
    raise("Nie można sprawdzić pliku " + path.string(), errno);
}

bool present(const Path& path) { return status_of(path).has_value(); }

/// A path in a list line: "%", tab and line breaks escaped.
std::string escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '%':
            out += "%25";
            break;
        case '\t':
            out += "%09";
            break;
        case '\n':
            out += "%0A";
            break;
        case '\r':
            out += "%0D";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::string unescaped(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int high = text[i] == '%' && i + 2 < text.size() ? hex_digit(text[i + 1]) : -1;
        const int low = high >= 0 ? hex_digit(text[i + 2]) : -1;
        if (low >= 0) {
            out.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(separator, start);
        parts.push_back(
            text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) {
            return parts;
        }
        start = at + 1;
    }
}

/// The device and inode of a pending file, which its target carries once
/// the pending file was renamed onto it.
struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
};

std::optional<Identity> identity_of(const Path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return Identity{info.st_dev, info.st_ino};
}

std::string identity_text(const std::optional<Identity>& identity) {
    if (!identity) {
        return "-";
    }
    return std::to_string(identity->device) + ":" + std::to_string(identity->inode);
}

/// "<device>:<inode>"; none for "-" (the pending file was not there to
/// list) and for a damaged text.
std::optional<Identity> parse_identity(const std::string& text, bool& damaged) {
    damaged = false;
    if (text == "-") {
        return std::nullopt;
    }
    const std::size_t colon = text.find(':');
    unsigned long long device = 0;
    unsigned long long inode = 0;
    const char* end = text.data() + text.size();
    const auto parse = [](const char* from, const char* to, unsigned long long& value) {
        const auto [at, error] = std::from_chars(from, to, value);
        return error == std::errc() && at == to && from != to;
    };
    if (colon == std::string::npos || !parse(text.data(), text.data() + colon, device) ||
        !parse(text.data() + colon + 1, end, inode)) {
        damaged = true;
        return std::nullopt;
    }
    return Identity{static_cast<dev_t>(device), static_cast<ino_t>(inode)};
}

/// Whether `target` is the file a pending file of this identity became.
/// Throws OsError when the target cannot be looked at.
bool carries(const Path& target, const std::optional<Identity>& identity) {
    const std::optional<struct stat> now = identity ? status_of(target) : std::nullopt;
    return now && now->st_dev == identity->device && now->st_ino == identity->inode;
}

/// One file of a list, resolved against where the set folder lies now.
struct ListedFile {
    Path target;
    Path pending;
    /// Empty: the target was new.
    Path backup;
    /// Lists of the earlier form name no identity: whether their targets
    /// were renamed is told by the pending file alone.
    bool identified = false;
    std::optional<Identity> identity;
};

/// The publication a list holds: its start and its files, or why the list
/// cannot be followed (a file it names lies outside the folders of the
/// publication).
struct Record {
    std::string started;
    std::vector<ListedFile> files;
    std::string refusal;
};

std::string refusal_of(const Path& set_folder, const std::string& entry) {
    return "Lista publikacji " + (set_folder / kListName).string() + " podaje plik \"" + entry +
           "\", który nie jest nazwą w folderze " + folder_beside(set_folder).string() +
           " ani w folderze publikowania; przerwanego publikowania nie przywrócono i nie "
           "zmieniono żadnego pliku";
}

/// A line of the earlier form, which named the paths as the exporting
/// process spelled them: each is taken by its file name, the target in the
/// folder of the set folder, the backup in the set folder, a pending file
/// in the set folder when it lay in a folder of that name.
std::optional<ListedFile> earlier_form(const Path& set_folder, const std::string& target,
                                       const std::string& pending, const std::string& backup) {
    const auto name = [](const std::string& path) { return Path(path).filename().string(); };
    if (!listed_name_ok(name(target)) || !listed_name_ok(name(pending)) ||
        (!backup.empty() && !listed_name_ok(name(backup)))) {
        return std::nullopt;
    }
    ListedFile file;
    file.target = folder_beside(set_folder) / name(target);
    file.pending = Path(pending).parent_path().filename() == set_folder.filename()
                       ? set_folder / name(pending)
                       : folder_beside(set_folder) / name(pending);
    if (!backup.empty()) {
        file.backup = set_folder / name(backup);
    }
    return file;
}

/// The list of a set folder; none when there is none (or it is not one of
/// ours, which is taken as no publication begun).
std::optional<Record> read_record(const Path& set_folder) {
    std::string text;
    try {
        text = read_file_bytes(set_folder / kListName);
    } catch (const FileNotFoundError&) {
        return std::nullopt;
    } catch (const OsError& error) {
        Record unreadable;
        unreadable.refusal = "Nie można odczytać listy publikacji w folderze " +
                             set_folder.string() + " (" + error.what() +
                             "); przerwanego publikowania nie przywrócono i nie zmieniono żadnego "
                             "pliku";
        return unreadable;
    }
    const std::vector<std::string> lines = split(text, '\n');
    if (lines.empty() || lines[0] != kListHeader) {
        return std::nullopt;
    }
    const Path home = folder_beside(set_folder);
    Record record;
    for (std::size_t i = 1; i < lines.size() && record.refusal.empty(); ++i) {
        const std::vector<std::string> fields = split(lines[i], '\t');
        if (fields.size() == 2 && fields[0] == "czas") {
            record.started = fields[1];
            continue;
        }
        if (fields[0] != "plik") {
            continue;
        }
        std::vector<std::string> paths;
        for (std::size_t field = 1; field < fields.size() && field < 4; ++field) {
            paths.push_back(unescaped(fields[field]));
        }
        if (fields.size() == 4) {
            const auto file = earlier_form(set_folder, paths[0], paths[1], paths[2]);
            if (!file) {
                record.refusal = refusal_of(set_folder, paths[0] + " / " + paths[1]);
                continue;
            }
            record.files.push_back(*file);
            continue;
        }
        bool damaged = fields.size() != 5;
        ListedFile file;
        file.identified = true;
        if (!damaged) {
            file.identity = parse_identity(fields[4], damaged);
        }
        for (std::size_t path = 0; path < paths.size() && !damaged; ++path) {
            damaged = !(listed_name_ok(paths[path]) || (path == 2 && paths[path].empty()));
        }
        if (damaged) {
            record.refusal = refusal_of(set_folder, lines[i]);
            continue;
        }
        file.target = home / paths[0];
        file.pending = home / paths[1];
        if (!paths[2].empty()) {
            file.backup = home / paths[2];
        }
        record.files.push_back(file);
    }
    return record;
}

/// Every target was renamed: nothing is left to put back.
bool finished(const Record& record) {
    return std::all_of(record.files.begin(), record.files.end(), [](const ListedFile& file) {
        return file.identified && carries(file.target, file.identity);
    });
}

/// Writes `bytes` to a new file at `path`, synced.
void write_synced(const Path& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        raise("Nie można zapisać pliku " + path.string(), errno);
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            const int error = wrote < 0 ? errno : EIO;
            ::close(fd);
            raise("Nie można zapisać pliku " + path.string(), error);
        }
        done += static_cast<std::size_t>(wrote);
    }
    if (::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        raise("Nie można zapisać pliku " + path.string(), error);
    }
    if (::close(fd) != 0) {
        raise("Nie można zapisać pliku " + path.string(), errno);
    }
}

/// The names in a folder; none when it cannot be read (`error` says why).
std::optional<std::vector<std::string>> names_in(const Path& folder, int& error) {
    std::vector<std::string> names;
    std::error_code failure;
    std::filesystem::directory_iterator it(folder, failure);
    for (; !failure && it != std::filesystem::directory_iterator(); it.increment(failure)) {
        names.push_back(it->path().filename().string());
    }
    if (failure) {
        error = failure.value();
        return std::nullopt;
    }
    std::sort(names.begin(), names.end());
    return names;
}

/// Whether `path` is a regular file (`is_folder`: a folder).  Strict: a
/// failure other than a missing file throws, so that a restore never takes
/// a folder it cannot look at for none.
bool is_kind(const Path& path, bool is_folder, bool strict) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        if (strict && errno != ENOENT) {
            raise("Nie można sprawdzić pliku " + path.string(), errno);
        }
        return false;
    }
    return is_folder ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode);
}

std::vector<std::string> names_of(const Path& folder, bool strict) {
    int error = 0;
    const auto names = names_in(folder, error);
    if (!names && strict) {
        raise("Nie można odczytać zawartości folderu " + folder.string(), error);
    }
    return names.value_or(std::vector<std::string>{});
}

/// The lock file of a folder: "blokada", else the one its process had not
/// yet named (stopped between making and naming it); empty for a folder
/// without one.
Path lock_file_of(const Path& set_folder, bool strict) {
    if (is_kind(set_folder / kLockName, false, strict)) {
        return set_folder / kLockName;
    }
    for (const std::string& name : names_of(set_folder, strict)) {
        if (name.starts_with(kUnnamedLockPrefix) && is_kind(set_folder / name, false, strict)) {
            return set_folder / name;
        }
    }
    return {};
}

/// The set folders of `folder`: its hidden subfolders named as the exports
/// name them or holding a lock file, but the one named `skipped`.
std::vector<Path> set_folders(const Path& folder, bool strict, const std::string& skipped = {}) {
    std::vector<Path> found;
    for (const std::string& name : names_of(folder, strict)) {
        const Path path = folder / name;
        if (name.size() < 2 || name.front() != '.' || name == skipped ||
            !is_kind(path, true, strict)) {
            continue;
        }
        const bool named =
            std::any_of(kSetFolderPrefixes.begin(), kSetFolderPrefixes.end(),
                        [&](std::string_view prefix) { return name.starts_with(prefix); });
        if (named || !lock_file_of(path, strict).empty()) {
            found.push_back(path);
        }
    }
    return found;
}

/// The lock of a set folder taken without waiting: to restore it (strict:
/// any failure but a lock another process holds throws), or only to see
/// it free.  None when a running process holds it, or, not strict, when
/// its file cannot be opened (named or removed by its running process
/// meanwhile); -1 for a folder without a lock file (its process stopped
/// before it made one).
std::optional<int> take_lock(const Path& set_folder, bool strict) {
    const Path lock = lock_file_of(set_folder, strict);
    if (lock.empty()) {
        return -1;
    }
    const int fd = ::open(lock.c_str(), (strict ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd < 0) {
        if (strict) {
            raise("Nie można otworzyć pliku blokady " + lock.string(), errno);
        }
        return std::nullopt;
    }
    if (::flock(fd, (strict ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (strict && error != EWOULDBLOCK) {
            throw OsError("Nie można zablokować folderu " + set_folder.string() + ": " +
                          lock_failure_reason(set_folder, error));
        }
        return std::nullopt;
    }
    return fd;
}

/// Before anything is put back: every replaced target whose backup is
/// gone stops the restore, touching nothing.
void check_backups(const Path& set_folder, const Record& record) {
    for (const ListedFile& file : record.files) {
        if (file.identified && !file.backup.empty() && !present(file.pending) &&
            carries(file.target, file.identity) && !present(file.backup)) {
            throw OsError("Nie można przywrócić pliku " + file.target.string() +
                          " przerwanego publikowania z folderu " + set_folder.string() +
                          ": nie ma jego kopii " + file.backup.filename().string() +
                          "; nie zmieniono żadnego pliku");
        }
    }
}

/// Whether both names are one file (device and inode).
bool one_file(const Path& a, const Path& b) {
    const std::optional<struct stat> first = status_of(a);
    const std::optional<struct stat> second = first ? status_of(b) : std::nullopt;
    return second && first->st_dev == second->st_dev && first->st_ino == second->st_ino;
}

/// Lets go the kept earlier file of a target that holds it still (never
/// replaced): a second name of the target, or, where the file system has no
/// hard links, its copy while the new file was never renamed.  A kept file
/// that may be the only copy of what the target held stays where it is.
void drop_kept_file(const ListedFile& file, bool never_renamed) {
    if (file.backup.empty() || !present(file.backup) ||
        (!never_renamed && !one_file(file.backup, file.target))) {
        return;
    }
    if (::unlink(file.backup.c_str()) != 0 && errno != ENOENT) {
        raise("Nie można usunąć zachowanej poprzedniej treści pliku " + file.target.string() +
                  " (" + file.backup.string() + ")",
              errno);
    }
}

/// Puts back the files of an interrupted publication, newest first.
void put_back(const Record& record) {
    for (auto it = record.files.rbegin(); it != record.files.rend(); ++it) {
        if (present(it->pending)) {
            // Never renamed: the target is as it was; the new file goes, and
            // so does the target's kept second name.
            if (::unlink(it->pending.c_str()) != 0 && errno != ENOENT) {
                raise("Nie można usunąć nowego pliku " + it->target.string() +
                          " przerwanego publikowania",
                      errno);
            }
            drop_kept_file(*it, true);
            continue;
        }
        if (it->identified && !carries(it->target, it->identity)) {
            // Never renamed, or put back already by a restore that stopped.
            drop_kept_file(*it, false);
            continue;
        }
        if (!it->backup.empty()) {
            if (present(it->backup) && ::rename(it->backup.c_str(), it->target.c_str()) != 0) {
                raise("Nie można przywrócić pliku " + it->target.string() + " z kopii " +
                          it->backup.string(),
                      errno);
            }
        } else if (::unlink(it->target.c_str()) != 0 && errno != ENOENT) {
            raise("Nie można usunąć nowego pliku " + it->target.string() +
                      " przerwanego publikowania",
                  errno);
        }
    }
}

/// Removes a set folder holding only the publication's own files: the list
/// first, the lock files last, then the folder.  Empty when it is gone; else
/// what was left and why ("zawiera ...", "nie można usunąć ...").
std::string remove_set_folder(const Path& set_folder) {
    int error = 0;
    const auto names = names_in(set_folder, error);
    if (!names) {
        return "nie można odczytać jego zawartości: " + os_error_reason(error);
    }
    std::vector<std::string> foreign;
    for (const std::string& name : *names) {
        if (!own_file_name(name) || !is_kind(set_folder / name, false, false)) {
            foreign.push_back(name);
        }
    }
    if (!foreign.empty()) {
        return "zawiera pliki, których publikowanie nie tworzy (" + text::join(foreign, ", ") + ")";
    }
    const auto rank = [](const std::string& name) {
        if (name == kListName) {
            return 0;
        }
        return name == kLockName || name.starts_with(kUnnamedLockPrefix) ? 2 : 1;
    };
    std::vector<std::string> order = *names;
    std::stable_sort(order.begin(), order.end(),
                     [&](const std::string& a, const std::string& b) { return rank(a) < rank(b); });
    for (const std::string& name : order) {
        const Path path = set_folder / name;
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
            return "nie można usunąć pliku " + path.string() + ": " + os_error_reason(errno);
        }
    }
    if (::rmdir(set_folder.c_str()) != 0 && errno != ENOENT) {
        return "nie można usunąć folderu: " + os_error_reason(errno);
    }
    return {};
}

} // namespace

namespace {

/// Whether a running export holds a set folder of `folder` (each export
/// makes and locks one as soon as it holds the folder).
bool export_in_progress(const Path& folder) {
    const std::vector<Path> found = set_folders(folder, false);
    return std::any_of(found.begin(), found.end(), [](const Path& set_folder) {
        const std::optional<int> fd = take_lock(set_folder, false);
        if (fd && *fd >= 0) {
            ::close(*fd);
        }
        return !fd.has_value() && !lock_file_of(set_folder, false).empty();
    });
}

/// The project databases in `folder` that are open now (a write-ahead log
/// beside them), by name.
std::vector<std::string> open_databases_in(const Path& folder) {
    std::vector<std::string> found;
    for (const std::string& name : names_of(folder, false)) {
        constexpr std::string_view log = "-wal";
        if (name.size() > log.size() && name.ends_with(log)) {
            const std::string database = name.substr(0, name.size() - log.size());
            if (is_kind(folder / database, false, false)) {
                found.push_back(database);
            }
        }
    }
    return found;
}

/// What holds `folder` that an export waits for, as a sentence naming it.
std::string holder_of(const Path& folder) {
    // An export that has just taken the folder makes its set folder at once.
    constexpr int kLooks = 10;
    for (int look = 0; look < kLooks; ++look) {
        if (export_in_progress(folder)) {
            return "Do folderu " + folder.string() +
                   " zapisuje teraz inny eksport; ten czeka, aż tamten skończy";
        }
        ::usleep(10'000);
    }
    const std::vector<std::string> databases = open_databases_in(folder);
    return "Folder " + folder.string() + " jest zablokowany przez zapis bazy projektu " +
           (databases.empty() ? std::string("leżącej w tym folderze")
                              : text::join(databases, ", ")) +
           " (na przykład zapis dokumentu do katalogu), nie przez eksport; ten eksport czeka, aż "
           "tamten skończy";
}

} // namespace

FolderLock lock_export_folder(const Path& folder,
                              const std::function<void(const std::string&)>& waiting) {
    return lock_folder_when_free(folder, "Nie można zablokować folderu eksportu", [&] {
        if (waiting) {
            waiting(holder_of(folder));
        }
    });
}

PublicationFolder::PublicationFolder(PublicationFolder&& other) noexcept
    : m_folder(std::move(other.m_folder)), m_lock(std::exchange(other.m_lock, -1)),
      m_done(std::exchange(other.m_done, true)) {}

PublicationFolder::~PublicationFolder() {
    // The folder goes first, while it is still locked; with a list in it
    // (a roll-back that failed) it stays for the next publication.
    if (!m_done && !entry_exists(m_folder.path() / kListName)) {
        remove_set_folder(m_folder.path());
    }
    if (m_lock >= 0) {
        ::close(m_lock);
    }
}

std::string PublicationFolder::remove() {
    m_done = true;
    return remove_set_folder(m_folder.path());
}

PublicationFolder make_publication_folder(const Path& target, std::string_view prefix) {
    TempDir folder = make_temp_dir_beside(target, prefix);
    // Locked under another name, then named: a set folder is never seen
    // with its lock file free while its process lives.
    const Path unnamed =
        folder.path() / (std::string(kUnnamedLockPrefix) + hash::uuid4_hex().substr(0, 8));
    const int fd = ::open(unnamed.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        raise("Nie można utworzyć pliku blokady w folderze " + folder.path().string(), errno);
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
        ::rename(unnamed.c_str(), (folder.path() / kLockName).c_str()) != 0) {
        const int error = errno;
        ::close(fd);
        throw OsError("Nie można zablokować folderu " + folder.path().string() + ": " +
                      lock_failure_reason(folder.path(), error));
    }
    PublicationFolder made(std::move(folder), fd);
    // The set folder's name is on the disk before any list in it can
    // count, and so before the first rename onto a target.
    const Path home = folder_beside(target);
    try {
        sync_folder(home);
    } catch (const OsError& error) {
        throw OsError("Nie można zapisać na dysku folderu publikowania w folderze " +
                      home.string() + " (" + error.what() + "); nie zastąpiono żadnego pliku");
    }
    return made;
}

void record_publication(const Path& set_folder, const std::vector<PublishedFile>& files) {
    const Path home = folder_beside(set_folder);
    const auto listed = [&](const std::string& path) {
        const std::string name = name_inside(home, path);
        if (name.empty()) {
            throw OsError("Nie można zapisać listy publikacji w folderze " + set_folder.string() +
                          ": plik " + path + " nie leży w folderze " + home.string() +
                          "; nie zastąpiono żadnego pliku");
        }
        return escaped(name);
    };
    std::string text = std::string(kListHeader) + "\n";
    text += "czas\t" + clock::format(clock::now(), "%Y-%m-%d %H:%M:%S") + "\n";
    for (const PublishedFile& file : files) {
        text += "plik\t" + listed(file.target) + "\t" + listed(file.pending) + "\t" +
                (file.backup.empty() ? std::string() : listed(file.backup)) + "\t" +
                identity_text(identity_of(file.pending)) + "\n";
    }
    const Path unnamed = set_folder / ("." + std::string(kListName));
    write_synced(unnamed, text);
    if (::rename(unnamed.c_str(), (set_folder / kListName).c_str()) != 0) {
        const int error = errno;
        ::unlink(unnamed.c_str());
        raise("Nie można zapisać listy publikacji w folderze " + set_folder.string(), error);
    }
    try {
        sync_folder(set_folder);
    } catch (const OsError& error) {
        // Nothing is renamed yet: the list goes again, and its folder with it.
        ::unlink((set_folder / kListName).c_str());
        throw OsError("Nie można zapisać listy publikacji w folderze " + set_folder.string() +
                      " (" + error.what() + ")");
    }
}

void end_publication(const Path& set_folder) {
    if (::unlink((set_folder / kListName).c_str()) != 0 && errno != ENOENT) {
        raise("Nie można usunąć listy publikacji z folderu " + set_folder.string(), errno);
    }
}

std::vector<InterruptedPublication> interrupted_publications(const Path& folder) {
    std::vector<InterruptedPublication> found;
    for (const Path& set_folder : set_folders(folder.empty() ? Path(".") : folder, false)) {
        const std::optional<int> fd = take_lock(set_folder, false);
        if (!fd) {
            continue;
        }
        // Closed on every exit.
        const sys::detail::FileDescriptor held(*fd);
        const std::optional<Record> record = read_record(set_folder);
        bool done = false;
        try {
            done = record && record->refusal.empty() && finished(*record);
        } catch (const OsError&) {
            // Not known: reported as interrupted.
        }
        found.push_back({set_folder, record ? record->started : std::string(), done});
    }
    return found;
}

std::vector<std::string> interrupted_publication_notes(const Path& folder) {
    std::vector<std::string> notes;
    for (const InterruptedPublication& interrupted : interrupted_publications(folder)) {
        if (!interrupted.started.empty() && !interrupted.finished) {
            notes.push_back("W folderze " + folder.string() +
                            " jest przerwane publikowanie zestawu z " + interrupted.started + " (" +
                            interrupted.set_folder.filename().string() +
                            "): pliki zestawu mogą pochodzić z dwóch eksportów; następny eksport "
                            "do tego folderu "
                            "przywróci poprzednie pliki");
        }
    }
    return notes;
}

std::vector<std::string> restore_interrupted_publications(const Path& folder, const Path& own) {
    std::vector<std::string> said;
    const Path home = folder.empty() ? Path(".") : folder;
    bool interrupted = false;
    for (const Path& set_folder : set_folders(home, true, own.filename().string())) {
        const std::optional<int> fd = take_lock(set_folder, true);
        if (!fd) {
            continue;
        }
        interrupted = true;
        // Closed on every exit.
        const sys::detail::FileDescriptor held(*fd);
        const std::optional<Record> record = read_record(set_folder);
        if (record && !record->refusal.empty()) {
            throw OsError(record->refusal);
        }
        if (record && finished(*record)) {
            // Every target was renamed: the new names go to the disk, then
            // the earlier files the list kept beside the targets.
            sync_folder(home);
            for (const ListedFile& file : record->files) {
                if (!file.backup.empty() && folder_beside(file.backup) != set_folder &&
                    ::unlink(file.backup.c_str()) != 0 && errno != ENOENT) {
                    raise("Nie można usunąć zachowanej poprzedniej treści pliku " +
                              file.target.string() + " (" + file.backup.string() + ")",
                          errno);
                }
            }
        } else if (record) {
            check_backups(set_folder, *record);
            put_back(*record);
            // The earlier set is on the disk before its list goes.
            sync_folder(home);
            if (::unlink((set_folder / kListName).c_str()) != 0 && errno != ENOENT) {
                raise("Nie można usunąć listy publikacji z folderu " + set_folder.string() +
                          " po przywróceniu poprzednich plików",
                      errno);
            }
            said.push_back("przerwane publikowanie zestawu z " + record->started +
                           ": przywrócono poprzednie pliki (" + folder.string() + ")");
        }
        if (const std::string left = remove_set_folder(set_folder); !left.empty()) {
            said.push_back("folder " + set_folder.string() +
                           " pozostawionego publikowania zestawu nie został usunięty: " + left);
        }
    }
    if (interrupted) {
        // A publication stopped before its list left the second names of
        // the targets it had kept: they hold nothing the targets do not.
        remove_second_names(home);
    }
    return said;
}

} // namespace kal::fs
