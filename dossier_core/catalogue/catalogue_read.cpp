// Reading a document back: its recorded file, a restored temporary copy,
// the PDF of a protocol set, a file found in the project folder, and at
// last its content column, moved into the project folder on the way.

#include <system_error>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/sys/fs.hpp"
#include "common/sys/hash.hpp"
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

bool present(const stdfs::path& path) {
    // The overload with an error code does not throw for file system errors. A path that cannot be
    // examined counts as absent, and the reader goes on to its next source.
    std::error_code error;
    return stdfs::exists(path, error);
}

/// The row's extension, else the file's own suffix, else ".bin".
std::string extension_or_suffix(const Value& rozszerzenie, const stdfs::path& file) {
    // The suffix is just the fallback value handed to the normalisation, and ".bin" takes its part
    // for a file without one.
    const std::string suffix = detail::path_suffix(file);
    return detail::normalize_document_extension(
        rozszerzenie, Value(suffix.empty() ? std::string(".bin") : suffix));
}

DocumentContent found(std::string bytes, std::string extension, Value typ) {
    DocumentContent content;
    content.bytes = std::move(bytes);
    content.extension = std::move(extension);
    content.typ = std::move(typ);
    return content;
}

/// The history of the document's versions as its metadata hold it (nothing
/// for metadata that cannot be read: no version is then known to wait).
Value history_of(db::DbSession& session, const Value& dokument_id) {
    const auto text = detail::load_document_metadata_json(session, dokument_id, std::nullopt);
    // Missing text, empty text and text that is not a JSON object all lead to the same null
    // history, so damaged metadata do not prevent the file itself from being read.
    if (!text || text->empty()) {
        return Value();
    }
    const auto meta = detail::parse_metadata_object(Value(*text));
    return meta ? meta->get_or("historia_wersji") : Value();
}

/// The bytes of the version the last entry of `history` names, when a save
/// killed between its commit and its rename left them in a store temporary
/// beside `file` and the run may not finish the replacement (`refusal`: why
/// not); the run says so.  Nothing when no version waits.
std::optional<std::string> awaited_version_bytes(const stdfs::path& file, const Value& history,
                                                 const std::string& id_text,
                                                 const std::string& refusal) {
    // Used when the run has no write access. It renames nothing and leaves the temporary where it
    // is.
    const auto temporary = detail::awaited_version_temporary(file, history);
    if (!temporary) {
        return std::nullopt;
    }
    std::string bytes = fs::read_file_bytes(*temporary);
    // The temporary is read once: the bytes handed out are those checked.
    if (hash::sha256_hex(bytes) != history.elements().back().get_or("nowy_sha256").as_str()) {
        return std::nullopt;
    }
    console::warning("[ODCZYT] Plik " + file.string() + " dokumentu " + id_text +
                     " nie ma jeszcze treści ostatniej wersji z historii (zapis przerwano przed "
                     "zamianą pliku), a dokończyć zamiany nie można (" +
                     refusal + "); wydano tę wersję z pliku tymczasowego " + temporary->string() +
                     ".");
    return bytes;
}

} // namespace

// Sources are tried in turn and the first readable one is returned: the recorded file or its
// temporary copy, the PDF of a protocol set, a file found in the project folder, then the content
// column. A failed read is logged and the next source tried. Empty content means that the row does
// not exist or that no source had bytes.
DocumentContent pobierz_dokument_z_bazy(const Value& dokument_id,
                                        const DocumentProgressCallback& progress_callback) {
    const detail::DocumentProgress& progress = progress_callback;
    detail::emit_document_progress(progress, "metadata", "Pobieram informacje o dokumencie...", 15);
    db::DbSession session(detail::bound().database->engine);
    // The content read from the database may be written into the folder,
    // and a row's path repaired, only under the writer gate; without it the
    // content is handed back and nothing is written.
    const detail::WriterHold hold = detail::WriterHold::take_for_reading(session);
    const bool writing = hold.writing();
    detail::bound().database->ustaw_timeout_zapisu_blob(session);
    const auto dokument = detail::load_operat_dokument_light(session, dokument_id);
    if (!dokument) {
        return {};
    }
    const Value nazwa = dokument->get_or("nazwa");
    detail::emit_document_progress(
        progress, "metadata_done",
        "Sprawdzono dokument: " + (py::truthy(nazwa) ? py::py_str(nazwa) : py::py_str(dokument_id)),
        25);
    const Value typ = dokument->get_or("typ_dokumentu");
    const Value rozszerzenie = dokument->get_or("rozszerzenie");
    const Value storage_type = dokument->get_or("storage_type");
    const std::string plik_path = py::text_or_empty(dokument->get_or("plik_path"));
    const std::string id_text = py::py_str(dokument_id);
    // Set when the recorded file turns out to be missing, so that content from the database is
    // offered that same path. It stays empty when the path is occupied by another document's file,
    // which keeps that path from being suggested for the move.
    std::string preferred_rel_path;

    if (storage_type == Value("file") && !plik_path.empty()) {
        detail::emit_document_progress(progress, "file_check",
                                       "Sprawdzam plik w folderze projektu...", 35);
        const auto projekt_folder = detail::document_project_folder(session, *dokument);
        if (projekt_folder) {
            // This call stands outside the try below, so an exception for a path that is refused
            // goes to the caller instead of becoming a warning followed by another source.
            const stdfs::path full_path =
                detail::document_path_inside(*projekt_folder, plik_path, dokument_id);
            if (present(full_path) &&
                detail::plik_jest_innym_dokumentem_operatu(*dokument, full_path)) {
                // The file exists but belongs to a different document, so its bytes must not be
                // returned under this id. The search continues with the later sources.
                console::warning("[ODCZYT] Ignoruje plik innego dokumentu " + full_path.string() +
                                 " dla dok ID=" + id_text);
            } else if (present(full_path)) {
                try {
                    // A version a killed save committed and did not put in
                    // place is the document's: put in place first, under the
                    // gate, else handed out from its temporary.
                    const Value history = history_of(session, dokument_id);
                    // The replacement has to be finished before the file is read, otherwise the
                    // bytes of the previous version would be returned. Without write access the
                    // waiting version is returned directly, and if there is none, the regular file
                    // is read as usual.
                    if (writing) {
                        detail::finish_interrupted_replacement(full_path, history, dokument_id,
                                                               projekt_folder);
                    } else if (auto waiting = awaited_version_bytes(full_path, history, id_text,
                                                                    hold.refusal())) {
                        return found(std::move(*waiting),
                                     extension_or_suffix(rozszerzenie, full_path), typ);
                    }
                    std::string bytes = fs::read_file_bytes(full_path);
                    std::string extension = extension_or_suffix(rozszerzenie, full_path);
                    console::progress("[ODCZYT] Wczytano z pliku: " + plik_path);
                    detail::emit_document_progress(progress, "file_done",
                                                   "Wczytano dokument z folderu projektu.", 90);
                    return found(std::move(bytes), std::move(extension), typ);
                } catch (const std::exception& failure) {
                    // Covers a failure in the history, in the replacement or in the read itself.
                    // The function does not stop here: the later sources still get their chance.
                    console::warning("[ODCZYT] Blad odczytu pliku " + full_path.string() + ": " +
                                     failure.what());
                }
            } else {
                console::warning("[ODCZYT] Plik nie istnieje: " + full_path.string());
                preferred_rel_path = plik_path;
                // With write access the copy is put back at the recorded path. Without it the copy
                // is merely located and read from where it lies, so both cases yield a path that
                // the code below can read in the same way.
                const auto restored = writing
                                          ? detail::przywroc_brakujacy_plik_z_kopii_tymczasowej(
                                                *dokument, full_path, progress, projekt_folder)
                                          : detail::znajdz_kopie_tymczasowa_dokumentu(
                                                *dokument, Value(detail::path_suffix(full_path)));
                if (restored && present(*restored)) {
                    try {
                        std::string bytes = fs::read_file_bytes(*restored);
                        std::string extension = extension_or_suffix(rozszerzenie, *restored);
                        detail::emit_document_progress(
                            progress, "temp_restore_done",
                            "Wczytano dokument przywrocony z kopii tymczasowej.", 90);
                        return found(std::move(bytes), std::move(extension), typ);
                    } catch (const std::exception& failure) {
                        console::warning("[ODCZYT] Blad odczytu przywroconej kopii " +
                                         restored->string() + ": " + failure.what());
                    }
                }
            }
        }
    }

    if (storage_type == Value("file_v2")) {
        // A PDF path that leads out of the project folder is refused, not read.
        std::optional<std::string> outside;
        try {
            detail::emit_document_progress(progress, "file_v2_check",
                                           "Sprawdzam zapis plikowy dokumentu...", 35);
            // A row without metadata gives empty text and so an empty map, which ends in the
            // warning about a missing `pdf_path`. Text that is present but not an object is
            // treated as an error and logged by the handler.
            const std::string text =
                detail::load_document_metadata_json(session, dokument->get_or("id")).value_or("");
            Value meta = Value::map();
            if (!text.empty()) {
                auto parsed = detail::parse_metadata_object(Value(text));
                if (!parsed) {
                    throw ValueError("metadane dokumentu nie sa poprawnym obiektem JSON");
                }
                meta = std::move(*parsed);
            }
            const Value pdf_path = meta.get_or("pdf_path");
            if (!py::truthy(pdf_path)) {
                console::warning("[ODCZYT] Brak pdf_path w metadanych file_v2 dla dok ID=" +
                                 id_text);
            } else {
                if (!pdf_path.is_str()) {
                    throw TypeError("pdf_path w metadanych nie jest tekstem sciezki");
                }
                const auto projekt_folder = detail::document_project_folder(session, *dokument);
                // The path comes from stored metadata, so it is checked before being joined to the
                // folder. Joining first would let a path with parent steps or an absolute path
                // lead somewhere else.
                if (projekt_folder && !detail::safe_project_child_path(*projekt_folder, pdf_path)) {
                    outside = pdf_path.as_str();
                } else if (projekt_folder) {
                    const stdfs::path full_path = *projekt_folder / pdf_path.as_str();
                    if (present(full_path)) {
                        std::string bytes = fs::read_file_bytes(full_path);
                        console::progress("[ODCZYT] Wczytano PDF file_v2: " + pdf_path.as_str());
                        detail::emit_document_progress(progress, "file_v2_done",
                                                       "Wczytano PDF z folderu projektu.", 90);
                        // The extension is fixed here, and the row's own `rozszerzenie` is not
                        // consulted, because what is returned is the PDF of the set.
                        return found(std::move(bytes), ".pdf", typ);
                    }
                    console::warning("[ODCZYT] Plik PDF file_v2 nie istnieje: " +
                                     full_path.string());
                }
            }
        } catch (const std::exception& failure) {
            console::warning("[ODCZYT] Blad odczytu file_v2 dla dok ID=" + id_text + ": " +
                             failure.what());
        }
        if (outside) {
            // Called for its check, with the result discarded. It is the same check the recorded
            // file goes through, so a path leading outside is refused in the same way for both
            // kinds of storage.
            detail::document_path_inside(*detail::document_project_folder(session, *dokument),
                                         *outside, dokument_id);
        }
    }

    if (detail::prefer_project_file_for_document(*dokument)) {
        detail::emit_document_progress(progress, "project_file_check",
                                       "Szukam pewnej sciezki dokumentu w folderze projektu...",
                                       35);
        // `writing` is handed on because the search may also repair the row's path, which is
        // allowed only under the gate.
        const auto path = detail::find_existing_project_document_path(session, *dokument, writing);
        if (path && present(*path)) {
            try {
                std::string bytes = fs::read_file_bytes(*path);
                std::string extension = extension_or_suffix(rozszerzenie, *path);
                console::progress("[ODCZYT] Wczytano PDF z folderu projektu: " + path->string());
                detail::emit_document_progress(progress, "project_file_done",
                                               "Wczytano PDF z folderu projektu.", 90);
                return found(std::move(bytes), std::move(extension), typ);
            } catch (const std::exception& failure) {
                // An unreadable file is not the end of the search, as the content column may still
                // hold the document.
                console::warning("[ODCZYT] Blad odczytu PDF z folderu projektu " + path->string() +
                                 ": " + failure.what());
            }
        }
    }

    detail::BlobPayload payload =
        detail::fetch_blob_payload_for_document(session, *dokument, progress);
    // This is the last source, so a payload that is null, of another kind or empty gives empty
    // content, the same result as for a row that does not exist.
    if (!payload.bytes.is_str() || payload.bytes.as_str().empty()) {
        return {};
    }
    const Value column_extension = payload.extension ? Value(*payload.extension) : Value();
    // The type delivered with the payload takes precedence, and the one from the row loaded at the
    // start fills in when it is absent or empty.
    const Value column_typ = payload.typ && !payload.typ->empty() ? Value(*payload.typ) : typ;
    std::optional<stdfs::path> moved;
    if (writing) {
        detail::emit_document_progress(
            progress, "materialize",
            "Zapisuje dokument do folderu projektu, jesli jest dostepny...", 82);
        // May come back without a path, in which case the bytes already in memory are returned at
        // the end.
        moved = detail::materializuj_bytes_dokumentu_w_folderze_projektu(
            session, *dokument, payload.bytes, column_extension, Value(preferred_rel_path));
    } else {
        // Reading still succeeds without write access. The warning records why the content was
        // left where it is.
        console::warning(
            "Treść dokumentu " + id_text +
            " pozostaje w bazie, nie przeniesiono jej do folderu projektu: " + hold.refusal());
    }
    std::optional<std::string> moved_to;
    // Recorded before the file is read back, so the caller learns of the new location even if that
    // read fails and the bytes come from memory instead.
    if (moved && present(*moved)) {
        moved_to = moved->string();
        try {
            // The moved file is read back instead of returning the payload, so the bytes handed
            // out are those now stored in the folder.
            std::string bytes = fs::read_file_bytes(*moved);
            std::string extension = extension_or_suffix(column_extension, *moved);
            console::progress("[ODCZYT] Wczytano dokument przeniesiony do folderu projektu: " +
                              moved->string());
            detail::emit_document_progress(progress, "materialized_done",
                                           "Dokument zapisany w folderze projektu.", 95);
            DocumentContent content = found(std::move(bytes), std::move(extension), column_typ);
            content.moved_to = std::move(moved_to);
            return content;
        } catch (const std::exception& failure) {
            // The payload is still held in memory, so a failed read back costs nothing but this
            // warning.
            console::warning("[ODCZYT] Blad odczytu przeniesionego dokumentu " + moved->string() +
                             ": " + failure.what());
        }
    }
    detail::emit_document_progress(progress, "blob_ready",
                                   "Dokument pobrany. Przygotowuje plik tymczasowy...", 90);
    // Reached when nothing was moved or the moved file could not be read. No file name is used to
    // derive a suffix here, so ".bin" is the fallback for a missing extension.
    DocumentContent content =
        found(payload.bytes.as_str(),
              detail::normalize_document_extension(column_extension, Value(".bin")), column_typ);
    content.moved_to = std::move(moved_to);
    return content;
}

} // namespace kal::dossier_core
