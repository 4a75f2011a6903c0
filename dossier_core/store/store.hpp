#pragma once

// The document store's own rules, shared among its sources and tests: the
// folder for writing and stored paths, document naming and content
// columns, the loaders and the content fetch, and materialising content in
// the project folder.  None of them commits unless it says so.

#include <cstdint>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/value/value.hpp"
#include "dossier_core/preparation/preparation.hpp"
#include "host/database/database.hpp"
#include "host/revision_archive/revision_archive.hpp"

namespace kal::dossier_core {
struct FailedMove;
} // namespace kal::dossier_core

namespace kal::dossier_core::detail {

namespace db = kal::host::database;

// --- folder for writing and stored paths -----------------------------------

/// `cloud_file_storage_required`: cloud mode of `config` on a server whose
/// dialect begins with "postgresql"; any failure on the way gives false.
bool cloud_file_storage_required(db::DbSession& session);

/// `resolve_project_folder_path`: an absolute path if it exists; a relative
/// one under the projects root, else under the working directory (skipped
/// when it resolves to the same place), the first that exists, as built.
/// Nothing for null, empty or a path found nowhere.  Never throws.
std::optional<std::filesystem::path> resolve_project_folder_path(const Value& folder_path);

/// The folder of project `projekt_id`: the one recorded beside the
/// database (host storage's folder_beside_database), else the folder
/// `folder_path` names (resolve_project_folder_path).
std::optional<std::filesystem::path>
project_folder_of(db::DbSession& session, const Value& projekt_id, const Value& folder_path);

/// `document_project_folder`: the existing folder of the project owning the row.
std::optional<std::filesystem::path> document_project_folder(db::DbSession& session,
                                                             const db::Row& dokument);

/// `relative_to_project_folder`: the text to store in plik_path ("/"
/// separators); a path under neither the folder nor the folder resolved
/// gives its own text.
std::string relative_to_project_folder(const std::filesystem::path& path,
                                       const std::filesystem::path& projekt_folder);

// --- naming and content columns --------------------------------------------

/// The operat category of a document: its metadata's "kategoria_operatu" (else
/// "kategoria") when that is set and reads as a category, else the default
/// category of its type; none when the type has no default.
std::optional<std::int64_t> extract_kategoria_operatu(const Value& typ_dokumentu,
                                                      const Value& metadane);

/// Metadata texts nested deeper than this count as unreadable.
inline constexpr int MAX_METADATA_NESTING = 512;

/// The object a metadata text holds; nothing when it is no text, not JSON,
/// not an object, or nested deeper than MAX_METADATA_NESTING.
std::optional<Value> parse_metadata_object(const Value& text);

/// `metadata_dict`: parse_metadata_object, or an empty map.
Value metadata_dict(const Value& value);

/// The metadata text as the store writes it: default separators, non-ASCII
/// characters as they are, keys in their order.
std::string dump_metadata(const Value& meta);

/// The folder of the project a document of this type is written to:
/// "ZAWIADOMIENIA" for "zawiadomienie", "PROTOKOLY" for "protokol",
/// "OPERAT/wygenerowane" for every other type.
std::string subfolder_dokumentu_operatu(const Value& typ_dokumentu);

/// `name` with each character a file name may not hold (\ / : * ? " < > |)
/// replaced by "_".
std::string with_file_name_safe_characters(std::string name);

/// The file name of a document: its name trimmed ("dokument" when empty),
/// kept with its own extension when that is a known one (for "zewnetrzny"
/// also any acceptable outside extension), else given `rozszerzenie` when
/// that is, else ".pdf" for a PDF type and ".docx" for any other; characters
/// a file name cannot hold replaced by "_".
std::string nazwa_pliku_dokumentu_operatu(const Value& typ_dokumentu, const Value& nazwa,
                                          const Value& rozszerzenie = Value());

/// Content bytes with their extension (both unset: none).
struct BlobContent {
    std::optional<std::string> bytes;
    std::optional<std::string> extension;
};

/// `blob_dokumentu_operatu`: from a row loaded with its content columns.
BlobContent blob_dokumentu_operatu(const db::Row& dokument);

/// `zapisz_blob_backup_dokumentu`: one content column gets the bytes, the
/// other two become null (the row object only).
void zapisz_blob_backup_dokumentu(db::Row& dokument, const Value& typ_dokumentu,
                                  const Value& rozszerzenie, const std::string& dokument_bytes);

/// Sets the three content columns of the row ("dokument_docx",
/// "dokument_pdf", "dokument_zewnetrzny") to null.
void wyczysc_wszystkie_bloby_dokumentu(db::Row& dokument);

/// A read candidate: the column, the extension of content found there, the
/// type reported with it.
struct ReadCandidate {
    std::string column;
    std::string extension;
    std::string typ;
    bool operator==(const ReadCandidate&) const = default;
};

/// The content columns a document's bytes are looked for in, in order: only
/// "dokument_zewnetrzny" for "zewnetrzny"; only "dokument_pdf" for
/// "import_protokol_zestaw", for a ".pdf" extension and for the types whose
/// content is PDF whatever its extension; only "dokument_docx" for an office
/// extension; else "dokument_pdf", "dokument_docx" and "dokument_zewnetrzny".
std::vector<ReadCandidate> blob_columns_for_document(const db::Row& dokument);

// --- loading rows and fetching content -------------------------------------

/// The column sets of the loaders.
const std::vector<std::string>& light_columns();
const std::vector<std::string>& singleton_columns();
const std::vector<std::string>& content_columns();

/// The document row of the id with the `light_columns` only, no content; null when there is none.
std::shared_ptr<db::OperatDokument> load_operat_dokument_light(db::DbSession& session,
                                                               const Value& dokument_id);
/// The first document of the type in the project, with the `singleton_columns`; null when there is
/// none.
std::shared_ptr<db::OperatDokument>
load_existing_singleton_operat_document(db::DbSession& session, const Value& projekt_id,
                                        const Value& typ_dokumentu);
/// The document row of the id with the `content_columns`, its stored content included; null when
/// there is none.
std::shared_ptr<db::OperatDokument> load_operat_dokument_with_blob(db::DbSession& session,
                                                                   const Value& dokument_id);

/// `load_document_metadata_json`: `max_bytes` left out is the quick-lookup
/// limit; std::nullopt passed is no limit.
std::optional<std::string> load_document_metadata_json(
    db::DbSession& session, const Value& dokument_id,
    std::optional<std::int64_t> max_bytes = MAX_METADATA_JSON_PATH_LOOKUP_BYTES);

/// The size as "<n> B", "<n> KB" (from 1024) or "<n.n> MB" (from 1048576); a value that is no whole
/// number counts as 0.
std::string format_bytes_for_progress(const Value& size_bytes);

/// DocumentProgress: (step, message, percent); may be empty.
using DocumentProgress =
    std::function<void(const std::string& step, const std::string& message, int percent)>;

/// `emit_document_progress`: a failing callback is ignored.
void emit_document_progress(const DocumentProgress& progress_callback, const std::string& step,
                            const std::string& message, int percent);

/// Fetched content: bytes (a text value; none), extension, type (all unset:
/// none).  The bytes stay shared with what the database handed over.
struct BlobPayload {
    Value bytes;
    std::optional<std::string> extension;
    std::optional<std::string> typ;
};

/// `fetch_blob_payload_for_document`: a light row is enough.
BlobPayload fetch_blob_payload_for_document(db::DbSession& session, const db::Row& dokument,
                                            const DocumentProgress& progress_callback = {});

// --- catalogue: finding, locating and reading back files --------------------

/// `normalizuj_nazwe_pliku_operatu`: Polish letters folded, full lower
/// case, compatibility decomposition without combining marks, and the words
/// of letters and digits (general category L or N) joined by single spaces.
std::string normalizuj_nazwe_pliku_operatu(const Value& value);

/// `tokeny_typu_dokumentu_operatu`: the words the file names of the type
/// carry, in order; empty for a type outside the table.
const std::vector<std::string>& tokeny_typu_dokumentu_operatu(const Value& typ_dokumentu);

/// `foldery_kandydatow_dokumentu_operatu`: the existing candidate folders
/// of the type, in search order, without repeats.
std::vector<std::filesystem::path>
foldery_kandydatow_dokumentu_operatu(const std::filesystem::path& projekt_folder,
                                     const Value& typ_dokumentu);

/// `plik_pasuje_do_typu_dokumentu_operatu`: whether the stem of `path` fits the document.
bool plik_pasuje_do_typu_dokumentu_operatu(const db::Row& dokument,
                                           const std::filesystem::path& path);

/// `plik_jest_innym_dokumentem_operatu`: whether the stem of `path` marks
/// the file as a document of another type.
bool plik_jest_innym_dokumentem_operatu(const db::Row& dokument, const std::filesystem::path& path);

/// The gestalt (Ratcliff/Obershelp) similarity 2*M/T of two texts, counted
/// in code points; from 200 code points of `b` on, its popular characters
/// start no block (they only extend one).  Two empty texts give 1.0.
double gestalt_ratio(std::string_view a, std::string_view b);

/// A file of a candidate folder as the name search sees it: listed and
/// folded once per listing.
struct ListedFile {
    std::filesystem::path path;
    /// The lower-cased extension of the name ("" for none).
    std::string extension;
    /// The normalised stem.
    std::string folded_stem;
    /// The modification time, read at its first use in the call (the call
    /// rewrites no file it lists).
    mutable std::optional<std::int64_t> mtime_ns;
    mutable bool mtime_read = false;
};

/// The listings of candidate folders during one call: each folder is listed
/// once, and files the call writes itself are added, so that later searches
/// see what a fresh listing would show.
class FolderListings {
public:
    /// The files of the folder, or nothing when it cannot be listed.
    const std::vector<ListedFile>* files(const std::filesystem::path& folder);
    /// Adds a file just written to the listing of its folder, if that was listed.
    void note_written(const std::filesystem::path& file);

private:
    struct Listing {
        /// The folder resolved, by which it is found again.
        std::string key;
        /// The folder as the search named it.
        std::filesystem::path folder;
        /// Nothing when it could not be listed.
        std::optional<std::vector<ListedFile>> files;
    };
    std::deque<Listing> m_folders;
};

/// One file the name search scores: its place and its folded stem.
struct SearchCandidate {
    const ListedFile* file = nullptr;
    /// The name of the candidate folder it was listed in.
    std::string folder_name;
};

/// What the name search compares for a document: the expected folded name
/// and the files of the right extension carrying all the type's tokens.
struct SearchCandidates {
    std::string expected_name;
    std::vector<SearchCandidate> files;
};

/// The candidates of `znajdz_plik_dokumentu_operatu`, in search order.
SearchCandidates candidate_files_for_document(const db::Row& dokument,
                                              const std::filesystem::path& projekt_folder,
                                              FolderListings& listings);

class RecordedFiles;

/// `znajdz_plik_dokumentu_operatu`: the one file whose score reaches 0.3,
/// or nothing (none, or several: logged).  `listings` may be left out.  A
/// file that `recorded` names for another row is no candidate.
std::optional<std::filesystem::path>
znajdz_plik_dokumentu_operatu(const db::Row& dokument, const std::filesystem::path& projekt_folder,
                              FolderListings* listings = nullptr,
                              const RecordedFiles* recorded = nullptr);

/// The system temporary folder: TMPDIR when set and not empty, else /tmp.
std::filesystem::path system_temp_folder();

/// `znajdz_kopie_tymczasowa_dokumentu`: the host's temporary copy of the
/// document; only a regular file (no link) of the current user with content.
std::optional<std::filesystem::path>
znajdz_kopie_tymczasowa_dokumentu(const db::Row& dokument, const Value& rozszerzenie = Value());

/// `przywroc_brakujacy_plik_z_kopii_tymczasowej`: writes the temporary
/// copy at `full_path` when nothing is there; only inside `projekt_folder`.
std::optional<std::filesystem::path> przywroc_brakujacy_plik_z_kopii_tymczasowej(
    const db::Row& dokument, const std::optional<std::filesystem::path>& full_path,
    const DocumentProgress& progress_callback,
    const std::optional<std::filesystem::path>& projekt_folder);

/// `update_document_file_path`: points the row at `matched_path` and commits.
void update_document_file_path(db::DbSession& session, db::Row& dokument,
                               const std::filesystem::path& matched_path,
                               const std::filesystem::path& projekt_folder,
                               const Value& rozszerzenie = Value());

/// `find_existing_project_document_path`: the existing file holding the
/// document's content; a file found by name is written into the row (and
/// committed) when `repair`, and `found_by_name`, when given, tells whether
/// the file was found so (the row does not name it).  `listings` may be
/// left out.
std::optional<std::filesystem::path>
find_existing_project_document_path(db::DbSession& session, db::Row& dokument, bool repair = false,
                                    FolderListings* listings = nullptr,
                                    bool* found_by_name = nullptr);

/// `materializuj_blob_dokumentu_w_folderze_projektu`: the row's content
/// written into the project folder through the storage service, the row
/// pointed at it and committed.  The new file when it exists.  A write the
/// storage service fails is logged, leaves the row, and is added to
/// `failed` when given.
std::optional<std::filesystem::path> materializuj_blob_dokumentu_w_folderze_projektu(
    db::DbSession& session, const db::Row& dokument,
    const std::optional<std::filesystem::path>& projekt_folder = std::nullopt,
    std::vector<FailedMove>* failed = nullptr);

/// Whether the document is read from its file in the project folder before its stored content: the
/// types "mapa_porownania", "szkic_polowy", "szkic_egib" and "operat_pdf".
bool prefer_project_file_for_document(const db::Row& dokument);

// --- materialising in the project folder -----------------------------------

/// `safe_project_child_path`: the resolved path of `rel_path` inside the
/// project folder, or nothing.  Never throws.
std::optional<std::filesystem::path>
safe_project_child_path(const std::optional<std::filesystem::path>& projekt_folder,
                        const Value& rel_path);

/// The safe path in the project folder of the row's "plik_path", else of `subfolder`/`filename`;
/// nothing without a project folder or when neither stays inside it.
std::optional<std::filesystem::path>
existing_document_target_path(const db::Row& dokument,
                              const std::optional<std::filesystem::path>& projekt_folder,
                              const Value& filename = Value(), const Value& subfolder = Value());

/// A row's file path that leads out of the project folder (document_path_inside).
class OutsideProjectPathError : public ValueError {
public:
    using ValueError::ValueError;
};

/// The place of `rel`, a file path a row of document `dokument_id` records,
/// in the project folder (`projekt_folder` / `rel`).  Throws
/// OutsideProjectPathError naming the path when it leads out of the folder ("..", an absolute path,
/// a link): such a file is never read nor handed out as the document's.
std::filesystem::path document_path_inside(const std::filesystem::path& projekt_folder,
                                           const std::string& rel, const Value& dokument_id);

/// Removes the store's own temporary files left in `folder` by runs that
/// were killed or failed (".kalviron_" or ".kalviron_import_" and twelve
/// hex digits): called only under the WriterHold, inside which every store
/// run makes them, so none belongs to a running run.  A temporary that
/// holds the version the last "historia_wersji" entry of a document whose
/// file lies in `folder` names, while that file holds other bytes, is the
/// only copy of a committed version (a save killed between its commit and
/// its rename): it is kept and named in a warning, and the next save of
/// that document finishes its replacement; so is every temporary when the
/// histories cannot be read.
/// The folder's marker and every other file stay; a failure is logged.
void remove_store_temp_files(const std::filesystem::path& folder, db::DbSession& session) noexcept;

/// Names in a warning each temporary file of the store that a killed run
/// left in `folder`, before a move of a row-held document writes there; it
/// is kept: it may hold a version a history entry names (the next save of
/// that document finishes its replacement).  Never throws.
void name_store_temp_files(const std::filesystem::path& folder) noexcept;

/// Writes `bytes` to `target` through a temporary file in its folder and a
/// rename, creating the missing folders; a link at the target is replaced.
void write_document_file(const std::filesystem::path& target, const std::string& bytes);

/// The hold of a store run on its project database as its one writer: the
/// database's writer gate (db::WriterGate), taken before the database's own
/// write lock and kept after the commit until every file of the run is in
/// place (a version written over its previous file is renamed after the
/// commit).  Nested holds of one thread share the gate.
class WriterHold {
public:
    WriterHold() = default;
    WriterHold(WriterHold&&) noexcept = default;
    WriterHold& operator=(WriterHold&&) = delete;
    WriterHold(const WriterHold&) = delete;
    WriterHold& operator=(const WriterHold&) = delete;
    ~WriterHold() = default;

    /// Takes the hold on the file of `session`'s engine.  OsError when the
    /// folder keeps no locks or another run keeps it past the wait;
    /// ValueError for a database file with more than one name.
    static WriterHold take(db::DbSession& session);
    /// The hold of a reading run that may write the content it reads into
    /// the project folder or repair a row's path: the same gate when it can
    /// be had; else a hold not had (writing() false, refusal() saying why),
    /// under which the run reads and writes nothing.
    static WriterHold take_for_reading(db::DbSession& session);

    /// Whether the run may write (the gate is had).
    bool writing() const noexcept { return m_gate.held(); }
    /// Why the gate could not be had (empty when it is).
    const std::string& refusal() const noexcept { return m_gate.refusal(); }

    /// The hold of a gate taken with db::begin_synced_writing().
    explicit WriterHold(db::WriterGate gate) : m_gate(std::move(gate)) {}

private:
    db::WriterGate m_gate;
};

/// How long a run waits for another run's hold, in milliseconds.
inline constexpr int WRITER_HOLD_WAIT_MS = db::WRITER_GATE_WAIT_MS;

/// Takes the WriterHold, then begins the session's transaction as the
/// database's one writer (BEGIN IMMEDIATE, waiting as long as the
/// connection's busy timeout, its commits synced in full), then lets its
/// content transfers wait as ustaw_timeout_zapisu_blob does.  Whatever the
/// session reads afterwards no other writer changes until the hold ends.
[[nodiscard]] WriterHold begin_writing(db::DbSession& session);

/// The files a save put into the project folder before its commit, taken
/// back (a file it created removed, one it overwrote written back, an
/// archive copy it made removed) when the save does not commit.
class WrittenFiles {
public:
    /// Remembers what lies at `path` before it is written (its bytes, or nothing).
    void before_writing(const std::filesystem::path& path);
    /// A file the save made where nothing was.
    void created(const std::filesystem::path& path);
    /// The archive copy of `record` (a version archive record) made by the save.
    void archived(const Value& record);
    /// Puts the folder back as it was; a failure is logged, not raised.
    void undo() noexcept;

private:
    std::vector<std::pair<std::filesystem::path, std::optional<std::string>>> m_files;
};

/// The local time without its offset, as the columns and the metadata hold it.
DateTime local_now();

/// The current local time as metadata text (ISO 8601, no zero fraction).
std::string metadata_time_now();

/// `materializuj_bytes_dokumentu_w_folderze_projektu`: commits `session`;
/// `dokument_bytes` is a text value of the bytes, or none.
std::optional<std::filesystem::path> materializuj_bytes_dokumentu_w_folderze_projektu(
    db::DbSession& session, const db::Row& dokument, const Value& dokument_bytes,
    const Value& rozszerzenie, const Value& preferred_rel_path = Value());

/// The absolute paths of existing PDF files that the metadata records under
/// "ostatni_zapis_na_dysku", "saved_file_path", "oryginalny_plik" and "original_file".
std::vector<std::filesystem::path> metadata_export_paths(const Value& meta);

/// `overwrite_saved_operat_pdf_exports`: the number of copies written.
int overwrite_saved_operat_pdf_exports(
    const Value& meta, const std::string& dokument_bytes,
    const std::optional<std::filesystem::path>& primary_path = std::nullopt);

/// `snapshot_generated_document_sources`: never throws.
void snapshot_generated_document_sources(const Value& projekt_id, const Value& dokument_id,
                                         const Value& typ_dokumentu);

// --- files recorded by the rows of a project ---------------------------------

/// The files that the document rows of one project record: each row's
/// `plik_path` and the PDF of each protocol set stored as "file_v2" (its
/// "pdf_path"), joined to the project folder and resolved, with the ids of
/// the rows that name them.  A file named by another row is never written
/// over, handed to another row by a search, or removed with a document.
class RecordedFiles {
public:
    /// The files of every row of the project, read now (metadata through the
    /// quick lookup).
    static RecordedFiles of_project(db::DbSession& session, const Value& projekt_id,
                                    const std::filesystem::path& projekt_folder);
    /// Records that document `dokument_id` now names `path`.
    void claim(const std::filesystem::path& path, std::int64_t dokument_id);
    /// The ids of the rows other than `dokument_id` that name `path`, in the order read.
    std::vector<std::int64_t> others(const std::filesystem::path& path,
                                     const Value& dokument_id) const;
    bool recorded_by_other(const std::filesystem::path& path, const Value& dokument_id) const;

private:
    static std::string key(const std::filesystem::path& path);
    std::map<std::string, std::vector<std::int64_t>> m_by_path;
};

/// "2, 3" for the ids 2 and 3.
std::string id_list_text(const std::vector<std::int64_t>& ids);

// --- saving: slots, versions and rows without versions ---------------------

/// The name of an error's kind as the store's log lines give it.
std::string exception_kind_name(const std::exception& error);

/// Whether any content column of the row holds a non-empty value, asked of
/// the database by length (false without the row).
bool document_has_blob(db::DbSession& session, const Value& dokument_id);

/// `znajdz_dokument_slotu`: the ExistingDocumentRecord of the newest row of
/// the project and type whose slot key equals the document's, or null (no
/// slot: no query).  Reads only.
Value znajdz_dokument_slotu(db::DbSession& session, const Value& projekt_id,
                            const Value& typ_dokumentu, const Value& nazwa, const Value& metadane);

/// `dolacz_zrodlo_dokumentu`: never throws.
Value dolacz_zrodlo_dokumentu(const Value& projekt_id, const Value& typ_dokumentu,
                              const Value& metadane);

/// The first free name beside `taken`: "<stem>__dok<id><suffix>", then
/// "<stem>__dok<id>_2<suffix>", "_3", ...
std::filesystem::path collision_free_path(const std::filesystem::path& taken,
                                          const Value& dokument_id);

/// Removes the previous file of a document once its new version is
/// committed (a test may put a failing one in its place).
extern std::function<void(const std::filesystem::path&)> remove_replaced_version_file;

/// Hands the previous content of the document `existing` (a map with "id",
/// "nazwa", "rozszerzenie", "has_blob") to the version archive: its file
/// `previous` when that is a regular file, else its content columns read in
/// `session`.  The archive record, or null when there was nothing.
Value archive_previous_content(db::DbSession& session, const std::filesystem::path& projekt_folder,
                               const std::optional<std::filesystem::path>& previous,
                               const Value& existing,
                               const kal::host::revision_archive::ArchiveRequest& request);

/// Undoes a new content of a document that did not commit: the previous
/// state of `target` put back as `record` allows (przywroc of the version
/// archive), then the archive copy of `record` removed.
void undo_version(const kal::host::revision_archive::Api& revisions,
                  const std::filesystem::path& target, const Value& record, bool target_was_file);

/// The entry of "historia_wersji" for a new content of a document: when,
/// the archive copy and the digest of what was replaced (null when nothing
/// was archived), the new file and its digest, where it came from, why and
/// by whom.
Value version_history_entry(const Value& record, const Value& poprzedni_plik,
                            const std::string& nowy_plik, const std::string& nowy_sha256,
                            const std::string& zrodlo, const std::string& powod,
                            const std::string& wykonal);

/// The stored metadata of a document that gets a new version, read
/// strictly (operat_document_metadata_object): damaged metadata would drop
/// the history that names the earlier versions, so the ValueError says
/// nothing changed and where those versions lie.
Value metadata_for_new_version(const Value& metadata_json, const Value& dokument_id);

/// The entry recording a version that the row does not name (a run
/// killed, or a commit a power cut took back): when `found_sha256` (the
/// digest of the content the run found, or nothing) is not what the last
/// entry of `stored`'s history names as new, and the document's folder of
/// the version archive holds a copy that no entry names whose digest is
/// that entry's "nowy_sha256", the entry naming that copy ("zrodlo"
/// "odnaleziony"); else null.  `made` is the archive record of the run's
/// own copy (no candidate).
Value found_version_entry(const std::filesystem::path& projekt_folder, const Value& stored,
                          const Value& found_sha256, const Value& made, const Value& current_plik,
                          const Value& dokument_id, const std::string& powod,
                          const std::string& wykonal);

/// Looks, after a committed version, at the copies in the document's folder
/// of the version archive that no entry of `history` names (a run killed
/// before its commit leaves one): a copy whose bytes an entry's archive copy
/// already holds (the same digest, read from both files) is removed, said
/// in a note; every other one is named in a warning, with the document, and
/// left where it is.  Hidden files and folders are not looked at.  Never
/// throws: a copy that cannot be read is named and left.
void review_unnamed_archive_copies(const std::filesystem::path& projekt_folder,
                                   const Value& history, const Value& dokument_id) noexcept;

/// The columns of a document row that a new version changes, as they were:
/// written back when the version cannot be put in place after its commit.
class RowBefore {
public:
    /// Reads them in `session` (the content columns when `with_content`).
    static RowBefore read(db::DbSession& session, const Value& dokument_id, bool with_content);
    /// Writes them back in a transaction of their own and commits it.
    void restore(db::DbSession& session) const;
    /// Writes them back in the transaction `session` is in.
    void write_back(db::DbSession& session) const;

private:
    Value m_id;
    std::map<std::string, Value> m_columns;
};

/// Puts a document back after its new version was committed but could not
/// be put in place: the previous bytes onto `target` (przywroc) when
/// `target_changed`, the row as it was, then the run's archive copy
/// removed.  A failure is logged; the copy stays while the row may still
/// name it.
void undo_committed_version(db::DbSession& session,
                            const kal::host::revision_archive::Api& revisions,
                            const std::filesystem::path& target, const Value& record,
                            bool target_changed, const RowBefore& before) noexcept;

/// Several documents saved as one save: what each save of the set leaves
/// to the set instead of doing it itself.  The saves write their files
/// before the commit as one save does (a new name, an archive copy) and
/// hand over what the set undoes and finishes: the set commits once, then
/// puts every file written over in place as one set of replacements, then
/// does each save's steps after its commit.  A failure before the commit
/// takes every save's files back; one while the files are put in place
/// puts every file and row back as it was.
class SaveSet {
public:
    /// Whether `folder` is met for the first time in the set: the store's
    /// temporary files are cleared from a folder once, before the set's
    /// first file there (later ones would take the set's own new files).
    bool first_in(const std::filesystem::path& folder);
    /// Takes back what a save of the set wrote (its files, its archive
    /// copy), before its commit or after the set's replacements failed.
    void written(std::function<void()> undo);
    /// The new bytes of a file written over in place, put in place after the commit.
    void pending(std::shared_ptr<kal::host::revision_archive::PendingWrite> write);
    /// Puts a committed row back as it was (in the set's transaction of undoing).
    void row_back(std::function<void(db::DbSession&)> back);
    /// A step of a save after its commit (once every file is in place).
    void after(std::function<void()> step);

    /// Takes back every save's files, newest first; never throws.
    void undo() noexcept;
    /// After the commit: every pending file put in place (each earlier file
    /// kept under its hidden name until every folder is synced), then each
    /// save's later steps.  A failure puts every file and row back as it
    /// was and is raised.
    void finish(db::DbSession& session);

private:
    std::vector<std::filesystem::path> m_folders;
    std::vector<std::function<void()>> m_written;
    std::vector<std::shared_ptr<kal::host::revision_archive::PendingWrite>> m_pending;
    std::vector<std::function<void(db::DbSession&)>> m_rows;
    std::vector<std::function<void()>> m_after;
};

/// Clears the store's temporary files from `folder` (remove_store_temp_files),
/// in a set only the first time the set meets the folder.
void clear_store_temp_files(SaveSet* set, const std::filesystem::path& folder,
                            db::DbSession& session);

/// Finishes, before a set of saves of the project writes anything, every
/// interrupted replacement of a document's file (finish_interrupted_replacement)
/// whose row names a file and a history: a set killed after its commit
/// leaves several, and the saves of the set clear their folders' temporaries.
void finish_interrupted_replacements(db::DbSession& session, const Value& projekt_id,
                                     const std::filesystem::path& projekt_folder);

/// The versioned save of zastap_dokument_operatu, in `session`, whose transaction begin_writing()
/// began before `existing` was read; commits it, or, within `set`, leaves
/// the commit and what follows it to the set.
Value zastap_dokument_operatu(db::DbSession& session, const Value& projekt_id,
                              const Value& existing, const std::filesystem::path& projekt_folder,
                              const Value& typ_dokumentu, const Value& nazwa,
                              const std::string& dokument_bytes, const Value& metadane,
                              const std::string& wykonal, const std::string& powod,
                              SaveSet* set = nullptr);

/// The saved copies of the operat exports archived (archiwizuj_zapisane_eksporty_operatu).
void archiwizuj_zapisane_eksporty_operatu(const std::filesystem::path& projekt_folder,
                                          const Value& meta,
                                          const std::optional<std::filesystem::path>& primary_path,
                                          const Value& doc_id, const std::string& wykonal);

/// The first save of zapisz_dokument_w_bazie_bez_wersji: the id of the row created or
/// overwritten, committed in `session` (begun by begin_writing()), or,
/// within `set`, left to the set to commit.  A save that does not commit
/// leaves the project folder as it found it.
Value zapisz_dokument_w_bazie_bez_wersji(db::DbSession& session, const Value& projekt_id,
                                         const Value& typ_dokumentu, const Value& nazwa,
                                         const std::string& dokument_bytes,
                                         const Value& metadane = Value(), SaveSet* set = nullptr);

// --- catalogue: list, categories, import, order ----------------------------

/// `operat_document_metadata_object`: the strict reader.  ValueError
/// "Uszkodzone metadane dokumentu ID=N." for text that is not JSON,
/// "Nieprawidlowy format metadanych dokumentu ID=N." for JSON that is no
/// object (the suffix left out without `dokument_id`).
Value operat_document_metadata_object(const Value& metadata_json,
                                      const Value& dokument_id = Value());

/// `as_int_or_none`: the lenient integer, or null.  Never throws.
Value as_int_or_none(const Value& value);

/// The holder of the saved order: its id (null without one) and its metadata map.
struct OperatOrderHolder {
    Value id;
    Value meta = Value::map();
};

/// `ostatni_operat_pdf_z_kolejnoscia`: inside the caller's session.
OperatOrderHolder ostatni_operat_pdf_z_kolejnoscia(db::DbSession& session, const Value& projekt_id);

/// The ids of the project's saved order as the reorder reads them (lenient
/// integers, null for an entry without a usable id); empty without a holder
/// or an order.  ValueError for an entry's `kolejnosc` that is no integer.
std::vector<Value> saved_operat_order_ids(db::DbSession& session, const Value& projekt_id);

/// `unikalna_sciezka_importu`: a path in `import_folder` at which nothing
/// exists yet.  Creates nothing.
std::filesystem::path unikalna_sciezka_importu(const std::filesystem::path& import_folder,
                                               const std::string& nazwa_pliku);

/// `wycofaj_import_zewnetrzny`: removes the row and the copied file of a
/// failed import.  Never throws.
void wycofaj_import_zewnetrzny(const Value& dokument_id,
                               const std::optional<std::filesystem::path>& skopiowany_plik);

} // namespace kal::dossier_core::detail
