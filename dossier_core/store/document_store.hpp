#pragma once

// The document store: where a document's content lives (a file in the
// project folder, the PDF of a protocol set, a content column), the folder
// documents of a project are written to, and attaching a user's file to a
// document.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/core/errors.hpp"
#include "common/value/value.hpp"
#include "host/database/database.hpp"

namespace kal::dossier_core {

/// The folder into which documents of `projekt` are written, or nothing when
/// they go into the content columns of their rows.  A folder the storage
/// service confirms is bound to the project and the session flushed (never
/// committed).  Throws ProjectDocumentStorageError: no project, a folder of
/// another project, or no usable folder where a cloud installation on a
/// database server forbids content columns.
std::optional<std::filesystem::path>
require_project_folder_for_write(kal::host::database::DbSession& session,
                                 const std::shared_ptr<kal::host::database::Projekt>& projekt);

/// Makes the user's file the content of the document `dokument_id`: copies
/// it into the project folder where the document's file belongs and points
/// the row at the copy (a protocol set keeps its row and gets its PDF
/// replaced).  The absolute path of the copy.  Throws FileNotFoundError
/// (no such file), ValueError (empty file, no document, no project folder,
/// an unsafe target, a protocol set given a file that is not a PDF), and
/// the errors of reading, writing and committing as they come; the row is
/// then unchanged.
std::string podlacz_plik_dokumentu_z_dysku(const kal::Value& dokument_id,
                                           const std::filesystem::path& source_path);

// --- saving generated documents (versions of a slot, or without versions) --

/// Stores the bytes of a generated document: its sources attached to the
/// metadata, then a new version of the stored document of the same slot
/// (a project with a folder for writing, a slot key that a stored row of the
/// same type shares) or a row without versioning.  A map: "dokument_id",
/// "nowa_wersja" and "archiwum", with "plik" (the new relative path) after
/// "nowa_wersja" for a new version.  Throws ProjectDocumentStorageError (no
/// project, no usable folder), ImportError (no version archive where a slot
/// is looked for) and the failures of writing and committing.
kal::Value zapisz_dokument_operatu(const kal::Value& projekt_id, const kal::Value& typ_dokumentu,
                                   const kal::Value& nazwa, const std::string& dokument_bytes,
                                   const kal::Value& metadane = kal::Value(),
                                   const std::string& wykonal = "kalviron",
                                   const std::string& powod = "ponowne wygenerowanie dokumentu");

/// One document of several saved as one save (zapisz_dokumenty_operatu).
struct DocumentToSave {
    kal::Value typ_dokumentu;
    kal::Value nazwa;
    std::string dokument_bytes;
    kal::Value metadane;
};

/// Stores several generated documents of one project as one save, each as
/// zapisz_dokument_operatu stores it: every row and history entry in one
/// transaction of the one writer, then every file written over in place
/// put in place as one set (each earlier file kept under a hidden name
/// until every folder is synced).  A failure anywhere leaves every row and
/// file as it was; a run killed after the commit is finished by the next
/// set saved into the project, which first finishes every interrupted
/// replacement of a document's file.  The results, in the order of
/// `documents`.  Throws as zapisz_dokument_operatu, and ValueError for two
/// documents of one slot (one would be a version of the other).
std::vector<kal::Value>
zapisz_dokumenty_operatu(const kal::Value& projekt_id, const std::vector<DocumentToSave>& documents,
                         const std::string& wykonal = "kalviron",
                         const std::string& powod = "ponowne wygenerowanie dokumentu");

/// The "dokument_id" of zapisz_dokument_operatu with its default author and reason.
kal::Value zapisz_dokument_w_bazie(const kal::Value& projekt_id, const kal::Value& typ_dokumentu,
                                   const kal::Value& nazwa, const std::string& dokument_bytes,
                                   const kal::Value& metadane = kal::Value());

/// Replaces the content of the document `dokument_id` (an integer or its
/// text) by a new version, keeping its name and type; the result as for a
/// new version of zapisz_dokument_operatu.  Throws ValueError "Brak
/// dokumentu operatu <id>." and "Projekt nie ma folderu - podmiana dokumentu
/// wymaga folderu projektu.", and the failures of the replacement.
kal::Value zastap_dokument_operatu_po_id(const kal::Value& dokument_id,
                                         const std::string& dokument_bytes,
                                         const kal::Value& metadane = kal::Value(),
                                         const std::string& wykonal = "kalviron_cad",
                                         const std::string& powod = "poprawka w KALVIRON-CAD");

// --- catalogue: paths, reading back and deleting ----------------------------

/// The path of the file holding document `dokument_id`, or nothing (no
/// row, no file and no content to move).  A file found by name is written
/// into the row when `repair`; content held only in the database is moved
/// into the project folder when both flags are set.
std::optional<std::string> pobierz_sciezke_dokumentu_z_bazy(const kal::Value& dokument_id,
                                                            bool repair = true,
                                                            bool materialize_blob = true);

/// A document whose content could not be written into the project folder:
/// its id, its name, the file it was to become and why (Polish).
struct FailedMove {
    std::int64_t id = 0;
    std::string name;
    std::filesystem::path target;
    std::string reason;
};

/// Moves the content of every document of the project held only in the
/// database into the project folder; the number of documents moved.  A
/// move that fails is logged and leaves its row as it was; the others go on
/// (each commits on its own), and each failed one is added to `failed` when
/// given.
std::int64_t materializuj_dokumenty_projektu(const kal::Value& projekt_id,
                                             std::vector<FailedMove>* failed = nullptr);

/// A progress report of a read: (step, message, percent); may be empty, and
/// its failures are ignored.
using DocumentProgressCallback =
    std::function<void(const std::string& step, const std::string& message, int percent)>;

/// A document read back: all three set, or none (no row, no content).
struct DocumentContent {
    std::optional<std::string> bytes;
    /// Lower case with its leading dot (".pdf", ".docx", ".bin").
    std::optional<std::string> extension;
    /// The document type (the row's, or that of the content column).
    kal::Value typ;
    /// The file in the project folder that this read moved the content of
    /// the row into (the row names it now); unset when the read moved nothing.
    std::optional<std::string> moved_to;
};

/// The content of document `dokument_id`: its recorded file, a restored
/// temporary copy, the PDF of a protocol set, a file found in the project
/// folder, or its content column (then moved into the project folder).
/// Never fails for a missing document or file.
DocumentContent pobierz_dokument_z_bazy(const kal::Value& dokument_id,
                                        const DocumentProgressCallback& progress_callback = {});

/// The document a file belongs to: the file that a row of any project of
/// the registered project database names (its file, or the PDF of a
/// protocol set), or an archive copy that an entry of its history names,
/// compared resolved (links and ".." followed).  A phrase naming the
/// document ("dokumentu 3 (Lista B)", "archiwalnej wersji dokumentu 3
/// (Lista B)"), or nothing (no such document, or no database registered).
std::optional<std::string> dokument_pliku_w_katalogu(const std::filesystem::path& file);

/// Deletes document `dokument_id` with its file inside the project folder;
/// a protocol set loses only its PDF unless `usun_calkowicie` (then also its
/// JPG folder and its row).  False when there is no such row.
bool usun_dokument(const kal::Value& dokument_id, bool usun_calkowicie = false);

} // namespace kal::dossier_core
