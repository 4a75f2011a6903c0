// Deleting a document with its file, and a protocol set completely (PDF,
// JPG copies and row) or partly (its PDF only).  Files are removed only
// inside the project folder.

#include <system_error>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/sys/clock.hpp"
#include "common/value/py.hpp"
#include "dossier_core/store/document_store.hpp"
#include "dossier_core/internal.hpp"
#include "dossier_core/store/store.hpp"

namespace kal::dossier_core {

namespace {

namespace stdfs = std::filesystem;
namespace db = kal::host::database;

bool present(const stdfs::path& path) {
    std::error_code error;
    return stdfs::exists(path, error);
}

/// The entry that removing `rel` inside the folder takes away: its folder
/// resolved inside the project folder, then its own name (a link there is
/// removed itself, never what it leads to).  Nothing when the path, or what
/// it leads to, lies outside the project folder.
std::optional<stdfs::path> contained_entry(const stdfs::path& projekt_folder, const std::string& rel) {
    std::string trimmed = rel;
    while (trimmed.size() > 1 && trimmed.back() == '/') {
        trimmed.pop_back();
    }
    const stdfs::path path(trimmed);
    const std::string name = path.filename().string();
    if (name.empty() || name == "." || name == ".." || !detail::safe_project_child_path(projekt_folder, Value(rel))) {
        return std::nullopt;
    }
    const std::string parent = path.parent_path().string();
    const auto folder = detail::safe_project_child_path(projekt_folder, Value(parent.empty() ? "." : parent));
    if (!folder) {
        return std::nullopt;
    }
    return *folder / name;
}

/// Removes the file at `entry`; a folder there is no document's file and stays.
void remove_file(const stdfs::path& entry) {
    std::error_code error;
    if (stdfs::is_directory(stdfs::symlink_status(entry, error))) {
        throw OsError("to jest folder, nie plik: " + entry.string());
    }
    stdfs::remove(entry);
}

/// Whether the folder name of a protocol set's JPG copies is one plain name.
bool plain_folder_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos;
}

/// The line of a file left in place because other rows still name it.
std::string kept_line(const stdfs::path& full_path, const std::vector<std::int64_t>& others) {
    return "[OPERAT] Pozostawiono plik " + full_path.string() + ": zapisuja go tez dokumenty ID=" +
           detail::id_list_text(others);
}

/// Removes the file of an ordinary document; every failure is logged and left behind.
void remove_document_file(db::DbSession& session, const db::Row& dokument, const std::string& plik_path) {
    try {
        const auto projekt = session.query_columns(db::Projekt::info(), {db::col("id"), db::col("folder_path")})
                                 .filter(db::col("id") == dokument.get_or("projekt_id"))
                                 .first();
        if (!projekt || !py::truthy((*projekt)[1])) {
            return;
        }
        const auto projekt_folder = detail::resolve_project_folder_path((*projekt)[1]);
        if (!projekt_folder) {
            return;
        }
        const auto entry = contained_entry(*projekt_folder, plik_path);
        if (!entry) {
            console::line("[OPERAT] Blad usuwania pliku: " + plik_path + ": sciezka wychodzi poza folder projektu");
            return;
        }
        if (present(*entry)) {
            const stdfs::path full_path = *projekt_folder / plik_path;
            const auto others = detail::RecordedFiles::of_project(session, dokument.get_or("projekt_id"),
                                                                  *projekt_folder)
                                    .others(full_path, dokument.get_or("id"));
            if (!others.empty()) {
                console::line(kept_line(full_path, others));
                return;
            }
            remove_file(*entry);
            console::line("[OPERAT] Usunieto plik: " + full_path.string());
        }
    } catch (const std::exception& failure) {
        console::line(std::string("[OPERAT] Blad usuwania pliku: ") + failure.what());
    }
}

} // namespace

bool usun_dokument(const Value& dokument_id, bool usun_calkowicie) {
    db::DbSession session(detail::bound().database->engine);
    auto dokument = session.query<db::OperatDokument>()
                        .options(db::load_only({"id", "projekt_id", "typ_dokumentu", "nazwa", "storage_type",
                                                "plik_path", "data_modyfikacji"}))
                        .filter(db::col("id") == dokument_id)
                        .first();
    if (!dokument) {
        return false;
    }
    const std::string nazwa = py::text_or_empty(dokument->get_or("nazwa"));
    if (dokument->get_or("typ_dokumentu") != Value("import_protokol_zestaw")) {
        const std::string plik_path = py::text_or_empty(dokument->get_or("plik_path"));
        if (dokument->get_or("storage_type") == Value("file") && !plik_path.empty()) {
            remove_document_file(session, *dokument, plik_path);
        }
        session.delete_(dokument);
        session.commit();
        return true;
    }

    const auto projekt = session.query_columns(db::Projekt::info(), {db::col("id"), db::col("folder_path")})
                             .filter(db::col("id") == dokument->get_or("projekt_id"))
                             .first();
    const auto projekt_folder = projekt ? detail::resolve_project_folder_path((*projekt)[1]) : std::nullopt;
    const bool version_2 = dokument->get_or("storage_type") == Value("file_v2");
    Value meta = Value::map();
    if (version_2) {
        meta = detail::metadata_dict(
            Value(detail::load_document_metadata_json(session, dokument->get_or("id"), std::nullopt).value_or("")));
    }
    auto update = [&](const std::map<std::string, Value>& values) {
        session.query<db::OperatDokument>().filter(db::col("id") == dokument->get_or("id")).update(values);
    };
    if (version_2 && projekt_folder && present(*projekt_folder)) {
        // Both places are checked before anything is removed.
        std::optional<stdfs::path> pdf_entry;
        std::string pdf_rel;
        const Value pdf_path = meta.get_or("pdf_path");
        if (py::truthy(pdf_path)) {
            pdf_rel = pdf_path.is_str() ? pdf_path.as_str() : py::py_str(pdf_path);
            pdf_entry = contained_entry(*projekt_folder, pdf_rel);
            if (!pdf_entry) {
                console::line("[OPERAT] Blad usuwania pliku: " + pdf_rel + ": sciezka wychodzi poza folder projektu");
                throw ValueError("Nie usunieto zestawu protokolow: plik PDF lezy poza folderem projektu: " + pdf_rel);
            }
        }
        std::optional<stdfs::path> jpg_entry;
        std::string jpg_name;
        const Value folder_id = meta.get_or("folder_id");
        if (usun_calkowicie && py::truthy(folder_id)) {
            jpg_name = folder_id.is_str() ? folder_id.as_str() : py::py_str(folder_id);
            if (!plain_folder_name(jpg_name)) {
                throw ValueError("Nie usunieto zestawu protokolow: niepoprawna nazwa folderu kopii JPG: " + jpg_name);
            }
            jpg_entry = contained_entry(*projekt_folder, "OPERAT/kserokopie/" + jpg_name);
            if (!jpg_entry) {
                throw ValueError("Nie usunieto zestawu protokolow: folder kopii JPG lezy poza folderem projektu: " +
                                 jpg_name);
            }
        }
        if (pdf_entry && present(*pdf_entry)) {
            const stdfs::path full_path = *projekt_folder / pdf_rel;
            const auto others = detail::RecordedFiles::of_project(session, dokument->get_or("projekt_id"),
                                                                  *projekt_folder)
                                    .others(full_path, dokument->get_or("id"));
            if (!others.empty()) {
                console::line(kept_line(full_path, others));
            } else {
                remove_file(*pdf_entry);
                console::line("[OPERAT] Usunieto PDF: " + full_path.string());
            }
        }
        if (usun_calkowicie) {
            if (jpg_entry && present(*jpg_entry)) {
                // remove_all takes links away as links, never what they lead to.
                stdfs::remove_all(*jpg_entry);
                console::line("[OPERAT] Usunieto folder JPG: " +
                              (*projekt_folder / "OPERAT" / "kserokopie" / jpg_name).string());
            }
            session.delete_(dokument);
            session.commit();
            console::line("[OPERAT] Usunieto zestaw protokolow calkowicie: " + nazwa);
            return true;
        }
        meta.set("pdf_path", Value());
        meta.set("data_modyfikacji", Value(detail::metadata_time_now()));
        update({{"metadane_json", Value(detail::dump_metadata(meta))},
                {"data_modyfikacji", Value(detail::local_now())}});
        session.commit();
        console::line("[OPERAT] Usunieto tylko PDF, zachowano JPG i ustawienia: " + nazwa);
        return true;
    }
    if (usun_calkowicie) {
        session.delete_(dokument);
        session.commit();
        console::line("[OPERAT] Usunieto zestaw protokolow (v1): " + nazwa);
        return true;
    }
    update({{"dokument_pdf", Value()}, {"data_modyfikacji", Value(detail::local_now())}});
    session.commit();
    console::line("[OPERAT] Usunieto PDF blob (v1): " + nazwa);
    return true;
}

} // namespace kal::dossier_core
