// The parents of a split child among the deleted parcels: the parent the
// child names first, then every parent whose register outline overlaps the
// child by more than 0.01 m², the largest overlap first.  The register
// polygons of the parents are built once and found through an R-tree.

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "common/core/errors.hpp"
#include "common/geom/index.hpp"
#include "common/value/py.hpp"
#include "sketchboard/delta_publisher/change_analysis/detail/change_analysis.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"
#include "sketchboard/delta_publisher/inheritance/detail/inheritance.hpp"
#include "sketchboard/delta_publisher/selection/detail/selection.hpp"

namespace kal::sketchboard::delta_publisher::detail {

namespace {

/// A parent found by overlap alone must overlap by more than this (m²).
constexpr double kMinParentOverlapM2 = 0.01;

// Takes the parent's id from the child's own key, where a null counts as empty text. If nothing is
// left after trimming, the id is cut from the href that names the basis of this object version. An
// empty result means the child names no parent.
std::string explicit_parent_local_id(const Entity& child) {
    const Value& attrs = map_or_empty(child.gml_attributes);
    const Value* named = attrs.find("dzialka_przed_podzialem_local_id");
    std::string local_id =
        named != nullptr ? strip(kal::py::py_str(named->is_none() ? Value("") : *named)) : "";
    if (local_id.empty()) {
        const Value* basis = attrs.find("podstawa_utworzenia_wersji_obiektu_ref");
        local_id = extract_local_id_from_href(basis != nullptr ? *basis : Value(""));
    }
    return local_id;
}

} // namespace

// Builds the outline as the register holds it, falling back to the current points when no original
// ones are kept. Holes follow the same preference, but an empty list in the original attributes
// still counts as an answer; the current attributes are asked when the key is missing or null.
std::optional<kal::geom::Geometry> parcel_source_polygon(const Entity& ent) {
    const Value& source_attrs = map_or_empty(ent.gml_original_attributes);
    const PointList& outline =
        ent.gml_original_points.empty() ? ent.points : ent.gml_original_points;
    const Value* holes = source_attrs.find("interior_rings");
    if (holes == nullptr || holes->is_none()) {
        holes = map_or_empty(ent.gml_attributes).find("interior_rings");
    }
    return points_to_shapely_polygon(
        outline, holes != nullptr && !holes->is_none() ? *holes : Value::list());
}

// Positions in the parent list tie these members together: polygons[i], the number stored in the
// tree and the numbers in by_local_id refer to the same parent. The list itself is not copied, so
// it must outlive the index and keep its order.
struct ParentIndex::Data {
    const EntityList* parents = nullptr;
    std::vector<std::optional<kal::geom::Geometry>> polygons;
    kal::geom::STRtree tree;
    std::unordered_map<std::string, std::vector<std::size_t>> by_local_id;
};

ParentIndex::ParentIndex(const EntityList& parents) : m_data(std::make_unique<Data>()) {
    m_data->parents = &parents;
    m_data->polygons.reserve(parents.size());
    for (std::size_t i = 0; i < parents.size(); ++i) {
        // A null parent, or one without a usable polygon, still takes a slot, otherwise later
        // polygons would shift away from their parents.
        m_data->polygons.push_back(parents[i] ? parcel_source_polygon(*parents[i]) : std::nullopt);
        if (m_data->polygons.back()) {
            m_data->tree.insert(i, *m_data->polygons.back());
        }
        if (parents[i]) {
            // Several versions may share one lokalnyId, so each id keeps a list of positions. Null
            // parents enter neither this map nor the tree.
            m_data->by_local_id[strip(parents[i]->gml_local_id)].push_back(i);
        }
    }
}

// Defined here because the unique_ptr member can destroy Data only where that type is complete.
ParentIndex::~ParentIndex() = default;

// Gathers positions from the named id and from the tree, measures each overlap exactly, then ranks
// what remains. A child without a polygon can still find the parent it names, with an overlap of
// 0.
EntityList ParentIndex::parents_of(const Entity& child) const {
    const EntityList& parents = *m_data->parents;
    const auto child_polygon = entity_to_shapely_polygon(child);
    const std::string explicit_id = explicit_parent_local_id(child);
    std::vector<std::size_t> considered;
    if (!explicit_id.empty()) {
        const auto it = m_data->by_local_id.find(explicit_id);
        if (it != m_data->by_local_id.end()) {
            considered = it->second;
        }
    }
    std::optional<kal::geom::Prepared> prepared;
    if (child_polygon) {
        const auto hits = m_data->tree.query(*child_polygon);
        considered.insert(considered.end(), hits.begin(), hits.end());
        prepared.emplace(*child_polygon);
    }
    // The named parent may also be a tree hit, so duplicates go, and unique needs sorted input for
    // that. Ascending positions also let the stable sort below settle equal overlaps by the order
    // of the parent list.
    std::sort(considered.begin(), considered.end());
    considered.erase(std::unique(considered.begin(), considered.end()), considered.end());

    std::vector<std::tuple<int, double, std::size_t>> candidates;
    std::unordered_set<const Entity*> taken;
    for (const auto i : considered) {
        const Entity& parent = *parents[i];
        const bool is_explicit = !explicit_id.empty() && strip(parent.gml_local_id) == explicit_id;
        double overlap = 0.0;
        const auto& parent_polygon = m_data->polygons[i];
        if (child_polygon && parent_polygon) {
            try {
                if (prepared->intersects(*parent_polygon)) {
                    const auto shared = child_polygon->intersection(*parent_polygon);
                    overlap = shapely_area_m2(&shared);
                }
            } catch (const kal::Error&) {
                // A failed overlap counts as none: one broken parent does not stop the search.
                overlap = 0.0;
            }
        }
        // The named parent stays even with no overlap. For the others the limit is exclusive: 0.01
        // m² is dropped, 0.02 m² is kept.
        if (!is_explicit && overlap <= kMinParentOverlapM2) {
            continue;
        }
        // The same object can stand in the parent list twice under different positions; its first
        // accepted position counts.
        if (!taken.insert(&parent).second) {
            continue;
        }
        // Both parts sort ascending, hence the negated overlap. A named parent with overlap 0 and
        // two others with 40 and 120 m² give (0, 0), (1, -40) and (1, -120), so the order is
        // named, 120, 40.
        candidates.emplace_back(is_explicit ? 0 : 1, -overlap, i);
    }
    std::stable_sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
        return std::tie(std::get<0>(a), std::get<1>(a)) < std::tie(std::get<0>(b), std::get<1>(b));
    });
    EntityList result;
    for (const auto& candidate : candidates) {
        result.push_back(parents[std::get<2>(candidate)]);
    }
    return result;
}

// Builds an index for this single search. For many children against one list, build a ParentIndex
// once and ask it repeatedly.
EntityList find_parent_parcels_for_child(const Entity& child, const EntityList& parents) {
    return ParentIndex(parents).parents_of(child);
}

// Picks one parent by points and areas, without polygon intersections or the id the child names.
// The result is null when the child has no centroid or fewer than three points, or when no parent
// scores.
EntityPtr find_parent_parcel_for_child(const Entity& child, const EntityList& parents) {
    const PointList& child_points = child.points;
    const auto centroid = entity_centroid_xy(child_points);
    if (!centroid || child_points.size() < 3) {
        return nullptr;
    }
    const double child_area = entity_polygon_area(child_points);
    std::vector<std::tuple<double, double, double, std::size_t>> records;
    for (std::size_t i = 0; i < parents.size(); ++i) {
        if (!parents[i]) {
            continue;
        }
        const Entity& parent = *parents[i];
        const PointList& points =
            parent.gml_original_points.empty() ? parent.points : parent.gml_original_points;
        if (points.size() < 3) {
            continue;
        }
        const double area = entity_polygon_area(points);
        // A centroid of the child inside the parent weighs most, then the parent's centroid inside
        // the child, then single vertices. A child with its centroid and four listed points inside
        // the parent, and nothing the other way round, scores 100 + 4 * 3 = 112.
        double score = 0.0;
        if (point_in_polygon_xy(*centroid, points)) {
            score += 100.0;
        }
        const auto parent_centroid = entity_centroid_xy(points);
        if (parent_centroid && point_in_polygon_xy(*parent_centroid, child_points)) {
            score += 50.0;
        }
        for (const auto& vertex : child_points) {
            if (point_in_polygon_xy(vertex, points)) {
                score += 3.0;
            }
        }
        for (const auto& vertex : points) {
            if (point_in_polygon_xy(vertex, child_points)) {
                score += 1.0;
            }
        }
        if (score == 0.0) {
            continue;
        }
        const double difference = std::abs(area - child_area);
        // The highest score comes first, then the closest area, then the smaller parent. An area
        // of zero becomes infinity so that such an outline loses this last comparison; full ties
        // keep the list order.
        records.emplace_back(-score, difference,
                             area > 0.0 ? area : std::numeric_limits<double>::infinity(), i);
    }
    if (records.empty()) {
        return nullptr;
    }
    std::stable_sort(records.begin(), records.end(), [](const auto& a, const auto& b) {
        return std::tie(std::get<0>(a), std::get<1>(a), std::get<2>(a)) <
               std::tie(std::get<0>(b), std::get<1>(b), std::get<2>(b));
    });
    return parents[std::get<3>(records.front())];
}

} // namespace kal::sketchboard::delta_publisher::detail
