#include "tools/output_files.hpp"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <streambuf>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/sys/fs.hpp"
#include "dossier_core/store/document_store.hpp"
#include "host/database/database.hpp"
#include "host/storage/storage.hpp"

namespace kal::tools {

namespace {

namespace stdfs = std::filesystem;

void cannot_write(std::string_view command, const std::string& path, std::string_view reason) {
    std::cerr << "kalviron " << command << ": nie można zapisać pliku " << path;
    if (!reason.empty()) {
        std::cerr << " (" << reason << ")";
    }
    std::cerr << "\n";
}

/// The file that `path` names: where a symbolic link points, else the path.
stdfs::path resolved_target(const std::string& path) {
    std::error_code error;
    if (stdfs::is_symlink(stdfs::symlink_status(path, error))) {
        const stdfs::path target = stdfs::weakly_canonical(path, error);
        if (!error) {
            return target;
        }
    }
    return path;
}

/// The temporary file that `target` is written into beside it: hidden and
/// named after the target (".<name>.kalviron-<12 hex>.part", or
/// ".kalviron-<12 hex>.part" where that name would not fit), so that what a
/// killed run left is known as the target's.  A temporary of this target that
/// an earlier run left is named in a warning and kept: another run may still
/// be writing it.
fs::TempFile staged_temporary(std::string_view command, const stdfs::path& target) {
    for (const stdfs::path& left : fs::staged_temp_files(target)) {
        console::warning("kalviron " + std::string(command) + ": plik " + left.string() +
                         " został po przerwanym zapisie pliku " + target.string() +
                         "; nie usunięto go (usuń go, gdy żaden zapis tego pliku nie trwa)");
    }
    return fs::make_staged_temp_file(target);
}

/// The permission bits the written file gets: those of the file it
/// replaces, or those a newly created file would get.
stdfs::perms permissions_for(const stdfs::path& target) {
    std::error_code error;
    const stdfs::file_status status = stdfs::status(target, error);
    if (!error && stdfs::is_regular_file(status)) {
        return status.permissions() & stdfs::perms::mask;
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<stdfs::perms>(0666 & ~mask);
}

/// Why the folder that is to hold `target` cannot take a file ("" when it
/// can): the temporary file is made there, and its name means nothing to the
/// user, so the folder itself is named.
stdfs::path folder_beside_target(const stdfs::path& target) {
    return target.has_parent_path() ? target.parent_path() : stdfs::path(".");
}

std::string folder_fault(const stdfs::path& target) {
    const stdfs::path folder = folder_beside_target(target);
    std::error_code error;
    const stdfs::file_status status = stdfs::status(folder, error);
    if (!stdfs::exists(status)) {
        return "nie ma folderu " + folder.string();
    }
    if (!stdfs::is_directory(status)) {
        return folder.string() + " nie jest folderem";
    }
    if (::access(folder.c_str(), W_OK) != 0) {
        return "brak uprawnień do zapisu w folderze " + folder.string();
    }
    return {};
}

/// Writes `write`'s output to `file`, a device or a pipe; a failure is
/// reported under `path`, the name the user gave, with the system's reason.
bool write_stream(std::string_view command, const std::string& path, const stdfs::path& file,
                  const std::function<void(std::ostream&)>& write) {
    errno = 0;
    std::ofstream stream(file, std::ios::binary | std::ios::trunc);
    int error = stream ? 0 : errno;
    if (stream) {
        write(stream);
        error = stream ? 0 : errno;
        stream.close();
        if (!stream && error == 0) {
            error = errno;
        }
    }
    if (!stream) {
        cannot_write(command, path, error != 0 ? fs::os_error_reason(error) : std::string());
        return false;
    }
    return true;
}

/// The buffer of an output stream that writes into a temporary file and
/// keeps the message of the first write that failed (a full disk, a failing
/// device), so that the caller can say why.
class TempFileBuffer final : public std::streambuf {
public:
    explicit TempFileBuffer(fs::TempFile& file) : m_file(file), m_buffer(std::size_t{1} << 16) {
        setp(m_buffer.data(), m_buffer.data() + m_buffer.size());
    }

    const std::string& failure() const noexcept { return m_failure; }

protected:
    int_type overflow(int_type c) override {
        if (!drain()) {
            return traits_type::eof();
        }
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }

    int sync() override { return drain() ? 0 : -1; }

private:
    bool drain() {
        if (!m_failure.empty()) {
            return false;
        }
        try {
            m_file.write(std::string_view(pbase(), static_cast<std::size_t>(pptr() - pbase())));
        } catch (const kal::Error& error) {
            m_failure = error.what();
            return false;
        }
        setp(m_buffer.data(), m_buffer.data() + m_buffer.size());
        return true;
    }

    fs::TempFile& m_file;
    std::vector<char> m_buffer;
    std::string m_failure;
};

namespace db = kal::host::database;
namespace storage = kal::host::storage;

/// The files the library keeps beside a database file.
constexpr const char* kCompanions[] = {"-wal", "-shm", "-journal"};

/// The database file the command was given (the registered engine's), or
/// nothing.
std::shared_ptr<db::Api> given_database() {
    auto api = plugin::Registry::instance().find<db::Api>(db::MODULE_NAME);
    if (!api || !api->engine || api->engine->database_path().empty()) {
        return nullptr;
    }
    return api;
}

/// What `file` is to the database `database`: its database or one of its
/// companions (compared by device and inode, or by the resolved spelling
/// of a missing file); nothing when neither.
std::optional<std::string> part_of_database(const stdfs::path& file, const std::string& database) {
    if (fs::same_file(file, database)) {
        return "to baza danych projektu";
    }
    for (const char* suffix : kCompanions) {
        if (fs::same_file(file, database + suffix)) {
            return std::string("to plik ") + suffix + " bazy danych projektu " + database;
        }
    }
    return std::nullopt;
}

constexpr std::string_view kOperatArea = "OPERAT";
constexpr std::string_view kArchiveArea = "ARCHIWUM_WERSJI";

/// The project folders that hold `file` (a folder holding a marker, the
/// file's own or one above it) each with the folder of it the file lies in
/// when that is OPERAT/ or ARCHIWUM_WERSJI/; `file` is resolved.
std::vector<std::pair<stdfs::path, std::string>> project_areas(const stdfs::path& file) {
    std::vector<std::pair<stdfs::path, std::string>> out;
    std::error_code error;
    for (stdfs::path folder = file.parent_path(); !folder.empty(); folder = folder.parent_path()) {
        if (stdfs::exists(folder / storage::MARKER_NAME, error)) {
            const std::string first = file.lexically_relative(folder).begin()->string();
            if (first == kOperatArea || first == kArchiveArea) {
                out.emplace_back(folder, first);
            }
        }
        if (folder == folder.parent_path()) {
            break;
        }
    }
    return out;
}

/// Whether the command was given the database of the project folder
/// `folder`: the id its marker names is the given database's (a marker
/// naming no database: the given database holds its project).
bool given_database_of(const stdfs::path& folder) {
    const auto api = given_database();
    if (!api) {
        return false;
    }
    try {
        const std::optional<storage::FolderMarker> marker =
            storage::ProjectStorage::read_marker(folder);
        if (!marker) {
            return false;
        }
        db::DbSession session(api->engine);
        if (marker->baza_id) {
            return db::database_identity(session) == marker->baza_id;
        }
        return session.get<db::Projekt>(marker->projekt_id) != nullptr;
    } catch (const kal::Error&) {
        return false;
    }
}

/// The host's one check of a file written for the user (fs::WrittenFileCheck):
/// the file, its links and ".." followed, is refused when it is a project
/// database (by its content), a companion of one (-wal, -shm, -journal) or
/// of the database the command was given, a folder marker, a file under the
/// version archive of a project folder, a file under the OPERAT/ folder of a
/// project whose database the command was not given, or a file the
/// catalogue of the given database names.
std::optional<std::string> project_file_refusal(const stdfs::path& target) {
    const std::optional<stdfs::path> followed = fs::followed_path(target);
    if (!followed) {
        return "to dowiązanie symboliczne zapętlone lub zbyt głęboko zagnieżdżone";
    }
    const stdfs::path& file = *followed;
    const std::string name = file.filename().string();
    if (db::is_project_database_file(file.string())) {
        return "to baza danych projektu";
    }
    for (const std::string suffix : kCompanions) {
        if (name.size() > suffix.size() && name.ends_with(suffix)) {
            const stdfs::path database =
                file.parent_path() / name.substr(0, name.size() - suffix.size());
            if (db::is_project_database_file(database.string())) {
                return "to plik " + suffix + " bazy danych projektu " + database.string();
            }
        }
    }
    if (const auto api = given_database()) {
        if (auto part = part_of_database(file, api->engine->database_path())) {
            return part;
        }
    }
    if (name == storage::MARKER_NAME) {
        return "to znacznik folderu projektu";
    }
    for (const auto& [folder, area] : project_areas(file)) {
        if (area == kArchiveArea) {
            return "to plik archiwum wersji projektu z folderu " + folder.string();
        }
        if (area == kOperatArea && !given_database_of(folder)) {
            return "to plik folderu OPERAT projektu z folderu " + folder.string() +
                   ", a polecenie nie dostało bazy tego projektu";
        }
    }
    if (const auto owner = dossier_core::dokument_pliku_w_katalogu(file)) {
        return "to plik " + *owner +
               " z katalogu projektu; aby go zastąpić, zapisz nową wersję "
               "dokumentu";
    }
    return std::nullopt;
}

/// Whether `target` is a device or a pipe (written directly, not replaced).
bool is_stream(const stdfs::path& target) {
    std::error_code error;
    const stdfs::file_status status = stdfs::status(target, error);
    return !error && stdfs::exists(status) && !stdfs::is_regular_file(status) &&
           !stdfs::is_directory(status);
}

/// Why the file `target` may not be written: its folder cannot take it, or
/// the host's check refuses it; nothing when it may.
std::optional<std::string> target_refusal(const stdfs::path& target) {
    if (std::string fault = folder_fault(target); !fault.empty()) {
        return fault;
    }
    return fs::written_file_refusal(target);
}

/// The check is the host's for every writer of the process, the exports too.
[[maybe_unused]] const bool check_set = (fs::set_written_file_check(&project_file_refusal), true);

} // namespace

std::optional<std::string> output_refusal_before_save(const std::string& path, bool folder_made) {
    std::optional<std::string> refusal;
    try {
        const stdfs::path target = resolved_target(path);
        if (is_stream(target)) {
            return std::nullopt;
        }
        std::error_code error;
        const bool made = folder_made && !stdfs::exists(folder_beside_target(target), error);
        refusal = made ? fs::written_file_refusal(target) : target_refusal(target);
        for (const auto& [folder, area] :
             project_areas(fs::followed_path(target).value_or(fs::resolved_path(target)))) {
            if (!refusal && area == kOperatArea) {
                refusal = "to plik folderu OPERAT projektu z folderu " + folder.string() +
                          ", do którego zapisuje polecenie";
            }
        }
    } catch (const kal::Error& error) {
        refusal = error.what();
    }
    if (!refusal) {
        return std::nullopt;
    }
    return "nie można zapisać pliku " + path + " (" + *refusal + ")";
}

bool outputs_allowed_before_save(std::string_view command, const std::vector<std::string>& paths,
                                 bool folder_made) {
    for (const std::string& path : paths) {
        if (const auto refusal = output_refusal_before_save(path, folder_made)) {
            std::cerr << "kalviron " << command << ": " << *refusal << "\n";
            return false;
        }
    }
    return true;
}

bool write_output_file(std::string_view command, const std::string& path,
                       const std::function<void(std::ostream&)>& write) {
    try {
        const stdfs::path target = resolved_target(path);
        if (is_stream(target)) {
            // A device or a pipe is no file to replace.
            return write_stream(command, path, path, write);
        }
        if (const auto refusal = target_refusal(target)) {
            cannot_write(command, path, *refusal);
            return false;
        }
        fs::TempFile temporary = staged_temporary(command, target);
        temporary.meant_for(target);
        TempFileBuffer buffer(temporary);
        std::ostream stream(&buffer);
        write(stream);
        stream.flush();
        if (!buffer.failure().empty() || !stream) {
            cannot_write(command, path, buffer.failure());
            return false;
        }
        std::error_code error;
        stdfs::permissions(temporary.path(), permissions_for(target), error);
        // The data is synced before the rename, so that the file is whole
        // on the disk once it carries its name.
        temporary.commit(target);
        return true;
    } catch (const kal::Error& error) {
        cannot_write(command, path, error.what());
        return false;
    }
}

bool write_output_files(std::string_view command,
                        const std::vector<std::pair<std::string, std::string>>& files) {
    std::vector<std::pair<stdfs::path, fs::TempFile>> staged;
    staged.reserve(files.size());
    for (const auto& [path, bytes] : files) {
        try {
            const stdfs::path target = resolved_target(path);
            std::error_code error;
            const stdfs::file_status status = stdfs::status(target, error);
            if (!error && stdfs::exists(status) && !stdfs::is_regular_file(status)) {
                cannot_write(command, path, "to nie jest zwykły plik");
                return false;
            }
            if (const auto refusal = target_refusal(target)) {
                cannot_write(command, path, *refusal);
                return false;
            }
            fs::TempFile temporary = staged_temporary(command, target);
            temporary.meant_for(target);
            temporary.write(bytes);
            // Synced now, so that the set's renames have only the folders
            // left to sync.
            temporary.sync();
            stdfs::permissions(temporary.path(), permissions_for(target), error);
            staged.emplace_back(target, std::move(temporary));
        } catch (const kal::Error& error) {
            cannot_write(command, path, error.what());
            return false;
        }
    }
    // One set: every file is put at its target, each earlier file kept,
    // and the folders synced; a failure at any of them puts every earlier
    // file back, so that the set is either all new or all as it was.
    std::vector<fs::Replacement> replaced;
    replaced.reserve(staged.size());
    for (std::size_t i = 0; i < staged.size(); ++i) {
        try {
            replaced.push_back(staged[i].second.replace(staged[i].first));
        } catch (const kal::Error& error) {
            cannot_write(command, files[i].first, error.what());
            return false;
        }
    }
    for (std::size_t i = 0; i < replaced.size(); ++i) {
        try {
            replaced[i].sync();
        } catch (const kal::Error& error) {
            cannot_write(command, files[i].first, error.what());
            return false;
        }
    }
    for (fs::Replacement& replacement : replaced) {
        replacement.finish();
    }
    return true;
}

} // namespace kal::tools
