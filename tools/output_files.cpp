#include "tools/output_files.hpp"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <streambuf>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <utility>
#include <vector>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/sys/fs.hpp"
#include "dossier_core/store/document_store.hpp"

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
std::string folder_fault(const stdfs::path& target) {
    const stdfs::path folder = target.has_parent_path() ? target.parent_path() : stdfs::path(".");
    std::error_code error;
    const stdfs::file_status status = stdfs::status(folder, error);
    if (!stdfs::exists(status)) {
        return "nie ma folderu " + folder.string();
    }
    if (!stdfs::is_directory(status)) {
        return folder.string() + " nie jest folderem";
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

/// The refusal of a target that a document of the catalogue owns, or nothing.
std::optional<std::string> catalogued_owner(const stdfs::path& target) {
    if (const auto owner = dossier_core::dokument_pliku_w_katalogu(target)) {
        return "to plik " + *owner +
               " z katalogu projektu; aby go zastąpić, zapisz nową wersję "
               "dokumentu";
    }
    return std::nullopt;
}

} // namespace

bool output_file_allowed(std::string_view command, const std::string& path) {
    try {
        if (const auto refusal = catalogued_owner(resolved_target(path))) {
            cannot_write(command, path, *refusal);
            return false;
        }
        return true;
    } catch (const kal::Error& error) {
        cannot_write(command, path, error.what());
        return false;
    }
}

bool write_output_file(std::string_view command, const std::string& path,
                       const std::function<void(std::ostream&)>& write) {
    try {
        const stdfs::path target = resolved_target(path);
        std::error_code error;
        const stdfs::file_status status = stdfs::status(target, error);
        if (!error && stdfs::exists(status) && !stdfs::is_regular_file(status) &&
            !stdfs::is_directory(status)) {
            // A device or a pipe is no file to replace.
            return write_stream(command, path, path, write);
        }
        if (const std::string fault = folder_fault(target); !fault.empty()) {
            cannot_write(command, path, fault);
            return false;
        }
        if (const auto refusal = catalogued_owner(target)) {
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
            if (const std::string fault = folder_fault(target); !fault.empty()) {
                cannot_write(command, path, fault);
                return false;
            }
            if (const auto refusal = catalogued_owner(target)) {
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
