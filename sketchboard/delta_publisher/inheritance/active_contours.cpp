// The land-use and classification contours in force, and the areas that the
// contours changed in this work affect: a new or deleted contour its whole
// outline, a modified one where its two outlines differ, or both outlines
// whole when its register values changed.

#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>

#include "common/core/errors.hpp"
#include "common/value/py.hpp"
#include "sketchboard/delta_publisher/change_analysis/detail/change_analysis.hpp"
#include "sketchboard/delta_publisher/clusters/detail/clusters.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"
#include "sketchboard/delta_publisher/inheritance/detail/inheritance.hpp"
#include "sketchboard/delta_publisher/selection/detail/selection.hpp"

namespace kal::sketchboard::delta_publisher::detail {

ContourSets active_egib_contours(const EntityList& all_entities,
                                 const EntityList& preferred_entities,
                                 const RuntimeIdSet* suppressed_parcel_ids) {
    // Preference goes by object address, not by identifiers, so another object with the same local
    // id does not gain the bonus.
    std::unordered_set<const Entity*> preferred;
    for (const auto& ent : preferred_entities) {
        preferred.insert(ent.get());
    }
    struct Kept {
        int priority;
        ContourPair pair;
    };
    std::vector<std::pair<std::string, std::string>> order;
    std::map<std::pair<std::string, std::string>, Kept> kept;
    const auto consider = [&](const EntityPtr& ent) {
        if (!ent || !is_cluster_qualifying_entity(*ent)) {
            return;
        }
        if (!entity_is_egib_land_use(*ent) && !entity_is_egib_class_contour(*ent)) {
            return;
        }
        const std::string status = effective_entity_status_for_export(*ent, suppressed_parcel_ids);
        // A deleted contour is passed over without touching its key, so another object in force
        // under the same key still stands.
        if (status == "deleted") {
            return;
        }
        auto polygon = entity_to_shapely_polygon(*ent);
        if (!polygon) {
            return;
        }
        // Objects sharing a code and a local id compete for one place. Those without a local id
        // get "ent:" and their serial, since an empty id would let them displace one another.
        std::pair<std::string, std::string> key{
            ent->gml_code,
            ent->gml_local_id.empty() ? "ent:" + std::to_string(ent->serial()) : ent->gml_local_id};
        // The possible ranks are 30 (changed and preferred), 20 (changed), 10 (preferred) and 0. A
        // change therefore outweighs preference: a preferred contour with status "from_gml" has 10
        // and does not replace a modified one with 20. A suppressed serial turns "modified" into
        // "from_gml" and so loses the 20.
        const int priority = (status == "new" || status == "modified" ? 20 : 0) +
                             (preferred.count(ent.get()) ? 10 : 0);
        ContourPair pair{std::make_shared<const kal::geom::Geometry>(std::move(*polygon)), ent};
        const auto it = kept.find(key);
        if (it == kept.end()) {
            order.push_back(key);
            kept.emplace(key, Kept{priority, std::move(pair)});
        } else if (priority >= it->second.priority) {
            it->second = Kept{priority, std::move(pair)};
        }
    };
    for (const auto& ent : all_entities) {
        consider(ent);
    }
    // The second pass admits preferred entities that the full list does not hold. Those already
    // seen come again with the same rank, so they win ties against other objects of that rank.
    for (const auto& ent : preferred_entities) {
        consider(ent);
    }
    ContourSets sets;
    // The result follows the order of first appearance, as walking the map would sort the contours
    // by code and id instead.
    for (const auto& key : order) {
        const auto& pair = kept.at(key).pair;
        (entity_is_egib_land_use(*pair.entity) ? sets.uzytki : sets.klasy).push_back(pair);
    }
    return sets;
}

Value semantic_attrs_for_egib_contour_compare(const Value& attrs) {
    Value result = Value::map();
    if (!attrs.is_map()) {
        return result;
    }
    const auto& skipped = tables().EGIB_CONTOUR_NON_PARCEL_AFFECTING_ATTRS;
    for (const auto& [key, value] : attrs.as_map()) {
        // Attributes in the skipped table are left out on both sides of a comparison, so a change
        // in them alone does not make the whole contour area affected.
        if (skipped.count(key) == 0) {
            result.set(key, normalize_compare_value(value));
        }
    }
    return result;
}

std::optional<kal::geom::Geometry> contour_original_polygon(const Entity& ent) {
    const Value* attrs = &ent.gml_original_attributes;
    if (!attrs->is_map() || attrs->empty()) {
        attrs = &map_or_empty(ent.gml_attributes);
    }
    // Outline and holes fall back separately: the current points stand in when no original points
    // are held, and the current attributes supply the holes when the original map is missing or
    // empty.
    const PointList& outline =
        ent.gml_original_points.empty() ? ent.points : ent.gml_original_points;
    const Value* rings = attrs->find("interior_rings");
    const Value holes = rings != nullptr && kal::py::truthy(*rings) ? *rings : Value::list();
    return points_to_shapely_polygon(outline, holes);
}

bool contour_affects_whole_area(const Entity& ent) {
    const Value& current = map_or_empty(ent.gml_attributes);
    const Value* original = &ent.gml_original_attributes;
    // Without an original map the current one is compared with itself. No difference is found, and
    // the contour then counts only through its outlines.
    if (!original->is_map() || original->empty()) {
        original = &current;
    }
    return !(semantic_attrs_for_egib_contour_compare(current) ==
             semantic_attrs_for_egib_contour_compare(*original));
}

GeometryList combine_contour_effect_polygons(const GeometryPtr& current_poly,
                                             const GeometryPtr& original_poly, bool whole_area) {
    // With one outline missing there is nothing to combine, so the one present is the effect,
    // whatever whole_area says. With both missing the list is empty and the caller drops the
    // contour.
    if (!current_poly || !original_poly) {
        GeometryList present;
        for (const auto& poly : {current_poly, original_poly}) {
            if (poly) {
                present.push_back(poly);
            }
        }
        return present;
    }
    try {
        // The union covers everything either outline held, for changed register values. The
        // symmetric difference keeps only what was gained or lost: widening a 10 m strip to 12 m
        // leaves the added 2 m.
        auto combined = whole_area ? current_poly->union_(*original_poly)
                                   : current_poly->sym_difference(*original_poly);
        // Two equal outlines with unchanged values have an empty difference, so such a modified
        // contour has no effect.
        if (combined.is_empty()) {
            return {};
        }
        return {std::make_shared<const kal::geom::Geometry>(std::move(combined))};
    } catch (const kal::GeometryError&) {
        // Polygons that cannot be combined: both are the effect, each on its own.
        return {current_poly, original_poly};
    }
}

std::vector<ContourEffect> changed_egib_contour_effects(const EntityList& entities) {
    std::vector<ContourEffect> effects;
    for (const auto& ent : entities) {
        if (!ent || !is_cluster_qualifying_entity(*ent) || !entity_is_egib_kontur(*ent)) {
            continue;
        }
        // The base status is read here, not the effective one, so the suppressed parcel ids that
        // active_egib_contours takes into account play no part.
        const std::string status = base_entity_status_for_export(*ent);
        if (status != "new" && status != "modified" && status != "deleted") {
            continue;
        }
        const auto shared = [](std::optional<kal::geom::Geometry> polygon) -> GeometryPtr {
            return polygon ? std::make_shared<const kal::geom::Geometry>(std::move(*polygon))
                           : nullptr;
        };
        // A deleted contour has no current outline and a new one no original outline, which leads
        // combine_contour_effect_polygons into its single-outline case. An outline that gives no
        // polygon also becomes null and is treated the same way.
        const GeometryPtr current =
            status == "deleted" ? nullptr : shared(entity_to_shapely_polygon(*ent));
        const GeometryPtr original =
            status == "new" ? nullptr : shared(contour_original_polygon(*ent));
        // New and deleted contours always count as whole. The attribute comparison runs only for
        // modified ones, and the flag is handed on with the effect.
        const bool whole_area = status != "modified" || contour_affects_whole_area(*ent);
        auto polygons = combine_contour_effect_polygons(current, original, whole_area);
        if (!polygons.empty()) {
            effects.push_back({ent, std::move(polygons), whole_area});
        }
    }
    return effects;
}

} // namespace kal::sketchboard::delta_publisher::detail
