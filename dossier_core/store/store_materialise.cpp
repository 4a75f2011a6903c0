// Putting document content on disk inside the project folder, rewriting
// the saved copies of the operat PDF, and recording a document's inputs.

#include <algorithm>
#include <exception>
#include <map>
#include <optional>
#include <string_view>
#include <system_error>
#include <typeinfo>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/sqlite/sqlite.hpp"
#include "common/sys/clock.hpp"
#include "common/sys/fs.hpp"
#include "common/sys/hash.hpp"
#include "common/text/text.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "dossier_core/catalogue/detail/internal.hpp"
#include "dossier_core/detail/host_bindings.hpp"
#include "dossier_core/preparation/preparation.hpp"
#include "dossier_core/store/store.hpp"
#include "host/input_fingerprints/input_fingerprints.hpp"
#include "host/storage/storage.hpp"

namespace kal::dossier_core::detail {

namespace {

namespace stdfs = std::filesystem;

/// The name of an error's kind, as a log line gives it.
std::string error_kind_name(const std::exception& error) {
    // The first match wins, so a kind that derives from another has to be tested before it. That
    // is why the two specific file errors come ahead of OsError; a new kind belongs above its
    // base.
    if (dynamic_cast<const ImportError*>(&error) != nullptr) {
        return "ImportError";
    }
    if (dynamic_cast<const TypeError*>(&error) != nullptr) {
        return "TypeError";
    }
    if (dynamic_cast<const FileNotFoundError*>(&error) != nullptr) {
        return "FileNotFoundError";
    }
    if (dynamic_cast<const PermissionError*>(&error) != nullptr) {
        return "PermissionError";
    }
    // Errors thrown by the standard filesystem library are logged under the same name as the
    // program's own system errors.
    if (dynamic_cast<const OsError*>(&error) != nullptr ||
        dynamic_cast<const stdfs::filesystem_error*>(&error)) {
        return "OSError";
    }
    if (dynamic_cast<const ValueError*>(&error) != nullptr) {
        return "ValueError";
    }
    if (dynamic_cast<const RuntimeError*>(&error) != nullptr) {
        return "RuntimeError";
    }
    return "Exception";
}

/// Python int() of a value for the component's arguments.
std::int64_t integer_argument(const Value& value) {
    // Gives integers back as they are, true as 1, and a text when all of it is a number: " 42 "
    // gives 42. Other kinds, a float or null among them, end in the TypeError at the bottom.
    if (value.is_int()) {
        return value.as_int();
    }
    if (value.is_bool()) {
        return value.as_bool() ? 1 : 0;
    }
    if (value.is_str()) {
        const std::string text = py::trimmed_text(value);
        std::size_t used = 0;
        try {
            const long long parsed = std::stoll(text, &used, 10);
            // stoll() stops at the first character it cannot use, so the count of used characters
            // is compared with the length: "42x" uses 2 of 3 and is refused. A number too large
            // for the type makes stoll() throw, and that ends in the same ValueError.
            if (used == text.size() && !text.empty()) {
                return parsed;
            }
        } catch (const std::exception&) {
            // Falls through to the error below.
        }
        throw ValueError("invalid literal for int() with base 10: " + py::py_repr(value));
    }
    throw TypeError("Wartość nie jest liczbą całkowitą ani jej tekstem (jest: " +
                    py::rodzaj_wartosci(value) + ")");
}

} // namespace

// Makes the file-local naming available to other sources, so that log lines name error kinds
// alike.
std::string exception_kind_name(const std::exception& error) { return error_kind_name(error); }

// The gate that paths from rows and metadata pass before they are used under the project folder. A
// missing folder, a null path and a path that fails to resolve all give nothing, so callers need a
// single test. A value that is not a text is turned into one first.
std::optional<stdfs::path> safe_project_child_path(const std::optional<stdfs::path>& projekt_folder,
                                                   const Value& rel_path) {
    if (!projekt_folder || projekt_folder->empty() || rel_path.is_none()) {
        return std::nullopt;
    }
    try {
        const std::string text = rel_path.is_str() ? rel_path.as_str() : py::py_str(rel_path);
        return fs::safe_child_path(*projekt_folder, text);
    } catch (const std::exception&) {
        // A path that cannot be read or resolved is no child of the folder.
        return std::nullopt;
    }
}

// Picks where a document's file belongs: the path recorded in the row first, then subfolder and
// filename joined. The first that lies inside the project folder wins. Whether a file is there is
// not checked.
std::optional<stdfs::path>
existing_document_target_path(const db::Row& dokument,
                              const std::optional<stdfs::path>& projekt_folder,
                              const Value& filename, const Value& subfolder) {
    if (!projekt_folder || projekt_folder->empty()) {
        return std::nullopt;
    }
    std::vector<Value> candidates = {dokument.get_or("plik_path")};
    // The second candidate needs both parts; with just one of them the recorded path is the sole
    // choice.
    if (py::truthy(filename) && py::truthy(subfolder)) {
        candidates.emplace_back(py::py_str(subfolder) + "/" + py::py_str(filename));
    }
    for (const Value& candidate : candidates) {
        if (py::truthy(candidate)) {
            if (auto target = safe_project_child_path(projekt_folder, candidate)) {
                return target;
            }
        }
    }
    return std::nullopt;
}

// Writes the bytes to a temporary in the target's own folder and commits it to the target's name
// once they are all written, so a failed write leaves the earlier file as it was. Missing folders
// are made first, since the temporary needs one to lie in.
void write_document_file(const stdfs::path& target, const std::string& bytes) {
    fs::make_folders(target.parent_path());
    fs::TempFile temp = fs::make_temp_file_beside(target, "kalviron_");
    temp.write(bytes);
    temp.commit(target);
}

// Recognises the temporaries by the exact shape of their names: a known prefix and then 12
// lower-case hex digits, as in ".kalviron_0123456789ab". Callers delete or rename files on the
// strength of this, so a looser test could catch a user's file. Changing the prefix used for
// writing means changing it here too.
bool store_temp_name(const std::string& name) {
    for (const std::string_view prefix : {".kalviron_import_", ".kalviron_"}) {
        if (name.size() == prefix.size() + 12 && name.compare(0, prefix.size(), prefix) == 0) {
            return std::all_of(
                name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
        }
    }
    return false;
}

namespace {

/// The digest the last entry of `history` names when `file` is a regular
/// file holding other bytes: a version committed and not yet put in place.
std::optional<std::string> version_awaiting_file(const stdfs::path& file, const Value& history) {
    // Only the last entry matters, as it names the newest version. With no history, or a last
    // entry that is not a map, nothing can be waiting.
    if (!history.is_list() || history.empty() || !history.elements().back().is_map()) {
        return std::nullopt;
    }
    const Value committed = history.elements().back().get_or("nowy_sha256");
    std::error_code error;
    // The cheap tests come first and the digest last, since hashing reads the whole file.
    // symlink_status() does not follow a link, so a link at the file's name is never taken for the
    // document. An absent file also gives nothing: this looks for files with outdated bytes.
    if (!committed.is_str() || committed.as_str().empty() ||
        !stdfs::is_regular_file(stdfs::symlink_status(file, error)) ||
        hash::sha256_file_hex(file) == committed.as_str()) {
        return std::nullopt;
    }
    return committed.as_str();
}

} // namespace

std::optional<stdfs::path> awaited_version_temporary(const stdfs::path& file,
                                                     const Value& history) {
    // Asked first, so a document whose file already holds its newest version costs no walk through
    // the folder.
    const auto committed = version_awaiting_file(file, history);
    if (!committed) {
        return std::nullopt;
    }
    std::error_code error;
    // The search stays in the file's own folder, because write_document_file() makes its
    // temporaries beside the target. The error-code forms end the walk quietly when the folder
    // cannot be read.
    for (stdfs::directory_iterator it(file.parent_path(), error), end; !error && it != end;
         it.increment(error)) {
        std::error_code kind;
        // The name alone does not show which document a temporary belongs to; the digest does. The
        // bytes must equal the committed version before the path is handed out for a replacement.
        if (store_temp_name(it->path().filename().string()) &&
            stdfs::is_regular_file(it->symlink_status(kind)) &&
            hash::sha256_file_hex(it->path()) == *committed) {
            return it->path();
        }
    }
    return std::nullopt;
}

namespace {

/// Removes each earlier file of `file` that a replacement kept under its
/// hidden name (".<name>.kalviron-poprzedni", a number after it) and a
/// killed save left, when its bytes are those an entry of `history` names
/// as its previous version and that entry's archive copy in `projekt_folder`
/// holds them: the archive keeps that version, the kept file is nobody's.
/// Says so for each; a kept file of other bytes stays.
void drop_kept_earlier_files(const stdfs::path& file, const Value& history,
                             const stdfs::path& projekt_folder) {
    if (!history.is_list()) {
        return;
    }
    const std::string kept = "." + file.filename().string() + ".kalviron-poprzedni";
    // The matches are gathered first and removed afterwards, so the folder is not changed while it
    // is being walked.
    std::vector<stdfs::path> found;
    std::error_code error;
    for (stdfs::directory_iterator it(file.parent_path(), error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        // The part after the kept name decides. For "a.pdf", the name ".a.pdf.kalviron-poprzedni"
        // leaves an empty rest and ".a.pdf.kalviron-poprzedni-2" leaves "-2"; both count. A name
        // with another beginning gets "-", which fails the test below because no digit follows the
        // dash.
        const std::string rest = name.starts_with(kept) ? name.substr(kept.size()) : "-";
        std::error_code kind;
        if ((rest.empty() || (rest.size() > 1 && rest.front() == '-' &&
                              rest.find_first_not_of("0123456789", 1) == std::string::npos)) &&
            stdfs::is_regular_file(it->symlink_status(kind))) {
            found.push_back(it->path());
        }
    }
    for (const stdfs::path& earlier : found) {
        const std::string digest = hash::sha256_file_hex(earlier);
        for (const Value& entry : history.elements()) {
            // An entry helps only if its previous version has exactly these bytes and it names an
            // archive copy. Otherwise the next entry is tried, and a file that no entry matches is
            // kept.
            if (!entry.is_map() || entry.get_or("poprzedni_sha256") != Value(digest) ||
                !entry.get_or("archiwum").is_str()) {
                continue;
            }
            const auto copy = safe_project_child_path(projekt_folder, entry.get_or("archiwum"));
            std::error_code kind;
            // The history's word is not enough: the archive copy must lie inside the project, be a
            // regular file and hash to the same digest. Without this check the last copy of that
            // version could be deleted.
            if (!copy || !stdfs::is_regular_file(stdfs::symlink_status(*copy, kind)) ||
                hash::sha256_file_hex(*copy) != digest) {
                continue;
            }
            stdfs::remove(earlier);
            fs::sync_folder(earlier.parent_path());
            console::note("Usunięto plik " + earlier.string() +
                          " zachowany przez przerwany zapis: tę wersję ma już archiwum " +
                          copy->string());
            // The file is gone now, so a second entry naming the same digest must not be tried on
            // it.
            break;
        }
    }
}

} // namespace

// Completes a save that stopped after its commit but before its file was put in place. Any
// std::exception becomes a warning, so the caller's work goes on. With no project folder the
// replacement is still finished, but kept earlier files stay, since their archive copies cannot be
// located.
void finish_interrupted_replacement(const stdfs::path& file, const Value& history,
                                    const Value& dokument_id,
                                    const std::optional<stdfs::path>& projekt_folder) noexcept {
    try {
        if (const auto temporary = awaited_version_temporary(file, history)) {
            // The digest is taken before the replacement, because afterwards the temporary no
            // longer exists under its own name. The log shows its first 12 characters.
            const std::string committed = hash::sha256_file_hex(*temporary);
            fs::atomic_replace(*temporary, file);
            console::warning("Dokończono przerwaną zamianę pliku dokumentu " +
                             py::py_str(dokument_id) + ": " + file.string() +
                             " ma znowu treść ostatniej wersji z historii (" +
                             committed.substr(0, 12) + "…)");
        }
        // Comes after the replacement: if that throws, the kept earlier files are left untouched.
        if (projekt_folder) {
            drop_kept_earlier_files(file, history, *projekt_folder);
        }
    } catch (const std::exception& failure) {
        console::warning("Nie dokończono przerwanej zamiany pliku dokumentu " +
                         py::py_str(dokument_id) + " (" + file.string() + "): " + failure.what());
    }
}

namespace {

/// The committed versions that wait in `folder` for their file: for each
/// document whose file lies in `folder` and does not hold the version its
/// history's last entry names (a save killed between its commit and its
/// rename), that entry's digest, with the document's id.
std::map<std::string, std::string> versions_awaiting_their_file(db::DbSession& session,
                                                                const stdfs::path& folder) {
    std::map<std::string, std::string> waiting;
    // Reads the rows of all documents, not just one project's, and narrows them by folder below. A
    // match too many merely keeps a temporary that could have gone.
    for (const auto& row :
         session
             .query_columns(db::OperatDokument::info(),
                            {db::col("id"), db::col("metadane_json"), db::col("plik_path")})
             .all()) {
        // Without both a history and a recorded path there is no version that could wait for a
        // file.
        if (!row[1].is_str() || row[1].as_str().empty() || !row[2].is_str() ||
            row[2].as_str().empty()) {
            continue;
        }
        const stdfs::path rel(row[2].as_str());
        const stdfs::path file = folder / rel.filename();
        // Only a document whose file lies in this folder can wait in it:
        // the folder ends in the whole folders of the row's path.
        const std::string place = "/" + folder.lexically_normal().generic_string();
        // Comparing with a slash in front makes whole folder names match: "operat/a.pdf" fits the
        // folder "/p/operat" but not "/p/stary-operat". The form with a slash at the end covers a
        // folder path written that way. A row whose path has no folder part skips the test and is
        // looked up by its file name.
        const std::string parent = rel.parent_path().lexically_normal().generic_string();
        if (!parent.empty() && !place.ends_with("/" + parent) &&
            !place.ends_with("/" + parent + "/")) {
            continue;
        }
        Value meta;
        try {
            meta = json::parse(row[1].as_str());
        } catch (const JsonDecodeError&) {
            // A history that cannot be read may name anything: keep them all.
            throw ValueError("metadane dokumentu " + py::py_str(row[0]) + " są nieczytelne");
        }
        // Metadata that parse but are not a map have no history, so the document counts as waiting
        // for nothing.
        const auto committed =
            version_awaiting_file(file, meta.is_map() ? meta.get_or("historia_wersji") : Value());
        if (committed) {
            // emplace() keeps the first entry, so when two documents wait for identical bytes the
            // first one's id appears in the message. The temporary is kept either way.
            waiting.emplace(*committed, py::py_str(row[0]));
        }
    }
    return waiting;
}

} // namespace

// Deletes temporaries left in the folder, except those whose bytes are a committed version that
// finish_interrupted_replacement() can still put in place. When in doubt it keeps the file and
// says so; no failure here is passed on to the caller.
void remove_store_temp_files(const stdfs::path& folder, db::DbSession& session) noexcept {
    // At most one of these two gets a value: the digests still waited for, or the reason they
    // could not be read. Both stay empty until the first temporary turns up, and the query then
    // runs once for the whole folder.
    std::optional<std::map<std::string, std::string>> named;
    std::optional<std::string> unreadable;
    std::error_code error;
    for (stdfs::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        std::error_code kind;
        if (!store_temp_name(name) || !it->is_regular_file(kind)) {
            continue;
        }
        // Read only when a temporary is there: most saves find none.
        if (!named && !unreadable) {
            try {
                named = versions_awaiting_their_file(session, folder);
            } catch (const std::exception& failure) {
                unreadable = failure.what();
            }
        }
        // Without the histories there is no telling a leftover from the only copy of a committed
        // version, so each temporary stays.
        if (unreadable) {
            console::warning("[ZAPIS] Zostawiono plik tymczasowy " + it->path().string() +
                             ": nie odczytano historii wersji dokumentów (" + *unreadable + ")");
            continue;
        }
        try {
            // The lookup goes by content, not by name. A temporary that cannot be hashed may be a
            // needed version, so the handler below keeps it too.
            const auto owner = named->find(hash::sha256_file_hex(it->path()));
            if (owner != named->end()) {
                console::warning("[ZAPIS] Zostawiono plik tymczasowy " + it->path().string() +
                                 ": ma treść wersji, którą nazywa historia dokumentu " +
                                 owner->second + " (dokończy ją następny zapis tego dokumentu)");
                continue;
            }
        } catch (const std::exception& failure) {
            console::warning("[ZAPIS] Zostawiono plik tymczasowy " + it->path().string() +
                             ": nie odczytano go (" + failure.what() + ")");
            continue;
        }
        // The error-code form of remove() lets the loop report a file it could not delete and go
        // on to the next.
        std::error_code removed;
        stdfs::remove(it->path(), removed);
        if (removed) {
            console::warning("[ZAPIS] Nie usunieto pliku tymczasowego " + it->path().string() +
                             ": " + fs::os_error_reason(removed.value()));
        }
    }
}

// Only reports what is there and deletes nothing, unlike remove_store_temp_files(). It needs no
// session because it does not ask whether a history still names the bytes.
void name_store_temp_files(const stdfs::path& folder) noexcept {
    std::error_code error;
    for (stdfs::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        std::error_code kind;
        if (store_temp_name(it->path().filename().string()) && it->is_regular_file(kind)) {
            console::warning("[OPERAT] Plik tymczasowy " + it->path().string() +
                             " został po przerwanym zapisie dokumentu; nie usunięto go");
        }
    }
}

// Throws where safe_project_child_path() gives nothing, for callers that cannot go on without a
// path. The result is the plain join of folder and `rel`, not the resolved path used for the
// check.
stdfs::path document_path_inside(const stdfs::path& projekt_folder, const std::string& rel,
                                 const Value& dokument_id) {
    if (!safe_project_child_path(projekt_folder, Value(rel))) {
        throw OutsideProjectPathError("Ścieżka pliku dokumentu " + py::py_str(dokument_id) +
                                      " prowadzi poza folder projektu: " + rel);
    }
    return projekt_folder / rel;
}

// The returned hold belongs to the caller, who keeps it for as long as the writing lasts. The
// timeout is set on the session once writing has begun.
WriterHold begin_writing(db::DbSession& session) {
    WriterHold hold(db::begin_synced_writing(session));
    bound().database->ustaw_timeout_zapisu_blob(session);
    return hold;
}

// Has to be called before the file is touched, since it reads the present bytes into memory for
// undo(). A path where nothing lies is recorded without bytes, which tells undo() to remove
// whatever the save puts there. A folder or a link is not recorded.
void WrittenFiles::before_writing(const stdfs::path& path) {
    std::error_code error;
    if (stdfs::is_regular_file(stdfs::symlink_status(path, error))) {
        m_files.emplace_back(path, fs::read_file_bytes(path));
    } else if (!stdfs::exists(stdfs::symlink_status(path, error))) {
        m_files.emplace_back(path, std::nullopt);
    }
}

// For a file this save made itself: undo() deletes it without looking at its content, so a path
// that held something earlier must go through before_writing() instead.
void WrittenFiles::created(const stdfs::path& path) { m_files.emplace_back(path, std::nullopt); }

// Records the archive copy a history record names, so that undo() removes it. A record lacking the
// archive path or the project folder is passed over, as is a path that does not resolve inside
// that folder.
void WrittenFiles::archived(const Value& record) {
    if (!record.is_map() || !record.get_or("archiwum").is_str() ||
        !record.get_or("folder_projektu").is_str()) {
        return;
    }
    if (const auto copy =
            fs::safe_child_path(stdfs::path(record.get_or("folder_projektu").as_str()),
                                record.get_or("archiwum").as_str())) {
        m_files.emplace_back(*copy, std::nullopt);
    }
}

void WrittenFiles::undo() noexcept {
    // Goes backwards so that the oldest state is restored last. If a file was recorded with
    // content A and later with content B, B is written first and then A, which is what lay there
    // before the save.
    for (auto it = m_files.rbegin(); it != m_files.rend(); ++it) {
        try {
            if (it->second) {
                write_document_file(it->first, *it->second);
            } else {
                stdfs::remove(it->first);
            }
        } catch (const std::exception& failure) {
            // A file that cannot be restored is reported and the rest still get their turn.
            console::warning("[ZAPIS] Nie przywrocono pliku " + it->first.string() + ": " +
                             failure.what());
        }
    }
    // With the list empty, a second undo() does nothing and cannot overwrite later work.
    m_files.clear();
}

// Drops the offset from the clock's time, so stored times carry no zone. The row's date column and
// the metadata text both come from here and stay in one form.
DateTime local_now() {
    DateTime now = clock::now();
    now.utc_offset_minutes = std::nullopt;
    return now;
}

std::string metadata_time_now() { return local_now().isoformat('T'); }

namespace {

/// Points the row at the file `rel_path` that holds its content and commits.
void point_row_at_materialised_file(db::DbSession& session, const db::Row& dokument,
                                    const Value& dokument_bytes, const std::string& rel_path,
                                    const std::string& extension) {
    const Value dokument_id = dokument.get_or("id");
    const Value typ = dokument.get_or("typ_dokumentu");
    // The update is tied to the id first; both branches below then change this one row and commit.
    auto update = session.query<db::OperatDokument>();
    update.filter(db::col("id") == dokument_id);
    // A set imported in this form keeps its plik_path, and the restored PDF is named in the
    // metadata under pdf_path, with the bytes stored in dokument_pdf as well. Other documents have
    // plik_path itself pointed at the new file.
    if (dokument.get_or("storage_type") == Value("file_v2") &&
        typ == Value("import_protokol_zestaw") && extension == ".pdf") {
        Value meta = Value::map();
        try {
            // No limit is given here, because the whole metadata are written back below: a text
            // skipped for its size would be replaced by one holding just the new keys.
            meta = metadata_dict(Value(
                load_document_metadata_json(session, dokument_id, std::nullopt).value_or("")));
        } catch (const std::exception&) {
            // Metadata that cannot be read count as none.
            meta = Value::map();
        }
        meta.set("pdf_path", Value(rel_path));
        meta.set("data_modyfikacji", Value(metadata_time_now()));
        update.update({{"metadane_json", Value(dump_metadata(meta))},
                       {"data_modyfikacji", Value(local_now())},
                       {"dokument_pdf", dokument_bytes}});
        session.commit();
        console::progress("[OPERAT] Przywrocono PDF zestawu z bazy do folderu projektu: " +
                          rel_path);
    } else {
        update.update({{"plik_path", Value(rel_path)},
                       {"storage_type", Value("file")},
                       {"rozszerzenie", Value(extension)}});
        session.commit();
        console::progress("[OPERAT] Przeniesiono dokument z bazy do folderu projektu: " + rel_path);
    }
}

} // namespace

// Writes content held in the database to a file in the project folder and makes the row name it.
// The recorded place is tried first, then a free name from the storage service. A missing folder,
// empty bytes or a failed write give nothing, while a failed row update is thrown on after the new
// file is removed.
std::optional<stdfs::path> materializuj_bytes_dokumentu_w_folderze_projektu(
    db::DbSession& session, const db::Row& dokument, const Value& dokument_bytes,
    const Value& rozszerzenie, const Value& preferred_rel_path) {
    const auto projekt_folder = document_project_folder(session, dokument);
    if (!projekt_folder || !dokument_bytes.is_str() || dokument_bytes.as_str().empty()) {
        return std::nullopt;
    }
    std::optional<std::string> rel_path;
    if (py::truthy(preferred_rel_path)) {
        const auto candidate = safe_project_child_path(projekt_folder, preferred_rel_path);
        // The old place is taken again only while it is free: a file lying
        // there, or a path another row names, belongs to someone else, and
        // the bytes then go under a free name of the storage service.
        std::error_code status_error;
        // symlink_status() makes even a broken link count as taken. The rows of the project are
        // asked only when the place on disk is free.
        if (candidate && !stdfs::exists(stdfs::symlink_status(*candidate, status_error)) &&
            !RecordedFiles::of_project(session, dokument.get_or("projekt_id"), *projekt_folder)
                 .recorded_by_other(*candidate, dokument.get_or("id"))) {
            try {
                name_store_temp_files(candidate->parent_path());
                write_document_file(*candidate, dokument_bytes.as_str());
                rel_path = relative_to_project_folder(*candidate, *projekt_folder);
                console::progress("[STORAGE] Przywrocono: " + *rel_path);
            } catch (const std::exception& failure) {
                // Leaves no path set, so the block below stores the document through the storage
                // service instead of giving up.
                rel_path.reset();
                console::warning(
                    std::string("[OPERAT] Nie udalo sie przywrocic dokumentu pod stara sciezka: ") +
                    failure.what());
            }
        }
    }
    const Value typ = dokument.get_or("typ_dokumentu");
    // A document without a name gets one from its id, for example "dokument_17", so that a file
    // name can be built.
    if (!rel_path) {
        const Value nazwa = dokument.get_or("nazwa");
        const Value name =
            py::truthy(nazwa) ? nazwa : Value("dokument_" + py::py_str(dokument.get_or("id")));
        const std::string subfolder = subfolder_dokumentu_operatu(typ);
        const std::string filename = fs::fitted_file_name(
            *projekt_folder / subfolder, nazwa_pliku_dokumentu_operatu(typ, name, rozszerzenie));
        name_store_temp_files(*projekt_folder / subfolder);
        // Looking up the service is inside the try as well: if it is not available, the content
        // stays in the database and the caller gets nothing.
        try {
            const auto storage = plugin::Registry::instance().require<host::storage::Api>(
                host::storage::MODULE_NAME);
            // The path the service returns is the one used from here on, as it may differ from the
            // name asked for when that name is taken.
            rel_path = storage->save_document(*projekt_folder, filename, dokument_bytes.as_str(),
                                              subfolder, false);
        } catch (const std::exception& failure) {
            console::warning(
                std::string("[OPERAT] Nie udalo sie przeniesc dokumentu do folderu projektu: ") +
                failure.what());
            return std::nullopt;
        }
    }
    // The extension is worked out from the name really written together with the one asked for, so
    // the row agrees with the file on disk.
    const std::string extension =
        normalize_document_extension(Value(path_suffix(stdfs::path(*rel_path))), rozszerzenie);
    const Value dokument_id = dokument.get_or("id");
    // The file made here goes again when the row does not come to name it.
    WrittenFiles made;
    // created() fits here and before_writing() would not: the file is already written, so its
    // present bytes are the new ones and undo() has to delete it.
    made.created(*projekt_folder / *rel_path);
    try {
        point_row_at_materialised_file(session, dokument, dokument_bytes, *rel_path, extension);
    } catch (...) {
        // The row goes back first and the file after it, then the error goes on to the caller.
        // Otherwise a file would remain that no row names.
        session.rollback();
        made.undo();
        throw;
    }
    const stdfs::path written = *projekt_folder / *rel_path;
    std::error_code error;
    if (stdfs::exists(stdfs::symlink_status(written, error))) {
        return written;
    }
    return std::nullopt;
}

// Collects the saved PDF copies that the metadata name and that still exist. A copy the user
// deleted or moved is left out, so it is not created again. A path held under two keys is listed
// twice.
std::vector<stdfs::path> metadata_export_paths(const Value& meta) {
    std::vector<stdfs::path> out;
    if (!meta.is_map()) {
        return out;
    }
    for (const char* key :
         {"ostatni_zapis_na_dysku", "saved_file_path", "oryginalny_plik", "original_file"}) {
        const Value value = meta.get_or(key);
        if (!value.is_str() || value.as_str().empty()) {
            continue; // missing, null, empty, or nothing a path is made of
        }
        const stdfs::path path(value.as_str());
        std::error_code error;
        // A relative path would depend on the folder the program runs in, so it is not accepted.
        // The extension is compared in lower case, which lets "Operat.PDF" through.
        if (path.is_absolute() && text::lower(path_suffix(path)) == ".pdf" &&
            stdfs::exists(path, error)) {
            out.push_back(path);
        }
    }
    return out;
}

// Brings the user's saved copies up to date with the new bytes and returns how many writes
// succeeded. Each copy is handled on its own: a locked or unreachable one gives a warning and the
// others are still written.
int overwrite_saved_operat_pdf_exports(const Value& meta, const std::string& dokument_bytes,
                                       const std::optional<stdfs::path>& primary_path) {
    int count = 0;
    std::optional<stdfs::path> primary;
    if (primary_path && !primary_path->empty()) {
        // Both sides are resolved before comparing, so the main file is recognised even when the
        // metadata spell its path differently.
        primary = fs::resolved_path(*primary_path);
    }
    for (const stdfs::path& path : metadata_export_paths(meta)) {
        if (primary && fs::resolved_path(path) == *primary) {
            continue; // the caller writes that file itself
        }
        try {
            // The user chose where the copy lives: only a regular file that is
            // there already is rewritten, never through a link at its name.
            std::error_code error;
            const auto status = stdfs::symlink_status(path, error);
            if (error || !stdfs::is_regular_file(status)) {
                // Caught by the handler below, so a link or a folder at the path is reported like
                // any failed write and not counted.
                throw OsError("to nie jest zwykly plik");
            }
            // Written beside the copy and then committed over it, so a write that fails midway
            // leaves the old export intact. No folders are made here, since the copy is known to
            // exist.
            fs::TempFile temp = fs::make_temp_file_beside(path, "kalviron_");
            temp.write(dokument_bytes);
            temp.commit(path);
            ++count;
            console::progress("[ZAPIS] Zaktualizowano zapisany eksport operatu PDF: " +
                              path.string());
        } catch (const std::exception& failure) {
            console::warning("[ZAPIS] Nie udalo sie zaktualizowac eksportu operatu PDF " +
                             path.string() + ": " + failure.what());
        }
    }
    return count;
}

// Has the fingerprint component record what a generated document was made from. This is an extra
// to the save: a missing component, an id that is no integer or an error inside the component ends
// in a warning, and the document stands.
void snapshot_generated_document_sources(const Value& projekt_id, const Value& dokument_id,
                                         const Value& typ_dokumentu) {
    try {
        const auto component = plugin::Registry::instance().require<host::input_fingerprints::Api>(
            host::input_fingerprints::MODULE_NAME);
        // A component may be registered without having supplied this function, so it is checked
        // before the call and a lack of it is reported by name.
        plugin::require_function(component->snapshot_document_sources, "snapshot_document_sources",
                                 host::input_fingerprints::MODULE_NAME);
        const std::int64_t projekt = integer_argument(projekt_id);
        const std::int64_t dokument = integer_argument(dokument_id);
        const std::string typ =
            py::truthy(typ_dokumentu) ? py::py_str(typ_dokumentu) : std::string();
        component->snapshot_document_sources(projekt, dokument, typ, bound().database->engine);
    } catch (const std::exception& failure) {
        console::warning("[OPERAT 2.0] Source snapshot skipped: " + error_kind_name(failure) +
                         ": " + failure.what());
    }
}

} // namespace kal::dossier_core::detail
