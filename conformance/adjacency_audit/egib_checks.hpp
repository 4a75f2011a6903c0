#pragma once

// The cadastral (EGiB) checks of the topology checker.  Each takes the file
// under check, its namespace map and the base file's root, reads them only,
// and returns one result; the checker's table calls them by its rows
// "topo_egib_turboewid", "topo_egib_punkty_geometria" and
// "topo_egib_klasouzytki".

#include <optional>

#include "common/xml/element.hpp"
#include "conformance/adjacency_audit/adjacency_audit.hpp"

namespace kal::conformance::adjacency_audit {

/// What an EGiB check reads of the checker.
struct EgibCheckContext {
    const kal::xml::Element* root = nullptr;      ///< file under check; null when absent
    const kal::xml::NsMap* ns = nullptr;          ///< its namespace map
    const kal::xml::Element* base_root = nullptr; ///< base file; null when there is none
};

/// Relations and geometry critical to the register systems (nine sub-checks).
TopoCheckResult check_egib_turboewid_relations(const EgibCheckContext& ctx);
/// Parcel vertices against boundary points and the parcels' point relations.
TopoCheckResult check_egib_parcel_point_geometry(const EgibCheckContext& ctx);
/// Area decimals and the sum of land-use rows against the parcel area.
TopoCheckResult check_egib_klasouzytki_sum(const EgibCheckContext& ctx);

} // namespace kal::conformance::adjacency_audit
