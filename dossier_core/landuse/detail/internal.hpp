#pragma once

// Land-use and soil-class contours of the new state, their geometry and the
// land-use areas of a parcel, shared among dossier_core's own sources
// (leading underscores dropped: `float_ha` is detail::float_ha).

#if !defined(KAL_INSIDE_DOSSIER_CORE)
#error "for kal_dossier_core and its tests only (docs/layout.md)"
#endif

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/geom/geometry.hpp"
#include "common/geom/index.hpp"
#include "common/value/value.hpp"

namespace kal::dossier_core::detail {

// --- values and contour records ------------------------------------------

/// `json_list`: the list a stored JSON text holds, else an empty list.
Value json_list(const Value& value);

/// `float_ha`: a number as it stands (true is 1.0), a text with a point or a
/// comma as its number, 0.0 for null and for anything unreadable.
double float_ha(const Value& value);

/// `contour_state_key`: the lower-case identity of a contour across its
/// versions (local identifier, else the UUID or the unversioned part of the
/// feature identifier); "" when the record gives none.
std::string contour_state_key(const Value& item);

/// `contour_is_ended`: an end of object or version is set, or the status
/// names a deleted or historical contour.
bool contour_is_ended(const Value& item);

/// `contour_version_sort_value`: the start of version, else the version part
/// of the feature identifier; compared as plain text.
std::string contour_version_sort_value(const Value& item);

/// `merge_contours_for_state_new`: the base contours overlaid by the
/// contours of a differential file, newest active version per contour key,
/// ended contours removed.  The records themselves, not copies.
Value merge_contours_for_state_new(const Value& base_items, const Value& diff_items);

/// What `load_state_new_contours` reads of a `Projekt` row (absent: null).
struct ContourSources {
    Value gml_kontury_uzytkow_json;
    Value gml_kontury_klasyfikacyjne_json;
    Value gml_stan_nowy_path;
};

/// `load_state_new_contours`: (land-use records, soil-class records) of the
/// new state.  `gml_source_path` null takes the stored path; an empty text
/// reads no file.  The file is read by the register reader, bound here;
/// a failure prints one console line and leaves the base contours alone.
std::pair<Value, Value> load_state_new_contours(const ContourSources& projekt,
                                                const Value& gml_source_path = Value());

// --- contour geometry ------------------------------------------------------

/// A contour pair: the polygon of a contour and its record.
struct ContourPair {
    geom::Geometry polygon;
    Value record;
};

/// A contour piece: the area (m2) of a cut piece, measured when it was made,
/// its geometry and its contour's record.
struct ContourPiece {
    double area = 0.0;
    geom::Geometry geometry;
    Value record;
};

/// Contour pairs with an R-tree over their polygons, built once, so that a
/// cut visits only the pairs whose boxes meet the base polygon's box, in
/// list order (the answer of a scan).
class ContourIndex {
public:
    explicit ContourIndex(std::vector<ContourPair> pairs);
    ContourIndex(const ContourIndex&) = delete;
    ContourIndex& operator=(const ContourIndex&) = delete;
    ContourIndex(ContourIndex&&) noexcept = default;
    ContourIndex& operator=(ContourIndex&&) noexcept = default;
    ~ContourIndex() = default;

    const std::vector<ContourPair>& pairs() const noexcept { return m_pairs; }
    bool empty() const noexcept { return m_pairs.empty(); }
    /// Positions of the pairs whose boxes meet the geometry's box, ascending.
    std::vector<std::size_t> candidates(const geom::Geometry& base);

private:
    std::vector<ContourPair> m_pairs;
    geom::STRtree m_tree;
};

/// `contour_interior_rings`: the first set one of interiors,
/// interior_rings, interiory; else an empty list.
Value contour_interior_rings(const Value& item);

/// `contour_polygons`: the pairs of the records whose outline gives a
/// polygon, in order.
std::vector<ContourPair> contour_polygons(const Value& items);

/// `intersection_area_m2`: the area of a geometry, 0.0 for none, empty or
/// unreadable.
double intersection_area_m2(const std::optional<geom::Geometry>& geometry);

/// `ofu_uses_classification`: the trimmed, case-folded code is one of the
/// land uses that carry soil classes.
bool ofu_uses_classification(const Value& ofu);

/// `geometry_difference`: geom minus other; geom itself when either is
/// none or the operation fails.
std::optional<geom::Geometry> geometry_difference(const std::optional<geom::Geometry>& geometry,
                                                  const std::optional<geom::Geometry>& other);

/// `geometry_union`: the union; the one given when the other is none; geom
/// when the operation fails.
std::optional<geom::Geometry> geometry_union(const std::optional<geom::Geometry>& geometry,
                                             const std::optional<geom::Geometry>& other);

/// `disjoint_contour_pieces`: the base polygon cut by the contours into
/// mutually disjoint pieces of at least `min_area_m2`, the smallest
/// intersections served first.  `accept` (when set) says which pairs are
/// candidates at all.
std::vector<ContourPiece> disjoint_contour_pieces(const std::optional<geom::Geometry>& base_poly,
                                                  ContourIndex& contours, double min_area_m2 = 0.5,
                                                  bool (*accept)(const Value& record) = nullptr);

// --- land-use areas of a parcel -----------------------------------------

/// `raw_spatial_klasouzytki`: unrounded rows {ofu, ozu, ozk, _area_ha} of
/// the parcel, one per triple, ordered by the triple.
Value raw_spatial_klasouzytki(const std::optional<geom::Geometry>& parcel_poly,
                              ContourIndex& uzytki, ContourIndex& klasy);

/// `round_spatial_klasouzytki`: the raw rows scaled to the target area,
/// rounded to 0.0001 ha with the difference handed out unit by unit.
Value round_spatial_klasouzytki(const Value& raw_rows, double target_area_ha);

} // namespace kal::dossier_core::detail
