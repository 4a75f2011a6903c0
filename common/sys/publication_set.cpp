#include "common/sys/publication_set.hpp"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "common/core/errors.hpp"
#include "common/sys/clock.hpp"
#include "common/sys/hash.hpp"

namespace kal::fs {

namespace {

/// The file whose lock tells a set folder in use, and the list of its publication.
constexpr const char* kLockName = "blokada";
constexpr const char* kListName = "lista";
constexpr const char* kListHeader = "kalviron-publikacja";

[[noreturn]] void raise(const std::string& sentence, int error) {
    throw OsError(sentence + ": " + os_error_reason(error));
}

bool entry_exists(const Path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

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

/// The publication a list holds: its start and its files.
struct Record {
    std::string started;
    std::vector<PublishedFile> files;
};

/// The list of a set folder; none when there is none (or it is not one of
/// ours, which is taken as no publication begun).
std::optional<Record> read_record(const Path& set_folder) {
    std::string text;
    try {
        text = read_file_bytes(set_folder / kListName);
    } catch (const OsError&) {
        return std::nullopt;
    }
    const std::vector<std::string> lines = split(text, '\n');
    if (lines.empty() || lines[0] != kListHeader) {
        return std::nullopt;
    }
    Record record;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> fields = split(lines[i], '\t');
        if (fields.size() == 2 && fields[0] == "czas") {
            record.started = fields[1];
        } else if (fields.size() == 4 && fields[0] == "plik") {
            record.files.push_back(
                {unescaped(fields[1]), unescaped(fields[2]), unescaped(fields[3])});
        }
    }
    return record;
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

/// The lock file of a folder: "blokada", else the one its process had not
/// yet named (stopped between making and naming it); empty for a folder
/// that is no set folder.
Path lock_file_of(const Path& set_folder) {
    std::error_code error;
    if (std::filesystem::symlink_status(set_folder / kLockName, error).type() ==
        std::filesystem::file_type::regular) {
        return set_folder / kLockName;
    }
    const std::string unnamed = "." + std::string(kLockName) + "-";
    std::filesystem::directory_iterator it(set_folder, error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        std::error_code kind;
        if (it->path().filename().string().rfind(unnamed, 0) == 0 &&
            it->symlink_status(kind).type() == std::filesystem::file_type::regular) {
            return it->path();
        }
    }
    return {};
}

/// The set folders of `folder`: its hidden subfolders holding a lock file.
std::vector<Path> set_folders(const Path& folder) {
    std::vector<Path> found;
    std::error_code error;
    std::filesystem::directory_iterator it(folder.empty() ? Path(".") : folder, error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        std::error_code kind;
        if (name.size() > 1 && name.front() == '.' &&
            it->symlink_status(kind).type() == std::filesystem::file_type::directory &&
            !lock_file_of(it->path()).empty()) {
            found.push_back(it->path());
        }
    }
    return found;
}

/// The lock of a set folder taken without waiting (`exclusive`: to restore
/// it, else only to see it free); -1 when a running process holds it or the
/// file is gone (named or removed by its running process meanwhile).
int take_lock(const Path& set_folder, bool exclusive) {
    const Path lock = lock_file_of(set_folder);
    const int fd =
        lock.empty() ? -1 : ::open(lock.c_str(), (exclusive ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    if (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

/// Puts back the files of an interrupted publication, newest first.
void put_back(const Record& record) {
    for (auto it = record.files.rbegin(); it != record.files.rend(); ++it) {
        if (entry_exists(it->pending)) {
            // Never renamed: the target is as it was; the new file goes.
            if (::unlink(it->pending.c_str()) != 0 && errno != ENOENT) {
                raise("Nie można usunąć pliku " + it->pending + " przerwanego publikowania", errno);
            }
            continue;
        }
        if (!it->backup.empty()) {
            if (entry_exists(it->backup) && ::rename(it->backup.c_str(), it->target.c_str()) != 0) {
                raise("Nie można przywrócić pliku " + it->target + " z kopii " + it->backup, errno);
            }
        } else if (::unlink(it->target.c_str()) != 0 && errno != ENOENT) {
            raise("Nie można usunąć nowego pliku " + it->target + " przerwanego publikowania",
                  errno);
        }
    }
}

} // namespace

PublicationFolder::PublicationFolder(PublicationFolder&& other) noexcept
    : m_folder(std::move(other.m_folder)), m_lock(other.m_lock) {
    other.m_lock = -1;
}

PublicationFolder::~PublicationFolder() {
    // The folder goes first, while it is still locked.
    { const TempDir gone = std::move(m_folder); }
    if (m_lock >= 0) {
        ::close(m_lock);
    }
}

PublicationFolder make_publication_folder(const Path& target, std::string_view prefix) {
    TempDir folder = make_temp_dir_beside(target, prefix);
    // Locked under another name, then named: a set folder is never seen
    // with its lock file free while its process lives.
    const Path unnamed =
        folder.path() / ("." + std::string(kLockName) + "-" + hash::uuid4_hex().substr(0, 8));
    const int fd = ::open(unnamed.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        raise("Nie można utworzyć pliku blokady w folderze " + folder.path().string(), errno);
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
        ::rename(unnamed.c_str(), (folder.path() / kLockName).c_str()) != 0) {
        const int error = errno;
        ::close(fd);
        raise("Nie można zablokować folderu " + folder.path().string(), error);
    }
    return PublicationFolder(std::move(folder), fd);
}

void record_publication(const Path& set_folder, const std::vector<PublishedFile>& files) {
    std::string text = std::string(kListHeader) + "\n";
    text += "czas\t" + clock::format(clock::now(), "%Y-%m-%d %H:%M:%S") + "\n";
    for (const PublishedFile& file : files) {
        text += "plik\t" + escaped(file.target) + "\t" + escaped(file.pending) + "\t" +
                escaped(file.backup) + "\n";
    }
    const Path unnamed = set_folder / ("." + std::string(kListName));
    write_synced(unnamed, text);
    if (::rename(unnamed.c_str(), (set_folder / kListName).c_str()) != 0) {
        const int error = errno;
        ::unlink(unnamed.c_str());
        raise("Nie można zapisać listy publikacji w folderze " + set_folder.string(), error);
    }
    sync_folder(set_folder);
}

void end_publication(const Path& set_folder) {
    if (::unlink((set_folder / kListName).c_str()) != 0 && errno != ENOENT) {
        raise("Nie można usunąć listy publikacji z folderu " + set_folder.string(), errno);
    }
}

std::vector<InterruptedPublication> interrupted_publications(const Path& folder) {
    std::vector<InterruptedPublication> found;
    for (const Path& set_folder : set_folders(folder)) {
        const int fd = take_lock(set_folder, false);
        if (fd < 0) {
            continue;
        }
        const std::optional<Record> record = read_record(set_folder);
        ::close(fd);
        found.push_back({set_folder, record ? record->started : std::string()});
    }
    return found;
}

std::vector<std::string> interrupted_publication_notes(const Path& folder) {
    std::vector<std::string> notes;
    for (const InterruptedPublication& interrupted : interrupted_publications(folder)) {
        if (!interrupted.started.empty()) {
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

std::vector<std::string> restore_interrupted_publications(const Path& folder) {
    std::vector<std::string> said;
    for (const Path& set_folder : set_folders(folder)) {
        const int fd = take_lock(set_folder, true);
        if (fd < 0) {
            continue;
        }
        try {
            const std::optional<Record> record = read_record(set_folder);
            if (record) {
                put_back(*record);
                said.push_back("przerwane publikowanie zestawu z " + record->started +
                               ": przywrócono poprzednie pliki (" + folder.string() + ")");
            }
            std::error_code error;
            std::filesystem::remove_all(set_folder, error);
            if (error) {
                raise("Nie można usunąć folderu " + set_folder.string() +
                          " przerwanego publikowania",
                      error.value());
            }
        } catch (...) {
            ::close(fd);
            throw;
        }
        ::close(fd);
    }
    return said;
}

} // namespace kal::fs
