#pragma once

// The version archive as the saving sources bind it.

#if !defined(KAL_INSIDE_DOSSIER_CORE)
#error "for kal_dossier_core and its tests only (docs/layout.md)"
#endif

#include <filesystem>
#include <initializer_list>
#include <memory>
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
/// is done (and its temporary is never removed as debris).  A failure is
/// said, never raised.
void finish_interrupted_replacement(const std::filesystem::path& file, const Value& history,
                                    const Value& dokument_id) noexcept;

} // namespace kal::dossier_core::detail
