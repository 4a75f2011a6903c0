// What a new version of a document relies on besides its own bytes: the
// stored metadata read strictly, the versions a killed run left unnamed,
// and the row as it was when the version cannot be put in place.

#include <algorithm>
#include <map>
#include <system_error>
#include <vector>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/sys/clock.hpp"
#include "common/sys/fs.hpp"
#include "common/sys/hash.hpp"
#include "common/value/py.hpp"
#include "dossier_core/detail/host_bindings.hpp"
#include "dossier_core/store/store.hpp"

namespace kal::dossier_core::detail {

namespace {

namespace stdfs = std::filesystem;
namespace archive = kal::host::revision_archive;

// Gives the archive folder relative to the project folder, for example ARCHIVE_FOLDER + "/dok_7"
// for ID 7. Both folder scans below build their relative names from this text and compare them as
// plain strings with the "archiwum" values in the history, so a change of form here would make
// named copies look unnamed.
std::string archive_folder_of(const Value& dokument_id) {
    return std::string(archive::ARCHIVE_FOLDER) + "/dok_" + py::py_str(dokument_id);
}

/// The newest file of the document's archive folder that no entry names
/// (nor `made`) whose digest is `wanted`: its path relative to the project
/// folder, or nothing.
std::optional<std::string> unnamed_copy(const stdfs::path& projekt_folder, const Value& history,
                                        const Value& made, const Value& dokument_id,
                                        const std::string& wanted) {
    const std::string folder_rel = archive_folder_of(dokument_id);
    const auto folder = fs::safe_child_path(projekt_folder, folder_rel);
    std::error_code error;
    if (!folder || !stdfs::is_directory(*folder, error)) {
        return std::nullopt;
    }
    // Collects the paths already spoken for. Entries that are not maps, or whose "archiwum" is not
    // text, name nothing and are passed over.
    std::vector<std::string> named;
    if (history.is_list()) {
        for (const Value& entry : history.elements()) {
            if (entry.is_map() && entry.get_or("archiwum").is_str()) {
                named.push_back(entry.get_or("archiwum").as_str());
            }
        }
    }
    // `made` is looked at apart from the history, so a copy it names is left out even when the
    // history does not list it.
    if (made.is_map() && made.get_or("archiwum").is_str()) {
        named.push_back(made.get_or("archiwum").as_str());
    }
    // The archive names its copies "<stamp>_<12 digits of the digest>_<name>".
    const std::string mark = "_" + wanted.substr(0, 12) + "_";
    std::vector<std::string> candidates;
    // The error_code overloads keep a folder that cannot be read from throwing: the walk simply
    // ends, and the candidates gathered so far are still tried.
    for (stdfs::directory_iterator it(*folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        // The mark in the name is a cheap first sieve that spares hashing the whole folder. It
        // covers 12 digits only, so a match here is not yet proof of the content.
        if (name.empty() || name.front() == '.' || name.find(mark) == std::string::npos ||
            !it->is_regular_file(error)) {
            continue;
        }
        const std::string rel = folder_rel + "/" + name;
        if (std::find(named.begin(), named.end(), rel) == named.end()) {
            candidates.push_back(name);
        }
    }
    // Sorting through reverse iterators puts the names in descending order. The stamp leads the
    // name, so the copy with the greatest stamp is hashed first and the search can stop at the
    // first match.
    std::sort(candidates.rbegin(), candidates.rend());
    for (const std::string& name : candidates) {
        try {
            // The full digest decides: a file that shares the first 12 digits but has other bytes
            // is passed over, and the next older candidate is tried.
            if (hash::sha256_file_hex(*folder / name) == wanted) {
                return folder_rel + "/" + name;
            }
        } catch (const kal::Error&) {
            // An unreadable copy is no version to name.
        }
    }
    return std::nullopt;
}

} // namespace

// Reads the metadata through operat_document_metadata_object, so empty metadata gives an empty map
// and damaged metadata throws. The error is rethrown with the place of the earlier versions added.
// Its text says that nothing was saved or changed, so call this before the first write of a new
// version.
Value metadata_for_new_version(const Value& metadata_json, const Value& dokument_id) {
    try {
        return operat_document_metadata_object(metadata_json, dokument_id);
    } catch (const ValueError& damaged) {
        throw ValueError(std::string(damaged.what()) +
                         " Nowej wersji nie zapisano i nic nie zmieniono; wcześniejsze wersje "
                         "dokumentu leżą w " +
                         archive_folder_of(dokument_id) + "/.");
    }
}

// Closes a gap in the history chain. If the last entry records A to B, but the content found now
// is C, then B was replaced without an entry; when an unnamed archive copy of B exists, an entry B
// to C naming that copy is returned. A null Value means there is no gap or no copy to fill it
// with. Nothing is stored here: the entry is only handed back.
Value found_version_entry(const stdfs::path& projekt_folder, const Value& stored,
                          const Value& found_sha256, const Value& made, const Value& current_plik,
                          const Value& dokument_id, const std::string& powod,
                          const std::string& wykonal) {
    const Value history = stored.is_map() ? stored.get_or("historia_wersji") : Value();
    // Metadata that is not a map ends up here too, as a null history. The empty check must come
    // before back() below.
    if (!history.is_list() || history.empty()) {
        return Value();
    }
    const Value last = history.elements().back();
    const Value wanted = last.is_map() ? last.get_or("nowy_sha256") : Value();
    // A digest shorter than 12 characters could not fill the mark that unnamed_copy looks for. A
    // digest equal to the found one means the history already ends at the present content.
    if (!wanted.is_str() || wanted.as_str().size() < 12 || wanted == found_sha256) {
        return Value();
    }
    const auto copy = unnamed_copy(projekt_folder, history, made, dokument_id, wanted.as_str());
    if (!copy) {
        return Value();
    }
    console::warning("[ZAPIS] Odnaleziono wersję dokumentu ID=" + py::py_str(dokument_id) +
                     ", której wpis historii nie został zapisany: " + *copy);
    Value entry = Value::map();
    // This is the moment of the finding, not the time at which the unrecorded replacement took
    // place.
    entry.set("data", Value(clock::format(local_now(), "%Y-%m-%dT%H:%M:%S")));
    entry.set("archiwum", Value(*copy));
    // The old side is taken from the new side of the last entry, so each entry still begins where
    // the one before it ended.
    entry.set("poprzedni_plik", last.get_or("nowy_plik"));
    entry.set("poprzedni_sha256", wanted);
    entry.set("nowy_plik", current_plik);
    entry.set("nowy_sha256", found_sha256);
    entry.set("zrodlo", Value("odnaleziony"));
    entry.set("powod", Value(powod));
    entry.set("wykonal", Value(wykonal));
    return entry;
}

// Sorts out copies that no entry names. One is deleted only if a named copy is proved, by hashing
// its bytes, to hold the same content; otherwise it stays and a warning is written. The history
// passed in must already contain the entry of any copy just made, since there is no separate
// argument for it and that copy would count as unnamed. Exceptions end as a warning, so the
// caller's own work is not failed by this step.
void review_unnamed_archive_copies(const stdfs::path& projekt_folder, const Value& history,
                                   const Value& dokument_id) noexcept {
    try {
        const std::string folder_rel = archive_folder_of(dokument_id);
        const auto folder = fs::safe_child_path(projekt_folder, folder_rel);
        std::error_code error;
        if (!folder || !stdfs::is_directory(*folder, error)) {
            return;
        }
        // The copies the entries name, with the digest each entry records.
        std::map<std::string, std::string> named;
        // A history that is not a list counts as having no entries. Every copy is then unnamed,
        // but no named copy can vouch for it either, so nothing is deleted.
        for (const Value& entry : history.is_list() ? history.elements() : std::vector<Value>{}) {
            if (entry.is_map() && entry.get_or("archiwum").is_str()) {
                const Value digest = entry.get_or("poprzedni_sha256");
                // An entry without a digest is kept with an empty one: its file is still named and
                // so not up for deletion, but it never matches a computed digest and cannot
                // justify deleting another file.
                named.emplace(entry.get_or("archiwum").as_str(),
                              digest.is_str() ? digest.as_str() : std::string());
            }
        }
        std::vector<std::string> unnamed;
        for (stdfs::directory_iterator it(*folder, error), end; !error && it != end;
             it.increment(error)) {
            const std::string name = it->path().filename().string();
            std::error_code kind;
            // symlink_status does not follow links, so a link is neither listed nor deleted. The
            // separate error_code keeps a failed look at one file from ending the loop, which
            // watches `error`.
            if (!name.empty() && name.front() != '.' &&
                stdfs::is_regular_file(it->symlink_status(kind)) &&
                named.find(folder_rel + "/" + name) == named.end()) {
                unnamed.push_back(name);
            }
        }
        std::sort(unnamed.begin(), unnamed.end());
        // An entry's copy holds a digest only when its own bytes say so.
        std::map<std::string, bool> held;
        // Tells whether some named copy really has this digest. Only entries recording the digest
        // are hashed, and a missing, unreadable or altered copy does not count, so the loop goes
        // on to the next entry with the same digest. Answers are remembered per digest; they stay
        // valid because the loop below deletes unnamed files only.
        const auto entry_holds = [&](const std::string& digest) {
            if (const auto known = held.find(digest); known != held.end()) {
                return known->second;
            }
            bool found = false;
            for (const auto& [rel, recorded] : named) {
                if (recorded != digest) {
                    continue;
                }
                const auto copy = fs::safe_child_path(projekt_folder, rel);
                try {
                    found = copy && hash::sha256_file_hex(*copy) == digest;
                } catch (const kal::Error&) {
                    found = false;
                }
                if (found) {
                    break;
                }
            }
            held.emplace(digest, found);
            return found;
        };
        const std::string document = "dokumentu ID=" + py::py_str(dokument_id);
        for (const std::string& name : unnamed) {
            const std::string rel = folder_rel + "/" + name;
            std::string digest;
            try {
                // Without a digest there is nothing to compare, so an unreadable copy is reported
                // and left in place.
                digest = hash::sha256_file_hex(*folder / name);
            } catch (const kal::Error& failure) {
                console::warning("[ZAPIS] Kopii " + rel + " w archiwum wersji " + document +
                                 " nie nazywa żaden wpis historii, a nie można jej odczytać (" +
                                 failure.what() + "); zostawiono ją");
                continue;
            }
            if (entry_holds(digest)) {
                std::error_code removed;
                // Only a completed removal skips the warning below; if the file could not be
                // removed, it is still reported.
                if (stdfs::remove(*folder / name, removed) && !removed) {
                    console::note("[ZAPIS] Usunięto kopię " + rel + " z archiwum wersji " +
                                  document +
                                  ": nie nazywał jej żaden wpis historii, a tę samą treść ma "
                                  "kopia, którą wpis nazywa");
                    continue;
                }
            }
            console::warning("[ZAPIS] Kopii " + rel + " w archiwum wersji " + document +
                             " nie nazywa żaden wpis historii (zostawił ją przerwany zapis); "
                             "nie usunięto jej: to może być jedyna kopia tej treści");
        }
    } catch (const std::exception& failure) {
        console::warning("[ZAPIS] Nie przejrzano archiwum wersji dokumentu ID=" +
                         py::py_str(dokument_id) + ": " + failure.what());
    }
}

// Takes a snapshot of the columns to put back later. The content columns are read only on request;
// without them, a later restore leaves the stored bytes as they are. If the row does not exist,
// the column map stays empty, which turns restore and write_back into no-ops.
RowBefore RowBefore::read(db::DbSession& session, const Value& dokument_id, bool with_content) {
    std::vector<std::string> names = {"metadane_json",    "nazwa",        "plik_path",
                                      "storage_type",     "rozszerzenie", "data_modyfikacji",
                                      "kategoria_operatu"};
    if (with_content) {
        names.insert(names.end(), {"dokument_docx", "dokument_pdf", "dokument_zewnetrzny"});
    }
    std::vector<db::Expr> columns;
    for (const std::string& name : names) {
        columns.push_back(db::col(name));
    }
    RowBefore before;
    before.m_id = dokument_id;
    const auto row = session.query_columns(db::OperatDokument::info(), columns)
                         .filter(db::col("id") == dokument_id)
                         .first();
    if (row) {
        // Values come back in the order of `columns`, which was built from `names`, so one index
        // serves both.
        for (std::size_t i = 0; i < names.size(); ++i) {
            before.m_columns[names[i]] = (*row)[i];
        }
    }
    return before;
}

// Runs the write in its own hold and commits it. Use write_back instead where the caller commits.
void RowBefore::restore(db::DbSession& session) const {
    if (m_columns.empty()) {
        return;
    }
    const WriterHold hold = begin_writing(session);
    write_back(session);
    session.commit();
}

void RowBefore::write_back(db::DbSession& session) const {
    if (!m_columns.empty()) {
        session.query<db::OperatDokument>().filter(db::col("id") == m_id).update(m_columns);
    }
}

// Takes back a version whose row was already committed: first the file, if it was changed, then
// the row, and the archive copy last.
void undo_committed_version(db::DbSession& session, const archive::Api& revisions,
                            const stdfs::path& target, const Value& record, bool target_changed,
                            const RowBefore& before) noexcept {
    try {
        if (target_changed) {
            revisions.przywroc(target, record, true);
        }
        before.restore(session);
    } catch (const std::exception& failure) {
        console::warning("[ZAPIS] Nie przywrócono poprzedniej wersji " + target.string() + ": " +
                         failure.what());
        // The archive copy must survive a failed restore, as it may be the only place left with
        // the previous content.
        return;
    }
    WrittenFiles copy;
    copy.archived(record);
    copy.undo();
}

} // namespace kal::dossier_core::detail
