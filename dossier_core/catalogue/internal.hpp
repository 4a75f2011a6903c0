#pragma once

// The version archive as the saving sources bind it.

#if !defined(KAL_INSIDE_DOSSIER_CORE)
#error "for kal_dossier_core and its tests only (docs/layout.md)"
#endif

#include <initializer_list>
#include <memory>

#include "host/revision_archive/revision_archive.hpp"

namespace kal::dossier_core::detail {

/// The registered version archive, each named operation present; throws
/// ImportError (no archive, or a name it lacks) before anything is done.
std::shared_ptr<kal::host::revision_archive::Api>
bind_revision_archive(std::initializer_list<const char*> names);

} // namespace kal::dossier_core::detail
