// The boundary-point relations of a parcel: for a parcel that gets a new
// version, one point per boundary vertex (found through a grid of point
// positions), each named by the gml:id it will carry in this export; for a
// supporting parcel, its source relations with only those rewritten that
// point at a boundary point getting a new version.

#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "host/polygon_holes/polygon_holes.hpp"
#include "sketchboard/delta_publisher/change_analysis/detail/change_analysis.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"
#include "sketchboard/delta_publisher/inheritance/detail/inheritance.hpp"
#include "sketchboard/delta_publisher/selection/detail/selection.hpp"

namespace kal::sketchboard::delta_publisher::detail {

namespace {

/// A point farther than this from a vertex is no candidate (metres).
constexpr double kMatchTolerance = 0.25;
/// Candidates at most this far are exact and win over the others.
constexpr double kExactTolerance = 0.001;

using CellKey = std::pair<std::int64_t, std::int64_t>;

struct CellHash {
    std::size_t operator()(const CellKey& key) const noexcept {
        // The factor keeps mirrored cells such as (3, 7) and (7, 3) from regularly sharing a hash,
        // as a plain XOR would make them. A collision costs only time, because the map still
        // compares the full keys.
        return std::hash<std::int64_t>()(key.first * 1000003LL) ^
               std::hash<std::int64_t>()(key.second);
    }
};

CellKey cell_of(double x, double y) {
    // Rounding must go down, not towards zero: -0.1 / 0.25 is -0.4 and belongs to cell -1.
    // Truncation would put it in cell 0 together with 0.1 and make that cell twice as wide as the
    // others.
    return {static_cast<std::int64_t>(std::floor(x / kMatchTolerance)),
            static_cast<std::int64_t>(std::floor(y / kMatchTolerance))};
}

std::optional<std::string> override_of(const PointStatusOverrides& overrides, const Entity& point) {
    // Overrides are keyed by the address of the point, so the caller's map must refer to the very
    // objects in the point list. No entry gives nullopt, which leaves the point's own status in
    // force.
    const auto it = overrides.find(&point);
    if (it == overrides.end()) {
        return std::nullopt;
    }
    return it->second;
}

std::string effective_point_status(const PointStatusOverrides& overrides, const Entity& point) {
    const auto override = override_of(overrides, point);
    return normalize_entity_status(override ? *override : point.gml_status);
}

/// The source hrefs of one map: under punkt_granicy_dzialki_refs, or
/// punktGranicyDzialki when that is missing or empty text.
std::vector<std::string> hrefs_of(const Value& attrs) {
    const Value* value = attrs.find("punkt_granicy_dzialki_refs");
    // Only a missing key or an empty text leads to the second key. An empty list under the first
    // one is taken as the answer and gives no hrefs.
    if (value == nullptr || (value->is_str() && value->as_str().empty())) {
        value = attrs.find("punktGranicyDzialki");
    }
    std::vector<std::string> hrefs;
    if (value == nullptr) {
        return hrefs;
    }
    if (value->is_str()) {
        if (!strip(value->as_str()).empty()) {
            // Blank texts are dropped, but a kept href is stored untrimmed, so a relation that is
            // passed through stays as the source wrote it.
            hrefs.push_back(value->as_str());
        }
        return hrefs;
    }
    if (value->is_list() || value->is_tuple()) {
        for (const auto& item : value->elements()) {
            if (item.is_none()) {
                continue;
            }
            std::string text = kal::py::py_str(item);
            if (!strip(text).empty()) {
                hrefs.push_back(std::move(text));
            }
        }
    }
    return hrefs;
}

// Each source href either yields exactly one result, in source order, or ends the call with an
// error. Thus the parcel keeps the number and order of its relations, and only hrefs to new or
// modified points are rewritten.
std::vector<std::string> supporting_hrefs(const Entity& ent, const EntityList& point_entities,
                                          std::string_view default_przestrzen,
                                          std::string_view export_timestamp,
                                          const PointStatusOverrides& overrides,
                                          std::vector<std::string>* source_defect_warnings,
                                          const std::string& label) {
    // The register's own relations come first, and the current attributes serve only when the
    // original map gives none.
    std::vector<std::string> source = hrefs_of(map_or_empty(ent.gml_original_attributes));
    if (source.empty()) {
        source = hrefs_of(map_or_empty(ent.gml_attributes));
    }
    // Points by trimmed lokalnyId, in list order.
    std::unordered_map<std::string, std::vector<EntityPtr>> by_local_id;
    for (const auto& point : point_entities) {
        if (point) {
            by_local_id[strip(point->gml_local_id)].push_back(point);
        }
    }
    std::vector<std::string> result;
    for (const auto& href : source) {
        // Such an href is copied before any lookup, so neither a missing point nor an ambiguous
        // one can stop it.
        if (is_version_free_urn_href(Value(href))) {
            result.push_back(href);
            continue;
        }
        const std::string local_id = extract_local_id_from_href(Value(href));
        const auto it = by_local_id.find(local_id);
        // A point that is not in the list cannot be getting a new version here, so its href stays
        // as it is.
        if (it == by_local_id.end()) {
            result.push_back(href);
            continue;
        }
        std::vector<EntityPtr> active;
        for (const auto& point : it->second) {
            if (effective_point_status(overrides, *point) != "deleted") {
                active.push_back(point);
            }
        }
        // Several objects may share a local id, for example an old version marked deleted beside
        // its successor; then one remains and is used. None left, or two still active, is an
        // error, because choosing between them would be a guess.
        if (active.size() != 1) {
            throw kal::ValueError(
                "EGIB: nie mozna jednoznacznie odtworzyc aktywnej wersji punktu " +
                (local_id.empty() ? href : local_id) + " dla dzialki " + label + ".");
        }
        Entity& point = *active.front();
        const std::string status = effective_point_status(overrides, point);
        // A point that keeps its version also keeps its id, so the source href still names it.
        if (status != "modified" && status != "new") {
            result.push_back(href);
            continue;
        }
        // The override is passed along so that the predicted id follows the same status as the
        // test above. Without it a point changed only by an override could be named by the wrong
        // version.
        const std::string predicted = predict_entity_export_gml_id(
            point, default_przestrzen, export_timestamp, override_of(overrides, point));
        if (predicted.empty()) {
            throw kal::ValueError("EGIB: brak kompletnej tozsamosci aktywnego punktu " + local_id +
                                  " dla dzialki " + label + ".");
        }
        result.push_back("#" + predicted);
    }
    // Since each source href gave one result, a count below 3 comes from the source itself: two
    // source relations give two here. A parcel with no source relations at all is not reported by
    // this test.
    if (!source.empty() && result.size() < 3) {
        const std::string message =
            "Dzialka " + label + " nie byla edytowana, ale w pliku z zasobu ma tylko " +
            std::to_string(result.size()) +
            " relacje punktGranicyDzialki (wymagane 3). Wyeksportowano ja bez zmian, razem z "
            "tym bledem z zasobu - zglos go do PODGiK.";
        // With a warning list the parcel goes out with its short set of relations and the message
        // is recorded. Without one the same state ends the call, so it never passes unnoticed.
        if (source_defect_warnings == nullptr) {
            throw kal::ValueError("EGIB: " + message);
        }
        source_defect_warnings->push_back(message);
    }
    return result;
}

/// Whether (x, y) lies within the exact tolerance of a vertex of the
/// parcel's register outline (its original rings).
bool at_register_vertex(const Entity& ent, double x, double y) {
    // Without an original outline no vertex can be shown to come from the register, so a missing
    // point then remains an error for the caller.
    if (ent.gml_original_points.empty()) {
        return false;
    }
    const auto near = [x, y](const PointList& ring) {
        for (const auto& [vx, vy] : ring) {
            if (std::hypot(x - vx, y - vy) <= kExactTolerance) {
                return true;
            }
        }
        return false;
    };
    if (near(ent.gml_original_points)) {
        return true;
    }
    // The inner rings are read only after the outer one has given no match, which spares the
    // module call for most outer vertices.
    const Value* holes = map_or_empty(ent.gml_original_attributes).find("interior_rings");
    if (holes == nullptr || holes->is_none()) {
        return false;
    }
    namespace ph = kal::host::polygon_holes;
    const auto holes_api = kal::plugin::require_module<ph::Api>(ph::MODULE_NAME);
    try {
        for (const auto& ring : holes_api->normalize_rings_xy(*holes)) {
            if (near(PointList(ring.begin(), ring.end()))) {
                return true;
            }
        }
    } catch (const kal::Error&) {
        // Holes the module cannot read give no vertex.
    }
    return false;
}

/// Whether the parcel's register relations name a point: some, and none of
/// them a point standing (where the register has it) within the match
/// tolerance of (x, y).  Relations naming a point the list does not hold
/// say nothing of where it stands.
bool register_names_no_point_at(const Entity& ent, double x, double y,
                                const EntityList& point_entities) {
    std::vector<std::string> source = hrefs_of(map_or_empty(ent.gml_original_attributes));
    // Here the current attributes are no substitute. A parcel without register relations gives no
    // evidence that a point is missing, so the answer is false and the caller raises its error.
    if (source.empty()) {
        return false;
    }
    std::unordered_set<std::string> named;
    for (const auto& href : source) {
        // Relations and points are compared by local id alone, so differing versions of one point
        // still match.
        named.insert(extract_local_id_from_href(Value(href)));
    }
    for (const auto& point : point_entities) {
        if (!point || named.count(strip(point->gml_local_id)) == 0) {
            continue;
        }
        // The register position is preferred, so a point that was moved is judged by where it
        // stood. Its current position could wrongly suggest that the register had no point at the
        // vertex.
        const PointList& where =
            point->gml_original_points.empty() ? point->points : point->gml_original_points;
        // The wide tolerance is used on purpose: a named point 0.1 m away already shows that the
        // register has one here, and the missing match is then not put down to the register.
        if (!where.empty() &&
            std::hypot(x - where.front().first, y - where.front().second) <= kMatchTolerance) {
            return false;
        }
    }
    return true;
}

} // namespace

// A supporting parcel is handled through its source relations and returns early. Any other is
// matched by position, one point per vertex, and the call throws when a vertex has no clear match,
// except for a missing register point that can be recorded as a warning.
std::vector<std::string> match_boundary_point_hrefs_for_entity(
    const Entity& ent, const EntityList& point_entities, std::string_view default_przestrzen,
    std::string_view export_timestamp, const PointStatusOverrides* point_status_overrides,
    std::vector<std::string>* source_defect_warnings, const EntityList* register_points) {
    PointList vertices;
    // The vertices of all rings go into one list, so the result follows ring order, and a point
    // used for one ring is no longer free for another.
    for (const auto& ring : parcel_boundary_rings(ent)) {
        vertices.insert(vertices.end(), ring.begin(), ring.end());
    }
    if (vertices.empty()) {
        return {};
    }
    const PointStatusOverrides none;
    const PointStatusOverrides& overrides =
        point_status_overrides != nullptr ? *point_status_overrides : none;
    const std::string label = egib_parcel_public_id(ent);
    if (normalize_entity_status(ent.gml_status) == "supporting") {
        return supporting_hrefs(ent, point_entities, default_przestrzen, export_timestamp,
                                overrides, source_defect_warnings, label);
    }

    // The grid of candidate positions: cells of the match tolerance, so every
    // point within it of a vertex lies in the vertex's cell or a neighbour.
    std::unordered_map<CellKey, std::vector<std::size_t>, CellHash> grid;
    for (std::size_t i = 0; i < point_entities.size(); ++i) {
        const auto& point = point_entities[i];
        // Deleted points never enter the grid, so they neither match a vertex nor make one
        // ambiguous. The test respects overrides, and the check for points also protects the later
        // calls of front().
        if (!point || point->points.empty() ||
            effective_point_status(overrides, *point) == "deleted") {
            continue;
        }
        // The grid stores list indices, not pointers, so that `used` can mark a point by its place
        // in the list.
        grid[cell_of(point->points.front().first, point->points.front().second)].push_back(i);
    }
    // A point serves one vertex at most. Once chosen it is no candidate for later vertices, so two
    // vertices cannot share a relation.
    std::unordered_set<std::size_t> used;
    std::vector<std::string> result;
    result.reserve(vertices.size());
    for (const auto& [x, y] : vertices) {
        const CellKey cell = cell_of(x, y);
        std::size_t candidates = 0;
        std::size_t exact = 0;
        std::size_t candidate = 0;
        std::size_t exact_candidate = 0;
        // A cell is as wide as the tolerance, so a match can lie at most one cell away. A vertex
        // at x = 10.24 falls in cell 40 and a point at 10.26 in cell 41, only 0.02 m apart;
        // searching the vertex's own cell alone would miss it.
        for (std::int64_t dx = -1; dx <= 1; ++dx) {
            for (std::int64_t dy = -1; dy <= 1; ++dy) {
                const auto it = grid.find({cell.first + dx, cell.second + dy});
                if (it == grid.end()) {
                    continue;
                }
                for (const auto i : it->second) {
                    if (used.count(i) != 0) {
                        continue;
                    }
                    const auto& [px, py] = point_entities[i]->points.front();
                    const double distance = std::hypot(x - px, y - py);
                    // The nine cells reach beyond the tolerance, so the true distance still has to
                    // be tested.
                    if (distance > kMatchTolerance) {
                        continue;
                    }
                    ++candidates;
                    // Only the last index found is kept. That is enough, because it is used only
                    // when the count it belongs to is 1.
                    candidate = i;
                    if (distance <= kExactTolerance) {
                        ++exact;
                        exact_candidate = i;
                    }
                }
            }
        }
        // One exact point settles the vertex even with others nearby: distances of 0.0004 and 0.12
        // give a pool of 1. Distances of 0.1 and 0.2 give a pool of 2 and an error, as the nearer
        // one is not preferred.
        const std::size_t pool = exact > 0 ? exact : candidates;
        // A register vertex the register file gives no boundary point is the
        // register's defect, not the job's: the vertex goes without a relation.
        if (pool == 0 && source_defect_warnings != nullptr && at_register_vertex(ent, x, y) &&
            register_names_no_point_at(
                ent, x, y, register_points != nullptr ? *register_points : point_entities)) {
            // This is reached only when the caller passed a warning list; otherwise the same
            // vertex ends in the error below. The result then has fewer entries than there are
            // vertices, so the two must not be paired by index.
            source_defect_warnings->push_back(
                "Działka " + label + ": wierzchołek (" + kal::py::fixed(x, 3) + ", " +
                kal::py::fixed(y, 3) +
                ") jej obrysu z zasobu nie ma w pliku z zasobu punktu granicznego (relacje "
                "działki nie wskazują tam punktu). Wyeksportowano ją bez relacji "
                "punktGranicyDzialki dla tego wierzchołka - zgłoś brak punktu do PODGiK.");
            continue;
        }
        if (pool != 1) {
            throw kal::ValueError(
                "EGIB: " + std::string(pool == 0 ? "brak punktu" : "wiele punktow w tolerancji") +
                " dla wierzcholka (" + kal::py::fixed(x, 3) + ", " + kal::py::fixed(y, 3) +
                ") dzialki " + label + "; relacja nie zostala odgadnieta.");
        }
        // The choice mirrors the pool: the exact index when an exact match was counted, else the
        // only candidate within the wide tolerance.
        const std::size_t chosen = exact > 0 ? exact_candidate : candidate;
        Entity& point = *point_entities[chosen];
        const std::string predicted = predict_entity_export_gml_id(
            point, default_przestrzen, export_timestamp, override_of(overrides, point));
        // An empty prediction must stop the export of this parcel, since "#" alone would be a
        // relation that names nothing.
        if (predicted.empty()) {
            throw kal::ValueError(
                "EGIB: brak kompletnej tozsamosci punktu granicznego dla dzialki " + label + ".");
        }
        used.insert(chosen);
        result.push_back("#" + predicted);
    }
    return result;
}

} // namespace kal::sketchboard::delta_publisher::detail
