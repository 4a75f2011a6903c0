#pragma once

// Included by dossier_core and ledger_schema_outline (and their tests, bench/); not public API.
//
// Included by dossier_core and ledger_schema_outline (and their tests, bench/); not public API.
//
// The detail names of dossier_core that other deliverables bind.

#if !defined(KAL_INSIDE_DOSSIER_CORE) && !defined(KAL_INSIDE_LEDGER_SCHEMA_OUTLINE) &&             \
    !defined(KAL_INSIDE_BENCH)
#error                                                                                             \
    "for kal_dossier_core and its tests, kal_ledger_schema_outline and bench/ only (docs/layout.md)"
#endif

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "common/value/value.hpp"
#include "host/sheet_items/sheet_items.hpp"

namespace kal::dossier_core::detail {

/// The parcels (EGDE entities) of one entity list, their polygons built once
/// and the boxes of their points indexed, for the search of the parcels
/// under each of many buildings.  The entities must outlive the index and
/// stay unchanged while it is used.
class EgdeParcelIndex {
public:
    explicit EgdeParcelIndex(const std::vector<kal::host::sheet_items::EntityPtr>& entities);
    ~EgdeParcelIndex();
    EgdeParcelIndex(const EgdeParcelIndex&) = delete;
    EgdeParcelIndex& operator=(const EgdeParcelIndex&) = delete;
    EgdeParcelIndex(EgdeParcelIndex&&) noexcept;
    EgdeParcelIndex& operator=(EgdeParcelIndex&&) noexcept;

    /// The search of `znajdz_dzialki_budynku_z_encji` over the indexed list:
    /// the same identifiers, order and console lines.
    std::vector<std::string> znajdz(const kal::host::sheet_items::PointList& building_points);
    std::vector<std::string> znajdz(const Value& building_points);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

/// The state whose parcels a search looks for.
enum class ParcelState {
    /// Every parcel entity, whatever it is drawn as.
    any,
    /// The state before the work: the parcels drawn as new are passed over.
    before,
    /// The state after the work: the parcels drawn as deleted are passed over.
    after,
};

/// `znajdz_dzialki_budynku_z_encji`: the identifiers of the parcels (EGDE
/// entities, no decorations, at least 3 vertices, holes under
/// "interior_rings") that the building outline overlaps by more than
/// 1.0 m2, the largest overlap first (ties in list order), each once.  A
/// parcel is named by its `identyfikator_dzialki`, else `numer_dzialki`,
/// else its local id; one without any is passed over.  The polygons come
/// from shape_builders' `polygon_from_points` (the outline alone; a parcel's
/// points with its holes).  Empty for fewer than 3 building points or no
/// polygon; a builder failure prints "[WZDE BUD] Blad tworzenia poligonu
/// budynku: <error>".  Each hit prints "[WZDE BUD] Encja EGDE: <id>
/// (przeciecie <area, 2 decimals> m2)"; a parcel whose geometry fails
/// prints "[WZDE BUD] Blad geometrii encji EGDE: <error>" and the search
/// goes on.  A parcel whose box (of its points and holes) does not meet the
/// building's is passed over before its polygon is built; one whose
/// coordinates do not all read as finite numbers is always tried.  Lines go
/// through kal::console.  The outline is a list of points (pairs or {x, y}
/// maps, as the polygon builder reads them) or a drawing entity's points.
/// `state` limits the search to the parcel entities of one state, judged by
/// their `gml_status`.
std::vector<std::string>
znajdz_dzialki_budynku_z_encji(const Value& building_points,
                               const std::vector<kal::host::sheet_items::EntityPtr>& entities,
                               ParcelState state = ParcelState::any);
std::vector<std::string>
znajdz_dzialki_budynku_z_encji(const kal::host::sheet_items::PointList& building_points,
                               const std::vector<kal::host::sheet_items::EntityPtr>& entities,
                               ParcelState state = ParcelState::any);

} // namespace kal::dossier_core::detail
