#pragma once

// Stand-in of the host's component `operat.revision_archive`: the version
// archive of the documents of an operat.  It tells which stored document a
// new one replaces (slot keys), keeps the previous content of a replaced
// document, writes the new content in one atomic step and puts the previous
// state back after a failed replacement.
//
// Rules of this stand-in (the host owns the real ones):
// - The slot key of a document is its type and its name, trimmed and in
//   lower case, joined by a unit separator; a document whose trimmed name
//   is empty has no slot.  The metadata does not enter the key.
// - Earlier versions lie in the folder ARCHIVE_FOLDER of the project folder,
//   one subfolder per document ("dok_<id>", "bez_id" without an id), each
//   file named "<YYYYMMDDTHHMMSS>_<first 12 digits of its SHA-256>_<name>",
//   shortened as kal::fs::fitted_file_name does when the folder takes no
//   name that long.
//   Every file is written through a temporary file beside it and a rename,
//   and only where the containment rule of kal::fs::safe_child_path lets it
//   inside the project folder.
// - An archive record (what archiwizuj_plik and archiwizuj_bytes return, and
//   what przywroc reads) is a map: "archiwum" (the archived copy relative to the
//   project folder, "/" separators), "poprzedni_sha256" (hex digest of the
//   previous content), "zrodlo" (the archived file's path, null for bytes),
//   "folder_projektu" (the project folder), "dokument_id", "powod",
//   "wykonal".  Nothing archived is a null value.
// - archiwizuj_plik archives a regular file (links followed) and returns
//   null for anything else, a missing path included; it reads files outside
//   the project folder too (the saved copies of an operat PDF).
// - archiwizuj_bytes archives nothing (null) for absent or empty content.
// - zapisz_atomowo writes through a temporary file and a rename, creating
//   the missing folders; it returns the hex SHA-256 of the bytes.
//   przygotuj_zapis is its first half: the temporary file written and
//   synced, the rename left to PendingWrite::commit(), so that a caller can
//   put the bytes in place after its own commit.
// - przywroc puts the target back as the record allows: the archived bytes
//   onto the target when the record archived the target itself, else the
//   target removed when it held no file before; an archived source that is
//   missing is written back.  Only paths inside the record's project folder
//   are touched.
// - Every operation is a member of the registered Api, so that a test can
//   put a failing one in its place.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "common/sys/fs.hpp"
#include "common/value/value.hpp"

namespace kal::host::revision_archive {

/// The name under which deliverables find this component.
inline constexpr const char* MODULE_NAME = "operat.revision_archive";

/// The folder of the project folder that holds earlier versions.
inline constexpr const char* ARCHIVE_FOLDER = "ARCHIWUM_WERSJI";

/// Who archives what and why (the keywords of the archive calls).
struct ArchiveRequest {
    Value dokument_id;
    std::string powod;
    std::string wykonal;
};

/// The slot key of a document of type `typ_dokumentu` named `nazwa` (the
/// metadata `metadane` does not enter it), or nothing for a document whose
/// trimmed name is empty.
std::optional<std::string> klucz_slotu(const Value& typ_dokumentu, const Value& nazwa,
                                       const Value& metadane);

/// Archives the file at `path` into the archive of `projekt_folder`, for
/// `request`.  Returns its archive record, or null when `path` is no regular
/// file.  Throws kal::OsError
/// kinds when the file cannot be read or the copy not written, ValueError
/// when the copy would leave the project folder.
Value archiwizuj_plik(const std::filesystem::path& projekt_folder,
                      const std::filesystem::path& path, const ArchiveRequest& request);

/// Archives `content` that had no file, under the file name `name` with
/// `extension`, into the archive of `projekt_folder`, for `request`.  Returns
/// its archive record (with "zrodlo" null), or null when `content` is absent
/// or empty.  Throws as archiwizuj_plik.
Value archiwizuj_bytes(const std::filesystem::path& projekt_folder,
                       const std::optional<std::string>& content, const std::string& name,
                       const std::string& extension, const ArchiveRequest& request);

/// Replaces whatever lies at `path` with `data` in one step; the hex SHA-256
/// of `data`.  Throws kal::OsError kinds.
std::string zapisz_atomowo(const std::filesystem::path& path, const std::string& data);

/// The new bytes of a path written and synced beside it, not yet in
/// place; dropped without commit() they go and the path stays as it was.
class PendingWrite {
public:
    PendingWrite(fs::TempFile file, std::filesystem::path target, std::string digest)
        : m_file(std::move(file)), m_target(std::move(target)), m_digest(std::move(digest)) {}
    /// The hex SHA-256 of the bytes.
    const std::string& digest() const noexcept { return m_digest; }
    /// Puts the bytes at the path in one step (a rename; the folder synced).
    /// Throws kal::OsError kinds.
    void commit() { m_file.commit(m_target); }
    /// Puts the bytes at the path, the file that was there kept under its
    /// hidden name (fs::TempFile::replace), for a set of files that is
    /// synced and finished together.  Throws kal::OsError kinds.
    fs::Replacement replace() { return m_file.replace(m_target); }
    /// Whether the bytes left their temporary name (a commit() that failed
    /// after its rename: the path holds them).
    bool renamed() const {
        std::error_code error;
        return !std::filesystem::exists(std::filesystem::symlink_status(m_file.path(), error));
    }

private:
    fs::TempFile m_file;
    std::filesystem::path m_target;
    std::string m_digest;
};

/// The first half of zapisz_atomowo: `data` written and synced beside
/// `path` (the missing folders created).  Throws kal::OsError kinds.
std::shared_ptr<PendingWrite> przygotuj_zapis(const std::filesystem::path& path,
                                              const std::string& data);

/// Undoes a failed replacement of `path` as far as `record` (an archive record
/// or null) allows; `target_was_file` says whether `path` held a file before
/// (else it is removed).  Touches only paths inside the record's project
/// folder.  Throws kal::OsError kinds.
void przywroc(const std::filesystem::path& path, const Value& record, bool target_was_file);

/// The component object registered under MODULE_NAME.
struct Api {
    std::function<std::optional<std::string>(const Value&, const Value&, const Value&)>
        klucz_slotu = revision_archive::klucz_slotu;
    std::function<Value(const std::filesystem::path&, const std::filesystem::path&,
                        const ArchiveRequest&)>
        archiwizuj_plik = revision_archive::archiwizuj_plik;
    std::function<Value(const std::filesystem::path&, const std::optional<std::string>&,
                        const std::string&, const std::string&, const ArchiveRequest&)>
        archiwizuj_bytes = revision_archive::archiwizuj_bytes;
    std::function<std::string(const std::filesystem::path&, const std::string&)> zapisz_atomowo =
        revision_archive::zapisz_atomowo;
    std::function<std::shared_ptr<PendingWrite>(const std::filesystem::path&, const std::string&)>
        przygotuj_zapis = revision_archive::przygotuj_zapis;
    std::function<void(const std::filesystem::path&, const Value&, bool)> przywroc =
        revision_archive::przywroc;
};

/// Registers (or replaces) the stand-in under MODULE_NAME and returns it.
std::shared_ptr<Api> register_standin();

} // namespace kal::host::revision_archive
