#pragma once

// The primitives of the land-use and soil-class labels: the label text of a
// land-use row and the rows of a parcel, the cutting of geometry into usable
// polygon fragments, the unique contour references of one object code with
// their stable identities, and the anchors at which a rotated label fits
// wholly inside a convex fragment.
//
// The records (KlasouzytekKey, ContourRef, LocalLabelCandidate) are those of
// records.hpp.  Every function is pure and runs on the caller's thread.

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/geom/geometry.hpp"
#include "common/value/value.hpp"
#include "host/sheet_items/sheet_items.hpp"
#include "sketchboard/window_cutter/options.hpp"
#include "sketchboard/window_cutter/records.hpp"
#include "sketchboard/window_cutter/window_cutter.hpp"

namespace kal::sketchboard::window_cutter {

// --- land-use rows and their label texts ------------------------------------------

/// `get_attr_case_insensitive`: the first value of `data` that is not
/// blank once trimmed, looking up every key by its exact name first and then
/// every key again by its lower-cased name (of two map keys that lower-case
/// alike the later wins); values that are not texts are taken in their text
/// form.  The empty text for a null, empty or non-map `data` and when
/// nothing is found.
std::string get_attr_case_insensitive(const kal::Value& data,
                                      std::initializer_list<std::string_view> keys);

/// `format_klasouzytek_label`: the label text of one land-use row: "OFU-OZUOZK"
/// with a soil class and its OZU, "OFU-OZK" with a soil class alone, else the
/// OFU (possibly empty); without OFU the part after the hyphen alone.
std::string format_klasouzytek_label(const kal::Value& item);

/// `extract_klasouzytki_items`: the land-use rows of a parcel entity, from
/// "klasouzytki" (else "Klasouzytki") of its register attributes: a single
/// row map is a one-row list, a value that is no list (a JSON text never
/// decoded, a number) gives no rows, and of a list only the maps stay, in order.
std::vector<kal::Value> extract_klasouzytki_items(const Entity& parcel_entity);

// --- polygon fragments -------------------------------------------------------------

/// `polygon_fragments` (options.hpp: area floor `min_area` 0.01; a piece of
/// exactly that area is dropped): the single non-empty polygons of the flattened
/// geometry whose area exceeds `min_area`, in flattening order; nothing for
/// a null or empty geometry.
std::vector<kal::geom::Geometry> polygon_fragments(const kal::geom::Geometry* geom,
                                                   const PolygonFragmentsOptions& options = {});

/// `intersect_fragments_with_polygons`: for each fragment, for each
/// candidate it intersects, the polygon fragments of their intersection, in
/// that order; a pair whose intersection fails is skipped.  Nothing is united.
std::vector<kal::geom::Geometry>
intersect_fragments_with_polygons(const std::vector<kal::geom::Geometry>& fragments,
                                  const std::vector<kal::geom::Geometry>& candidates,
                                  const PolygonFragmentsOptions& options = {});

/// `polygon_parts`: the non-empty polygons of the flattened geometry whose
/// area exceeds `min_area` of CLIP_TOLERANCES (1e-06), in flattening order.
std::vector<kal::geom::Geometry> polygon_parts(const kal::geom::Geometry* geometry);

// --- contour references --------------------------------------------------------------

/// `status_priority`: "new" 4, "modified" 3, "from_gml" 2, no status 1,
/// any other status 0 (the status trimmed and lower-cased).
int status_priority(const Entity& entity);

/// `contour_geometry_identity`: the contour's `gml_local_id`, else its
/// first identifier attribute ("id_uzytku", "id_konturu", "lokalnyId",
/// "lokalny_id", any key case), else its `gml_version_id`, each trimmed;
/// else "geom:" and the SHA-1 (40 lower-case hex digits) of the JSON text of
/// its code, parcel number, land-use values and normalised polygon WKB.
std::string contour_geometry_identity(const Entity& entity, const kal::geom::Geometry& polygon);

/// `active_contour_refs`: one reference per distinct contour of the code
/// among the active closed LINE / LWPOLYLINE entities that make a single
/// polygon: of one identity the entity of higher status priority wins (the
/// earlier on a tie); outside "EGDE", contours known only by geometry are
/// merged by land-use triple and split again into parts.  Sorted by identity.
std::vector<ContourRef>
active_contour_refs(const std::vector<kal::host::sheet_items::EntityPtr>& entities,
                    const std::string& code);

// --- contained label candidates --------------------------------------------------------

/// `clip_convex_centre_region_half_plane`: the part of the convex region
/// (counter-clockwise, first vertex not repeated) on the left of the edge
/// line through (edge_x, edge_y) with direction (edge_dx, edge_dy), shifted
/// inwards by `margin` (in units of edge length times distance).  A vertex
/// whose side value is at least -1e-12 is inside.
std::vector<kal::geom::Coord>
clip_convex_centre_region_half_plane(const std::vector<kal::geom::Coord>& vertices, double edge_dx,
                                     double edge_dy, double edge_x, double edge_y, double margin);

/// `local_contained_label_candidates`: for each rotation in order, the
/// insertion points at which the footprint of the text lies wholly inside
/// the convex polygon (proposed from the centre region of that rotation),
/// each (anchor, rotation) once.  Empty for a null, empty, multi-part,
/// holed or non-convex polygon.  No collision test is made.
std::vector<LocalLabelCandidate>
local_contained_label_candidates(const kal::geom::Geometry* polygon, const std::string& text,
                                 double text_height, const std::vector<double>& rotations);

} // namespace kal::sketchboard::window_cutter

namespace kal::sketchboard::window_cutter::detail {

/// The JSON text whose SHA-1 makes a "geom:" contour identity (members
/// sorted by key, pure ASCII).
std::string contour_identity_text(const Entity& entity, const kal::geom::Geometry& polygon);

/// The geometries in ascending order of `key` (taken once from each); equal
/// keys keep their order.
template <class Key>
std::vector<kal::geom::Geometry> stably_ordered(std::vector<kal::geom::Geometry> parts, Key key) {
    using KeyValue = decltype(key(parts.front()));
    std::vector<std::pair<KeyValue, std::size_t>> order;
    order.reserve(parts.size());
    for (std::size_t i = 0; i < parts.size(); ++i) {
        order.emplace_back(key(parts[i]), i);
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<kal::geom::Geometry> ordered;
    ordered.reserve(parts.size());
    for (const auto& entry : order) {
        ordered.push_back(std::move(parts[entry.second]));
    }
    return ordered;
}

/// The polygon parts (`polygon_parts`) of a merged contour group, ordered by
/// their bounds (min x, min y, max x, max y) rounded to 9 decimals; equal
/// keys keep their order.
std::vector<kal::geom::Geometry> ordered_polygon_parts(const kal::geom::Geometry& merged);

} // namespace kal::sketchboard::window_cutter::detail
