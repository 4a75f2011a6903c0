// Deleting a document with its file, and a protocol set completely (PDF,
// JPG copies and row) or partly (its PDF only).  Files are removed only
// inside the project folder.

#include <system_error>
#include <vector>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/sys/clock.hpp"
#include "common/sys/fs.hpp"
#include "common/value/py.hpp"
#include "dossier_core/catalogue/detail/internal.hpp"
#include "dossier_core/detail/host_bindings.hpp"
#include "dossier_core/store/document_store.hpp"
#include "dossier_core/store/store.hpp"
#include "host/revision_archive/revision_archive.hpp"

namespace kal::dossier_core {

namespace {

namespace stdfs = std::filesystem;
namespace db = kal::host::database;
namespace archive = kal::host::revision_archive;

bool present(const stdfs::path& path) {
    std::error_code error;
    return stdfs::exists(path, error);
}

/// The entry that removing `rel` inside the folder takes away: its folder
/// resolved inside the project folder, then its own name (a link there is
/// removed itself, never what it leads to).  Nothing when the path, or what
/// it leads to, lies outside the project folder.
std::optional<stdfs::path> contained_entry(const stdfs::path& projekt_folder,
                                           const std::string& rel) {
    std::string trimmed = rel;
    while (trimmed.size() > 1 && trimmed.back() == '/') {
        trimmed.pop_back();
    }
    const stdfs::path path(trimmed);
    const std::string name = path.filename().string();
    if (name.empty() || name == "." || name == ".." ||
        !detail::safe_project_child_path(projekt_folder, Value(rel))) {
        return std::nullopt;
    }
    const std::string parent = path.parent_path().string();
    const auto folder =
        detail::safe_project_child_path(projekt_folder, Value(parent.empty() ? "." : parent));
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
    return "[OPERAT] Pozostawiono plik " + full_path.string() +
           ": zapisuja go tez dokumenty ID=" + detail::id_list_text(others);
}

/// A file the deletion takes away once its row is committed: the entry to
/// remove, the path named in the lines, and the line of a success.
struct Removal {
    stdfs::path entry;
    stdfs::path shown;
    std::string done_line;
    bool folder = false;
};

/// Removes what the committed deletion left behind; a failure is logged
/// and named, never raised: the row is gone already.
void remove_after_commit(const std::vector<Removal>& removals) {
    for (const Removal& removal : removals) {
        try {
            if (removal.folder) {
                // remove_all takes links away as links, never what they lead to.
                stdfs::remove_all(removal.entry);
            } else {
                remove_file(removal.entry);
            }
            console::progress(removal.done_line + removal.shown.string());
        } catch (const stdfs::filesystem_error& failure) {
            // The system's reason in Polish, the library's text after it.
            console::warning("[OPERAT] Blad usuwania pliku: " + removal.shown.string() + ": " +
                             fs::os_error_reason(failure.code().value()) + " (" + failure.what() +
                             ")");
        } catch (const std::exception& failure) {
            console::warning("[OPERAT] Blad usuwania pliku: " + removal.shown.string() + ": " +
                             failure.what());
        }
    }
}

/// The file of an ordinary document to remove after the commit, or nothing
/// (no folder, a path out of the folder, a file other rows name: each logged).
std::optional<Removal> document_file_removal(db::DbSession& session, const db::Row& dokument,
                                             const std::string& plik_path) {
    try {
        const auto projekt =
            session.query_columns(db::Projekt::info(), {db::col("id"), db::col("folder_path")})
                .filter(db::col("id") == dokument.get_or("projekt_id"))
                .first();
        if (!projekt || !py::truthy((*projekt)[1])) {
            return std::nullopt;
        }
        const auto projekt_folder =
            detail::project_folder_of(session, (*projekt)[0], (*projekt)[1]);
        if (!projekt_folder) {
            return std::nullopt;
        }
        const auto entry = contained_entry(*projekt_folder, plik_path);
        if (!entry) {
            console::warning("[OPERAT] Blad usuwania pliku: " + plik_path +
                             ": sciezka wychodzi poza folder projektu");
            return std::nullopt;
        }
        if (!present(*entry)) {
            return std::nullopt;
        }
        const stdfs::path full_path = *projekt_folder / plik_path;
        const auto others = detail::RecordedFiles::of_project(
                                session, dokument.get_or("projekt_id"), *projekt_folder)
                                .others(full_path, dokument.get_or("id"));
        if (!others.empty()) {
            console::progress(kept_line(full_path, others));
            return std::nullopt;
        }
        return Removal{*entry, full_path, "[OPERAT] Usunieto plik: "};
    } catch (const std::exception& failure) {
        console::warning(std::string("[OPERAT] Blad usuwania pliku: ") + failure.what());
        return std::nullopt;
    }
}

} // namespace

namespace detail {

void move_archive_aside(const std::optional<stdfs::path>& projekt_folder, const Value& dokument_id,
                        bool new_row) noexcept {
    if (!projekt_folder || !dokument_id.is_int()) {
        return;
    }
    const std::string id = py::py_str(dokument_id);
    const stdfs::path archives = *projekt_folder / archive::ARCHIVE_FOLDER;
    const stdfs::path own = archives / ("dok_" + id);
    std::error_code error;
    if (!stdfs::is_directory(stdfs::symlink_status(own, error))) {
        return;
    }
    try {
        const std::string stem =
            "dok_" + id + "_usuniety_" + clock::format(clock::now(), "%Y%m%d_%H%M%S");
        stdfs::path aside = archives / stem;
        for (int n = 2; stdfs::exists(stdfs::symlink_status(aside, error)); ++n) {
            aside = archives / (stem + "_" + std::to_string(n));
        }
        fs::atomic_replace(own, aside);
        if (new_row) {
            console::note("Archiwum wersji " + own.string() +
                          " zostało po usuniętym dokumencie o tym samym id (jego usunięcie "
                          "przerwano przed przeniesieniem archiwum); przeniesiono je do " +
                          aside.string() + ", a nowy dokument " + id + " zaczyna własne archiwum");
        } else {
            console::note("Archiwum wersji usuniętego dokumentu " + id + " przeniesiono do " +
                          aside.string());
        }
    } catch (const std::exception& failure) {
        console::warning(
            "Nie przeniesiono archiwum wersji " +
            std::string(new_row ? "usuniętego wcześniej dokumentu " : "usuniętego dokumentu ") +
            id + " (" + own.string() + "): " + failure.what() +
            "; dokument, który dostanie to samo id, zapisze w nim swoje wersje");
    }
}

} // namespace detail

bool usun_dokument(const Value& dokument_id, bool usun_calkowicie) {
    // The row goes first, under the one writer: a deletion that does not
    // commit leaves every file in place, and the files of a committed one
    // are removed after it.
    db::DbSession session(detail::bound().database->engine);
    const detail::WriterHold hold = detail::begin_writing(session);
    auto dokument = session.query<db::OperatDokument>()
                        .options(db::load_only({"id", "projekt_id", "typ_dokumentu", "nazwa",
                                                "storage_type", "plik_path", "data_modyfikacji"}))
                        .filter(db::col("id") == dokument_id)
                        .first();
    if (!dokument) {
        return false;
    }
    const std::string nazwa = py::text_or_empty(dokument->get_or("nazwa"));
    if (dokument->get_or("typ_dokumentu") != Value("import_protokol_zestaw")) {
        const std::string plik_path = py::text_or_empty(dokument->get_or("plik_path"));
        std::vector<Removal> removals;
        if (dokument->get_or("storage_type") == Value("file") && !plik_path.empty()) {
            if (auto removal = document_file_removal(session, *dokument, plik_path)) {
                removals.push_back(std::move(*removal));
            }
        }
        const auto projekt_folder = detail::document_project_folder(session, *dokument);
        const Value deleted_id = dokument->get_or("id");
        session.delete_(dokument);
        session.commit();
        remove_after_commit(removals);
        detail::move_archive_aside(projekt_folder, deleted_id, false);
        return true;
    }

    const auto projekt =
        session.query_columns(db::Projekt::info(), {db::col("id"), db::col("folder_path")})
            .filter(db::col("id") == dokument->get_or("projekt_id"))
            .first();
    const auto projekt_folder =
        projekt ? detail::project_folder_of(session, (*projekt)[0], (*projekt)[1]) : std::nullopt;
    const bool version_2 = dokument->get_or("storage_type") == Value("file_v2");
    Value meta = Value::map();
    if (version_2) {
        meta = detail::metadata_dict(
            Value(detail::load_document_metadata_json(session, dokument->get_or("id"), std::nullopt)
                      .value_or("")));
    }
    auto update = [&](const std::map<std::string, Value>& values) {
        session.query<db::OperatDokument>()
            .filter(db::col("id") == dokument->get_or("id"))
            .update(values);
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
                console::warning("[OPERAT] Blad usuwania pliku: " + pdf_rel +
                                 ": sciezka wychodzi poza folder projektu");
                throw ValueError(
                    "Nie usunieto zestawu protokolow: plik PDF lezy poza folderem projektu: " +
                    pdf_rel);
            }
        }
        if (pdf_entry) {
            // A folder at the PDF's place is no file of the set: refused before the row goes.
            std::error_code error;
            if (stdfs::is_directory(stdfs::symlink_status(*pdf_entry, error))) {
                throw OsError("to jest folder, nie plik: " + pdf_entry->string());
            }
        }
        std::optional<stdfs::path> jpg_entry;
        std::string jpg_name;
        const Value folder_id = meta.get_or("folder_id");
        if (usun_calkowicie && py::truthy(folder_id)) {
            jpg_name = folder_id.is_str() ? folder_id.as_str() : py::py_str(folder_id);
            if (!plain_folder_name(jpg_name)) {
                throw ValueError(
                    "Nie usunieto zestawu protokolow: niepoprawna nazwa folderu kopii JPG: " +
                    jpg_name);
            }
            jpg_entry = contained_entry(*projekt_folder, "OPERAT/kserokopie/" + jpg_name);
            if (!jpg_entry) {
                throw ValueError("Nie usunieto zestawu protokolow: folder kopii JPG lezy poza "
                                 "folderem projektu: " +
                                 jpg_name);
            }
        }
        // The PDF goes before the JPG folder, both after the row.
        std::vector<Removal> removals;
        if (pdf_entry && present(*pdf_entry)) {
            const stdfs::path full_path = *projekt_folder / pdf_rel;
            const auto others = detail::RecordedFiles::of_project(
                                    session, dokument->get_or("projekt_id"), *projekt_folder)
                                    .others(full_path, dokument->get_or("id"));
            if (!others.empty()) {
                console::progress(kept_line(full_path, others));
            } else {
                removals.push_back(Removal{*pdf_entry, full_path, "[OPERAT] Usunieto PDF: "});
            }
        }
        if (usun_calkowicie) {
            if (jpg_entry && present(*jpg_entry)) {
                removals.push_back(Removal{*jpg_entry,
                                           *projekt_folder / "OPERAT" / "kserokopie" / jpg_name,
                                           "[OPERAT] Usunieto folder JPG: ", true});
            }
            session.delete_(dokument);
            session.commit();
            remove_after_commit(removals);
            console::progress("[OPERAT] Usunieto zestaw protokolow calkowicie: " + nazwa);
            return true;
        }
        meta.set("pdf_path", Value());
        meta.set("data_modyfikacji", Value(detail::metadata_time_now()));
        update({{"metadane_json", Value(detail::dump_metadata(meta))},
                {"data_modyfikacji", Value(detail::local_now())}});
        session.commit();
        remove_after_commit(removals);
        console::progress("[OPERAT] Usunieto tylko PDF, zachowano JPG i ustawienia: " + nazwa);
        return true;
    }
    if (usun_calkowicie) {
        session.delete_(dokument);
        session.commit();
        console::progress("[OPERAT] Usunieto zestaw protokolow (v1): " + nazwa);
        return true;
    }
    update({{"dokument_pdf", Value()}, {"data_modyfikacji", Value(detail::local_now())}});
    session.commit();
    console::progress("[OPERAT] Usunieto PDF blob (v1): " + nazwa);
    return true;
}

} // namespace kal::dossier_core
