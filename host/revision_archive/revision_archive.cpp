/*
 * Keeps earlier contents of documents in an archive folder of the project and undoes a failed
 * replacement with the help of the record made then. Both archive calls end in store(), which
 * hashes the bytes, builds a contained path and writes the copy; przywroc() later reads its record
 * to find the copy and the place it came from. Every write goes through written_beside(), so a
 * target changes only when its temporary file is committed. Archiving has to come before the
 * replacement, because the copy is taken from what lies at the path at that moment.
 */
#include "host/revision_archive/revision_archive.hpp"

#include <system_error>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/sys/clock.hpp"
#include "common/sys/fs.hpp"
#include "common/sys/hash.hpp"
#include "common/text/text.hpp"
#include "common/value/py.hpp"

namespace kal::host::revision_archive {

namespace {

namespace stdfs = std::filesystem;

/// A name that stays one plain component of a path.
std::string plain_name(const std::string& name) {
    std::string out = name;
    // Separators turn into "_", so "Raport/1" becomes "Raport_1" and adds no folder level to the
    // path.
    for (char& c : out) {
        switch (c) {
        case '/':
        case '\\':
        case ':':
        case '*':
        case '?':
        case '"':
        case '<':
        case '>':
        case '|':
        case '\0':
            c = '_';
            break;
        default:
            break;
        }
    }
    // "." and ".." pass the loop unchanged, yet as a path component they would mean the folder
    // itself or its parent.
    if (out.empty() || out == "." || out == "..") {
        return "plik";
    }
    return out;
}

// The integer id 57 gives "dok_57". Any other id is taken as trimmed text, and documents whose id
// trims to nothing share the folder "bez_id".
std::string document_folder(const Value& dokument_id) {
    if (dokument_id.is_int()) {
        return "dok_" + std::to_string(dokument_id.as_int());
    }
    const std::string text = py::trimmed_text(dokument_id);
    return text.empty() ? std::string("bez_id") : "dok_" + plain_name(text);
}

/// `bytes` written and synced in a temporary file beside `target`, its
/// missing folders created.
fs::TempFile written_beside(const stdfs::path& target, const std::string& bytes) {
    fs::make_folders(target.parent_path());
    fs::TempFile temp = fs::make_temp_file_beside(target, "kalviron_");
    temp.write(bytes);
    // Synced before any rename, so that the target name does not come to stand for bytes that have
    // not reached the disk.
    temp.sync();
    return temp;
}

void write_beside(const stdfs::path& target, const std::string& bytes) {
    written_beside(target, bytes).commit(target);
}

Value store(const stdfs::path& projekt_folder, const std::string& bytes, const std::string& name,
            const Value& source, const ArchiveRequest& request) {
    const std::string digest = hash::sha256_hex(bytes);
    const std::string stamp = clock::format(clock::now(), "%Y%m%dT%H%M%S");
    const std::string folder =
        std::string(ARCHIVE_FOLDER) + "/" + document_folder(request.dokument_id);
    const std::string rel =
        folder + "/" +
        fs::fitted_file_name(projekt_folder / folder,
                             stamp + "_" + digest.substr(0, 12) + "_" + plain_name(name));
    // Checked before the write creates any folder, so a refused path leaves nothing behind.
    const auto target = fs::safe_child_path(projekt_folder, rel);
    if (!target) {
        throw ValueError("Archiwum wersji wychodzi poza folder projektu: " + rel);
    }
    std::error_code error;
    // The path can already be taken: equal bytes archived under one name within the same second
    // share both stamp and digest. This must be asked before the write, because the cleanup below
    // may remove only what this call has put there.
    const bool existed = stdfs::exists(stdfs::symlink_status(*target, error));
    try {
        write_beside(*target, bytes);
    } catch (...) {
        // A copy not known to be whole on the disk is no version.
        if (!existed) {
            // The overload with an error code does not throw, so a failed removal cannot hide the
            // exception that is passed on below.
            stdfs::remove(*target, error);
        }
        throw;
    }
    Value record = Value::map();
    record.set("archiwum", Value(rel));
    record.set("poprzedni_sha256", Value(digest));
    record.set("zrodlo", source);
    record.set("folder_projektu", Value(projekt_folder.string()));
    record.set("dokument_id", request.dokument_id);
    record.set("powod", Value(request.powod));
    record.set("wykonal", Value(request.wykonal));
    return record;
}

bool same_location(const stdfs::path& a, const stdfs::path& b) {
    return fs::resolved_path(a) == fs::resolved_path(b);
}

} // namespace

std::optional<std::string> klucz_slotu(const Value& typ_dokumentu, const Value& nazwa,
                                       const Value& /*metadane*/) {
    // A name that is not text counts as empty and so has no slot.
    const std::string name =
        nazwa.is_str() ? text::lower(text::py_strip(nazwa.as_str())) : std::string();
    if (name.empty()) {
        return std::nullopt;
    }
    const std::string typ = typ_dokumentu.is_str() ? typ_dokumentu.as_str() : std::string();
    // The separator keeps pairs apart that would otherwise run together, such as type "ab" with
    // name "c" and type "a" with name "bc".
    return typ + "\x1f" + name;
}

Value archiwizuj_plik(const stdfs::path& projekt_folder, const stdfs::path& path,
                      const ArchiveRequest& request) {
    std::error_code error;
    // With the error code a missing path yields false instead of an exception, and so ends in the
    // null record.
    if (!stdfs::is_regular_file(path, error)) {
        return Value();
    }
    const std::string bytes = fs::read_file_bytes(path);
    return store(projekt_folder, bytes, path.filename().string(), Value(path.string()), request);
}

Value archiwizuj_bytes(const stdfs::path& projekt_folder, const std::optional<std::string>& content,
                       const std::string& name, const std::string& extension,
                       const ArchiveRequest& request) {
    if (!content || content->empty()) {
        return Value();
    }
    std::string file_name = name;
    const std::string lowered = text::lower(file_name);
    const std::string wanted = text::lower(extension);
    // Compared in lower case: "raport.PDF" with ".pdf" stays as it is, while "x" becomes "x.pdf".
    // The size test comes first because the subtraction would wrap around for a name shorter than
    // its extension.
    if (!wanted.empty() &&
        (lowered.size() < wanted.size() ||
         lowered.compare(lowered.size() - wanted.size(), wanted.size(), wanted) != 0)) {
        file_name += extension;
    }
    return store(projekt_folder, *content, file_name, Value(), request);
}

std::string zapisz_atomowo(const stdfs::path& path, const std::string& data) {
    write_beside(path, data);
    return hash::sha256_hex(data);
}

std::shared_ptr<PendingWrite> przygotuj_zapis(const stdfs::path& path, const std::string& data) {
    return std::make_shared<PendingWrite>(written_beside(path, data), path, hash::sha256_hex(data));
}

void przywroc(const stdfs::path& path, const Value& record, bool target_was_file) {
    // A null record, or one without text in either field, offers no copy and leads straight to the
    // removal step at the end.
    if (record.is_map() && record.get_or("archiwum").is_str() &&
        record.get_or("folder_projektu").is_str()) {
        const stdfs::path folder(record.get_or("folder_projektu").as_str());
        const auto archived = fs::safe_child_path(folder, record.get_or("archiwum").as_str());
        std::error_code error;
        if (archived && stdfs::is_regular_file(*archived, error)) {
            const Value source = record.get_or("zrodlo");
            // The target is the archived file itself. Returning here, even when nothing was
            // written, keeps the removal step from deleting it.
            if (source.is_str() && same_location(stdfs::path(source.as_str()), path)) {
                if (fs::is_within(path, folder)) {
                    write_beside(path, fs::read_file_bytes(*archived));
                }
                return;
            }
            if (source.is_str()) {
                const stdfs::path previous(source.as_str());
                // The new document had another path than the old one, as when Szkic.pdf takes the
                // place of Szkic.docx. The old file is written back only while its name is free;
                // even a dangling link counts as taken, since links are not followed.
                if (!stdfs::exists(stdfs::symlink_status(previous, error)) &&
                    fs::is_within(previous, folder)) {
                    write_beside(previous, fs::read_file_bytes(*archived));
                }
            }
        }
    }
    if (!target_was_file) {
        std::error_code error;
        const auto status = stdfs::symlink_status(path, error);
        // Only a file or a link is removed; a folder at this path stays.
        if (!error && (stdfs::is_regular_file(status) || stdfs::is_symlink(status))) {
            stdfs::remove(path, error);
            if (error) {
                throw OsError("Nie mozna usunac nowego pliku " + path.string() + " (" +
                              error.message() + ")");
            }
        }
    }
}

std::shared_ptr<Api> register_standin() {
    auto api = std::make_shared<Api>();
    plugin::Registry::instance().provide<Api>(MODULE_NAME, api);
    return api;
}

} // namespace kal::host::revision_archive
