// Locating the file that holds a document's content: the recorded file,
// the paths of the metadata, saved copies, the search by name; and the
// host's temporary copies of opened documents, used to restore a missing file.

#include <algorithm>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/sys/env.hpp"
#include "common/sys/fs.hpp"
#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "dossier_core/preparation/preparation.hpp"
#include "dossier_core/store/store.hpp"

namespace kal::dossier_core::detail {

namespace {

namespace stdfs = std::filesystem;

// Resolves a document row to a file by trying sources from the most to the least certain: the
// recorded path, paths kept in the metadata, and for a few types the scored search by name. The
// first source that yields an acceptable file ends the lookup, and a file found by name can be
// written back to the row. Separately, a file missing at its known path can be rebuilt from a
// temporary copy named after the document's id. In that case the copy is chosen first, then
// written through the project folder check, and finally the requested path is tested again.
std::string type_key(const db::Row& dokument) {
    return text::lower(py::text_or_empty(dokument.get_or("typ_dokumentu")));
}

// Errors count as absent, so a path that cannot be examined makes the caller go on to its next
// source.
bool present(const stdfs::path& path) {
    std::error_code error;
    return stdfs::exists(path, error);
}

/// A usable temporary copy: a regular file itself (not a link), of the
/// current user, with content.  Its modification time when it is one.
std::optional<std::int64_t> usable_copy(const stdfs::path& path) {
    struct stat info {};
    // The temporary folder may be shared with other users, hence the test on the owner; lstat
    // looks at the entry itself, so a link fails the regular file test.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
        info.st_size <= 0) {
        return std::nullopt;
    }
    // In nanoseconds, widened before the multiplication: 5 s and 250 ns give 5000000250.
    return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

/// The metadata text of the row, loaded once per locating call.
class LazyMetadata {
public:
    LazyMetadata(db::DbSession& session, const Value& id) : m_session(session), m_id(id) {}
    // Postpones the read until a lookup step needs it; a document found by its recorded path costs
    // no read. The reference is valid as long as this object lives.
    const Value& map() {
        if (!m_loaded) {
            m_map = metadata_dict(Value(load_document_metadata_json(m_session, m_id).value_or("")));
            m_loaded = true;
        }
        return m_map;
    }

private:
    db::DbSession& m_session;
    Value m_id;
    // A separate flag, so that metadata which turns out empty is not loaded again.
    bool m_loaded = false;
    Value m_map;
};

/// A metadata value as a path text: a non-empty text, else nothing.
std::optional<std::string> path_text(const Value& value) {
    if (value.is_str() && !value.as_str().empty()) {
        return value.as_str();
    }
    return std::nullopt;
}

} // namespace

// An empty TMPDIR is treated like an unset one. Whether the folder exists is left to the caller.
stdfs::path system_temp_folder() {
    const auto tmpdir = env::get("TMPDIR");
    if (tmpdir && !tmpdir->empty()) {
        return stdfs::path(*tmpdir);
    }
    return stdfs::path("/tmp");
}

// Makes the row point to the file, with the path stored relative to the project folder. An empty
// `rozszerzenie` leaves the row's extension as it was. The commit matters to later lookups, which
// leave out files that other rows record.
void update_document_file_path(db::DbSession& session, db::Row& dokument,
                               const stdfs::path& matched_path, const stdfs::path& projekt_folder,
                               const Value& rozszerzenie) {
    dokument.set("plik_path", Value(relative_to_project_folder(matched_path, projekt_folder)));
    dokument.set("storage_type", Value("file"));
    if (py::truthy(rozszerzenie)) {
        dokument.set("rozszerzenie", rozszerzenie);
    }
    session.commit();
}

std::optional<stdfs::path> find_existing_project_document_path(db::DbSession& session,
                                                               db::Row& dokument, bool repair,
                                                               FolderListings* listings,
                                                               bool* found_by_name) {
    if (found_by_name != nullptr) {
        *found_by_name = false;
    }
    const std::string typ = type_key(dokument);
    const Value dokument_id = dokument.get_or("id");
    LazyMetadata metadata(session, dokument_id);
    const auto projekt_folder = document_project_folder(session, dokument);
    // Without a project folder a recorded path has nothing to be resolved against, so only
    // operat_pdf has a source left: the export paths in its metadata.
    if (!projekt_folder) {
        if (typ == "operat_pdf") {
            const std::vector<stdfs::path> saved = metadata_export_paths(metadata.map());
            if (!saved.empty()) {
                return saved.front();
            }
        }
        return std::nullopt;
    }
    const Value storage_type = dokument.get_or("storage_type");
    const bool file = storage_type == Value("file");
    const bool file_v2 = storage_type == Value("file_v2");
    const std::string plik_path = py::text_or_empty(dokument.get_or("plik_path"));
    if (file && !plik_path.empty()) {
        const stdfs::path candidate = document_path_inside(*projekt_folder, plik_path, dokument_id);
        if (present(candidate)) {
            // A recorded file is refused only if its name points to another type. The lookup then
            // goes on with the sources below instead of failing.
            if (!plik_jest_innym_dokumentem_operatu(dokument, candidate)) {
                return candidate;
            }
            console::warning("[OPERAT] Ignoruje plik innego dokumentu dla dok " +
                             py::py_str(dokument_id) + ": " + candidate.string());
        }
    }
    if (file_v2) {
        // Here an absent file moves on to the next key, unlike the saved copies below, where the
        // first path given settles the matter.
        for (const char* key : {"pdf_path", "file_path", "plik_path"}) {
            if (const auto value = path_text(metadata.map().get_or(key))) {
                const stdfs::path candidate =
                    document_path_inside(*projekt_folder, *value, dokument_id);
                if (present(candidate)) {
                    return candidate;
                }
            }
        }
    }
    if (file || file_v2 || typ == "zewnetrzny" || typ == "operat_pdf") {
        for (const char* key :
             {"ostatni_zapis_na_dysku", "saved_file_path", "oryginalny_plik", "original_file"}) {
            if (const auto value = path_text(metadata.map().get_or(key))) {
                // Only the first path given counts.
                const stdfs::path candidate(*value);
                if (present(candidate)) {
                    return candidate;
                }
                break;
            }
        }
    }
    // The search by name is a guess, so it comes last and is limited to these types.
    if (typ == "mapa_porownania" || typ == "szkic_polowy" || typ == "szkic_egib") {
        // Only a file that no other row records can be this document's:
        // one another row names (also one claimed earlier in this run, whose
        // repair or move is committed) is left out of the search.
        const RecordedFiles recorded =
            RecordedFiles::of_project(session, dokument.get_or("projekt_id"), *projekt_folder);
        const auto found =
            znajdz_plik_dokumentu_operatu(dokument, *projekt_folder, listings, &recorded);
        if (found && present(*found)) {
            if (found_by_name != nullptr) {
                *found_by_name = true;
            }
            // Without `repair` the path is returned and the row stays unchanged, so the next call
            // has to search again.
            if (repair) {
                const std::string suffix = path_suffix(*found);
                // The row's own extension is offered first, then that of the file found; a file
                // without one counts as ".pdf".
                const std::string extension = normalize_document_extension(
                    dokument.get_or("rozszerzenie"),
                    Value(suffix.empty() ? std::string(".pdf") : suffix));
                update_document_file_path(session, dokument, *found, *projekt_folder,
                                          Value(extension));
            }
            return found;
        }
    }
    return std::nullopt;
}

// Looks first for a copy with an expected extension, in order of trust in its source, and only
// then for the newest copy with any extension. An expected extension therefore wins over a more
// recent copy of another kind.
std::optional<stdfs::path> znajdz_kopie_tymczasowa_dokumentu(const db::Row& dokument,
                                                             const Value& rozszerzenie) {
    const stdfs::path folder = system_temp_folder();
    std::error_code error;
    if (!stdfs::is_directory(folder, error)) {
        return std::nullopt;
    }
    const std::string prefix = "brenvola_operat_" + py::py_str(dokument.get_or("id"));
    std::vector<std::string> extensions;
    for (const std::string& candidate :
         {normalize_document_extension(rozszerzenie, Value("")),
          normalize_document_extension(dokument.get_or("rozszerzenie"), Value("")),
          normalize_document_extension(
              Value(path_suffix(stdfs::path(py::text_or_empty(dokument.get_or("plik_path"))))),
              Value("")),
          normalize_document_extension(
              Value(path_suffix(stdfs::path(py::text_or_empty(dokument.get_or("nazwa"))))),
              Value(""))}) {
        // Unknown extensions are left out, and repeated ones keep their first place: .pdf from
        // both the argument and the row is tried once.
        if (!candidate.empty() && contains(KNOWN_DOCUMENT_EXTENSIONS, candidate) &&
            std::find(extensions.begin(), extensions.end(), candidate) == extensions.end()) {
            extensions.push_back(candidate);
        }
    }
    for (const std::string& extension : extensions) {
        const stdfs::path path = folder / (prefix + extension);
        if (usable_copy(path)) {
            return path;
        }
    }
    std::optional<stdfs::path> newest;
    std::int64_t newest_time = 0;
    // The dot closes the id; without it the search for document 12 would also accept a copy of
    // document 123.
    const std::string pattern = prefix + ".";
    for (auto it = stdfs::directory_iterator(folder, error);
         !error && it != stdfs::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(pattern, 0) != 0) {
            continue;
        }
        const auto modified = usable_copy(it->path());
        // The test on `newest` accepts the first copy whatever its time. On equal times the one
        // met first stays, and directory order is not defined.
        if (modified && (!newest || *modified > newest_time)) {
            newest = it->path();
            newest_time = *modified;
        }
    }
    return newest;
}

std::optional<stdfs::path> przywroc_brakujacy_plik_z_kopii_tymczasowej(
    const db::Row& dokument, const std::optional<stdfs::path>& full_path,
    const DocumentProgress& progress_callback, const std::optional<stdfs::path>& projekt_folder) {
    // Empty also when the file is already there: the result says whether a file was restored, not
    // whether one exists.
    if (!full_path || full_path->empty() || present(*full_path)) {
        return std::nullopt;
    }
    // The missing file's own extension is tried first, as the copy is to take its place.
    const auto copy = znajdz_kopie_tymczasowa_dokumentu(dokument, Value(path_suffix(*full_path)));
    if (!copy) {
        return std::nullopt;
    }
    try {
        // The copy is written only inside the project folder.
        std::optional<stdfs::path> target;
        if (projekt_folder) {
            target = safe_project_child_path(
                projekt_folder, Value(relative_to_project_folder(*full_path, *projekt_folder)));
        }
        if (!target) {
            // Caught just below, so a path outside the project, or no project folder at all, ends
            // in a warning and an empty result like a failed read or write.
            throw ValueError("sciezka pliku lezy poza folderem projektu: " + full_path->string());
        }
        write_document_file(*target, fs::read_file_bytes(*copy));
    } catch (const std::exception& failure) {
        console::warning("[ODCZYT] Nie udalo sie przywrocic pliku z kopii tymczasowej " +
                         copy->string() + ": " + failure.what());
        return std::nullopt;
    }
    // Outside the try block: an exception from the progress step would reach the caller, though
    // the file is already written.
    emit_document_progress(progress_callback, "temp_restore",
                           "Przywrocono dokument z kopii tymczasowej.", 88);
    console::warning("[ODCZYT] Przywrocono brakujacy plik dokumentu " +
                     py::py_str(dokument.get_or("id")) + " z kopii tymczasowej: " + copy->string());
    // Tests the path the caller asked for, not `target`, so success is reported only if that very
    // path now exists.
    if (present(*full_path)) {
        return full_path;
    }
    return std::nullopt;
}

} // namespace kal::dossier_core::detail
