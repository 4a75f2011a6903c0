/*
 * Reads, writes, replaces, copies and locks files through POSIX calls and turns errno into the
 * project's exceptions with messages for the user. The main path fills a hidden TempFile beside
 * the target, flushes it, and lets a Replacement keep the earlier content under a second name
 * while the new file is renamed into place. Syncing the folder then settles the change, and until
 * that point the destructors undo it. TempDir and FolderLock likewise release what they own when
 * destroyed. The table of module folders and the list of folders made by this process are shared
 * state, each behind its own mutex.
 */
#include "common/sys/fs.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <link.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/sys/detail/internal.hpp"
#include "common/sys/hash.hpp"
#include "common/text/text.hpp"

namespace kal {
namespace sys::detail {

// `action` appears only in the general message; a missing file and a refused permission have fixed
// sentences of their own. The error comes in as an argument, so building strings here cannot
// disturb the value.
void raise_os_error(const std::filesystem::path& path, int error, std::string_view action) {
    const std::string name = path.string();
    if (error == ENOENT) {
        throw FileNotFoundError("Nie znaleziono pliku: " + name);
    }
    if (error == EACCES || error == EPERM) {
        throw PermissionError("Brak uprawnień do pliku: " + name);
    }
    throw OsError("Nie można " + std::string(action) + " pliku " + name + ": " +
                  fs::os_error_reason(error));
}

FileDescriptor::~FileDescriptor() { close(); }

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    // Without this check a self-move would close the descriptor and then take back -1.
    if (this != &other) {
        close();
        m_fd = other.release();
    }
    return *this;
}

int FileDescriptor::release() noexcept { return std::exchange(m_fd, -1); }

int FileDescriptor::close() noexcept {
    if (m_fd < 0) {
        return 0;
    }
    // The member is cleared before ::close(), so a failure is not followed by a second attempt. On
    // Linux the number is free again even then, and another thread may already have received it.
    const int fd = release();
    return ::close(fd) == 0 ? 0 : errno;
}

FileDescriptor open_for_reading(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        raise_os_error(path, errno, "odczytać");
    }
    return FileDescriptor(fd);
}

std::size_t read_some(int fd, char* buffer, std::size_t size, const std::filesystem::path& path) {
    // A read interrupted by a signal before any data arrived is simply repeated. A short count is
    // a normal result, so callers that need a full buffer have to loop themselves.
    for (;;) {
        const ssize_t got = ::read(fd, buffer, size);
        if (got >= 0) {
            return static_cast<std::size_t>(got);
        }
        if (errno != EINTR) {
            raise_os_error(path, errno, "odczytać");
        }
    }
}

void write_all(int fd, std::string_view bytes, const std::filesystem::path& path) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            raise_os_error(path, errno, "zapisać");
        }
        // write() may take fewer bytes than offered: if 6 of 10 are accepted, the next round sends
        // the remaining 4 from offset 6.
        done += static_cast<std::size_t>(put);
    }
}

} // namespace sys::detail

namespace fs {
namespace {

using sys::detail::FileDescriptor;
using sys::detail::raise_os_error;

// Bounds the retries when a randomly chosen hidden name is already taken, so that creation ends in
// an error rather than an endless loop.
constexpr int kNameAttempts = 100;

// Builds a dot-file name and does not double a dot the prefix already has: "x-" and ".tmp" give
// ".x-", twelve characters, then ".tmp".
std::string hidden_name(std::string_view prefix, std::string_view suffix) {
    std::string name;
    if (prefix.empty() || prefix.front() != '.') {
        name.push_back('.');
    }
    name.append(prefix);
    // The twelve characters have to match kStagedHexDigits, because staged_temp_files() recognises
    // these names by their exact length.
    name.append(hash::uuid4_hex().substr(0, 12));
    name.append(suffix);
    return name;
}

/// The most hidden names an earlier file of one target is kept under: the
/// plain one, then numbered ones while earlier runs left those.
constexpr int kEarlierNames = 10;

/// The hidden name the earlier file of `target` is kept under while the
/// file is replaced (`n` > 0: the n-th one after it).
Path earlier_name(const Path& target, int n) {
    const Path folder = folder_beside(target);
    // For "a.txt" this gives ".a.txt.kalviron-poprzedni", and with n = 2 the same with "-2" at the
    // end. The name depends only on the target, n and the folder's name limit, so a later run can
    // compute it again.
    std::string name = "." + target.filename().string() + ".kalviron-poprzedni";
    if (n > 0) {
        name += "-" + std::to_string(n);
    }
    return folder / fitted_file_name(folder, name);
}

/// Syncs `folder`; the errno of the failure, 0 when synced.
int folder_sync_error(const Path& folder) noexcept {
    // The failure is returned rather than thrown because noexcept functions and undo steps use
    // this too. The result is stored before ::close(), which could overwrite errno.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    // A file system that cannot sync a folder (EINVAL) keeps its names by its own rules.
    const int synced = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
    ::close(fd);
    return synced;
}

/// A temporary file renamed onto `to` and the folder synced: a failure
/// names the target, the temporary name being nothing the user knows.
void replace_from_temporary(const Path& from, const Path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) {
        raise_os_error(to, errno, "zapisać");
    }
    // The rename is already visible to other processes at this point; the folder sync makes the
    // new directory entry survive a power loss.
    if (const int error = folder_sync_error(folder_beside(to)); error != 0) {
        raise_os_error(to, error, "zapisać");
    }
}

// Absolute, symbolic links of the existing prefix resolved, no "." or "..",
// no trailing separator.
Path resolved(const Path& path) {
    std::error_code error;
    Path out = std::filesystem::weakly_canonical(path, error);
    // When links cannot be resolved the path is at least made absolute, and if that fails too it
    // is used as given, so callers get some comparable path instead of an exception.
    if (error) {
        out = std::filesystem::absolute(path, error);
        if (error) {
            out = path;
        }
    }
    out = out.lexically_normal();
    // A path ending in a separator has an empty last component: "/a/b/" becomes "/a/b". The root
    // has no relative part and is left alone.
    if (!out.has_filename() && out.has_relative_path()) {
        out = out.parent_path();
    }
    return out;
}

// Folders registered by set_module_dir(), which module_dir() prefers to its own search. Hold the
// mutex for any access to the map; std::less<> allows lookups by string_view.
struct ModuleDirs {
    std::mutex mutex;
    std::map<std::string, Path, std::less<>> folders;
};

ModuleDirs& module_dirs() {
    static ModuleDirs dirs;
    return dirs;
}

/// The file of the loaded shared library named `file_name`; empty when no
/// such library is loaded.
Path loaded_library(const std::string& file_name) {
    // dl_iterate_phdr() takes a plain C callback, so the wanted name and the result travel through
    // its void pointer instead of lambda captures.
    struct Search {
        const std::string* name;
        Path found;
    } search{&file_name, {}};
    dl_iterate_phdr(
        [](struct dl_phdr_info* info, std::size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            // The main program is listed with an empty name and is passed over.
            if (info->dlpi_name == nullptr || *info->dlpi_name == '\0') {
                return 0;
            }
            const Path path(info->dlpi_name);
            // The whole file name has to match, so "libkal_x.so.1" is not found when "libkal_x.so"
            // is asked for. Returning 1 stops the iteration at the first match.
            if (path.filename() == *s->name) {
                s->found = path;
                return 1;
            }
            return 0;
        },
        &search);
    return search.found;
}

} // namespace

// A bare name such as "a.txt" has an empty parent, which open() would reject, so the current
// folder is spelled out as ".".
Path folder_beside(const Path& target) {
    const Path parent = target.parent_path();
    return parent.empty() ? Path(".") : parent;
}

std::string read_file_bytes(const Path& path) {
    const FileDescriptor fd = sys::detail::open_for_reading(path);
    struct stat info {};
    std::string out;
    // The size is just a hint for reserving memory. The loop below reads to the real end, so a
    // file that grows meanwhile, or one that reports size 0 as many under /proc do, is still read
    // in full.
    if (::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        out.reserve(static_cast<std::size_t>(info.st_size));
    }
    char buffer[64 * 1024];
    for (;;) {
        const std::size_t got = sys::detail::read_some(fd.get(), buffer, sizeof buffer, path);
        if (got == 0) {
            break;
        }
        out.append(buffer, got);
    }
    return out;
}

FileStat file_stat(const Path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        raise_os_error(path, errno, "odczytać");
    }
    FileStat read;
    read.size = static_cast<std::uintmax_t>(info.st_size);
    // Seconds and nanoseconds are joined into one integer, so 2 s and 5 ns give 2000000005. The
    // widening comes before the multiplication to keep the product in 64 bits.
    read.mtime_ns = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 +
                    static_cast<std::int64_t>(info.st_mtim.tv_nsec);
    read.regular = S_ISREG(info.st_mode);
    return read;
}

void read_file_blocks(const Path& path, std::size_t block,
                      const std::function<bool(std::string_view)>& consume) {
    const FileDescriptor fd = sys::detail::open_for_reading(path);
    // A block size of 0 selects 1 MiB; a buffer of length zero would end the loop before anything
    // was read.
    std::string buffer(block == 0 ? std::size_t{1} << 20 : block, '\0');
    for (;;) {
        // Fill the block whole where the file allows, so every block but the
        // last has the size asked for.
        std::size_t filled = 0;
        while (filled < buffer.size()) {
            const std::size_t got = sys::detail::read_some(fd.get(), buffer.data() + filled,
                                                           buffer.size() - filled, path);
            if (got == 0) {
                break;
            }
            filled += got;
        }
        // The order of the tests matters: an empty block is not passed on, a false from `consume`
        // stops the reading, and a short block is delivered before it ends the loop. Five bytes in
        // blocks of 2 arrive as 2, 2 and 1; four bytes arrive as 2 and 2, and the third round
        // finds nothing.
        if (filled == 0 || !consume(std::string_view(buffer.data(), filled)) ||
            filled < buffer.size()) {
            return;
        }
    }
}

// Writes in place: the old content is gone as soon as the file is opened, and a failure midway
// leaves a partial file. Nothing is synced either; TempFile is the way to replace content as a
// whole.
void write_file_bytes(const Path& path, std::string_view bytes) {
    FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!fd.is_open()) {
        raise_os_error(path, errno, "zapisać");
    }
    sys::detail::write_all(fd.get(), bytes, path);
    // Closed by hand because some file systems report a delayed write error only here, and the
    // descriptor's destructor would discard it.
    if (const int error = fd.close(); error != 0) {
        raise_os_error(path, error, "zapisać");
    }
}

// Device and inode identify a file, so hard links and symbolic links to it count as the same. If
// either path cannot be examined, the resolved paths are compared instead.
bool same_file(const Path& a, const Path& b) {
    struct stat first {};
    struct stat second {};
    if (::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0) {
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    }
    return resolved(a) == resolved(b);
}

// Unifies separators and letter case into a key for comparing, so "Docs/A.txt" and "docs\a.txt"
// should meet in one value. The result is not meant for opening files on this system.
std::string windows_path_key(std::string_view path) {
    return text::lower(text::replace_all(path, "/", "\\"));
}

std::int64_t mtime_ns(const Path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        raise_os_error(path, errno, "odczytać");
    }
    return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 +
           static_cast<std::int64_t>(info.st_mtim.tv_nsec);
}

// The texts are fragments that callers put after a colon or inside a longer sentence, hence no
// capital letter and no full stop. An errno not listed here keeps its number in the message.
std::string os_error_reason(int error) {
    switch (error) {
    case ENOENT:
        return "nie ma takiego pliku ani folderu";
    case EACCES:
    case EPERM:
        return "brak uprawnien";
    case EEXIST:
        return "plik juz istnieje";
    case ENOTEMPTY:
        return "folder nie jest pusty";
    case EISDIR:
        return "w tym miejscu jest folder";
    case ENOTDIR:
        return "czesc sciezki nie jest folderem";
    case ENOSPC:
        return "brak miejsca na dysku";
#if defined(EDQUOT)
    case EDQUOT:
        return "przekroczony przydzial miejsca na dysku";
#endif
    case EROFS:
        return "dysk jest tylko do odczytu";
    case EBUSY:
    case ETXTBSY:
        return "plik jest zajety przez inny program";
    case EXDEV:
        return "pliki leza na roznych dyskach";
    case ENAMETOOLONG:
        return "nazwa pliku jest za dluga";
    case ELOOP:
        return "zbyt wiele dowiazan symbolicznych w sciezce";
    case EMFILE:
    case ENFILE:
        return "otwarto zbyt wiele plikow";
    case EIO:
        return "blad odczytu lub zapisu urzadzenia";
    case EINVAL:
        return "niepoprawna operacja na pliku";
    case EBADF:
        return "plik nie jest otwarty";
    case EFBIG:
        return "plik jest za duzy";
    case ENOLCK:
        return "system plikow nie obsluguje blokad plikow";
    case EMLINK:
        return "zbyt wiele dowiazan do pliku";
    default:
        return "blad systemu plikow (kod " + std::to_string(error) + ")";
    }
}

// ---- TempFile ---------------------------------------------------------------

TempFile::TempFile(TempFile&& other) noexcept
    : m_path(std::move(other.m_path)), m_for(std::move(other.m_for)),
      m_fd(std::exchange(other.m_fd, -1)), m_done(std::exchange(other.m_done, true)) {}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
    if (this != &other) {
        // The file this object still holds is closed and deleted first. The moved-from object is
        // then marked done, so that one file does not end up with two owners deleting it.
        discard();
        m_path = std::move(other.m_path);
        m_for = std::move(other.m_for);
        m_fd = std::exchange(other.m_fd, -1);
        m_done = std::exchange(other.m_done, true);
    }
    return *this;
}

TempFile::~TempFile() { discard(); }

// Does nothing on a second call. A committed file has m_done set and is left in place; otherwise
// the temporary is deleted, and a failure to delete it is ignored because destructors end up here.
void TempFile::discard() noexcept {
    if (m_fd >= 0) {
        ::close(std::exchange(m_fd, -1));
    }
    if (!m_done && !m_path.empty()) {
        std::error_code ignored;
        std::filesystem::remove(m_path, ignored);
    }
    m_done = true;
}

void TempFile::write(std::string_view bytes) {
    // After close() or sync() the descriptor is -1, and a further write is reported as EBADF
    // without calling the system.
    if (m_fd < 0) {
        raise_os_error(named(), EBADF, "zapisać");
    }
    sys::detail::write_all(m_fd, bytes, named());
}

void TempFile::close() {
    if (m_fd < 0) {
        return;
    }
    // m_fd is cleared before the result is examined, so the destructor does not close the same
    // number again after a failure.
    if (::close(std::exchange(m_fd, -1)) != 0) {
        raise_os_error(named(), errno, "zapisać");
    }
}

// Syncing also closes the file, so it has to come after the last write().
void TempFile::sync() { sync_and_close(); }

// The content has to reach the disk before a rename or link publishes it; otherwise a power loss
// could leave the target name on an empty or partial file. When fdatasync() fails the descriptor
// stays open for discard() to close.
void TempFile::sync_and_close() {
    if (m_fd >= 0 && ::fdatasync(m_fd) != 0) {
        raise_os_error(named(), errno, "zapisać");
    }
    close();
}

// settle() syncs the folder and drops the earlier content. If that sync fails, the earlier file is
// put back before the exception leaves.
void TempFile::commit(const Path& target) { replace(target).settle(); }

// The new content is on disk before the target is touched, and the earlier file has its second
// name before the rename. If place() throws, m_done is still false and the temporary is deleted,
// while the Replacement's destructor removes the second name. The caller has to settle or finish
// the returned object, or its destructor brings the earlier content back.
Replacement TempFile::replace(const Path& target) {
    m_for = target;
    sync_and_close();
    Replacement replacement = Replacement::keep_earlier(target);
    replacement.place(m_path);
    m_done = true;
    return replacement;
}

// ---- Replacement ------------------------------------------------------------

Replacement::Replacement(Replacement&& other) noexcept
    : m_target(std::move(other.m_target)), m_earlier(std::move(other.m_earlier)),
      m_placed(other.m_placed), m_done(std::exchange(other.m_done, true)) {}

// A replacement neither settled nor finished is undone here. Once m_done is set, which a move also
// does to its source, this has no effect.
Replacement::~Replacement() { put_back(); }

// Gives the present target a second hidden name without changing the target itself. When the
// target is missing, or is neither a regular file nor a symbolic link, nothing is kept and
// restore() would later just delete the new file.
Replacement Replacement::keep_earlier(const Path& target) {
    Path earlier;
    struct stat info {};
    // lstat() looks at a symbolic link itself, so it is the link that gets kept and not the file
    // it points to.
    const bool kept_kind =
        ::lstat(target.c_str(), &info) == 0 && (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode));
    for (int n = 0; kept_kind && n < kEarlierNames && earlier.empty(); ++n) {
        const Path candidate = earlier_name(target, n);
        // A second name of the file itself (link() names a link, not where it points).
        if (::link(target.c_str(), candidate.c_str()) == 0) {
            earlier = candidate;
            continue;
        }
        const int error = errno;
        // The occupied name may hold the last good content from an interrupted write, so it is
        // left untouched, the user is told about it, and the next number is tried.
        if (error == EEXIST) {
            console::warning("Plik " + candidate.string() + " to wcześniejsza treść pliku " +
                             target.string() +
                             " zostawiona przez przerwany zapis; nie usunięto go: przejrzyj "
                             "go, a potem usuń albo przywróć pod nazwą pliku");
            continue;
        }
        // These four errors mean that no further hard link can be made here, which the copy below
        // works around. Anything else is a real failure and stops the replacement while the target
        // is still intact.
        if (error != EPERM && error != EOPNOTSUPP && error != ENOSYS && error != EMLINK) {
            raise_os_error(target, error, "zachować poprzedniej treści");
        }
        if (!S_ISREG(info.st_mode)) {
            // A link where the file system has no hard links is replaced as it is.
            break;
        }
        // A file system without hard links: the earlier content is copied
        // under the hidden name, created exclusively, and synced.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            raise_os_error(target, errno, "zachować poprzedniej treści");
        }
        ::close(fd);
        // The exclusive creation above has claimed the name, so the copy can truncate and fill it.
        // A copy that fails is removed, or a later run would report the fragment as earlier
        // content.
        try {
            copy_with_metadata(target, candidate);
            sync_file(candidate);
        } catch (const Error& failure) {
            ::unlink(candidate.c_str());
            throw OsError("Nie można zachować poprzedniej treści pliku " + target.string() + " (" +
                          failure.what() + ")");
        }
        earlier = candidate;
    }
    return Replacement(target, std::move(earlier));
}

// rename() swaps the name in one step, so a reader opening the target finds the old or the new
// file whole. Both paths have to lie on the same file system.
void Replacement::place(const Path& file) {
    if (::rename(file.c_str(), m_target.c_str()) != 0) {
        // Saved at once, because the lstat() below may change errno.
        const int error = errno;
        if (error == ENOENT) {
            // Which side is missing, never the hidden name of the new file.
            struct stat info {};
            throw FileNotFoundError("Nie można zapisać pliku " + m_target.string() + ": " +
                                    (::lstat(file.c_str(), &info) == 0
                                         ? "nie ma folderu docelowego"
                                         : "nie ma nowej treści pliku do zapisania"));
        }
        raise_os_error(m_target, error, "zapisać");
    }
    // Tells restore() which undo applies: before this point just the second name goes, afterwards
    // the target itself has to be turned back.
    m_placed = true;
}

// Throws on failure but undoes nothing by itself; settle() adds the undo.
void Replacement::sync() {
    if (const int error = folder_sync_error(folder_beside(m_target)); error != 0) {
        raise_os_error(m_target, error, "zapisać");
    }
}

// Gives up the way back: m_done is set first, so the new content stays even if the second name
// cannot be removed. False means that name is still there; one that had already vanished counts as
// success.
bool Replacement::finish() noexcept {
    if (m_done) {
        return true;
    }
    m_done = true;
    return m_earlier.empty() || ::unlink(m_earlier.c_str()) == 0 || errno == ENOENT;
}

// Clears second names left by a run that stopped after linking but before the rename. Such a name
// still shares its inode with the target and preserves nothing extra. After a rename the inodes
// differ, so a name holding real earlier content is kept. Folders that cannot be read are passed
// over silently.
void remove_second_names(const Path& folder) noexcept {
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        constexpr std::string_view kept = ".kalviron-poprzedni";
        const std::size_t at = name.rfind(kept);
        // The mark needs a leading dot and at least one character of the target's name before it.
        // In ".a.txt.kalviron-poprzedni-2" it starts at index 6, which gives the target "a.txt"
        // and the rest "-2".
        if (name.size() < 2 || name.front() != '.' || at == std::string::npos || at < 2) {
            continue;
        }
        const std::string rest = name.substr(at + kept.size());
        // The rest has to be empty or a dash with one to three digits. This also guarantees that
        // std::stoi() below can neither throw nor overflow, which matters in a noexcept function.
        if (!rest.empty() && (rest.front() != '-' || rest.size() == 1 || rest.size() > 4 ||
                              rest.find_first_not_of("0123456789", 1) != std::string::npos)) {
            continue;
        }
        const Path target = folder / name.substr(1, at - 1);
        struct stat kept_file {};
        struct stat target_file {};
        // Both names have to be the same inode, and the name has to be exactly the one
        // earlier_name() would build. An ending such as "-02" is rejected that way, since its
        // number 2 yields "-2".
        if (::lstat(it->path().c_str(), &kept_file) == 0 &&
            ::lstat(target.c_str(), &target_file) == 0 && kept_file.st_dev == target_file.st_dev &&
            kept_file.st_ino == target_file.st_ino &&
            earlier_name(target, rest.empty() ? 0 : std::stoi(rest.substr(1))) == it->path()) {
            ::unlink(it->path().c_str());
        }
    }
}

// The earlier content is dropped only after the folder sync has succeeded, because until then it
// may still be needed to go back.
void Replacement::settle() {
    try {
        sync();
    } catch (...) {
        put_back();
        throw;
    }
    finish();
}

void Replacement::restore() {
    if (m_done) {
        return;
    }
    // Set before the work starts, so a restore that fails is not tried again by the destructor.
    m_done = true;
    if (!m_placed) {
        // The target was never replaced: its hidden second name goes.
        if (!m_earlier.empty()) {
            ::unlink(m_earlier.c_str());
        }
        return;
    }
    // Nothing was kept, so undoing the placement means removing the new file. One that is already
    // gone is the wanted result.
    if (m_earlier.empty()) {
        if (::unlink(m_target.c_str()) != 0 && errno != ENOENT) {
            raise_os_error(m_target, errno, "usunąć nowego");
        }
    } else if (::rename(m_earlier.c_str(), m_target.c_str()) != 0) {
        const int error = errno;
        throw OsError("Nie można przywrócić pliku " + m_target.string() +
                      " z jego poprzedniej treści " + m_earlier.string() + ": " +
                      os_error_reason(error) +
                      (error == ENOENT ? "" : "; poprzednia treść została pod tą nazwą"));
    }
    // The names are already back, so a failed sync is not reported here.
    folder_sync_error(folder_beside(m_target));
}

void Replacement::put_back() noexcept {
    try {
        restore();
    } catch (const Error&) {
        // The earlier file stays under its hidden name, for the next
        // replacement of the target to name.
    }
}

// Publishes the file under a name that must not exist yet. link() checks and creates in one step,
// whereas rename() would silently replace an existing file. True means the name was claimed, false
// that it was taken.
bool TempFile::commit_new(const Path& target) {
    m_for = target;
    sync_and_close();
    if (::link(m_path.c_str(), target.c_str()) == 0) {
        std::error_code ignored;
        try {
            // The hidden name goes before the claim counts: a copy of the
            // file left under it would be nobody's.
            if (::unlink(m_path.c_str()) != 0) {
                raise_os_error(target, errno, "zapisać");
            }
            // From here the temporary name no longer exists and the target is the sole name left.
            // If the folder sync then fails, the handler below removes it.
            m_done = true;
            sync_folder(folder_beside(target));
        } catch (...) {
            // Not known to be on the disk: the name is given up again.
            std::filesystem::remove(target, ignored);
            throw;
        }
        return true;
    }
    const int error = errno;
    // A taken name is an answer and not an error. The temporary stays owned and already closed, so
    // the call can be repeated with another target.
    if (error == EEXIST) {
        return false;
    }
    if (error != EPERM && error != EOPNOTSUPP && error != ENOSYS && error != EMLINK) {
        raise_os_error(target, error, "utworzyć");
    }
    // No hard links here: the name is claimed by an exclusive creation, and
    // the complete file then takes the place of the empty claim.
    const int fd =
        ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (errno == EEXIST) {
            return false;
        }
        raise_os_error(target, errno, "utworzyć");
    }
    ::close(fd);
    // This call created the target name, so a failure takes it away again; the empty claim left
    // behind would make a later attempt return false.
    try {
        replace_from_temporary(m_path, target);
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove(target, ignored);
        throw;
    }
    m_done = true;
    return true;
}

namespace {

/// A hidden file or folder `what` ("pliku", "folderu") that could not be
/// made in `folder`: the folder is named, since the hidden name is not there
/// and means nothing to the user.
[[noreturn]] void raise_creation_error(const Path& folder, int error, std::string_view what) {
    const std::string name = folder.string();
    if (error == ENOENT) {
        throw FileNotFoundError("Nie znaleziono folderu: " + name);
    }
    if (error == EACCES || error == EPERM) {
        throw PermissionError("Brak uprawnień do zapisu w folderze " + name);
    }
    throw OsError("Nie można utworzyć " + std::string(what) + " w folderze " + name + ": " +
                  os_error_reason(error));
}

} // namespace

TempFile make_temp_file_in(const Path& folder, std::string_view prefix, std::string_view suffix,
                           const Path* like) {
    const Path where = folder.empty() ? Path(".") : folder;
    struct stat info {};
    // The mode is copied only when `like` is an existing regular file. Otherwise the result is
    // treated as a new file, and that includes a failing stat().
    const bool rewrite =
        like != nullptr && ::stat(like->c_str(), &info) == 0 && S_ISREG(info.st_mode);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        Path candidate = where / hidden_name(prefix, suffix);
        // A new file: the mode the kernel gives after the umask (and a
        // default ACL of the folder); a rewritten one: that file's own bits,
        // set while nobody else can open the file yet.
        const int fd =
            ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, rewrite ? 0600 : 0666);
        if (fd >= 0) {
            // The descriptor and name get their owner before fchmod() runs, so a failure there
            // closes and deletes the file on the way out.
            TempFile file(std::move(candidate), fd);
            // fchmod() is not reduced by the umask, so the bits arrive exactly. The mask drops the
            // file type: 0100644 becomes 0644.
            if (rewrite && ::fchmod(fd, info.st_mode & 07777) != 0) {
                raise_creation_error(where, errno, "pliku");
            }
            return file;
        }
        // Just a name collision is worth another random name; any other error would repeat itself.
        if (errno != EEXIST) {
            raise_creation_error(where, errno, "pliku");
        }
    }
    raise_creation_error(where, EEXIST, "pliku");
}

TempFile make_temp_file_beside(const Path& target, std::string_view prefix,
                               std::string_view suffix) {
    // The temporary goes into the target's own folder because the later rename and link do not
    // work across file systems. Passing the target as `like` lets the new content take over its
    // permission bits.
    TempFile file = make_temp_file_in(folder_beside(target), prefix, suffix, &target);
    file.m_for = target;
    return file;
}

namespace {

/// The start and end of the names make_staged_temp_file gives the
/// temporaries of `target`, and whether the target's own name fits.
struct StagedName {
    std::string prefix;
    std::string suffix = ".part";
    bool fits = false;
};

constexpr std::size_t kStagedHexDigits = 12;

StagedName staged_name(const Path& target) {
    StagedName out;
    out.prefix = "." + target.filename().string() + ".kalviron-";
    // For "a.txt" the prefix has 16 bytes, so with 12 random characters and 5 for ".part" the name
    // needs 33. The limit counts bytes, as size() does.
    out.fits = out.prefix.size() + kStagedHexDigits + out.suffix.size() <=
               name_limit(folder_beside(target));
    return out;
}

} // namespace

TempFile make_staged_temp_file(const Path& target) {
    const StagedName name = staged_name(target);
    // A target name that is too long is left out of the temporary's name. Such a file cannot be
    // traced back to its target, so staged_temp_files() does not list it.
    return make_temp_file_beside(target, name.fits ? name.prefix : std::string(".kalviron-"),
                                 name.suffix);
}

std::vector<Path> staged_temp_files(const Path& target) {
    const StagedName own = staged_name(target);
    std::vector<Path> out;
    // The short fallback prefix does not tell which target a file belongs to, so no candidates are
    // offered rather than those of other targets.
    if (!own.fits) {
        return out;
    }
    // Errors end the listing quietly, so a folder that is missing or unreadable gives what was
    // collected so far, possibly nothing.
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder_beside(target), error), end;
         !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        // The exact length is compared first, which keeps the prefix and suffix from overlapping
        // and rules out longer names that merely begin and end alike.
        if (name.size() == own.prefix.size() + kStagedHexDigits + own.suffix.size() &&
            name.starts_with(own.prefix) && name.ends_with(own.suffix)) {
            out.push_back(it->path());
        }
    }
    return out;
}

// ---- TempDir ----------------------------------------------------------------

TempDir::TempDir(TempDir&& other) noexcept
    : m_path(std::move(other.m_path)), m_kept(std::exchange(other.m_kept, true)) {}

TempDir& TempDir::operator=(TempDir&& other) noexcept {
    if (this != &other) {
        discard();
        m_path = std::move(other.m_path);
        m_kept = std::exchange(other.m_kept, true);
    }
    return *this;
}

TempDir::~TempDir() { discard(); }

// Deletes the folder with everything in it unless it was kept or moved away. m_kept is set
// afterwards, so a repeated call finds nothing to do.
void TempDir::discard() noexcept {
    if (!m_kept && !m_path.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    m_kept = true;
}

TempDir make_temp_dir_beside(const Path& target, std::string_view prefix) {
    const Path folder = folder_beside(target);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        Path candidate = folder / hidden_name(prefix, {});
        // mkdir() fails when the name exists in any form, so success means this process made the
        // folder. Mode 0700 closes it to other users from the start.
        if (::mkdir(candidate.c_str(), 0700) == 0) {
            return TempDir(std::move(candidate));
        }
        if (errno != EEXIST) {
            raise_creation_error(folder, errno, "folderu");
        }
    }
    raise_creation_error(folder, EEXIST, "folderu");
}

// ---- FolderLock -------------------------------------------------------------

FolderLock::FolderLock(FolderLock&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
    if (this != &other) {
        // The lock held so far is released before the other one is taken over.
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

// Closing the descriptor is what releases the flock(), so no separate unlock call is needed.
FolderLock::~FolderLock() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

// Waits without a time limit, unlike lock_folder(). `failure` is the start of the error sentence,
// to which the folder and the reason are added.
FolderLock lock_folder_when_free(const Path& folder, const std::string& failure,
                                 const std::function<void()>& on_wait) {
    const auto fail = [&](int error) {
        throw OsError(failure + " " + folder.string() + ": " + lock_failure_reason(folder, error));
    };
    FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.is_open()) {
        fail(errno);
    }
    // The first attempt does not block, which shows whether there will be a wait. release() hands
    // the descriptor to the FolderLock, so that one object closes it.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) {
        return FolderLock(fd.release());
    }
    if (errno != EWOULDBLOCK) {
        fail(errno);
    }
    // Runs once, just before blocking, for example to tell the user about the wait. It may be
    // empty, and if it throws, `fd` still closes the folder.
    if (on_wait) {
        on_wait();
    }
    // A signal can interrupt the blocking call without the lock having been granted, so it is
    // asked for again.
    while (::flock(fd.get(), LOCK_EX) != 0) {
        if (errno != EINTR) {
            fail(errno);
        }
    }
    return FolderLock(fd.release());
}

std::string no_locks_message(const Path& folder) {
    return "system plików folderu " + folder.string() + " nie obsługuje blokad plików";
}

std::string lock_failure_reason(const Path& folder, int error) {
    return error == ENOLCK ? no_locks_message(folder) : os_error_reason(error);
}

// Polls every 20 ms because flock() has no timeout. `waited` counts the pauses: with wait_ms = 50
// the attempts come at 0, 20, 40 and 60, and the last one gives up. With wait_ms = 0 there is a
// single attempt.
FolderLock lock_folder(const Path& folder, int wait_ms) {
    FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.is_open()) {
        raise_os_error(folder, errno, "otworzyć");
    }
    constexpr int kStepMs = 20;
    for (int waited = 0;; waited += kStepMs) {
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) {
            return FolderLock(fd.release());
        }
        const int error = errno;
        // These errors say that the file system cannot lock, so waiting would not help and the
        // message says so plainly.
        if (error == ENOLCK || error == EINVAL || error == EOPNOTSUPP) {
            throw OsError(no_locks_message(folder));
        }
        if (error != EWOULDBLOCK && error != EINTR) {
            throw OsError("Nie można zablokować folderu " + folder.string() + ": " +
                          os_error_reason(error));
        }
        if (waited >= wait_ms) {
            throw OsError("Folder " + folder.string() +
                          " jest zablokowany przez inny zapis, który nie skończył się w " +
                          std::to_string(wait_ms / 1000) + " s");
        }
        ::usleep(kStepMs * 1000);
    }
}

// ---- Moving and copying -----------------------------------------------------

namespace {

/// The folders make_folders made in this process, in the order made.
std::vector<Path>& made_folders() {
    static std::vector<Path> made;
    return made;
}

// Hold this for any access to made_folders().
std::mutex& made_folders_mutex() {
    static std::mutex mutex;
    return mutex;
}

} // namespace

void remove_made_folders_left_empty() noexcept {
    std::vector<Path> made;
    {
        const std::lock_guard<std::mutex> lock(made_folders_mutex());
        // The list is taken out under the lock and worked through without it, so slow disk calls
        // do not block make_folders(). A second call starts from an empty list.
        made.swap(made_folders());
    }
    // Newest first: a folder made inside another goes before it.
    for (auto it = made.rbegin(); it != made.rend(); ++it) {
        // rmdir() refuses a folder that is not empty, so folders that have received content stay.
        if (::rmdir(it->c_str()) == 0) {
            folder_sync_error(folder_beside(*it));
        }
    }
}

// Creates the missing parts from the top down and succeeds quietly when the folder is already
// there. What it makes is recorded for remove_made_folders_left_empty().
void make_folders(const Path& folder) {
    std::error_code error;
    // The missing folders, from the nearest existing one down; each one
    // made is synced into its parent, so that a file put into it later
    // never lies in a folder that a power loss takes back.
    std::vector<Path> missing;
    for (Path part = folder.lexically_normal(); !part.empty();
         part = part.has_relative_path() ? part.parent_path() : Path()) {
        // A trailing separator leaves an empty last component, which is dropped so that the same
        // folder is not collected twice.
        if (!part.has_filename()) {
            part = part.parent_path();
        }
        // symlink_status() does not follow links, so a link to nothing also counts as present and
        // ends the climb. For "/a/b/c" with just "/a" existing, `missing` holds c and then b, and
        // the loop below makes them in reverse.
        if (std::filesystem::exists(std::filesystem::symlink_status(part, error)) ||
            part == part.root_path()) {
            break;
        }
        missing.push_back(part);
    }
    // Looking at missing parts may have left a "not found" here, which would stop the next loop
    // before its first round.
    error.clear();
    for (auto it = missing.rbegin(); it != missing.rend() && !error; ++it) {
        if (::mkdir(it->c_str(), 0777) != 0) {
            // Another thread or process may have made the folder since it was looked for, which is
            // fine as long as it is a folder. It is not recorded, since this call did not make it.
            if (errno == EEXIST && std::filesystem::is_directory(*it, error)) {
                continue;
            }
            error = std::error_code(errno, std::generic_category());
        } else {
            {
                std::error_code ignored;
                const std::lock_guard<std::mutex> lock(made_folders_mutex());
                // Stored as an absolute path, so a later change of the working directory does not
                // redirect the cleanup. Recording comes before the sync, so a folder whose sync
                // fails is still cleaned up.
                made_folders().push_back(std::filesystem::absolute(*it, ignored));
            }
            if (const int synced = folder_sync_error(folder_beside(*it)); synced != 0) {
                error = std::error_code(synced, std::generic_category());
            }
        }
    }
    if (!error && std::filesystem::is_directory(folder, error)) {
        return;
    }
    // Nothing failed, yet the path is not a folder, so something else occupies the name.
    if (!error) {
        error = std::error_code(ENOTDIR, std::generic_category());
    }
    // The nearest existing part of the path tells a file in a folder's place.
    for (Path part = folder; !part.empty() && part != part.root_path(); part = part.parent_path()) {
        std::error_code ignored;
        const auto status = std::filesystem::status(part, ignored);
        if (std::filesystem::exists(status)) {
            if (!std::filesystem::is_directory(status)) {
                throw OsError("Nie można utworzyć folderu " + folder.string() + ": " +
                              part.string() + " jest plikiem, a nie folderem");
            }
            break;
        }
    }
    throw OsError("Nie można utworzyć folderu " + folder.string() + ": " +
                  os_error_reason(error.value()));
}

void atomic_replace(const Path& from, const Path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) {
        const int error = errno;
        // rename() reports ENOENT for a missing source and for a missing destination folder alike.
        // If the source can still be found, the message names the destination, otherwise the
        // source.
        raise_os_error(error == ENOENT && ::access(from.c_str(), F_OK) == 0 ? to : from, error,
                       "przenieść");
    }
    sync_folder(folder_beside(to));
}

// The throwing counterpart of folder_sync_error(), for callers that report the folder itself.
void sync_folder(const Path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        raise_os_error(folder, errno, "zapisać");
    }
    // A file system that cannot sync a folder (EINVAL) keeps its names by its own rules.
    const int synced = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
    ::close(fd);
    if (synced != 0) {
        raise_os_error(folder, synced, "zapisać");
    }
}

// fsync() flushes the file's data whichever descriptor wrote it, so a file already closed by its
// writer can be reopened for reading and synced here.
void sync_file(const Path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        raise_os_error(path, errno, "zapisać");
    }
    const int synced = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    if (synced != 0) {
        raise_os_error(path, synced, "zapisać");
    }
}

void copy_with_metadata(const Path& from, const Path& to) {
    struct stat info {};
    if (::stat(from.c_str(), &info) != 0) {
        raise_os_error(from, errno, "skopiować");
    }
    // Block by block with the errors of each call: a library copy reports a
    // full disk as a device error once it falls back to streams.
    const FileDescriptor in = sys::detail::open_for_reading(from);
    // A newly created copy starts at 0600, so its content is not open to others before the
    // source's own mode is applied below.
    FileDescriptor out(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!out.is_open()) {
        raise_os_error(to, errno, "skopiować");
    }
    char buffer[64 * 1024];
    for (;;) {
        const std::size_t got = sys::detail::read_some(in.get(), buffer, sizeof buffer, from);
        if (got == 0) {
            break;
        }
        sys::detail::write_all(out.get(), std::string_view(buffer, got), to);
    }
    // Closing comes before the times are set and is checked, as a late write error would otherwise
    // be lost.
    if (const int error = out.close(); error != 0) {
        raise_os_error(to, error, "skopiować");
    }
    if (::chmod(to.c_str(), info.st_mode & 07777) != 0) {
        raise_os_error(to, errno, "skopiować");
    }
    // The times go last, because writing the content changes the modification time.
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    if (::utimensat(AT_FDCWD, to.c_str(), times, 0) != 0) {
        raise_os_error(to, errno, "skopiować");
    }
}

// Compares whole components after resolving both paths: "/a/bc" is not within "/a/b", although the
// text begins alike. A path counts as within itself.
bool is_within(const Path& child, const Path& parent) {
    const Path inner = resolved(child);
    const Path outer = resolved(parent);
    auto it = inner.begin();
    for (const Path& component : outer) {
        if (it == inner.end() || *it != component) {
            return false;
        }
        ++it;
    }
    return true;
}

Path resolved_path(const Path& path) { return resolved(path); }

namespace {

/// The path made absolute with every symbolic link followed, component by
/// component, whether or not the rest exists: ".." climbs from where a link
/// led, and a link whose target is missing is followed all the same.  None
/// when links nest too deep (a loop).
std::optional<Path> resolve_following_links(const Path& path, int depth = 0) {
    if (depth > 40) {
        return std::nullopt;
    }
    const Path absolute = std::filesystem::absolute(path);
    Path out = absolute.root_path();
    for (const Path& component : absolute.relative_path()) {
        if (component.empty() || component == ".") {
            continue;
        }
        if (component == "..") {
            // The links before this point are already followed, so the parent is the real one. The
            // parent of the root is the root, so ".." cannot climb above it.
            out = out.parent_path();
            continue;
        }
        Path next = out / component;
        std::error_code error;
        // symlink_status() examines the link itself, so one whose target is missing is still
        // recognised and followed.
        if (std::filesystem::is_symlink(std::filesystem::symlink_status(next, error))) {
            const Path target = std::filesystem::read_symlink(next);
            // A relative target counts from the folder that holds the link: "/a/l" pointing to
            // "../b" is resolved as "/a/../b", which gives "/b".
            const auto followed =
                resolve_following_links(target.is_absolute() ? target : out / target, depth + 1);
            if (!followed) {
                return std::nullopt;
            }
            next = *followed;
        }
        out = std::move(next);
    }
    return out;
}

} // namespace

std::optional<Path> followed_path(const Path& path) {
    // The file system calls inside may throw, for instance on an unreadable folder; that becomes
    // the same empty answer as a loop of links.
    try {
        return resolve_following_links(path);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<Path> safe_child_path(const Path& folder, std::string_view rel) {
    if (folder.empty() || rel.empty()) {
        return std::nullopt;
    }
    try {
        const Path relative{std::string(rel)};
        // Joining an absolute path with operator/ would discard `folder` altogether, so such input
        // is refused before the join.
        if (relative.is_absolute() || relative.has_root_name() || relative.has_root_directory()) {
            return std::nullopt;
        }
        // Both sides are resolved the same way, so a link in `folder` itself does not spoil the
        // comparison, while a ".." or a link leading out does change the candidate. For the folder
        // "/data", "../x" resolves to "/x" and is refused; "." gives the folder itself and is
        // accepted.
        const auto outer = resolve_following_links(folder);
        const auto candidate = resolve_following_links(folder / relative);
        if (!outer || !candidate) {
            return std::nullopt;
        }
        // Whole components: a sibling whose name begins with the folder's is outside.
        auto it = candidate->begin();
        for (const Path& component : *outer) {
            if (it == candidate->end() || *it != component) {
                return std::nullopt;
            }
            ++it;
        }
        return candidate;
    } catch (const std::exception&) {
        // A path that cannot be resolved is no safe child: this function never throws.
        return std::nullopt;
    }
}

// ---- Deliverable folders ----------------------------------------------------

Path module_dir(std::string_view deliverable) {
    {
        // A registered folder wins over the search. The lock ends with this block, before the
        // loaded libraries are walked.
        ModuleDirs& dirs = module_dirs();
        const std::lock_guard<std::mutex> lock(dirs.mutex);
        const auto it = dirs.folders.find(deliverable);
        if (it != dirs.folders.end()) {
            return it->second;
        }
    }
    // The library of "sketchboard.schema_writer" is libkal_sketchboard_schema_writer.so
    // or libkal_schema_writer.so.
    const std::string name(deliverable);
    const auto dot = name.rfind('.');
    for (const std::string& stem :
         {text::replace_all(name, ".", "_"), name.substr(dot == std::string::npos ? 0 : dot + 1)}) {
        const Path library = loaded_library("libkal_" + stem + ".so");
        if (!library.empty()) {
            // Links are resolved first, so the folder is the one where the library really lies and
            // not the one of a link to it.
            return resolved(library).parent_path();
        }
    }
    return executable_dir();
}

Path executable_dir() {
    std::error_code error;
    // On Linux this link names the running program's file. Without it the current folder stands
    // in.
    const Path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return std::filesystem::current_path();
    }
    return self.parent_path();
}

void set_module_dir(std::string_view deliverable, const Path& folder) {
    ModuleDirs& dirs = module_dirs();
    const std::lock_guard<std::mutex> lock(dirs.mutex);
    dirs.folders.insert_or_assign(std::string(deliverable), folder);
}

void clear_module_dir(std::string_view deliverable) {
    ModuleDirs& dirs = module_dirs();
    const std::lock_guard<std::mutex> lock(dirs.mutex);
    const auto it = dirs.folders.find(deliverable);
    if (it != dirs.folders.end()) {
        dirs.folders.erase(it);
    }
}

std::size_t name_limit(const Path& folder) {
    // The folder may not exist yet: the nearest existing one above it tells.
    Path probe = folder.empty() ? Path(".") : folder;
    for (;;) {
        // pathconf() returns -1 both for an error and for "no limit", and errno stays untouched in
        // the second case. Clearing it first keeps an old ENOENT from sending the loop upwards.
        errno = 0;
        const long limit = ::pathconf(probe.c_str(), _PC_NAME_MAX);
        if (limit > 0) {
            return static_cast<std::size_t>(limit);
        }
        if (errno != ENOENT && errno != ENOTDIR) {
            return 255;
        }
        const Path parent = probe.parent_path();
        // A relative path runs out of parents and the root is its own parent; either way the
        // common limit of 255 bytes is assumed.
        if (parent.empty() || parent == probe) {
            return 255;
        }
        probe = parent;
    }
}

std::string fitted_file_name(const Path& folder, const std::string& name) {
    const std::size_t limit = name_limit(folder);
    if (name.size() <= limit) {
        return name;
    }
    // The extension stays when it is a short one; the part before it is cut
    // on a character boundary and a short digest of the whole name keeps
    // two long names that share their beginning apart.
    const std::size_t dot = name.rfind('.');
    // An extension counts up to 16 bytes including its dot. A dot at the very start does not begin
    // one, so a name like ".profile" has none.
    const std::string extension = dot != std::string::npos && dot > 0 && name.size() - dot <= 16
                                      ? name.substr(dot)
                                      : std::string();
    const std::string tag = "~" + hash::sha256_hex(name).substr(0, 10);
    // With a limit of 255 and the extension ".txt", the 11-byte tag leaves 240 bytes for the
    // beginning of the name. The comparison guards against unsigned wrap-around when the limit is
    // very small.
    const std::size_t room =
        limit > extension.size() + tag.size() ? limit - extension.size() - tag.size() : 0;
    std::size_t cut = std::min(room, name.size() - extension.size());
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so a cut in front of one would split
    // it. In "zł" a cut at 2 lands on the second byte of "ł" and moves back to 1.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return name.substr(0, cut) + tag + extension;
}

namespace {

WrittenFileCheck& written_file_check() {
    static WrittenFileCheck check;
    return check;
}

} // namespace

// Replaces the check used from now on; an empty function turns checking off.
void set_written_file_check(WrittenFileCheck check) { written_file_check() = std::move(check); }

std::optional<std::string> written_file_refusal(const Path& target) {
    const WrittenFileCheck& check = written_file_check();
    // Without a check nothing is refused. Otherwise the check's own answer is passed on, with a
    // text standing for the refusal.
    return check ? check(target) : std::nullopt;
}

} // namespace fs
} // namespace kal
