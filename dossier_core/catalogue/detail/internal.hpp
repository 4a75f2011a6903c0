#pragma once

// The version archive as the saving sources bind it.

#if !defined(KAL_INSIDE_DOSSIER_CORE)
#error "for kal_dossier_core and its tests only (docs/layout.md)"
#endif

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>

#include "common/value/value.hpp"
#include "host/revision_archive/revision_archive.hpp"

namespace kal::dossier_core::detail {

/// The registered version archive, each named operation present; throws
/// ImportError (no archive, or a name it lacks) before anything is done.
std::shared_ptr<kal::host::revision_archive::Api>
bind_revision_archive(std::initializer_list<const char*> names);

/// Whether `name` is one of the store's temporary names (".kalviron_" or
/// ".kalviron_import_" and twelve hex digits).
bool store_temp_name(const std::string& name);

/// Finishes the replacement of a document's file that a run killed after
/// its commit left undone: when `file` holds other bytes than the new digest
/// of the last entry of `history` and a store temporary beside it holds
/// that digest, the temporary is renamed onto `file` and the run says so,
/// so that the committed version is the file's again before anything else
/// is done (and its temporary is never removed as debris).  Then, with the
/// project folder, an earlier file of `file` that a replacement kept under
/// its hidden name (".<name>.kalviron-poprzedni") and whose bytes an entry's
/// archive copy already holds is removed, with a note.  A failure is said,
/// never raised.
void finish_interrupted_replacement(
    const std::filesystem::path& file, const Value& history, const Value& dokument_id,
    const std::optional<std::filesystem::path>& projekt_folder) noexcept;

/// The store temporary beside `file` that holds the version the last entry
/// of `history` names while `file` (a regular file) holds other bytes: a
/// version a save killed between its commit and its rename left waiting;
/// nothing otherwise.
std::optional<std::filesystem::path> awaited_version_temporary(const std::filesystem::path& file,
                                                               const Value& history);

/// Moves the version archive of document `dokument_id`
/// (ARCHIWUM_WERSJI/dok_<id>/ of `projekt_folder`) aside, to
/// dok_<id>_usuniety_<time>/, so that no later document given the same id
/// archives into it or takes its copies for its own; the copies stay there,
/// the safety net after a deletion made by mistake.  Called after a
/// deletion's commit, and after the commit of a new row (`new_row`: a
/// deletion killed before its move left the folder).  Says where; a
/// failure is said, never raised (the commit is made).
void move_archive_aside(const std::optional<std::filesystem::path>& projekt_folder,
                        const Value& dokument_id, bool new_row) noexcept;

} // namespace kal::dossier_core::detail
