// The parcels in force that the changed contours affect, their choice list,
// the parcels of the chosen keys and the promotion of chosen unchanged
// parcels to modified ones.
//
// A parcel is offered only when the changed areas cover more than 0.5 m² of
// it in total; it names the contours that cover more than 0.5 m² of it each,
// or, when none does alone, every contour that covers any of it.  The parcels
// are found through an R-tree, each changed area prepared once.

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "common/core/errors.hpp"
#include "common/geom/index.hpp"
#include "common/value/py.hpp"
#include "host/feature_code_tables/feature_code_tables.hpp"
#include "sketchboard/delta_publisher/delta_publisher.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"
#include "sketchboard/delta_publisher/inheritance/detail/inheritance.hpp"
#include "sketchboard/delta_publisher/selection/detail/selection.hpp"

namespace kal::sketchboard::delta_publisher::detail {

namespace {

/// The least total overlap (m², strictly more) of an offered parcel, and of
/// a contour named on its own.
constexpr double kMinOverlapM2 = 0.5;

// Tests for contact before building the intersection, so disjoint pairs cost only the cheaper
// test. Both calls sit in the try, and so does the area, so a kal::Error from any of them ends in
// 0.0 and never reaches the callers.
double overlap_area(const kal::geom::Geometry& parcel, const kal::geom::Geometry& area) {
    try {
        if (!parcel.intersects(area)) {
            return 0.0;
        }
        const auto shared = parcel.intersection(area);
        return shapely_area_m2(&shared);
    } catch (const kal::Error&) {
        // A failed overlap counts as no overlap (0.0).
        return 0.0;
    }
}

} // namespace

// Accepts missing polygons, which overlap_area cannot since it takes references; either null
// pointer gives 0.0.
double geometry_overlap_area_m2(const kal::geom::Geometry* poly_a,
                                const kal::geom::Geometry* poly_b) {
    if (poly_a == nullptr || poly_b == nullptr) {
        return 0.0;
    }
    return overlap_area(*poly_a, *poly_b);
}

std::string contour_display_label(const Entity& ent) {
    // The register's attributes stand in when the current ones are empty or no map, for example on
    // an entity that kept only its original version.
    const Value* attrs = &ent.gml_attributes;
    if (!attrs->is_map() || attrs->empty()) {
        attrs = &map_or_empty(ent.gml_original_attributes);
    }
    const auto& table = bound().code_tables->CODE_TO_OBJECT_TYPE();
    const auto it = table.find(ent.gml_code);
    // A code that the table lacks, or maps to an empty name, is shown as the code itself.
    const std::string object_type =
        it != table.end() && !it->second.empty() ? it->second : ent.gml_code;
    Value label("");
    if (entity_is_egib_land_use(ent)) {
        label = pick_attr(*attrs, {"id_uzytku", "ofu", "OFU"});
    } else if (entity_is_egib_class_contour(ent)) {
        label = pick_attr(*attrs, {"id_konturu", "oznaczenie", "ozu", "OZU"});
    }
    // A contour of neither kind leaves the label empty and so takes the lokalnyId too.
    const std::string text =
        kal::py::truthy(label) ? strip(kal::py::py_str(label)) : strip(ent.gml_local_id);
    // The outer strip removes the joining space when one of the two parts is empty.
    return strip(object_type + " " + text);
}

// Works in three passes: sum the overlap of each parcel and effect, turn the sums into one record
// per export key, then sort the records. Without effects it returns before any parcel polygon is
// gathered.
std::vector<AffectedParcel> contour_affected_egib_parcels(const EntityList& entities) {
    const auto effects = changed_egib_contour_effects(entities);
    if (effects.empty()) {
        return {};
    }
    const auto parcels = active_egib_parcels(entities);
    kal::geom::STRtree tree;
    for (std::size_t i = 0; i < parcels.size(); ++i) {
        // The tree stores the position in `parcels`, so a query result indexes both `parcels` and
        // `overlaps` directly.
        tree.insert(i, *parcels[i].polygon);
    }
    // overlaps[parcel][effect]: the sum over the effect's polygons, in their order.
    std::vector<std::unordered_map<std::size_t, double>> overlaps(parcels.size());
    for (std::size_t e = 0; e < effects.size(); ++e) {
        for (const auto& polygon : effects[e].polygons) {
            const kal::geom::Prepared prepared(*polygon);
            for (const auto p : tree.query(*polygon)) {
                double area = 0.0;
                try {
                    // The tree only proposes candidates; the prepared polygon rejects those that
                    // do not intersect before the costlier overlay. The prepared test can throw as
                    // well, hence its own try around a call that already catches.
                    if (prepared.intersects(*parcels[p].polygon)) {
                        area = overlap_area(*parcels[p].polygon, *polygon);
                    }
                } catch (const kal::Error&) {
                    // A failed overlap counts as no overlap: the area stays 0.0.
                }
                // Adds up because one effect can hold several polygons. A candidate without
                // overlap still gets an entry of 0.0, which the later comparisons treat like a
                // missing one.
                overlaps[p][e] += area;
            }
        }
    }
    // Built once per effect and indexed like `effects`, since the same label may be needed for
    // many parcels.
    std::vector<std::string> labels;
    labels.reserve(effects.size());
    for (const auto& effect : effects) {
        labels.push_back(contour_display_label(*effect.entity));
    }

    std::vector<std::string> order;
    std::unordered_map<std::string, AffectedParcel> records;
    for (std::size_t p = 0; p < parcels.size(); ++p) {
        double total = 0.0;
        // Sets give the names in sorted order and each once: two contours with equal labels show
        // as one name, although both areas count in the total.
        std::set<std::string> alone;
        std::set<std::string> touching;
        for (std::size_t e = 0; e < effects.size(); ++e) {
            const auto it = overlaps[p].find(e);
            const double overlap = it == overlaps[p].end() ? 0.0 : it->second;
            total += overlap;
            if (overlap > kMinOverlapM2) {
                alone.insert(labels[e]);
            }
            if (overlap > 0.0) {
                touching.insert(labels[e]);
            }
        }
        // Exactly 0.5 is not enough, and the negated form also drops a total that is not a number.
        if (!(total > kMinOverlapM2)) {
            continue;
        }
        const Entity& parcel = *parcels[p].entity;
        AffectedParcel record;
        record.entity = parcels[p].entity;
        record.key = non_survey_parcel_export_key(parcel);
        record.id_dzialki = egib_parcel_public_id(parcel);
        record.label = non_survey_parcel_display_label(parcel);
        record.detail = entity_status_error_label(parcel);
        // Overlaps of 0.3 and 0.4 total 0.7, so the parcel is offered; neither passes 0.5 alone,
        // so both are named. With 0.6 and 0.3 only the first is named, yet the total stays 0.9.
        // `touching` cannot be empty here, because a total above 0.5 needs at least one positive
        // overlap.
        const auto& named = alone.empty() ? touching : alone;
        record.kontury.assign(named.begin(), named.end());
        record.overlap_m2 = total;
        // When two parcels share an export key, the later record replaces the earlier one whole
        // but keeps its place in `order`; their overlaps are not added together.
        const auto found = records.find(record.key);
        if (found == records.end()) {
            order.push_back(record.key);
            records.emplace(record.key, std::move(record));
        } else {
            found->second = std::move(record);
        }
    }
    std::vector<AffectedParcel> result;
    result.reserve(order.size());
    for (const auto& key : order) {
        // Moving out is sound because `order` holds each key once.
        result.push_back(std::move(records.at(key)));
    }
    const auto sort_text = [](const AffectedParcel& record) -> const std::string& {
        return !record.label.empty() ? record.label : record.id_dzialki;
    };
    // The stable sort leaves records with equal text in the order their keys were first met.
    std::stable_sort(result.begin(), result.end(),
                     [&](const AffectedParcel& a, const AffectedParcel& b) {
                         return sort_text(a) < sort_text(b);
                     });
    return result;
}

// Changes nothing: it returns the entities themselves, in the label order of the records and
// whatever their status. Without wanted keys the overlay is skipped.
EntityList selected_contour_affected_egib_parcels(const EntityList& entities,
                                                  const Value& force_parcel_keys) {
    const auto wanted = key_texts(force_parcel_keys);
    EntityList result;
    if (wanted.empty()) {
        return result;
    }
    std::unordered_set<const Entity*> taken;
    for (const auto& record : contour_affected_egib_parcels(entities)) {
        if (wanted.count(record.key) == 0 || !record.entity ||
            !taken.insert(record.entity.get()).second) {
            continue;
        }
        result.push_back(record.entity);
    }
    return result;
}

// Edits the entities in place, so everyone holding them sees the change. The records are complete
// before the loop starts, so promoting one parcel cannot alter which others are chosen.
EntityList promote_contour_affected_egib_parcels_for_export(const EntityList& entities,
                                                            const Value& force_parcel_keys) {
    const auto wanted = key_texts(force_parcel_keys);
    EntityList result;
    if (wanted.empty()) {
        return result;
    }
    for (const auto& record : contour_affected_egib_parcels(entities)) {
        // The record list already guarantees the overlap; the key and the status are what narrow
        // it here. A chosen parcel with another status is neither changed nor returned.
        if (wanted.count(record.key) == 0 || !(record.overlap_m2 > kMinOverlapM2) ||
            !record.entity || base_entity_status_for_export(*record.entity) != "from_gml") {
            continue;
        }
        Entity& parcel = *record.entity;
        // Existing originals are kept; only missing ones are filled, from the current state, so
        // that the register version remains available for comparison.
        if (parcel.gml_original_points.empty()) {
            parcel.gml_original_points = parcel.points;
        }
        if (!parcel.gml_original_attributes.is_map() || parcel.gml_original_attributes.empty()) {
            parcel.gml_original_attributes = map_or_empty(parcel.gml_attributes);
        }
        // Gives the current attributes a map of their own, so later edits to its entries do not
        // reach the originals assigned just above.
        parcel.gml_attributes = Value(ValueMap(map_or_empty(parcel.gml_attributes).as_map()));
        parcel.gml_status = "modified";
        result.push_back(record.entity);
    }
    return result;
}

} // namespace kal::sketchboard::delta_publisher::detail

namespace kal::sketchboard::delta_publisher {

// Turns the records into plain rows for the choice list. "key" holds the text that
// selected_contour_affected_egib_parcels and promote_contour_affected_egib_parcels_for_export
// match against their `force_parcel_keys`. Source-closed entities are filtered out before the
// overlay, so they count neither as parcels nor as contours.
std::vector<Value> znajdz_dzialki_dla_zmienionych_konturow_egib(const EntityList& entities) {
    std::vector<Value> rows;
    for (const auto& record :
         detail::contour_affected_egib_parcels(detail::without_source_closed_entities(entities))) {
        ValueList kontury;
        for (const auto& label : record.kontury) {
            kontury.push_back(Value(label));
        }
        rows.push_back(Value::map({{"key", Value(record.key)},
                                   {"id_dzialki", Value(record.id_dzialki)},
                                   {"label", Value(record.label)},
                                   {"detail", Value(record.detail)},
                                   {"kontury", Value::list(std::move(kontury))},
                                   {"overlap_m2", Value(record.overlap_m2)}}));
    }
    return rows;
}

} // namespace kal::sketchboard::delta_publisher
