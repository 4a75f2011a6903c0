// A new version of a stored document: the previous content handed to the
// version archive, the new file written in one step, the row pointed at it
// and the version history extended.

#include <exception>
#include <system_error>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/sys/clock.hpp"
#include "common/sys/fs.hpp"
#include "common/value/py.hpp"
#include "dossier_core/catalogue/detail/internal.hpp"
#include "dossier_core/detail/host_bindings.hpp"
#include "dossier_core/preparation/preparation.hpp"
#include "dossier_core/store/document_store.hpp"
#include "dossier_core/store/store.hpp"
#include "dossier_core/technical_report/report_database.hpp"

namespace kal::dossier_core {

namespace detail {

namespace {

namespace stdfs = std::filesystem;
namespace archive = kal::host::revision_archive;

constexpr const char* kUnsafeTarget =
    "Nie mozna ustalic bezpiecznej sciezki docelowej w folderze projektu.";

bool exists_here(const stdfs::path& path) {
    std::error_code error;
    return stdfs::exists(stdfs::symlink_status(path, error));
}

bool regular_file_here(const stdfs::path& path) {
    std::error_code error;
    return stdfs::is_regular_file(stdfs::symlink_status(path, error));
}

/// The path of `rel` inside the project folder, links resolved; ValueError
/// when it would lie outside.
stdfs::path contained(const stdfs::path& projekt_folder, const std::string& rel) {
    const auto path = safe_project_child_path(projekt_folder, Value(rel));
    if (!path) {
        throw ValueError(kUnsafeTarget);
    }
    return *path;
}

/// The previous file of the record: its stored path inside the project
/// folder (not the folder itself), or nothing.
std::optional<stdfs::path> previous_file(const stdfs::path& projekt_folder,
                                         const Value& plik_path) {
    if (!py::truthy(plik_path)) {
        return std::nullopt;
    }
    auto previous = safe_project_child_path(projekt_folder, plik_path);
    if (previous && *previous == fs::resolved_path(projekt_folder)) {
        return std::nullopt;
    }
    return previous;
}

/// Where the new version goes (Algorithms, step 3): the path, and, for a
/// name chosen because it was free, the name its free names are made from
/// (the version then claims it when it is written, claim_free_name()).  A
/// place that another row names is taken even by this document's previous
/// file: the new version then goes under the collision name, and the other
/// document keeps its file.
struct VersionTarget {
    stdfs::path path;
    std::optional<stdfs::path> free_from;
};

VersionTarget version_target(const stdfs::path& projekt_folder,
                             const std::optional<stdfs::path>& previous, const Value& typ_dokumentu,
                             const std::string& filename, const std::string& extension,
                             const Value& dokument_id, const RecordedFiles& recorded) {
    if (previous) {
        const stdfs::path fitted =
            dopasuj_rozszerzenie_pliku(Value(previous->string()), Value(extension));
        if (recorded.recorded_by_other(fitted, dokument_id)) {
            return {contained(projekt_folder,
                              relative_to_project_folder(collision_free_path(fitted, dokument_id),
                                                         projekt_folder)),
                    fitted};
        }
        if (fitted == *previous) {
            return {*previous, std::nullopt};
        }
        if (exists_here(fitted) && fs::resolved_path(fitted) != *previous) {
            return {collision_free_path(fitted, dokument_id), fitted};
        }
        const stdfs::path place =
            contained(projekt_folder, relative_to_project_folder(fitted, projekt_folder));
        // A link standing for the previous file is rewritten as that file.
        return {place, exists_here(fitted) ? std::nullopt : std::optional<stdfs::path>(fitted)};
    }
    // Whatever lies at the name, a link included (also one leading out of the
    // folder), takes it; the free name beside it is checked like any other.
    const std::string subfolder = subfolder_dokumentu_operatu(typ_dokumentu);
    const std::string rel =
        subfolder + "/" + fs::fitted_file_name(projekt_folder / subfolder, filename);
    const stdfs::path named = projekt_folder / rel;
    if (!exists_here(named) && !recorded.recorded_by_other(named, dokument_id)) {
        return {contained(projekt_folder, rel), named};
    }
    return {contained(projekt_folder, relative_to_project_folder(
                                          collision_free_path(named, dokument_id), projekt_folder)),
            named};
}

/// Claims the free name `target` in one step (an empty file created there
/// only when nothing is, which the version then replaces); when another save
/// took it in the meantime, the next free name made from `free_from`.
/// Returns the name claimed.
stdfs::path claim_free_name(const stdfs::path& projekt_folder, stdfs::path target,
                            const stdfs::path& free_from, const Value& dokument_id) {
    fs::make_folders(target.parent_path());
    fs::TempFile claim = fs::make_temp_file_in(target.parent_path(), "kalviron_");
    while (!claim.commit_new(target)) {
        target = contained(projekt_folder,
                           relative_to_project_folder(collision_free_path(free_from, dokument_id),
                                                      projekt_folder));
        fs::make_folders(target.parent_path());
    }
    return target;
}

bool non_empty_record(const Value& record) { return record.is_map() && !record.empty(); }

/// Says so when the row records a file that leads out of the project
/// folder: the new version goes inside it, and that file is left alone.
void note_path_leading_out(const stdfs::path& projekt_folder, const Value& plik_path,
                           const std::optional<stdfs::path>& previous) {
    if (previous || !py::truthy(plik_path) || safe_project_child_path(projekt_folder, plik_path)) {
        return;
    }
    console::warning("[ZAPIS] Zapisana ścieżka pliku dokumentu " + py::py_str(plik_path) +
                     " prowadzi poza folder projektu: tego pliku nie zarchiwizowano ani nie "
                     "zmieniono, nowa wersja trafia do folderu projektu.");
}

/// Removes the previous file once the row names the new version: only a
/// regular file the archive took, other than the new one and named by no
/// other row.  The row is committed by then, so a failure is only logged.
void remove_replaced_file(const std::optional<stdfs::path>& previous, const stdfs::path& target,
                          bool archived, const RecordedFiles& recorded, const Value& dokument_id) {
    if (!previous || !archived || recorded.recorded_by_other(*previous, dokument_id)) {
        return;
    }
    try {
        if (regular_file_here(*previous) &&
            fs::resolved_path(*previous) != fs::resolved_path(target)) {
            remove_replaced_version_file(*previous);
        }
    } catch (const std::exception& failure) {
        console::warning("[ZAPIS] Nie usunieto poprzedniego pliku " + previous->string() +
                         " (jego tresc jest w archiwum wersji): " + failure.what());
    }
}

} // namespace

std::function<void(const stdfs::path&)> remove_replaced_version_file = [](const stdfs::path& path) {
    stdfs::remove(path);
};

stdfs::path collision_free_path(const stdfs::path& taken, const Value& dokument_id) {
    const std::string name = taken.filename().string();
    const std::size_t dot = name.rfind('.');
    const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string suffix = dot == std::string::npos ? std::string() : name.substr(dot);
    const std::string base = stem + "__dok" + py::py_str(dokument_id);
    const stdfs::path folder = taken.parent_path();
    stdfs::path candidate = folder / fs::fitted_file_name(folder, base + suffix);
    for (int n = 2; exists_here(candidate); ++n) {
        if (n > 100000) {
            throw OsError("Brak wolnej nazwy pliku dla " + taken.string());
        }
        candidate = folder / fs::fitted_file_name(folder, base + "_" + std::to_string(n) + suffix);
    }
    return candidate;
}

Value archive_previous_content(db::DbSession& session, const stdfs::path& projekt_folder,
                               const std::optional<stdfs::path>& previous, const Value& existing,
                               const archive::ArchiveRequest& request) {
    const auto revisions = bind_revision_archive({"archiwizuj_plik", "archiwizuj_bytes"});
    if (const auto copies =
            fs::safe_child_path(projekt_folder, std::string(archive::ARCHIVE_FOLDER) + "/dok_" +
                                                    py::py_str(existing.get_or("id")))) {
        remove_store_temp_files(*copies, session);
    }
    if (previous && regular_file_here(*previous)) {
        return revisions->archiwizuj_plik(projekt_folder, *previous, request);
    }
    if (!py::truthy(existing.get_or("has_blob"))) {
        return Value();
    }
    const Value dokument_id = existing.get_or("id");
    std::optional<std::string> content;
    std::optional<std::string> fetched_extension;
    if (const auto row = load_operat_dokument_light(session, dokument_id)) {
        const BlobPayload payload = fetch_blob_payload_for_document(session, *row);
        if (payload.bytes.is_str()) {
            content = payload.bytes.as_str();
        }
        fetched_extension = payload.extension;
    }
    const Value stored_name = existing.get_or("nazwa");
    const std::string name =
        py::truthy(stored_name) ? py::py_str(stored_name) : "dokument_" + py::py_str(dokument_id);
    const Value rozszerzenie = existing.get_or("rozszerzenie");
    const std::string archived_extension = fetched_extension && !fetched_extension->empty()
                                               ? *fetched_extension
                                           : py::truthy(rozszerzenie) ? py::py_str(rozszerzenie)
                                                                      : std::string(".bin");
    return revisions->archiwizuj_bytes(projekt_folder, content, name, archived_extension, request);
}

Value version_history_entry(const Value& record, const Value& poprzedni_plik,
                            const std::string& nowy_plik, const std::string& nowy_sha256,
                            const std::string& zrodlo, const std::string& powod,
                            const std::string& wykonal) {
    const bool archived = non_empty_record(record);
    Value entry = Value::map();
    entry.set("data", Value(clock::format(local_now(), "%Y-%m-%dT%H:%M:%S")));
    entry.set("archiwum", archived ? record.get_or("archiwum") : Value());
    entry.set("poprzedni_plik", poprzedni_plik);
    entry.set("poprzedni_sha256", archived ? record.get_or("poprzedni_sha256") : Value());
    entry.set("nowy_plik", Value(nowy_plik));
    entry.set("nowy_sha256", Value(nowy_sha256));
    entry.set("zrodlo", Value(zrodlo));
    entry.set("powod", Value(powod));
    entry.set("wykonal", Value(wykonal));
    return entry;
}

void undo_version(const archive::Api& revisions, const stdfs::path& target, const Value& record,
                  bool target_was_file) {
    revisions.przywroc(target, record, target_was_file);
    // The previous content is back where it was: its copy is no version.
    WrittenFiles copy;
    copy.archived(record);
    copy.undo();
}

Value zastap_dokument_operatu(db::DbSession& session, const Value& projekt_id,
                              const Value& existing, const stdfs::path& projekt_folder,
                              const Value& typ_dokumentu, const Value& nazwa,
                              const std::string& dokument_bytes, const Value& metadane,
                              const std::string& wykonal, const std::string& powod, SaveSet* set) {
    const auto revisions = bind_revision_archive(
        {"archiwizuj_plik", "archiwizuj_bytes", "zapisz_atomowo", "przygotuj_zapis", "przywroc"});
    const Value dokument_id = existing.get_or("id");
    const std::string filename = nazwa_pliku_dokumentu_operatu(typ_dokumentu, nazwa);
    const std::string extension = extension_for_document_filename(Value(filename), typ_dokumentu);
    const Value poprzedni_plik = existing.get_or("plik_path");
    const std::optional<stdfs::path> previous = previous_file(projekt_folder, poprzedni_plik);
    // The history names every earlier version: metadata that cannot be
    // read stops the save before anything is touched.
    const auto text = load_document_metadata_json(session, dokument_id, std::nullopt);
    Value stored = metadata_for_new_version(text ? Value(*text) : Value(), dokument_id);
    const Value stored_before = stored;
    // A version committed by a run killed before its rename is put in place
    // first: it is the previous version this save archives.
    if (previous) {
        finish_interrupted_replacement(*previous, stored.get_or("historia_wersji"), dokument_id,
                                       projekt_folder);
    }
    // The row, its file and its metadata are read and written under the one
    // transaction the caller began as the writer: a save running beside this
    // one finds this version in place and archives it in its turn.
    const RecordedFiles recorded = RecordedFiles::of_project(session, projekt_id, projekt_folder);
    const VersionTarget chosen = version_target(projekt_folder, previous, typ_dokumentu, filename,
                                                extension, dokument_id, recorded);
    stdfs::path target = chosen.path;
    const archive::ArchiveRequest request{dokument_id, powod, wykonal};
    note_path_leading_out(projekt_folder, poprzedni_plik, previous);

    const Value record =
        archive_previous_content(session, projekt_folder, previous, existing, request);
    const bool archived = non_empty_record(record);
    // A free name is claimed by this save alone: nothing of another lies there.
    const bool target_was_file = !chosen.free_from && regular_file_here(target);
    const Value found = found_version_entry(projekt_folder, stored,
                                            archived ? record.get_or("poprzedni_sha256") : Value(),
                                            record, poprzedni_plik, dokument_id, powod, wykonal);

    // The previous file stays until the row names the new one: a failure on
    // the way leaves the row with the file it names.  Written over in place,
    // it gets the new bytes only after the commit, once a committed entry
    // names its archive copy.
    std::string nowy_sha256;
    std::shared_ptr<archive::PendingWrite> pending;
    std::optional<RowBefore> before;
    clear_store_temp_files(set, target.parent_path(), session);
    try {
        if (chosen.free_from) {
            target = claim_free_name(projekt_folder, target, *chosen.free_from, dokument_id);
        }
        if (target_was_file || set != nullptr) {
            before = RowBefore::read(session, dokument_id, py::truthy(existing.get_or("has_blob")));
        }
        if (target_was_file) {
            pending = revisions->przygotuj_zapis(target, dokument_bytes);
            nowy_sha256 = pending->digest();
        } else {
            nowy_sha256 = revisions->zapisz_atomowo(target, dokument_bytes);
        }
    } catch (...) {
        pending.reset();
        undo_version(*revisions, target, record, target_was_file);
        throw;
    }
    const std::string relative = relative_to_project_folder(target, projekt_folder);

    const Value entry = version_history_entry(record, poprzedni_plik, relative, nowy_sha256,
                                              "generator", powod, wykonal);

    try {
        if (metadane.is_map()) {
            for (const std::string& key : metadane.keys()) {
                stored.set(key, metadane[key]);
            }
        }
        Value history = stored.get_or("historia_wersji");
        if (!history.is_list()) {
            history = Value::list();
        }
        if (!found.is_none()) {
            history.push_back(found);
        }
        history.push_back(entry);
        stored.set("historia_wersji", history);

        std::map<std::string, Value> changes = {
            {"metadane_json", Value(dump_metadata(stored))},
            {"nazwa", nazwa},
            {"plik_path", Value(relative)},
            {"storage_type", Value("file")},
            {"rozszerzenie", Value(extension)},
            {"data_modyfikacji", Value(local_now())},
        };
        if (py::truthy(existing.get_or("has_blob"))) {
            changes["dokument_docx"] = Value();
            changes["dokument_pdf"] = Value();
            changes["dokument_zewnetrzny"] = Value();
        }
        if (existing.get_or("kategoria_operatu").is_none()) {
            if (const auto kategoria = extract_kategoria_operatu(typ_dokumentu, metadane)) {
                changes["kategoria_operatu"] = Value(*kategoria);
            }
        }
        session.query<db::OperatDokument>().filter(db::col("id") == dokument_id).update(changes);
        if (set == nullptr) {
            session.commit();
        }
    } catch (...) {
        if (set == nullptr) {
            session.rollback();
        }
        pending.reset();
        undo_version(*revisions, target, record, target_was_file);
        throw;
    }
    Value result = Value::map();
    result.set("dokument_id", dokument_id);
    result.set("nowa_wersja", Value(true));
    result.set("plik", Value(relative));
    result.set("archiwum", record.is_map() ? record : Value());
    const auto finished = [=] {
        remove_replaced_file(previous, target, archived, recorded, dokument_id);
        review_unnamed_archive_copies(projekt_folder, stored.get_or("historia_wersji"),
                                      dokument_id);
        if (typ_dokumentu.is_str() && typ_dokumentu.as_str() == "operat_pdf") {
            archiwizuj_zapisane_eksporty_operatu(projekt_folder, stored_before, target, dokument_id,
                                                 wykonal);
            overwrite_saved_operat_pdf_exports(stored_before, dokument_bytes, target);
        }
        console::progress("[ZAPIS] Nowa wersja dokumentu ID=" + py::py_str(dokument_id) + " (" +
                          relative + "); poprzednia w archiwum: " +
                          (archived ? py::py_str(record.get_or("archiwum")) : "-"));
        snapshot_generated_document_sources(projekt_id, dokument_id, typ_dokumentu);
    };
    if (set != nullptr) {
        // Written over in place, the file is the set's to put in place: its
        // undoing then only takes the archive copy back.
        set->written([=, in_place = pending != nullptr] {
            if (in_place) {
                WrittenFiles copy;
                copy.archived(record);
                copy.undo();
            } else {
                try {
                    undo_version(*revisions, target, record, false);
                } catch (const std::exception& failure) {
                    console::warning("[ZAPIS] Nie przywrócono poprzedniej wersji " +
                                     target.string() + ": " + failure.what());
                }
            }
        });
        if (pending) {
            set->pending(pending);
        }
        set->row_back([before = *before](db::DbSession& again) { before.write_back(again); });
        set->after(finished);
        return result;
    }
    if (pending) {
        try {
            pending->commit();
        } catch (...) {
            undo_committed_version(session, *revisions, target, record, pending->renamed(),
                                   *before);
            throw;
        }
    }
    finished();
    return result;
}

void archiwizuj_zapisane_eksporty_operatu(const stdfs::path& projekt_folder, const Value& meta,
                                          const std::optional<stdfs::path>& primary_path,
                                          const Value& doc_id, const std::string& wykonal) {
    const auto revisions = bind_revision_archive({"archiwizuj_plik"});
    const archive::ArchiveRequest request{doc_id, "eksport operatu PDF zastapiony nowa wersja",
                                          wykonal};
    for (const stdfs::path& copy : metadata_export_paths(meta)) {
        try {
            if (primary_path && !primary_path->empty() &&
                fs::resolved_path(copy) == fs::resolved_path(*primary_path)) {
                continue;
            }
            revisions->archiwizuj_plik(projekt_folder, copy, request);
        } catch (const OsError& failure) {
            console::warning("[ZAPIS] Nie udalo sie zarchiwizowac eksportu operatu PDF " +
                             copy.string() + ": " + failure.what());
        } catch (const stdfs::filesystem_error& failure) {
            console::warning("[ZAPIS] Nie udalo sie zarchiwizowac eksportu operatu PDF " +
                             copy.string() + ": " + failure.what());
        }
    }
}

} // namespace detail

namespace db = kal::host::database;

Value zastap_dokument_operatu_po_id(const Value& dokument_id, const std::string& dokument_bytes,
                                    const Value& metadane, const std::string& wykonal,
                                    const std::string& powod) {
    Value id;
    try {
        id = Value(py::py_int(dokument_id));
    } catch (const kal::Error&) {
        throw ValueError("Brak dokumentu operatu " + py::py_str(dokument_id) + ".");
    }
    Value existing = Value::map();
    Value projekt_id;
    Value typ_dokumentu;
    Value nazwa;
    std::optional<std::filesystem::path> projekt_folder;
    db::DbSession session(detail::bound().database->engine);
    const detail::WriterHold hold = detail::begin_writing(session);
    {
        const auto row =
            session
                .query_columns(db::OperatDokument::info(),
                               {db::col("id"), db::col("projekt_id"), db::col("typ_dokumentu"),
                                db::col("nazwa"), db::col("plik_path"), db::col("rozszerzenie"),
                                db::col("storage_type"), db::col("kategoria_operatu")})
                .filter(db::col("id") == id)
                .first();
        if (!row) {
            throw ValueError("Brak dokumentu operatu " + py::py_str(dokument_id) + ".");
        }
        projekt_id = (*row)[1];
        typ_dokumentu = (*row)[2];
        nazwa = (*row)[3];
        const auto projekt = projekt_bez_ciezkich_kolumn(session, projekt_id);
        projekt_folder = require_project_folder_for_write(session, projekt);
        existing.set("id", (*row)[0]);
        existing.set("nazwa", nazwa);
        existing.set("metadane", Value::map());
        existing.set("plik_path", (*row)[4]);
        existing.set("rozszerzenie", (*row)[5]);
        existing.set("storage_type", (*row)[6]);
        existing.set("kategoria_operatu", (*row)[7]);
        existing.set("has_blob", Value(detail::document_has_blob(session, id)));
    }
    if (!projekt_folder) {
        throw ValueError("Projekt nie ma folderu - podmiana dokumentu wymaga folderu projektu.");
    }
    const Value merged = metadane.is_map() ? metadane : Value::map();
    return detail::zastap_dokument_operatu(session, projekt_id, existing, *projekt_folder,
                                           typ_dokumentu, nazwa, dokument_bytes, merged, wykonal,
                                           powod);
}

} // namespace kal::dossier_core
