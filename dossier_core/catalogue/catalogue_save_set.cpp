// Several generated documents of one project saved as one save: one
// transaction for every row, one set of replacements for every file written
// over, and every step after the commit once the whole set is in place.

#include <algorithm>
#include <exception>
#include <set>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/sys/fs.hpp"
#include "common/value/py.hpp"
#include "dossier_core/catalogue/detail/internal.hpp"
#include "dossier_core/detail/host_bindings.hpp"
#include "dossier_core/store/document_store.hpp"
#include "dossier_core/store/store.hpp"
#include "dossier_core/technical_report/report_database.hpp"

namespace kal::dossier_core {

namespace detail {

namespace stdfs = std::filesystem;

// Gathers the side effects of several document saves so that they succeed or are taken back
// together. While the documents are saved inside one transaction, each registers how to undo its
// files, its bytes still waiting to be put in place, how to restore its row, and what to do
// afterwards. A failure before the commit ends in a rollback and undo(). After the commit,
// finish() puts the waiting files in place and runs the later steps, or reverses files and rows if
// a replacement fails. Rows must be committed before finish() is called.
bool SaveSet::first_in(const stdfs::path& folder) {
    const stdfs::path resolved = fs::resolved_path(folder);
    if (std::find(m_folders.begin(), m_folders.end(), resolved) != m_folders.end()) {
        return false;
    }
    m_folders.push_back(resolved);
    return true;
}

void SaveSet::written(std::function<void()> undo) { m_written.push_back(std::move(undo)); }

void SaveSet::pending(std::shared_ptr<kal::host::revision_archive::PendingWrite> write) {
    m_pending.push_back(std::move(write));
}

void SaveSet::row_back(std::function<void(db::DbSession&)> back) {
    m_rows.push_back(std::move(back));
}

void SaveSet::after(std::function<void()> step) { m_after.push_back(std::move(step)); }

void SaveSet::undo() noexcept {
    // The new bytes not put in place go with their temporary files.
    m_pending.clear();
    // Undone newest first, so a later document's changes are gone before those of an earlier one
    // are reversed. A step that throws is logged and the rest still run.
    for (auto it = m_written.rbegin(); it != m_written.rend(); ++it) {
        try {
            (*it)();
        } catch (const std::exception& failure) {
            console::warning(std::string("[ZAPIS] Nie cofnięto zapisu dokumentu: ") +
                             failure.what());
        }
    }
    m_written.clear();
}

// Expects the caller's commit to be done already: a rollback can no longer help here, so a failure
// is reversed by a second transaction.
void SaveSet::finish(db::DbSession& session) {
    std::vector<fs::Replacement> replaced;
    replaced.reserve(m_pending.size());
    try {
        for (const auto& write : m_pending) {
            replaced.push_back(write->replace());
        }
        // Synced in a second pass, once each file has been replaced; a failure here still puts the
        // whole set back.
        for (fs::Replacement& replacement : replaced) {
            replacement.sync();
        }
    } catch (...) {
        for (auto it = replaced.rbegin(); it != replaced.rend(); ++it) {
            it->put_back();
        }
        try {
            // The first transaction is closed, so the old row contents are written back under a
            // new writer hold and committed together.
            const WriterHold again = begin_writing(session);
            for (const auto& back : m_rows) {
                back(session);
            }
            session.commit();
        } catch (const std::exception& failure) {
            // The rows still name the new versions: their archive copies stay.
            console::warning(
                std::string("[ZAPIS] Nie przywrócono wierszy dokumentów zapisywanych razem: ") +
                failure.what());
            m_pending.clear();
            throw;
        }
        // Only after the rows name the old versions again may the undo steps run, because they
        // take back the archive copies.
        undo();
        throw;
    }
    for (fs::Replacement& replacement : replaced) {
        replacement.finish();
    }
    m_pending.clear();
    // These steps may delete replaced files, so they wait until nothing is left to reverse. An
    // exception from one skips the remaining steps and undoes nothing.
    for (const auto& step : m_after) {
        step();
    }
}

void clear_store_temp_files(SaveSet* set, const stdfs::path& folder, db::DbSession& session) {
    // With a set, a folder is cleaned once: if two documents share it, the first call cleans and
    // the second skips, as the first document's new bytes may already wait there in a temporary
    // file.
    if (set == nullptr || set->first_in(folder)) {
        remove_store_temp_files(folder, session);
    }
}

void finish_interrupted_replacements(db::DbSession& session, const Value& projekt_id,
                                     const stdfs::path& projekt_folder) {
    const auto rows =
        session
            .query_columns(db::OperatDokument::info(),
                           {db::col("id"), db::col("plik_path"), db::col("metadane_json")})
            .filter(db::col("projekt_id") == projekt_id)
            .order_by(db::asc(db::col("id")))
            .all();
    for (const auto& row : rows) {
        // A row with no file path has no replacement to finish.
        if (!py::truthy(row[1])) {
            continue;
        }
        const auto file = safe_project_child_path(projekt_folder, row[1]);
        if (!file) {
            continue;
        }
        const Value meta = metadata_dict(row[2]);
        finish_interrupted_replacement(*file, meta.get_or("historia_wersji"), row[0],
                                       projekt_folder);
    }
}

} // namespace detail

namespace db = kal::host::database;

std::vector<Value> zapisz_dokumenty_operatu(const Value& projekt_id,
                                            const std::vector<DocumentToSave>& documents,
                                            const std::string& wykonal, const std::string& powod) {
    std::vector<Value> metadata;
    for (const DocumentToSave& document : documents) {
        // Kept in the order of documents, so metadata[n] belongs to documents[n] throughout.
        metadata.push_back(
            detail::dolacz_zrodlo_dokumentu(projekt_id, document.typ_dokumentu, document.metadane));
    }
    db::DbSession session(detail::bound().database->engine);
    const detail::WriterHold hold = detail::begin_writing(session);
    const auto projekt = projekt_bez_ciezkich_kolumn(session, projekt_id);
    const std::optional<std::filesystem::path> projekt_folder =
        require_project_folder_for_write(session, projekt);
    if (projekt_folder) {
        // A set killed after its commit left its files to put in place.
        detail::finish_interrupted_replacements(session, projekt_id, *projekt_folder);
        const auto revisions = detail::bind_revision_archive({});
        std::set<std::string> slots;
        for (std::size_t n = 0; n < documents.size(); ++n) {
            const auto slot =
                revisions->klucz_slotu(documents[n].typ_dokumentu, documents[n].nazwa, metadata[n]);
            // A document without a slot is not compared. If documents 0 and 2 give the same slot,
            // the insert for 2 returns false and the save stops before any row of the set is
            // written.
            if (slot && !slots.insert(*slot).second) {
                throw ValueError("Dwa dokumenty zapisywane razem mają tę samą nazwę „" +
                                 py::py_str(documents[n].nazwa) +
                                 "”; nic nie zapisano (każdy potrzebuje własnej nazwy).");
            }
        }
    }
    detail::SaveSet set;
    std::vector<Value> results;
    try {
        for (std::size_t n = 0; n < documents.size(); ++n) {
            const DocumentToSave& document = documents[n];
            Value existing;
            // Without a project folder nothing is looked up, so every document becomes a new row.
            if (projekt_folder) {
                existing = detail::znajdz_dokument_slotu(
                    session, projekt_id, document.typ_dokumentu, document.nazwa, metadata[n]);
            }
            if (existing.is_none()) {
                const Value dokument_id = detail::zapisz_dokument_w_bazie_bez_wersji(
                    session, projekt_id, document.typ_dokumentu, document.nazwa,
                    document.dokument_bytes, metadata[n], &set);
                Value result = Value::map();
                result.set("dokument_id", dokument_id);
                result.set("nowa_wersja", Value(false));
                result.set("archiwum", Value());
                results.push_back(result);
            } else {
                // An existing document is found only when projekt_folder is set, so it can be
                // dereferenced here. Passing the set leaves the commit to this function.
                results.push_back(detail::zastap_dokument_operatu(
                    session, projekt_id, existing, *projekt_folder, document.typ_dokumentu,
                    document.nazwa, document.dokument_bytes, metadata[n], wykonal, powod, &set));
            }
        }
        // Files written over in place still hold their old bytes at this point.
        session.commit();
    } catch (...) {
        session.rollback();
        set.undo();
        throw;
    }
    // Kept outside the try block because finish() does its own reversal after the commit.
    set.finish(session);
    return results;
}

} // namespace kal::dossier_core
