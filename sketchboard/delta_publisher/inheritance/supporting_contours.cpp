// The contours in force that overlap a parcel of the EGiB file by more than
// a minimum area and that the file does not hold yet: an unchanged contour
// as a supporting copy, a new or modified one itself.  The parcel polygons
// are built once and found through an R-tree; the parcels are still measured
// in their order, so the first one that qualifies decides.

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <utility>

#include "common/core/errors.hpp"
#include "common/geom/index.hpp"
#include "sketchboard/delta_publisher/clusters/detail/clusters.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"
#include "sketchboard/delta_publisher/inheritance/detail/inheritance.hpp"
#include "sketchboard/delta_publisher/selection/detail/selection.hpp"

namespace kal::sketchboard::delta_publisher::detail {

namespace {

/// `contour_key`: (code, trimmed lokalnyId), or ("ent", the object's identity).
std::pair<std::string, std::string> contour_key(const Entity& ent) {
    std::string local_id = strip(ent.gml_local_id);
    if (!local_id.empty()) {
        return {ent.gml_code, std::move(local_id)};
    }
    return {"ent", "#" + std::to_string(ent.serial())};
}

} // namespace

EntityList egib_supporting_contours_for_parcels(const EntityList& all_entities,
                                                const EntityList& parcels,
                                                const EntityList* already_included,
                                                double min_overlap_m2) {
    EntityList result;
    if (parcels.empty()) {
        return result;
    }
    std::vector<kal::geom::Geometry> polygons;
    for (const auto& parcel : parcels) {
        if (!parcel) {
            continue;
        }
        if (auto polygon = entity_to_shapely_polygon(*parcel)) {
            polygons.push_back(std::move(*polygon));
        }
    }
    if (polygons.empty()) {
        return result;
    }
    kal::geom::STRtree tree;
    for (std::size_t i = 0; i < polygons.size(); ++i) {
        tree.insert(i, polygons[i]);
    }
    std::set<std::pair<std::string, std::string>> included;
    const EntityList none;
    const EntityList& held = already_included != nullptr ? *already_included : none;
    for (const auto& ent : held) {
        if (!ent || !entity_is_egib_kontur(*ent)) {
            continue;
        }
        const std::string status = normalize_entity_status(ent->gml_status);
        if (status != "deleted" && status != "historical") {
            included.insert(contour_key(*ent));
        }
    }
    const ContourSets contours = active_egib_contours(all_entities, held);
    for (const auto* list : {&contours.uzytki, &contours.klasy}) {
        for (const auto& [polygon, contour] : *list) {
            auto key = contour_key(*contour);
            if (included.count(key) != 0) {
                continue;
            }
            const std::string status = base_entity_status_for_export(*contour);
            if (status == "deleted" || status == "historical" || status == "missing_status") {
                continue;
            }
            auto candidates = tree.query(*polygon);
            std::sort(candidates.begin(), candidates.end());
            const kal::geom::Prepared prepared(*polygon);
            bool qualifies = false;
            for (const auto i : candidates) {
                bool meets = false;
                try {
                    meets = prepared.intersects(polygons[i]);
                } catch (const kal::Error&) {
                    // A failed test counts as no overlap: the contour does not support the parcel.
                }
                if (meets &&
                    geometry_overlap_area_m2(&polygons[i], polygon.get()) > min_overlap_m2) {
                    qualifies = true;
                    break;
                }
            }
            if (!qualifies) {
                continue;
            }
            result.push_back(status == "from_gml" ? clone_as_supporting(*contour) : contour);
            included.insert(std::move(key));
        }
    }
    return result;
}

} // namespace kal::sketchboard::delta_publisher::detail
