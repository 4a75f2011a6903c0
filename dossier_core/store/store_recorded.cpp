// The files that the document rows of a project record: no write of one
// document lands on a file another row names, no search hands one
// document's file to another, and no deletion removes a file still in use.

#include "common/core/plugin.hpp"
#include "common/sys/fs.hpp"
#include "common/value/py.hpp"
#include "dossier_core/store/document_store.hpp"
#include "dossier_core/store/store.hpp"

namespace kal::dossier_core::detail {

namespace {

namespace stdfs = std::filesystem;

} // namespace

// Both claim and others build their keys here, so different spellings of a path are compared in
// their resolved form.
std::string RecordedFiles::key(const stdfs::path& path) { return fs::resolved_path(path).string(); }

// Collects the paths in one pass over the project's rows. The result is a picture of that moment:
// rows changed later are not in it. Without a project it is empty and nothing is queried.
RecordedFiles RecordedFiles::of_project(db::DbSession& session, const Value& projekt_id,
                                        const stdfs::path& projekt_folder) {
    RecordedFiles out;
    if (projekt_id.is_none()) {
        return out;
    }
    const auto rows =
        session
            .query_columns(db::OperatDokument::info(),
                           {db::col("id"), db::col("plik_path"), db::col("storage_type")})
            .filter(db::col("projekt_id") == projekt_id)
            .all();
    for (const auto& row : rows) {
        // Claims are held by integer id, so a row without one cannot be recorded.
        if (!row[0].is_int()) {
            continue;
        }
        const std::int64_t id = row[0].as_int();
        const std::string plik_path = py::text_or_empty(row[1]);
        // An empty path must be skipped, because joined to the folder it would claim the project
        // folder itself. A stored absolute path replaces the folder when joined, so such a row
        // claims the place it really names.
        if (!plik_path.empty()) {
            out.claim(projekt_folder / plik_path, id);
        }
        // Rows of this storage type can name a second file in their metadata and then claim both
        // paths. The metadata is loaded for these rows alone, not with the query above.
        if (row[2] == Value("file_v2")) {
            const Value meta =
                metadata_dict(Value(load_document_metadata_json(session, row[0]).value_or("")));
            const Value pdf_path = meta.get_or("pdf_path");
            if (pdf_path.is_str() && !pdf_path.as_str().empty()) {
                out.claim(projekt_folder / pdf_path.as_str(), id);
            }
        }
    }
    return out;
}

// An id is kept once per path, even when a row's plik_path and pdf_path resolve to the same file.
void RecordedFiles::claim(const stdfs::path& path, std::int64_t dokument_id) {
    std::vector<std::int64_t>& ids = m_by_path[key(path)];
    for (const std::int64_t id : ids) {
        if (id == dokument_id) {
            return;
        }
    }
    ids.push_back(dokument_id);
}

// For a path claimed by 4 and 7, asking as document 4 gives 7. An id that is not an integer
// excludes nobody, so both are returned.
std::vector<std::int64_t> RecordedFiles::others(const stdfs::path& path,
                                                const Value& dokument_id) const {
    std::vector<std::int64_t> out;
    const auto found = m_by_path.find(key(path));
    if (found == m_by_path.end()) {
        return out;
    }
    for (const std::int64_t id : found->second) {
        if (!dokument_id.is_int() || id != dokument_id.as_int()) {
            out.push_back(id);
        }
    }
    return out;
}

bool RecordedFiles::recorded_by_other(const stdfs::path& path, const Value& dokument_id) const {
    return !others(path, dokument_id).empty();
}

// Gives "4, 7" for the ids 4 and 7, and an empty text for an empty list.
std::string id_list_text(const std::vector<std::int64_t>& ids) {
    std::string out;
    for (const std::int64_t id : ids) {
        out += (out.empty() ? "" : ", ") + std::to_string(id);
    }
    return out;
}

} // namespace kal::dossier_core::detail

namespace kal::dossier_core {

// Searches the projects for a document whose current or archived file is the given one, and
// returns a Polish phrase naming it. Rows are read by rising id, so within a project the lowest id
// that matches wins.
std::optional<std::string> dokument_pliku_w_katalogu(const std::filesystem::path& file) {
    namespace db = kal::host::database;
    const auto api = plugin::Registry::instance().find<db::Api>(db::MODULE_NAME);
    // Without a usable database the answer is the same as for a file no document names; a caller
    // cannot tell the two apart.
    if (!api || !api->engine || api->engine->database_path().empty()) {
        return std::nullopt;
    }
    const std::string key = fs::resolved_path(file).string();
    // Missing, non-text and empty paths name no file. Without the check for empty text, the path
    // would resolve to the folder itself.
    auto names = [&key](const std::filesystem::path& folder, const Value& rel) {
        return rel.is_str() && !rel.as_str().empty() &&
               fs::resolved_path(folder / rel.as_str()).string() == key;
    };
    db::DbSession session(api->engine);
    const auto projects =
        session.query_columns(db::Projekt::info(), {db::col("id"), db::col("folder_path")}).all();
    for (const auto& project : projects) {
        const auto found = detail::project_folder_of(session, project[0], project[1]);
        // Leaves out projects whose folder is unknown or does not hold the file before their
        // documents are queried.
        if (!found || !fs::is_within(file, *found)) {
            continue;
        }
        const std::filesystem::path folder = *found;
        const auto rows =
            session
                .query_columns(db::OperatDokument::info(),
                               {db::col("id"), db::col("nazwa"), db::col("plik_path")})
                .filter(db::col("projekt_id") == project[0])
                .order_by(db::asc(db::col("id")))
                .all();
        for (const auto& row : rows) {
            // Reads "dokumentu 5 (Mapa)", or just "dokumentu 5" when the row has no name.
            const std::string document =
                "dokumentu " + py::py_str(row[0]) +
                (py::truthy(row[1]) ? " (" + py::py_str(row[1]) + ")" : std::string());
            // Metadata is loaded for each row whatever its storage type, since the version history
            // is kept there too.
            const Value meta = detail::metadata_dict(
                Value(detail::load_document_metadata_json(session, row[0]).value_or("")));
            if (names(folder, row[2]) || names(folder, meta.get_or("pdf_path"))) {
                return document;
            }
            const Value history = meta.get_or("historia_wersji");
            if (!history.is_list()) {
                continue;
            }
            // The current paths of a row were checked first, so a file that is both current and in
            // the history is reported as the document, not as an archived version.
            for (const Value& entry : history) {
                if (entry.is_map() && names(folder, entry.get_or("archiwum"))) {
                    return "archiwalnej wersji " + document;
                }
            }
        }
    }
    return std::nullopt;
}

} // namespace kal::dossier_core
