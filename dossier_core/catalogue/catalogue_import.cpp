// Importing an outside file into the operat: a copy in OPERAT/importowane
// of the project folder (or its bytes in the row), its row, its category
// and its place in the saved order, all taken back when a later step fails.

#include <exception>
#include <system_error>
#include <utility>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/sys/clock.hpp"
#include "common/sys/fs.hpp"
#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "dossier_core/catalogue/catalogue.hpp"
#include "dossier_core/catalogue/detail/internal.hpp"
#include "dossier_core/detail/host_bindings.hpp"
#include "dossier_core/store/document_store.hpp"
#include "dossier_core/store/store.hpp"

namespace kal::dossier_core {

namespace {

namespace stdfs = std::filesystem;
namespace db = kal::host::database;

constexpr const char* kImportFolder = "OPERAT/importowane";

/// The last part of a path as text: empty and "." parts left out, so that
/// "dane/plan.pdf/" names "plan.pdf".
std::string last_component(const stdfs::path& path) {
    std::string last;
    for (const stdfs::path& part : path) {
        const std::string text = part.string();
        if (!text.empty() && text != "." && text != "/") {
            last = text;
        }
    }
    return last;
}

/// Stem and extension of a file name: the extension runs from the last "."
/// to the end, unless only dots stand before it ("..a" and ".profile" have
/// none; "a." has ".").
std::pair<std::string, std::string> split_extension(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) {
        return {name, ""};
    }
    for (std::size_t i = 0; i < dot; ++i) {
        if (name[i] != '.') {
            return {name.substr(0, dot), name.substr(dot)};
        }
    }
    return {name, ""};
}

/// Whether nothing (not even a dangling link) is at `path`.  OsError when
/// that cannot be told (a name too long, no right to look): such a
/// candidate is neither free nor taken, and trying further names would
/// never end.
bool nothing_at(const stdfs::path& path) {
    std::error_code error;
    const stdfs::file_status status = stdfs::symlink_status(path, error);
    if (status.type() == stdfs::file_type::not_found) {
        return true;
    }
    if (error) {
        throw OsError("Nie mozna sprawdzic, czy wolna jest nazwa kopii importowanego pliku: " +
                      path.string() + " (" + fs::os_error_reason(error.value()) + ")");
    }
    return false;
}

/// Copies the source to the target through a temporary file beside it, with
/// the source's permission bits and times; false, nothing written, when the
/// target's name was taken meanwhile (the name is claimed atomically).
bool copy_into_import_folder(const stdfs::path& source, const stdfs::path& target) {
    fs::TempFile temp = fs::make_temp_file_beside(target, "kalviron_import_");
    temp.close();
    try {
        fs::copy_with_metadata(source, temp.path());
    } catch (const OsError& failure) {
        // The temporary's hidden name means nothing to the user: the copy is
        // told by the place it was to take.
        throw OsError(text::replace_all(failure.what(), temp.path().string(), target.string()));
    }
    return temp.commit_new(target);
}

} // namespace

namespace detail {

stdfs::path unikalna_sciezka_importu(const stdfs::path& import_folder,
                                     const std::string& nazwa_pliku) {
    std::string cleaned = py::trimmed_text(Value(with_file_name_safe_characters(nazwa_pliku)));
    if (cleaned.empty()) {
        cleaned = "plik";
    }
    const stdfs::path plain = import_folder / cleaned;
    if (nothing_at(plain)) {
        return plain;
    }
    const auto [stem, extension] = split_extension(cleaned);
    const std::string time = clock::format(clock::now(), "%Y%m%d_%H%M%S");
    const stdfs::path timed = import_folder / (stem + "_" + time + extension);
    if (nothing_at(timed)) {
        return timed;
    }
    for (std::int64_t n = 2;; ++n) {
        const stdfs::path numbered =
            import_folder / (stem + "_" + time + "_" + std::to_string(n) + extension);
        if (nothing_at(numbered)) {
            return numbered;
        }
    }
}

void wycofaj_import_zewnetrzny(const Value& dokument_id,
                               const std::optional<stdfs::path>& skopiowany_plik) {
    if (!dokument_id.is_none()) {
        try {
            db::DbSession session(bound().database->engine);
            session.query<db::OperatDokument>().filter(db::col("id") == dokument_id).delete_();
            session.commit();
        } catch (const std::exception& failure) {
            console::warning("[IMPORT] Nie udalo sie wycofac rekordu ID=" +
                             py::py_str(dokument_id) + ": " + failure.what());
        }
    }
    if (skopiowany_plik) {
        std::error_code error;
        stdfs::remove(*skopiowany_plik, error);
        if (error && error != std::errc::no_such_file_or_directory) {
            console::warning("[IMPORT] Nie udalo sie usunac pliku " + skopiowany_plik->string() +
                             ": " + error.message());
        }
    }
}

} // namespace detail

ExternalImportResult
importuj_plik_zewnetrzny_do_operatu(const Value& projekt_id, const stdfs::path& filepath,
                                    const Value& nazwa, const Value& kategoria_operatu,
                                    const Value& nazwa_inne, const Value& metadane,
                                    const Value& po_dokumencie_id) {
    const std::string nazwa_pliku = last_component(filepath);
    const std::string rozszerzenie = text::lower(split_extension(nazwa_pliku).second);
    std::error_code error;
    if (!stdfs::is_regular_file(filepath, error)) {
        if (stdfs::exists(filepath, error)) {
            throw ValueError(filepath.string() + " nie jest zwykłym plikiem");
        }
        throw FileNotFoundError("Nie znaleziono pliku do importu: " + filepath.string());
    }
    const std::string trimmed =
        py::truthy(nazwa) ? py::trimmed_text(Value(py::py_str(nazwa))) : std::string();
    const std::string display_name = trimmed.empty() ? nazwa_pliku : trimmed;

    // One writer from the folder's look-up to the order's commit.
    db::DbSession holding(detail::bound().database->engine);
    const detail::WriterHold hold = detail::WriterHold::take(holding);
    std::optional<stdfs::path> projekt_folder;
    {
        db::DbSession session(detail::bound().database->engine);
        const detail::WriterHold folder_hold = detail::begin_writing(session);
        const auto projekt = session.query<db::Projekt>()
                                 .options(db::load_only({"id", "folder_path"}))
                                 .filter(db::col("id") == projekt_id)
                                 .first();
        projekt_folder = require_project_folder_for_write(session, projekt);
        session.commit();
    }

    std::optional<stdfs::path> target;
    Value plik_path;
    Value content;
    if (projekt_folder) {
        const auto import_folder =
            detail::safe_project_child_path(projekt_folder, Value(kImportFolder));
        if (!import_folder) {
            throw ValueError(
                "Nie mozna ustalic bezpiecznej sciezki docelowej w folderze projektu.");
        }
        fs::make_folders(*import_folder);
        // A copy a killed import left under its temporary name holds nothing
        // a row names: the hold is ours, so no running import owns it.
        detail::remove_store_temp_files(*import_folder, holding);
        do {
            const stdfs::path chosen =
                detail::unikalna_sciezka_importu(*import_folder, nazwa_pliku);
            const std::string relative =
                std::string(kImportFolder) + "/" + chosen.filename().string();
            target = detail::safe_project_child_path(projekt_folder, Value(relative));
            if (!target || target->parent_path() != *import_folder) {
                throw ValueError(
                    "Nie mozna ustalic bezpiecznej sciezki docelowej w folderze projektu.");
            }
        } while (!copy_into_import_folder(filepath, *target));
        plik_path = Value(text::replace_all(
            detail::relative_to_project_folder(*target, *projekt_folder), "\\", "/"));
    } else {
        content = Value(fs::read_file_bytes(filepath));
    }
    // The bytes copied: a file whose size says nothing (one under /proc) too.
    const auto size = static_cast<std::int64_t>(content.is_none() ? stdfs::file_size(*target, error)
                                                                  : content.as_str().size());
    if (error) {
        detail::wycofaj_import_zewnetrzny(Value(), target);
        throw OsError("Nie mozna odczytac rozmiaru kopii pliku do importu: " + target->string() +
                      " (" + fs::os_error_reason(error.value()) + ")");
    }

    Value meta = Value::map();
    meta.set("oryginalny_plik", Value(filepath.string()));
    meta.set("rozmiar_bytes", Value(size));
    if (metadane.is_map()) {
        for (const std::string& key : metadane.keys()) {
            meta.set(key, metadane[key]);
        }
    }
    const std::string storage_type = plik_path.is_none() ? "blob" : "file";

    Value dokument_id;
    ExternalImportResult result;
    try {
        {
            db::DbSession session(detail::bound().database->engine);
            const detail::WriterHold row_hold = detail::begin_writing(session);
            if (!content.is_none()) {
                detail::bound().database->ustaw_timeout_zapisu_blob(session);
            }
            auto dokument = std::make_shared<db::OperatDokument>();
            dokument->set("projekt_id", projekt_id);
            dokument->set("typ_dokumentu", Value("zewnetrzny"));
            dokument->set("nazwa", Value(display_name));
            dokument->set("data_utworzenia", Value(detail::local_now()));
            dokument->set("dokument_zewnetrzny", content);
            dokument->set("plik_path", plik_path);
            dokument->set("storage_type", Value(storage_type));
            dokument->set("rozszerzenie", Value(rozszerzenie));
            dokument->set("metadane_json", Value(detail::dump_metadata(meta)));
            session.add(dokument);
            session.commit();
            dokument_id = Value(*dokument->id());
            detail::move_archive_aside(projekt_folder, dokument_id, true);
        }
        console::progress("[IMPORT] Zaimportowano plik: " + display_name +
                          " (ID=" + py::py_str(dokument_id) + ")");
        if (!kategoria_operatu.is_none()) {
            ustaw_kategorie_dokumentow_operatu(Value::list({dokument_id}), kategoria_operatu,
                                               nazwa_inne);
        }
        Value pozycja;
        if (!po_dokumencie_id.is_none()) {
            const auto placed =
                wstaw_dokument_do_kolejnosci_operatu(projekt_id, dokument_id, po_dokumencie_id);
            if (!placed) {
                throw ValueError("Dokumentu ID=" + py::py_str(po_dokumencie_id) +
                                 " nie ma w zapisanej kolejnosci ostatniego operatu PDF.");
            }
            pozycja = Value(*placed);
        }
        result.dokument_id = dokument_id.as_int();
        result.nazwa = display_name;
        result.plik_path = plik_path;
        result.storage_type = storage_type;
        result.rozszerzenie = rozszerzenie;
        result.rozmiar_bytes = size;
        result.kategoria_operatu = kategoria_operatu;
        result.pozycja_w_kolejnosci = pozycja;
    } catch (const std::exception&) {
        detail::wycofaj_import_zewnetrzny(dokument_id, target);
        throw;
    }
    return result;
}

} // namespace kal::dossier_core
