// Storing a generated document without versions: a singleton row
// overwritten in place, any other document a new row, its content a file of
// the project folder or a content column of the row.

#include <string_view>
#include <system_error>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/sys/clock.hpp"
#include "common/sys/fs.hpp"
#include "common/value/py.hpp"
#include "dossier_core/catalogue/detail/internal.hpp"
#include "dossier_core/detail/host_bindings.hpp"
#include "dossier_core/document_types.hpp"
#include "dossier_core/preparation/preparation.hpp"
#include "dossier_core/store/document_store.hpp"
#include "dossier_core/store/store.hpp"
#include "dossier_core/technical_report/report_database.hpp"
#include "host/storage/storage.hpp"

namespace kal::dossier_core::detail {

namespace {

namespace stdfs = std::filesystem;

// Stores the bytes either in the existing row of a singleton type or in a new row, and in both
// cases as a project file when there is a folder, otherwise in a content column. Each file touched
// is noted in a WrittenFiles record, which is undone if anything fails before the row is committed
// or flushed. Called without a SaveSet, the save commits and runs its follow-up work itself.
// Called with one, it only flushes, and hands the set the file undo, the row undo and the
// follow-up work, leaving the commit to the set's owner.
bool is_type(const Value& typ_dokumentu, std::string_view wanted) {
    return typ_dokumentu.is_str() && typ_dokumentu.as_str() == wanted;
}

bool non_empty_map(const Value& value) { return value.is_map() && !value.empty(); }

// The answer is a path relative to the project folder. Callers must use it and not the name they
// asked for, since without overwriting the file may land under another one.
std::string save_through_storage(const stdfs::path& projekt_folder, const std::string& filename,
                                 const std::string& dokument_bytes, const std::string& subfolder,
                                 bool overwrite) {
    const auto storage =
        plugin::Registry::instance().require<host::storage::Api>(host::storage::MODULE_NAME);
    plugin::require_function(storage->save_document, "save_document", host::storage::MODULE_NAME);
    return storage->save_document(projekt_folder, filename, dokument_bytes, subfolder, overwrite);
}

/// The saved place of an overwritten operat PDF: its existing file (or the
/// generated name), its extension fitted, inside the project folder, or nothing.
std::optional<stdfs::path> operat_pdf_target(const db::Row& dokument,
                                             const stdfs::path& projekt_folder,
                                             const std::string& filename,
                                             const std::string& subfolder,
                                             const std::string& extension) {
    const auto existing =
        existing_document_target_path(dokument, projekt_folder, Value(filename), Value(subfolder));
    if (!existing) {
        return std::nullopt;
    }
    // Fitting the extension can change the file name, so the containment check is made on the
    // fitted path and not on the one found first.
    const stdfs::path fitted =
        dopasuj_rozszerzenie_pliku(Value(existing->string()), Value(extension));
    return safe_project_child_path(projekt_folder,
                                   Value(relative_to_project_folder(fitted, projekt_folder)));
}

/// Whether something lies at `place` that no row of the project names.
bool exists_unnamed(db::DbSession& session, const Value& projekt_id,
                    const stdfs::path& projekt_folder, const stdfs::path& place) {
    // symlink_status does not follow links, so a link whose target is gone still counts as
    // something lying there.
    std::error_code error;
    if (!stdfs::exists(stdfs::symlink_status(place, error))) {
        return false;
    }
    // The project's rows are read only once something is known to lie at the place, so the usual
    // case of a free name costs no query.
    return !RecordedFiles::of_project(session, projekt_id, projekt_folder)
                .recorded_by_other(place, Value());
}

} // namespace

// Returns the id of the row written. A failure undoes the files and is rethrown; the transaction
// is rolled back here only when no set was given, as otherwise it belongs to the caller.
Value zapisz_dokument_w_bazie_bez_wersji(db::DbSession& session, const Value& projekt_id,
                                         const Value& typ_dokumentu, const Value& nazwa,
                                         const std::string& dokument_bytes, const Value& metadane,
                                         SaveSet* set) {
    const auto projekt = projekt_bez_ciezkich_kolumn(session, projekt_id);
    const std::optional<stdfs::path> projekt_folder =
        require_project_folder_for_write(session, projekt);
    const std::optional<std::int64_t> kategoria =
        extract_kategoria_operatu(typ_dokumentu, metadane);
    // Only singleton types look for an earlier row; for other types each call adds a row, even
    // under a name already used.
    const std::shared_ptr<db::OperatDokument> existing =
        typ_dokumentu.is_str() && is_singleton_document_type(typ_dokumentu.as_str())
            ? load_existing_singleton_operat_document(session, projekt_id, typ_dokumentu)
            : nullptr;
    const std::string filename = nazwa_pliku_dokumentu_operatu(typ_dokumentu, nazwa);
    const std::string subfolder = subfolder_dokumentu_operatu(typ_dokumentu);
    const std::string extension = extension_for_document_filename(Value(filename), typ_dokumentu);
    const bool is_pdf = extension == ".pdf";
    // This flag is about the document type and decides whether a file is overwritten under its own
    // name; is_pdf is about the extension and decides which content column is filled.
    const bool operat_pdf = is_type(typ_dokumentu, "operat_pdf");
    // Until the commit, every file written is taken back on a failure.
    WrittenFiles written;
    const auto write_through_storage = [&](const stdfs::path& folder) {
        // The row keeps the whole name; the file's name is fitted to the
        // folder's limit.
        const std::string fitted = fs::fitted_file_name(folder / subfolder, filename);
        const auto place = safe_project_child_path(folder, Value(subfolder + "/" + fitted));
        if (place) {
            clear_store_temp_files(set, place->parent_path(), session);
        }
        // An overwritten file has to be recorded before the write, while its earlier content is
        // still there. A new file can be recorded only afterwards, because its final name comes
        // from the storage answer.
        if (operat_pdf) {
            if (place) {
                written.before_writing(*place);
            }
        } else if (place && exists_unnamed(session, projekt_id, folder, *place)) {
            console::warning("[ZAPIS] Plik " + place->string() +
                             " nie należy do żadnego dokumentu bazy (mógł go zostawić przerwany "
                             "zapis); nowy dokument dostaje wolną nazwę obok niego.");
        }
        const std::string relative =
            save_through_storage(folder, fitted, dokument_bytes, subfolder, operat_pdf);
        if (!operat_pdf) {
            written.created(folder / relative);
        }
        return relative;
    };

    if (existing) {
        console::progress("[ZAPIS] Nadpisuję istniejący dokument: " +
                          py::py_str(existing->get_or("nazwa")) + " -> " + py::py_str(nazwa));
        // Taken before the row changes: it is the base for the metadata merge and also tells the
        // follow-up work which exports the earlier document had.
        const Value stored = metadata_dict(existing->get_or("metadane_json"));
        existing->set("nazwa", nazwa);
        existing->set("data_modyfikacji", Value(local_now()));
        existing->set("rozszerzenie", Value(extension));
        std::optional<stdfs::path> target;
        const Value dokument_id = existing->get_or("id");
        std::optional<RowBefore> before;
        if (set != nullptr) {
            before = RowBefore::read(session, dokument_id, true);
        }
        try {
            if (projekt_folder) {
                // Other singleton types leave the target empty, so their content goes through the
                // storage module and the row is pointed at the file that it reports.
                if (operat_pdf) {
                    target = operat_pdf_target(*existing, *projekt_folder, filename, subfolder,
                                               extension);
                }
                std::string relative;
                if (target) {
                    // Written beside its place and renamed onto it, so that a failed
                    // write leaves the earlier file whole.
                    written.before_writing(*target);
                    write_document_file(*target, dokument_bytes);
                    relative = relative_to_project_folder(*target, *projekt_folder);
                } else {
                    relative = write_through_storage(*projekt_folder);
                    // Set here too, so that the follow-up work knows where the document lies
                    // whichever way it was written.
                    target = *projekt_folder / relative;
                }
                existing->set("plik_path", Value(relative));
                existing->set("storage_type", Value("file"));
                // The content now lives in the file, so the columns are emptied and the row does
                // not carry a second copy.
                wyczysc_wszystkie_bloby_dokumentu(*existing);
                console::progress("[ZAPIS] Zapisano do pliku: " + relative);
            } else {
                existing->set(is_pdf ? "dokument_pdf" : "dokument_docx", Value(dokument_bytes));
                // The other column is cleared, since the earlier content may have been of the
                // other format and would otherwise stay beside the new one.
                existing->set(is_pdf ? "dokument_docx" : "dokument_pdf", Value());
                existing->set("storage_type", Value("blob"));
            }
            // New keys are laid over the stored ones: {a: 1, b: 2} saved with {b: 3} becomes {a:
            // 1, b: 3}. Keys are not removed this way, and empty metadata leaves the stored text
            // as it is.
            if (non_empty_map(metadane)) {
                Value merged = stored;
                for (const std::string& key : metadane.keys()) {
                    merged.set(key, metadane[key]);
                }
                existing->set("metadane_json", Value(dump_metadata(merged)));
            }
            if (kategoria) {
                existing->set("kategoria_operatu", Value(*kategoria));
            }
            // Flushing sends the changes to the database but keeps the transaction open, so the
            // documents of one set can be committed together.
            if (set == nullptr) {
                session.commit();
            } else {
                session.flush();
            }
        } catch (...) {
            if (set == nullptr) {
                session.rollback();
            }
            // The undo runs with a set as well, because the files have not been handed over to it
            // yet.
            written.undo();
            throw;
        }
        // Captures by value, because a set may run it after this function has returned, when
        // references to its locals and arguments would dangle.
        const auto finished = [=] {
            // The saved copies follow the committed document only.
            if (operat_pdf && is_pdf) {
                overwrite_saved_operat_pdf_exports(stored, dokument_bytes, target);
            }
            snapshot_generated_document_sources(projekt_id, dokument_id, typ_dokumentu);
        };
        if (set != nullptr) {
            // The record is moved into a shared pointer so that the callback can be copied while
            // all copies act on one record.
            set->written(
                [taken = std::make_shared<WrittenFiles>(std::move(written))] { taken->undo(); });
            set->row_back([before = *before](db::DbSession& again) { before.write_back(again); });
            set->after(finished);
            return dokument_id;
        }
        // The commit has already happened and the try block is closed, so an exception from here
        // reaches the caller with the document saved and its files kept.
        finished();
        return dokument_id;
    }

    console::progress("[ZAPIS] Tworzę nowy dokument: " + py::py_str(nazwa) +
                      " (typ: " + py::py_str(typ_dokumentu) + ")");
    auto dokument = std::make_shared<db::OperatDokument>();
    dokument->set("projekt_id", projekt_id);
    dokument->set("typ_dokumentu", typ_dokumentu);
    dokument->set("nazwa", nazwa);
    dokument->set("data_utworzenia", Value(local_now()));
    // Missing or empty metadata is stored as an empty JSON object, so the column of a new row
    // holds an object in either case.
    dokument->set("metadane_json",
                  Value(non_empty_map(metadane) ? dump_metadata(metadane) : std::string("{}")));
    dokument->set("kategoria_operatu", kategoria ? Value(*kategoria) : Value());
    Value dokument_id;
    try {
        if (projekt_folder) {
            // This type is written with overwriting on, so a file already at the generated name
            // would be lost even though no row was found for it. It is archived first, and the
            // result is recorded for the undo.
            if (operat_pdf) {
                const auto revisions = bind_revision_archive({"archiwizuj_plik"});
                // The name is generated; the file at it, if any, lies inside the folder.
                if (const auto at_target = safe_project_child_path(
                        projekt_folder, Value(subfolder + "/" + filename))) {
                    written.archived(revisions->archiwizuj_plik(
                        *projekt_folder, *at_target,
                        {Value(), "nadpisanie pliku operatu PDF bez rekordu", ""}));
                }
            }
            const std::string relative = write_through_storage(*projekt_folder);
            dokument->set("plik_path", Value(relative));
            dokument->set("storage_type", Value("file"));
            dokument->set("rozszerzenie", Value(extension));
            wyczysc_wszystkie_bloby_dokumentu(*dokument);
            console::progress("[ZAPIS] Zapisano do pliku: " + relative);
        } else {
            dokument->set(is_pdf ? "dokument_pdf" : "dokument_docx", Value(dokument_bytes));
            dokument->set("storage_type", Value("blob"));
            dokument->set("rozszerzenie", Value(extension));
        }
        session.add(dokument);
        // The database assigns the id on the flush, before any commit. The return value, the
        // follow-up work and the row undo all need it.
        session.flush();
        dokument_id = Value(*dokument->id());
        if (set == nullptr) {
            session.commit();
        }
    } catch (...) {
        if (set == nullptr) {
            session.rollback();
        }
        written.undo();
        throw;
    }
    const auto finished = [=] {
        // An archive folder of this id that a deletion killed before its
        // move left is no archive of the new document.
        move_archive_aside(projekt_folder, dokument_id, true);
        snapshot_generated_document_sources(projekt_id, dokument_id, typ_dokumentu);
        console::progress("[ZAPIS] Zapisano dokument ID=" + py::py_str(dokument_id));
    };
    if (set != nullptr) {
        set->written(
            [taken = std::make_shared<WrittenFiles>(std::move(written))] { taken->undo(); });
        // A new row has no earlier state to write back, so taking it back means deleting it by id,
        // through the session that the set supplies.
        set->row_back([dokument_id](db::DbSession& again) {
            again.query<db::OperatDokument>().filter(db::col("id") == dokument_id).delete_();
        });
        // Deferred because the follow-up work moves an archive folder and takes a snapshot for
        // this id, which should happen only once the row is there to stay.
        set->after(finished);
        return dokument_id;
    }
    finished();
    return dokument_id;
}

} // namespace kal::dossier_core::detail
