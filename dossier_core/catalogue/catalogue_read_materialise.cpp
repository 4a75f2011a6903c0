// Moving content held in the database into the project folder: the path of
// one document's file for the host, and the move of every such document of
// a project.

#include <system_error>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "dossier_core/catalogue/detail/internal.hpp"
#include "dossier_core/detail/host_bindings.hpp"
#include "dossier_core/document_types.hpp"
#include "dossier_core/preparation/preparation.hpp"
#include "dossier_core/store/document_store.hpp"
#include "dossier_core/store/store.hpp"
#include "host/storage/storage.hpp"

namespace kal::dossier_core {

namespace detail {

namespace {

namespace stdfs = std::filesystem;

bool present(const stdfs::path& path) {
    std::error_code error;
    return stdfs::exists(path, error);
}

} // namespace

std::optional<stdfs::path>
materializuj_blob_dokumentu_w_folderze_projektu(db::DbSession& session, const db::Row& dokument,
                                                const std::optional<stdfs::path>& projekt_folder,
                                                std::vector<FailedMove>* failed) {
    std::optional<stdfs::path> folder = projekt_folder;
    if (!folder || folder->empty()) {
        folder = document_project_folder(session, dokument);
    }
    if (!folder) {
        return std::nullopt;
    }
    const BlobContent content = blob_dokumentu_operatu(dokument);
    if (!content.bytes || content.bytes->empty()) {
        return std::nullopt;
    }
    const Value typ = dokument.get_or("typ_dokumentu");
    const Value nazwa = dokument.get_or("nazwa");
    const Value name =
        py::truthy(nazwa) ? nazwa : Value("dokument_" + py::py_str(dokument.get_or("id")));
    const std::string filename = nazwa_pliku_dokumentu_operatu(
        typ, name, content.extension ? Value(*content.extension) : Value());
    const std::string subfolder = subfolder_dokumentu_operatu(typ);
    std::string rel_path;
    name_store_temp_files(*folder / subfolder);
    try {
        const auto storage =
            plugin::Registry::instance().require<host::storage::Api>(host::storage::MODULE_NAME);
        rel_path = storage->save_document(*folder, filename, *content.bytes, subfolder, false);
    } catch (const std::exception& failure) {
        console::warning(
            std::string("[OPERAT] Nie udalo sie przeniesc dokumentu do folderu projektu: ") +
            failure.what());
        if (failed) {
            const Value id = dokument.get_or("id");
            failed->push_back({id.is_int() ? id.as_int() : 0, py::py_str(name),
                               *folder / subfolder / filename, failure.what()});
        }
        return std::nullopt;
    }
    // The file made here goes again when the row does not come to name it.
    WrittenFiles made;
    made.created(*folder / rel_path);
    try {
        session.query<db::OperatDokument>()
            .filter(db::col("id") == dokument.get_or("id"))
            .update(
                {{"plik_path", Value(rel_path)},
                 {"storage_type", Value("file")},
                 {"rozszerzenie", Value(extension_for_document_filename(Value(filename), typ))}});
        session.commit();
    } catch (...) {
        session.rollback();
        made.undo();
        throw;
    }
    console::progress("[OPERAT] Przeniesiono dokument z bazy do folderu projektu: " + rel_path);
    const stdfs::path written = *folder / rel_path;
    if (present(written)) {
        return written;
    }
    return std::nullopt;
}

bool prefer_project_file_for_document(const db::Row& dokument) {
    const std::string typ = text::lower(py::text_or_empty(dokument.get_or("typ_dokumentu")));
    return is_pdf_content_document_type(typ);
}

} // namespace detail

namespace db = kal::host::database;

std::optional<std::string> pobierz_sciezke_dokumentu_z_bazy(const Value& dokument_id, bool repair,
                                                            bool materialize_blob) {
    db::DbSession session(detail::bound().database->engine);
    // A repair of the row's path or a move of its content is made only
    // under the writer gate; without it a file the row names is answered,
    // and one that would need either is refused with the gate's reason.
    const detail::WriterHold hold = detail::WriterHold::take_for_reading(session);
    const auto dokument = detail::load_operat_dokument_light(session, dokument_id);
    if (!dokument) {
        return std::nullopt;
    }
    const bool writing = hold.writing();
    bool found_by_name = false;
    auto path = detail::find_existing_project_document_path(session, *dokument, repair && writing,
                                                            nullptr, &found_by_name);
    if (!writing && repair) {
        std::string needed;
        if (found_by_name) {
            needed = "wiersz należałoby wskazać na plik znaleziony w folderze projektu";
        } else if (!path && materialize_blob) {
            const auto with_content = detail::load_operat_dokument_with_blob(session, dokument_id);
            const detail::BlobContent content = with_content
                                                    ? detail::blob_dokumentu_operatu(*with_content)
                                                    : detail::BlobContent{};
            if (content.bytes && !content.bytes->empty()) {
                needed = "treść należałoby przenieść z bazy do folderu projektu";
            }
        }
        if (!needed.empty()) {
            throw OsError("Nie podano ścieżki dokumentu " + py::py_str(dokument_id) + ": " +
                          needed + ", a zapis jest niemożliwy: " + hold.refusal());
        }
    }
    if (!path && repair && materialize_blob) {
        const auto with_content = detail::load_operat_dokument_with_blob(session, dokument_id);
        if (!with_content) {
            return std::nullopt;
        }
        path = detail::materializuj_blob_dokumentu_w_folderze_projektu(session, *with_content);
    }
    if (!path) {
        return std::nullopt;
    }
    // A version a killed save committed and did not put in place is put
    // there under the gate; without the gate the path would name the older
    // version, and is refused.
    if (const auto text = detail::load_document_metadata_json(session, dokument_id, std::nullopt)) {
        const auto meta = detail::parse_metadata_object(Value(*text));
        const Value history = meta ? meta->get_or("historia_wersji") : Value();
        if (writing) {
            detail::finish_interrupted_replacement(
                *path, history, dokument_id, detail::document_project_folder(session, *dokument));
        } else if (detail::awaited_version_temporary(*path, history)) {
            throw OsError("Nie podano ścieżki dokumentu " + py::py_str(dokument_id) + ": plik " +
                          path->string() +
                          " nie ma jeszcze treści ostatniej wersji z historii (zapis przerwano "
                          "przed zamianą pliku), a dokończyć zamiany nie można: " +
                          hold.refusal());
        }
    }
    return path->string();
}

std::int64_t materializuj_dokumenty_projektu(const Value& projekt_id,
                                             std::vector<FailedMove>* failed) {
    std::int64_t count = 0;
    db::DbSession session(detail::bound().database->engine);
    const detail::WriterHold hold = detail::WriterHold::take(session);
    const auto ids = session.query_columns(db::OperatDokument::info(), {db::col("id")})
                         .filter(db::col("projekt_id") == projekt_id)
                         .order_by(db::asc(db::col("id")))
                         .all();
    // Each candidate folder is listed once for the whole call; the files
    // written below join the listings.
    detail::FolderListings listings;
    for (const auto& id_row : ids) {
        const Value& id = id_row.front();
        if (!id.is_int()) {
            continue;
        }
        // The rows handled before, content included, leave the session:
        // their changes are committed, and only one row is held at a time.
        session.expunge_all();
        detail::bound().database->ustaw_timeout_zapisu_blob(session);
        const auto dokument = session.get<db::OperatDokument>(id.as_int());
        if (!dokument) {
            continue;
        }
        if (dokument->get_or("storage_type") == Value("file_v2")) {
            continue;
        }
        std::optional<std::filesystem::path> found;
        try {
            found =
                detail::find_existing_project_document_path(session, *dokument, true, &listings);
        } catch (const detail::OutsideProjectPathError& refused) {
            // Refused alone: the other documents of the project are moved all the same.
            console::warning(std::string("[OPERAT] Pominieto dokument: ") + refused.what());
            continue;
        }
        if (found && detail::present(*found)) {
            continue;
        }
        const auto moved = detail::materializuj_blob_dokumentu_w_folderze_projektu(
            session, *dokument, std::nullopt, failed);
        if (moved && detail::present(*moved)) {
            listings.note_written(*moved);
            ++count;
        }
    }
    return count;
}

} // namespace kal::dossier_core
