// Attaching a user's file from disk to a document of the operat.

#include <algorithm>
#include <functional>
#include <system_error>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/sys/clock.hpp"
#include "common/sys/fs.hpp"
#include "common/sys/hash.hpp"
#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "dossier_core/catalogue/detail/internal.hpp"
#include "dossier_core/detail/host_bindings.hpp"
#include "dossier_core/preparation/preparation.hpp"
#include "dossier_core/store/document_store.hpp"
#include "dossier_core/store/store.hpp"

namespace kal::dossier_core {

namespace {

namespace stdfs = std::filesystem;
namespace db = kal::host::database;

constexpr const char* kAttachReason = "podłączenie pliku użytkownika";

/// The relative place of a generated name: the row's name, or the user file's name without its
/// suffix.
std::string generated_target(const db::Row& dokument, const stdfs::path& source,
                             const std::string& extension) {
    const Value typ = dokument.get_or("typ_dokumentu");
    const Value nazwa = dokument.get_or("nazwa");
    const Value name = py::truthy(nazwa) ? nazwa : Value(source.stem().string());
    return detail::subfolder_dokumentu_operatu(typ) + "/" +
           detail::nazwa_pliku_dokumentu_operatu(typ, name, Value(extension));
}

/// A stored path's text read as a path: empty and "." parts left out, so
/// that "PROTOKOLY/p.docx/" names the file "p.docx".
stdfs::path stored_path(const std::string& text) {
    stdfs::path out = !text.empty() && text.front() == '/' ? stdfs::path("/") : stdfs::path();
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('/', start), text.size());
        const std::string part = text.substr(start, end - start);
        if (!part.empty() && part != ".") {
            out /= part;
        }
        start = end + 1;
    }
    return out.empty() ? stdfs::path(".") : out;
}

bool taken(const stdfs::path& path) {
    std::error_code error;
    return stdfs::exists(stdfs::symlink_status(path, error));
}

/// Where the user's bytes go: the target itself when nothing lies there,
/// when the user picked that very file, or when it is the document's own
/// file (`own`) that no other row names; otherwise the document's free name
/// beside it, so that no other file is written over.  A name chosen because
/// it was free comes with the name its further free names are made from.
struct AttachTarget {
    stdfs::path path;
    std::optional<stdfs::path> free_from;
};

AttachTarget free_target(const stdfs::path& source, const stdfs::path& target, bool own,
                         const detail::RecordedFiles& recorded, const Value& dokument_id) {
    if (!taken(target)) {
        return {target, target};
    }
    if (fs::resolved_path(source) == target) {
        return {target, std::nullopt};
    }
    if (own && !recorded.recorded_by_other(target, dokument_id)) {
        return {target, std::nullopt};
    }
    return {detail::collision_free_path(target, dokument_id), target};
}

/// Writes the user's bytes at a free target: the name claimed in the same
/// step that puts the complete file there; when another took it meanwhile,
/// the next free name is.  Returns where the bytes lie.
stdfs::path copy_into_free_place(const AttachTarget& target, const std::string& bytes,
                                 const Value& dokument_id) {
    fs::make_folders(target.path.parent_path());
    fs::TempFile temp = fs::make_temp_file_in(target.path.parent_path(), "kalviron_");
    temp.meant_for(target.path);
    temp.write(bytes);
    stdfs::path claimed = target.path;
    while (!temp.commit_new(claimed)) {
        claimed = detail::collision_free_path(*target.free_from, dokument_id);
    }
    return claimed;
}

/// Whether `target` is the file that `rel` (stored in the row) names.
bool names(const stdfs::path& projekt_folder, const Value& rel, const stdfs::path& target) {
    if (!rel.is_str() || rel.as_str().empty()) {
        return false;
    }
    const auto own = detail::safe_project_child_path(projekt_folder, rel);
    return own && *own == target;
}

/// Where the user's bytes for the document go: the project path
/// `rel_target` (refused when it leads out of the project folder), or its
/// free name beside it when another file lies there.  `own_rel` is what the
/// row records of its file now.
AttachTarget document_target(db::DbSession& session, const db::OperatDokument& dokument,
                             const stdfs::path& projekt_folder, const Value& rel_target,
                             const Value& own_rel, const stdfs::path& source_path) {
    const auto named = detail::safe_project_child_path(projekt_folder, rel_target);
    if (!named) {
        throw detail::OutsideProjectPathError(
            "Ścieżka pliku dokumentu " + py::py_str(dokument.get_or("id")) +
            " prowadzi poza folder projektu: " + py::py_str(rel_target));
    }
    const auto recorded =
        detail::RecordedFiles::of_project(session, dokument.get_or("projekt_id"), projekt_folder);
    return free_target(source_path, *named, names(projekt_folder, own_rel, *named), recorded,
                       dokument.get_or("id"));
}

/// The user's bytes put in place as a new version of the document: its
/// previous content (the file `own_rel` names, or its content columns)
/// archived first, `update` given the relative path and the history
/// entries to record (one for a version found unnamed, `stored` being the
/// metadata read, then the new one), and the row committed.  Bytes that go
/// over a file are renamed onto it only after the commit; a failure on the
/// way puts the previous content back.  Returns where the bytes lie.
stdfs::path attach_as_version(db::DbSession& session, db::OperatDokument& dokument,
                              const stdfs::path& projekt_folder, const Value& rel_target,
                              const Value& own_rel, const stdfs::path& source_path,
                              const std::string& bytes, const Value& stored,
                              const std::function<void(const std::string&, const Value&)>& update) {
    namespace archive = kal::host::revision_archive;
    const auto revisions = detail::bind_revision_archive(
        {"archiwizuj_plik", "archiwizuj_bytes", "przygotuj_zapis", "przywroc"});
    const Value id = dokument.get_or("id");
    const AttachTarget place =
        document_target(session, dokument, projekt_folder, rel_target, own_rel, source_path);
    std::optional<stdfs::path> previous;
    if (py::truthy(own_rel)) {
        previous = detail::safe_project_child_path(projekt_folder, own_rel);
    }
    if (previous) {
        detail::finish_interrupted_replacement(*previous, stored.get_or("historia_wersji"), id,
                                               projekt_folder);
    }
    const bool has_blob = detail::document_has_blob(session, id);
    Value existing = Value::map();
    existing.set("id", id);
    existing.set("nazwa", dokument.get_or("nazwa"));
    existing.set("rozszerzenie", dokument.get_or("rozszerzenie"));
    existing.set("has_blob", Value(has_blob));
    const Value record =
        detail::archive_previous_content(session, projekt_folder, previous, existing,
                                         archive::ArchiveRequest{id, kAttachReason, "kalviron"});
    const bool archived = record.is_map() && !record.empty();
    const Value found = detail::found_version_entry(
        projekt_folder, stored, archived ? record.get_or("poprzedni_sha256") : Value(), record,
        own_rel, id, kAttachReason, "kalviron");
    std::error_code error;
    const bool target_was_file =
        !place.free_from && stdfs::is_regular_file(stdfs::symlink_status(place.path, error));
    // The user picked the very file the document uses: nothing is written.
    const bool same_file = !place.free_from && fs::resolved_path(source_path) == place.path;
    stdfs::path target = place.path;
    detail::remove_store_temp_files(target.parent_path(), session);
    std::shared_ptr<archive::PendingWrite> pending;
    std::optional<detail::RowBefore> before;
    try {
        if (place.free_from) {
            target = copy_into_free_place(place, bytes, id);
        } else if (!same_file) {
            fs::make_folders(target.parent_path());
            if (target_was_file) {
                before = detail::RowBefore::read(session, id, has_blob);
                pending = revisions->przygotuj_zapis(target, bytes);
            } else {
                detail::write_document_file(target, bytes);
            }
        }
        const std::string relative = detail::relative_to_project_folder(target, projekt_folder);
        const Value entry =
            detail::version_history_entry(record, own_rel, relative, hash::sha256_hex(bytes),
                                          "plik_uzytkownika", kAttachReason, "kalviron");
        Value entries = Value::list();
        if (!found.is_none()) {
            entries.push_back(found);
        }
        entries.push_back(entry);
        update(relative, entries);
        session.commit();
    } catch (...) {
        session.rollback();
        pending.reset();
        detail::undo_version(*revisions, target, record, target_was_file);
        throw;
    }
    if (pending) {
        try {
            pending->commit();
        } catch (...) {
            detail::undo_committed_version(session, *revisions, target, record, pending->renamed(),
                                           *before);
            throw;
        }
    }
    return target;
}

/// `meta` with `entries` appended to its "historia_wersji".
void add_history_entries(Value& meta, const Value& entries) {
    Value history = meta.get_or("historia_wersji");
    if (!history.is_list()) {
        history = Value::list();
    }
    for (const Value& entry : entries.elements()) {
        history.push_back(entry);
    }
    meta.set("historia_wersji", history);
}

} // namespace

std::string podlacz_plik_dokumentu_z_dysku(const Value& dokument_id,
                                           const stdfs::path& source_path) {
    std::error_code error;
    if (!stdfs::is_regular_file(source_path, error)) {
        throw FileNotFoundError("Nie znaleziono wskazanego pliku: " + source_path.string());
    }
    const std::string bytes = fs::read_file_bytes(source_path);
    if (bytes.empty()) {
        throw ValueError("Wskazany plik jest pusty.");
    }
    db::DbSession session(detail::bound().database->engine);
    // The one writer from reading the row to its commit.
    const detail::WriterHold hold = detail::begin_writing(session);
    auto dokument =
        session.query<db::OperatDokument>()
            .options(db::load_only({"id", "projekt_id", "typ_dokumentu", "nazwa", "storage_type",
                                    "plik_path", "rozszerzenie", "metadane_json"}))
            .filter(db::col("id") == dokument_id)
            .first();
    if (!dokument) {
        throw ValueError("Nie znaleziono dokumentu w bazie.");
    }
    const auto projekt_folder = detail::document_project_folder(session, *dokument);
    if (!projekt_folder) {
        throw ValueError("Projekt nie ma dostepnego folderu na dysku.");
    }
    const std::string extension =
        detail::normalize_document_extension(Value(detail::path_suffix(source_path)),
                                             Value(detail::normalize_document_extension(
                                                 dokument->get_or("rozszerzenie"), Value(".bin"))));

    if (dokument->get_or("storage_type") == Value("file_v2") &&
        dokument->get_or("typ_dokumentu") == Value("import_protokol_zestaw")) {
        // A protocol set holds a PDF: any other file would stand under its name.
        if (extension != ".pdf") {
            throw ValueError("Zestaw protokolow wymaga pliku PDF.");
        }
        Value meta = detail::metadata_for_new_version(dokument->get_or("metadane_json"),
                                                      dokument->get_or("id"));
        const Value stored = meta;
        const Value pdf_path = meta.get_or("pdf_path");
        const Value rel_target = py::truthy(pdf_path)
                                     ? pdf_path
                                     : Value(generated_target(*dokument, source_path, extension));
        const stdfs::path target = attach_as_version(
            session, *dokument, *projekt_folder, rel_target, pdf_path, source_path, bytes, stored,
            [&](const std::string& relative, const Value& entries) {
                meta.set("pdf_path", Value(relative));
                meta.set("data_modyfikacji", Value(detail::metadata_time_now()));
                add_history_entries(meta, entries);
                dokument->set("metadane_json", Value(detail::dump_metadata(meta)));
                dokument->set("dokument_pdf", Value());
                dokument->set("data_modyfikacji", Value(detail::local_now()));
            });
        console::progress("[OPERAT] Podlaczono PDF zestawu z pliku uzytkownika: " +
                          detail::relative_to_project_folder(target, *projekt_folder));
        return target.string();
    }

    const std::string plik_path = py::text_or_empty(dokument->get_or("plik_path"));
    const std::string rel_target =
        !plik_path.empty()
            ? text::replace_all(detail::dopasuj_rozszerzenie_pliku(
                                    Value(stored_path(plik_path).string()), Value(extension))
                                    .string(),
                                "\\", "/")
            : generated_target(*dokument, source_path, extension);
    Value meta =
        detail::metadata_for_new_version(dokument->get_or("metadane_json"), dokument->get_or("id"));
    const Value stored = meta;
    const stdfs::path target = attach_as_version(
        session, *dokument, *projekt_folder, Value(rel_target), Value(plik_path), source_path,
        bytes, stored, [&](const std::string& relative, const Value& entries) {
            add_history_entries(meta, entries);
            dokument->set("metadane_json", Value(detail::dump_metadata(meta)));
            dokument->set("plik_path", Value(relative));
            dokument->set("storage_type", Value("file"));
            dokument->set("rozszerzenie",
                          Value(detail::normalize_document_extension(
                              Value(detail::path_suffix(relative)), Value(extension))));
            dokument->set("data_modyfikacji", Value(detail::local_now()));
            detail::wyczysc_wszystkie_bloby_dokumentu(*dokument);
        });
    console::progress("[OPERAT] Podlaczono dokument z pliku uzytkownika: " +
                      detail::relative_to_project_folder(target, *projekt_folder));
    return target.string();
}

} // namespace kal::dossier_core
