// The land-use rows of a parcel from the overlay of the land-use and
// classification contours, and their refresh on parcels fitted to the
// registered area.  Candidate contours come from R-trees over the contour
// lists and the parcel polygon is prepared once for the intersects tests.

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "common/core/errors.hpp"
#include "common/geom/index.hpp"
#include "common/value/py.hpp"
#include "sketchboard/delta_publisher/clusters/detail/clusters.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"
#include "sketchboard/delta_publisher/inheritance/detail/inheritance.hpp"
#include "sketchboard/delta_publisher/selection/detail/selection.hpp"

namespace kal::sketchboard::delta_publisher::detail {

// Cuts a parcel by the land-use contours and each resulting piece by the classification contours,
// summing the areas in hectares per combination of ofu, ozu and ozk. The two
// spatial_klasouzytki_for_parcel variants share overlay and differ only in how candidates are
// found: one tries every contour, the other asks the two trees held here. The trees store
// positions in the contour lists, so they are valid only for the lists they were built from.
// refresh_egib_parcel_klasouzytki_from_spatial runs the indexed variant over many parcels, fits
// the rows to each parcel's area and writes them into its attributes.
struct ContourIndex {
    kal::geom::STRtree uzytki;
    kal::geom::STRtree klasy;
};

namespace {

using Candidates = std::function<std::vector<std::size_t>(const kal::geom::Geometry&)>;

/// The overlay with the contours each query names (every contour whose
/// envelope meets the geometry's, in list order).
std::vector<Value> overlay(const Entity& parcel, const std::vector<ContourPair>& uzytki,
                           const std::vector<ContourPair>& klasy, const Candidates& land_candidates,
                           const Candidates& class_candidates) {
    const auto parcel_polygon = entity_to_shapely_polygon(parcel);
    if (!parcel_polygon) {
        return {};
    }
    const kal::geom::Prepared prepared(*parcel_polygon);
    using Triple = std::tuple<std::string, std::string, std::string>;
    // Pieces with the same three codes add up in one entry, however many contours they come from.
    // The map order also fixes the order of the result, with an unclassed entry ahead of the
    // classed ones of the same ofu because its codes are empty.
    std::map<Triple, double> rows; // ascending by character code
    const auto text_of = [](const Entity& ent, std::string_view lower, std::string_view upper) {
        return kal::py::py_str(pick_attr(ent.gml_attributes, {lower, upper}));
    };
    for (const auto u : land_candidates(*parcel_polygon)) {
        const auto& [land_polygon, land] = uzytki[u];
        try {
            if (!prepared.intersects(*land_polygon)) {
                continue;
            }
            const auto piece = parcel_polygon->intersection(*land_polygon);
            if (piece.is_empty()) {
                continue;
            }
            // Without an ofu code the contour gives no row, and its overlaps with classes are not
            // examined either.
            const std::string ofu = text_of(*land, "ofu", "OFU");
            if (ofu.empty()) {
                continue;
            }
            bool classed = false;
            // Queried with the piece rather than the whole parcel, so only classes near this part
            // of the land use are tested.
            for (const auto k : class_candidates(piece)) {
                const auto& [class_polygon, klasa] = klasy[k];
                try {
                    if (!piece.intersects(*class_polygon)) {
                        continue;
                    }
                    const auto class_piece = piece.intersection(*class_polygon);
                    const double area = shapely_area_m2(&class_piece);
                    // Overlaps under half a square metre are treated as slivers. They also leave
                    // classed unset: if a piece touches just one class, by 0.4 m², its whole area
                    // goes to the row without class codes.
                    if (area < 0.5) {
                        continue;
                    }
                    // Square metres become hectares, so an overlap of 250 m² adds 0.025 to its
                    // entry.
                    rows[Triple{ofu, text_of(*klasa, "ozu", "OZU"),
                                text_of(*klasa, "ozk", "OZK")}] += area / 10000.0;
                    classed = true;
                } catch (const kal::GeometryError&) {
                    // A failed overlap counts as no overlap: this class adds nothing to the row.
                }
            }
            // The row without class codes is used only when no class counted for this piece. Once
            // one did, any part of the piece outside the classes adds no area here.
            if (!classed) {
                const double area = shapely_area_m2(&piece);
                if (area >= 0.5) {
                    rows[Triple{ofu, "", ""}] += area / 10000.0;
                }
            }
        } catch (const kal::GeometryError&) {
            // A failed overlap counts as no overlap: this land use adds no row.
        }
    }
    std::vector<Value> result;
    for (const auto& [triple, area] : rows) {
        result.push_back(Value::map({{"ofu", Value(std::get<0>(triple))},
                                     {"ozu", Value(std::get<1>(triple))},
                                     {"ozk", Value(std::get<2>(triple))},
                                     {"_area_ha", Value(area)}}));
    }
    return result;
}

// Ignores the geometry and names all positions from 0 to count - 1. The count is captured by
// value, so the returned function does not depend on this call's frame.
Candidates every(std::size_t count) {
    return [count](const kal::geom::Geometry&) {
        std::vector<std::size_t> all(count);
        for (std::size_t i = 0; i < count; ++i) {
            all[i] = i;
        }
        return all;
    };
}

} // namespace

// Needs no index. overlay tests each candidate for intersection itself, so a wider candidate list
// costs time but does not change which contours count.
std::vector<Value> spatial_klasouzytki_for_parcel(const Entity& parcel,
                                                  const std::vector<ContourPair>& uzytki,
                                                  const std::vector<ContourPair>& klasy) {
    return overlay(parcel, uzytki, klasy, every(uzytki.size()), every(klasy.size()));
}

std::vector<Value> spatial_klasouzytki_for_parcel(const Entity& parcel,
                                                  const ContourSets& contours) {
    // The index is built on the first call and kept in the contour set for later parcels. It is
    // not rebuilt afterwards, so the contour lists must not be changed or reordered once it
    // exists.
    if (!contours.index) {
        auto index = std::make_shared<ContourIndex>();
        for (std::size_t i = 0; i < contours.uzytki.size(); ++i) {
            index->uzytki.insert(i, *contours.uzytki[i].polygon);
        }
        for (std::size_t i = 0; i < contours.klasy.size(); ++i) {
            index->klasy.insert(i, *contours.klasy[i].polygon);
        }
        // Both trees are built only after all their polygons are inserted, and before the first
        // query.
        index->uzytki.build();
        index->klasy.build();
        contours.index = std::move(index);
    }
    ContourIndex& index = *contours.index;
    return overlay(
        parcel, contours.uzytki, contours.klasy,
        [&](const kal::geom::Geometry& geometry) { return index.uzytki.query(geometry); },
        [&](const kal::geom::Geometry& geometry) { return index.klasy.query(geometry); });
}

// Replaces the klasouzytki attribute in place on each parcel not deleted for this export. A parcel
// keeps its previous rows when the overlay finds nothing or the rounding returns no rows, for
// example because its area is zero.
void refresh_egib_parcel_klasouzytki_from_spatial(const EntityList& parcels,
                                                  const EntityList& all_entities,
                                                  const EntityList& preferred_entities,
                                                  const RuntimeIdSet* suppressed_parcel_ids) {
    EntityList targets;
    for (const auto& ent : parcels) {
        if (ent && entity_is_egib_parcel(*ent) &&
            effective_entity_status_for_export(*ent, suppressed_parcel_ids) != "deleted") {
            targets.push_back(ent);
        }
    }
    if (targets.empty()) {
        return;
    }
    // Collected once for all targets, so that the trees built for the first parcel serve the
    // others too.
    const ContourSets contours =
        active_egib_contours(all_entities, preferred_entities, suppressed_parcel_ids);
    if (contours.uzytki.empty()) {
        return;
    }
    for (const auto& parcel : targets) {
        const auto raw = spatial_klasouzytki_for_parcel(*parcel, contours);
        if (raw.empty()) {
            continue;
        }
        auto rows = round_klasouzytki_to_target(raw, entity_area_ha(*parcel),
                                                miejsca_klasouzytkow_dzialki(*parcel));
        if (rows.empty()) {
            continue;
        }
        // The rows are set on a copy of the attribute map, which then replaces the old one. The
        // other attributes are carried over, and the old map itself is not modified.
        Value attrs = Value(ValueMap(map_or_empty(parcel->gml_attributes).as_map()));
        attrs.set("klasouzytki", Value::list(std::move(rows)));
        parcel->gml_attributes = std::move(attrs);
    }
}

} // namespace kal::sketchboard::delta_publisher::detail
