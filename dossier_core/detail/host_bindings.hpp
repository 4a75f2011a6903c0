#pragma once

// Included by dossier_core's own sources and tests only; not part of the public API.
//
// The host modules dossier_core binds when it loads, reached through bound().

#if !defined(KAL_INSIDE_DOSSIER_CORE)
#error "for kal_dossier_core and its tests only (docs/layout.md)"
#endif

#include <memory>

#include "dossier_core/dossier_core.hpp"
#include "host/admin_boundary_checks/admin_boundary_checks.hpp"
#include "host/coordinate_rounding/coordinate_rounding.hpp"
#include "host/database/database.hpp"
#include "host/landuse_ordering/landuse_ordering.hpp"
#include "host/shape_builders/shape_builders.hpp"
#include "host/sheet_index/sheet_index.hpp"
#include "host/teryt/teryt.hpp"

namespace kal::dossier_core::detail {

/// What loading binds, in the order of binding.  A member that an optional
/// provider did not give is null.
struct Bindings {
    /// The project database: `DbSession` on `engine`, the five row classes,
    /// `ustaw_timeout_zapisu_blob`, `bez_ciezkich_kolumn_projektu`, and the
    /// ORM facilities (load_only, object_session; the SQL functions).
    std::shared_ptr<const kal::host::database::Api> database;
    std::shared_ptr<const kal::host::landuse_ordering::Api> landuse_ordering;
    std::shared_ptr<const kal::host::coordinate_rounding::Api> coordinate_rounding;
    std::shared_ptr<const kal::host::shape_builders::Api> shape_builders;
    std::shared_ptr<const kal::host::teryt::Api> teryt;
    std::shared_ptr<const kal::host::admin_boundary_checks::Api> admin_boundary_checks;
    /// `oblicz_godlo_dla_projektu`: null when the optional sheet_index is missing.
    std::shared_ptr<const kal::host::sheet_index::Api> sheet_index;
};

/// The bindings of the loaded module (loading it first when needed).
const Bindings& bound();

} // namespace kal::dossier_core::detail
