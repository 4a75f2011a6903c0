// The files that the document rows of a project record: no write of one
// document lands on a file another row names, no search hands one
// document's file to another, and no deletion removes a file still in use.

#include "common/sys/fs.hpp"
#include "common/value/py.hpp"
#include "dossier_core/store/store.hpp"

namespace kal::dossier_core::detail {

namespace {

namespace stdfs = std::filesystem;

} // namespace

std::string RecordedFiles::key(const stdfs::path& path) { return fs::resolved_path(path).string(); }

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
        if (!row[0].is_int()) {
            continue;
        }
        const std::int64_t id = row[0].as_int();
        const std::string plik_path = py::text_or_empty(row[1]);
        if (!plik_path.empty()) {
            out.claim(projekt_folder / plik_path, id);
        }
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

void RecordedFiles::claim(const stdfs::path& path, std::int64_t dokument_id) {
    std::vector<std::int64_t>& ids = m_by_path[key(path)];
    for (const std::int64_t id : ids) {
        if (id == dokument_id) {
            return;
        }
    }
    ids.push_back(dokument_id);
}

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

std::string id_list_text(const std::vector<std::int64_t>& ids) {
    std::string out;
    for (const std::int64_t id : ids) {
        out += (out.empty() ? "" : ", ") + std::to_string(id);
    }
    return out;
}

} // namespace kal::dossier_core::detail
