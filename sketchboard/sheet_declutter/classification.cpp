// Which objects of the sheet get a new label, and the record of each: its
// merged geometry, kind, text, height, colour and alignment.  Repeated
// objects of one code and text at almost the same place are then dropped.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/geom/grid_index.hpp"
#include "common/geom/index.hpp"
#include "common/value/py.hpp"
#include "host/map_ratio/map_ratio.hpp"
#include "sketchboard/sheet_declutter/detail/internal.hpp"
#include "sketchboard/window_cutter/clipping.hpp"

namespace kal::sketchboard::sheet_declutter::detail {

namespace {

using kal::geom::Geometry;
using kal::geom::GeometryType;

// How far an old label may lie from the object it marks, by the kind of the
// object's geometry; every limit is strict.
constexpr double k_polygon_reach = 2.0;
constexpr double k_line_reach = 10.0;
constexpr double k_point_reach = 5.0;
constexpr double k_other_reach = 10.0;
// The largest of them: the half side of the box that proposes candidates.
constexpr double k_search_reach = 10.0;
// The box only proposes candidates and each is tested exactly; the margin
// keeps one lying right at the reach when the box's corners round inwards.
constexpr double k_search_margin = 1e-3;

// Objects of one code and text whose centroids lie closer than this are one.
constexpr double k_duplicate_distance = 5.0;

/// `scale_label_length_from_500` of the host's drawing-scale policy, bound
/// afresh on every classification; a missing module or name is an ImportError.
std::function<double(double, int)> bind_scale_label_length_from_500() {
    namespace mr = kal::host::map_ratio;
    const auto ratio = kal::plugin::require_module<mr::Api>(mr::MODULE_NAME);
    kal::plugin::require_function(ratio->scale_label_length_from_500, "scale_label_length_from_500",
                                  mr::MODULE_NAME);
    return ratio->scale_label_length_from_500;
}

bool is_text_entity(const Entity& entity) {
    return entity.entity_type == "TEXT" || entity.entity_type == "MTEXT";
}

/// Whether the label point lies within the reach of the candidate's kind.
/// A linear ring counts as a line string, as it is one.
bool label_marks(const Geometry& candidate, const Geometry& label_point) {
    switch (candidate.type_id()) {
    case GeometryType::Polygon:
        return candidate.contains(label_point) || candidate.distance(label_point) < k_polygon_reach;
    case GeometryType::LineString:
    case GeometryType::LinearRing:
        return candidate.distance(label_point) < k_line_reach;
    case GeometryType::Point:
        return candidate.distance(label_point) < k_point_reach;
    default:
        return candidate.distance(label_point) < k_other_reach;
    }
}

/// The candidate geometries of one object code, in entity order, with an
/// R-tree over their envelopes.
struct CodeCandidates {
    struct Candidate {
        Geometry geometry;
        const std::string* local_id;
    };
    std::vector<Candidate> items;
    kal::geom::STRtree tree;
};

/// "middle" for the utility codes whose labels sit on the line's axis.
std::string label_valign_of(const std::string& code) {
    if (code.size() == 4 && code.starts_with("SU") &&
        (code[3] == 'P' || code[3] == 'S' || code[3] == 'N')) {
        return "middle";
    }
    return "baseline";
}

} // namespace

const CodeSet& SKIP_LABEL_CODES() {
    static const CodeSet codes{"EGOE", "EGJE"};
    return codes;
}

std::unordered_set<std::string>
build_labeled_lids(const std::vector<EntityPtr>& old_labels,
                   const std::vector<EntityPtr>& geometry_entities) {
    std::unordered_set<std::string> labeled;
    struct LabelPoint {
        double x;
        double y;
        const std::string* code;
    };
    std::vector<LabelPoint> label_points;
    // A hidden, deleted, historical or ended object is not on the map: its
    // label marks nothing and it is never marked, so it gets no new label.
    for (const EntityPtr& label : old_labels) {
        if (label && !label->gml_code.empty() && !label->points.empty() &&
            window_cutter::is_active_for_cartography(label.get())) {
            label_points.push_back(
                {label->points.front().first, label->points.front().second, &label->gml_code});
        }
    }
    if (label_points.empty()) {
        return labeled;
    }

    const auto& entity_to_shapely = bound().cutter.entity_to_shapely;
    std::unordered_map<std::string, CodeCandidates> candidates;
    for (const EntityPtr& entity : geometry_entities) {
        if (!entity || entity->is_decoration || entity->gml_code.empty() ||
            entity->gml_local_id.empty() ||
            !window_cutter::is_active_for_cartography(entity.get())) {
            continue;
        }
        std::optional<Geometry> geometry = entity_to_shapely(*entity);
        if (!geometry || geometry->is_empty()) {
            continue;
        }
        CodeCandidates& of_code = candidates[entity->gml_code];
        of_code.tree.insert(of_code.items.size(), *geometry);
        of_code.items.push_back({std::move(*geometry), &entity->gml_local_id});
    }

    const double half_side = k_search_reach + k_search_margin;
    for (const LabelPoint& label : label_points) {
        const auto found = candidates.find(*label.code);
        if (found == candidates.end()) {
            continue;
        }
        CodeCandidates& of_code = found->second;
        const Geometry point = kal::geom::point(label.x, label.y);
        // The tree answers in ascending index, that is in entity order, so
        // the first passing hit is the one a walk of every candidate finds.
        const auto hits = of_code.tree.query(kal::geom::Bounds{
            label.x - half_side, label.y - half_side, label.x + half_side, label.y + half_side});
        for (const std::size_t index : hits) {
            const CodeCandidates::Candidate& candidate = of_code.items[index];
            if (labeled.contains(*candidate.local_id)) {
                continue;
            }
            bool passes = false;
            try {
                passes = label_marks(candidate.geometry, point);
            } catch (const kal::Error&) {
                continue; // a candidate that cannot be tested is passed over
            }
            if (passes) {
                labeled.insert(*candidate.local_id);
                break;
            }
        }
    }
    return labeled;
}

std::string determine_geometry_type(const Entity& entity) {
    const std::string& declared = entity.gml_geometry;
    if (declared == "point" || declared == "line" || declared == "polygon") {
        return declared;
    }
    const auto& table = *bound().CODE_TO_GEOMETRY;
    if (const auto found = table.find(entity.gml_code); found != table.end()) {
        return found->second;
    }
    if (entity.entity_type == "LINE" || entity.entity_type == "LWPOLYLINE") {
        return entity.is_closed && entity.points.size() >= 3 ? "polygon" : "line";
    }
    return "point";
}

std::optional<Geometry> build_merged_geometry(const std::vector<EntityPtr>& entities,
                                              const std::string&) {
    const auto& entity_to_shapely = bound().cutter.entity_to_shapely;
    std::vector<Geometry> kept;
    for (const EntityPtr& entity : entities) {
        std::optional<Geometry> geometry = entity_to_shapely(*entity);
        if (geometry && !geometry->is_empty()) {
            kept.push_back(std::move(*geometry));
        }
    }
    if (kept.empty()) {
        return std::nullopt;
    }
    if (kept.size() == 1) {
        return std::move(kept.front());
    }
    try {
        return kal::geom::unary_union(kept);
    } catch (const kal::Error&) {
        // Geometries that do not unite: the first one stands for the group.
        return std::move(kept.front());
    }
}

double geom_size(const Geometry& geom) {
    try {
        const double area = geom.area();
        if (area > 0.0) {
            return area;
        }
        return geom.length();
    } catch (const kal::Error&) {
        // An unmeasurable geometry counts as the smallest (size 0).
        return 0.0;
    }
}

std::vector<ObjectInfo> classify_objects(const std::vector<EntityPtr>& entities, int drawing_scale,
                                         const std::vector<EntityPtr>& old_labels) {
    const auto scale_label_length_from_500 = bind_scale_label_length_from_500();
    const Bindings& names = bound();

    const std::unordered_set<std::string> labeled = build_labeled_lids(old_labels, entities);
    log().info("Uczytelnij: " + std::to_string(labeled.size()) + " obiektow z etykietami");

    std::vector<std::pair<std::string, std::vector<EntityPtr>>> groups;
    std::unordered_map<std::string, std::size_t> group_of;
    for (const EntityPtr& entity : entities) {
        if (!entity || is_text_entity(*entity) || entity->is_decoration ||
            entity->gml_code.empty() || entity->gml_local_id.empty() ||
            !labeled.contains(entity->gml_local_id) ||
            !window_cutter::is_active_for_cartography(entity.get())) {
            continue;
        }
        const auto [slot, fresh] = group_of.try_emplace(entity->gml_local_id, groups.size());
        if (fresh) {
            groups.emplace_back(entity->gml_local_id, std::vector<EntityPtr>{});
        }
        groups[slot->second].second.push_back(entity);
    }

    std::vector<ObjectInfo> objects;
    for (auto& [local_id, members] : groups) {
        const Entity& first = *members.front();
        const std::string& code = first.gml_code;
        if (names.cutter.NO_LABEL_CODES->contains(code) || SKIP_LABEL_CODES().contains(code)) {
            continue;
        }
        // The record shares the first entity's attribute map.
        kal::Value attrs =
            kal::py::truthy(first.gml_attributes) ? first.gml_attributes : kal::Value::map();
        const std::optional<std::string> label_text =
            names.cutter.reconstruct_label_text(code, attrs);
        if (!label_text || label_text->empty()) {
            continue;
        }
        std::string geometry_type = determine_geometry_type(first);
        std::optional<Geometry> shapely_geom = build_merged_geometry(members, geometry_type);
        if (!shapely_geom || shapely_geom->is_empty()) {
            continue;
        }
        // The label rules give heights for 1:500; the host's policy sizes them for the sheet.
        const double label_height = scale_label_length_from_500(
            names.cutter.get_label_text_height(code, 500), drawing_scale);
        objects.push_back(ObjectInfo{
            .gml_local_id = local_id,
            .gml_code = code,
            .gml_attributes = std::move(attrs),
            .geometry_type = std::move(geometry_type),
            .shapely_geom = std::move(*shapely_geom),
            .entities = std::move(members),
            .label_text = *label_text,
            .label_height = label_height,
            .label_color = names.cutter.get_label_aci_color(code),
            .label_valign = label_valign_of(code),
        });
    }
    return objects;
}

std::vector<ObjectInfo> deduplicate_objects(std::vector<ObjectInfo> objects) {
    std::vector<std::vector<std::size_t>> groups;
    std::map<std::pair<std::string, std::string>, std::size_t> group_of;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const auto [slot, fresh] = group_of.try_emplace(
            std::make_pair(objects[i].gml_code, objects[i].label_text), groups.size());
        if (fresh) {
            groups.emplace_back();
        }
        groups[slot->second].push_back(i);
    }

    std::vector<ObjectInfo> kept;
    kept.reserve(objects.size());
    for (const std::vector<std::size_t>& group : groups) {
        if (group.size() == 1) {
            kept.push_back(std::move(objects[group.front()]));
            continue;
        }
        std::vector<std::pair<double, std::size_t>> ranked;
        ranked.reserve(group.size());
        for (const std::size_t i : group) {
            const double size = geom_size(objects[i].shapely_geom);
            // An unreadable size (NaN) ranks last, so that the order stays a strict one.
            ranked.emplace_back(std::isnan(size) ? -std::numeric_limits<double>::infinity() : size,
                                i);
        }
        std::stable_sort(ranked.begin(), ranked.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });

        // The centroids of the objects kept so far, filed in a grid of the
        // duplicate distance: a centroid within it lies in a neighbouring cell.
        kal::geom::GridIndex kept_grid(k_duplicate_distance);
        std::vector<Geometry> kept_centroids;
        for (const auto& [size, i] : ranked) {
            std::optional<Geometry> centroid;
            try {
                centroid = objects[i].shapely_geom.centroid();
            } catch (const kal::Error&) {
                // Without a centroid the object is no duplicate of any kept one.
            }
            std::optional<kal::geom::Coord> at;
            if (centroid && !centroid->is_empty()) {
                at = centroid->coords().front();
            }
            bool duplicate = false;
            if (at) {
                for (const std::size_t k : kept_grid.near(at->x, at->y, k_duplicate_distance)) {
                    try {
                        if (centroid->distance(kept_centroids[k]) < k_duplicate_distance) {
                            duplicate = true;
                            break;
                        }
                    } catch (const kal::Error&) {
                        continue; // an unmeasurable distance makes no duplicate
                    }
                }
            }
            if (duplicate) {
                continue;
            }
            if (at) {
                kept_grid.insert(kept_centroids.size(), at->x, at->y);
                kept_centroids.push_back(std::move(*centroid));
            }
            kept.push_back(std::move(objects[i]));
        }
    }
    return kept;
}

} // namespace kal::sketchboard::sheet_declutter::detail
