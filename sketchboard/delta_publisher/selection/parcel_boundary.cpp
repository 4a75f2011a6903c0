// Parcel boundary rings, new or changed boundary points on a parcel, and
// the rule that a modified parcel changed only technically.

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/core/plugin.hpp"
#include "common/geom/index.hpp"
#include "common/value/py.hpp"
#include "host/coordinate_rounding/coordinate_rounding.hpp"
#include "host/landuse_areas/landuse_areas.hpp"
#include "host/polygon_holes/polygon_holes.hpp"
#include "sketchboard/delta_publisher/change_analysis/detail/change_analysis.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"
#include "sketchboard/delta_publisher/selection/detail/selection.hpp"

namespace kal::sketchboard::delta_publisher::detail {

namespace {

// Used both for the distance test against a ring and for widening the search box in ParcelPass.
// The two must agree, or the index would lose points that the distance test accepts.
constexpr double kBoundaryPointTolerance = 0.05;

PointList canonical(const Entity& ent, const PointList& points) {
    return bound().rounding->canonicalize_points_for_entity(ent, points);
}

/// The rings of three or more vertices that a boundary point is tested against.
std::vector<PointList> testable_rings(const Entity& parcel) {
    // Holes arrive already limited to three or more vertices, so in effect this drops an exterior
    // that is too short. The first ring returned can then be a hole.
    std::vector<PointList> rings;
    for (auto& ring : parcel_boundary_rings(parcel)) {
        if (ring.size() >= 3) {
            rings.push_back(std::move(ring));
        }
    }
    return rings;
}

bool on_any_ring(const Point& point, const std::vector<PointList>& rings) {
    for (const auto& ring : rings) {
        if (point_on_polygon_boundary(point, ring, kBoundaryPointTolerance)) {
            return true;
        }
    }
    return false;
}

/// A boundary point that counts: new or modified, not a modification that
/// changes nothing (asked only of points that are new or modified).
template <class Noop> bool counting_boundary_point(const Entity& ent, Noop&& is_noop) {
    // The test for empty points is what allows the callers to take points.front() afterwards.
    if (!entity_is_egib_boundary_point(ent) || ent.points.empty()) {
        return false;
    }
    const std::string status = base_entity_status_for_export(ent);
    return (status == "new" || status == "modified") && !is_noop(ent);
}

} // namespace

// The exterior, if there is one, comes first and the holes follow. A parcel without current points
// is described by its source points.
std::vector<PointList> parcel_boundary_rings(const Entity& parcel) {
    std::vector<PointList> rings;
    const PointList& source = parcel.points.empty() ? parcel.gml_original_points : parcel.points;
    PointList exterior = open_ring_points(source);
    if (!exterior.empty()) {
        rings.push_back(std::move(exterior));
    }
    Value holes;
    // A current value that is present wins even if it is an empty list, so holes that were removed
    // do not come back from the source attributes. Only a missing or null value falls back to
    // them.
    const Value* current = map_or_empty(parcel.gml_attributes).find("interior_rings");
    if (current != nullptr && !current->is_none()) {
        holes = *current;
    } else if (const Value* original =
                   map_or_empty(parcel.gml_original_attributes).find("interior_rings")) {
        holes = *original;
    }
    namespace ph = kal::host::polygon_holes;
    const auto holes_api = kal::plugin::Registry::instance().require<ph::Api>(ph::MODULE_NAME);
    for (const auto& ring :
         holes_api->normalize_rings_xy(holes.is_none() ? Value::list() : holes)) {
        PointList hole = open_ring_points(PointList(ring.begin(), ring.end()));
        if (hole.size() >= 3) {
            rings.push_back(std::move(hole));
        }
    }
    return rings;
}

// Goes through the entities anew on each call and stops at the first hit. For many parcels
// ParcelPass applies the same rule with an index and remembered results.
bool has_changed_boundary_point_on_parcel(const Entity& parcel, const EntityList& entities) {
    const auto rings = testable_rings(parcel);
    if (rings.empty()) {
        return false;
    }
    for (const auto& ent : entities) {
        if (ent &&
            counting_boundary_point(*ent,
                                    [](const Entity& e) { return is_noop_modified_entity(e); }) &&
            on_any_ring(ent->points.front(), rings)) {
            return true;
        }
    }
    return false;
}

// --- one pass over the entities ---------------------------------------------------------

struct ParcelPass::Index {
    // The position of a point in this list is the number under which it is stored in the tree, so
    // the list must not be reordered once the tree is filled.
    PointList points;
    kal::geom::STRtree tree;
};

ParcelPass::ParcelPass(const EntityList& entities) : m_entities(entities) {}

// Defined here, where Index is complete, because destroying the owned index needs the full type.
ParcelPass::~ParcelPass() = default;

// Answers are remembered by the entity's address for as long as the pass lives. Entities must
// therefore not be altered or replaced while it is in use, or an outdated answer would be
// returned.
bool ParcelPass::is_noop(const Entity& ent) {
    const auto it = m_noop.find(&ent);
    if (it != m_noop.end()) {
        return it->second;
    }
    const bool noop = is_noop_modified_entity(ent);
    m_noop.emplace(&ent, noop);
    return noop;
}

bool ParcelPass::has_changed_boundary_point_on(const Entity& parcel) {
    const auto rings = testable_rings(parcel);
    if (rings.empty()) {
        return false;
    }
    // Built on the first parcel that has a ring to test and then reused. Boundary points that
    // change their status or position later are not noticed by this pass.
    if (!m_index) {
        m_index = std::make_unique<Index>();
        for (const auto& ent : m_entities) {
            if (ent &&
                counting_boundary_point(*ent, [this](const Entity& e) { return is_noop(e); })) {
                const Point point = ent->points.front();
                // The size before the append equals the index the point is about to get, so the
                // insertion has to precede push_back.
                m_index->tree.insert(
                    m_index->points.size(),
                    kal::geom::Bounds{point.first, point.second, point.first, point.second});
                m_index->points.push_back(point);
            }
        }
        m_index->tree.build();
    }
    if (m_index->points.empty()) {
        return false;
    }
    // Starts from a real vertex, which exists because the list is not empty and its rings have at
    // least three vertices. One box then covers all rings.
    kal::geom::Bounds box{rings[0][0].first, rings[0][0].second, rings[0][0].first,
                          rings[0][0].second};
    for (const auto& ring : rings) {
        for (const auto& [x, y] : ring) {
            box.minx = std::min(box.minx, x);
            box.miny = std::min(box.miny, y);
            box.maxx = std::max(box.maxx, x);
            box.maxy = std::max(box.maxy, y);
        }
    }
    // Without the margin, a point 0.03 outside the outermost edge would not be found in the tree,
    // although it lies within the tolerance of the boundary.
    box.minx -= kBoundaryPointTolerance;
    box.miny -= kBoundaryPointTolerance;
    box.maxx += kBoundaryPointTolerance;
    box.maxy += kBoundaryPointTolerance;
    // The tree only narrows the candidates by the box; a point inside the parcel and far from its
    // edges passes that step and is rejected here.
    for (const auto index : m_index->tree.query(box)) {
        if (on_any_ring(m_index->points[index], rings)) {
            return true;
        }
    }
    return false;
}

// --- technical-only modifications ---------------------------------------------------------

bool only_collinear_vertex_changes(const Entity& ent, double tolerance) {
    // True when the current outline is the register outline with at most extra vertices on its
    // edges, whatever the starting vertex or direction. For a square with corners (0,0), (10,0),
    // (10,10) and (0,10), an added (5,0) is accepted, while an added (5,1) is refused at a
    // tolerance below 1. A missing corner is refused too.
    if (ent.gml_original_points.empty()) {
        return false;
    }
    const PointList current = open_ring_points(canonical(ent, ent.points));
    const PointList reg = open_ring_points(canonical(ent, ent.gml_original_points));
    const std::size_t n = reg.size();
    if (n < 3 || current.empty()) {
        return false;
    }
    // The register vertex each current vertex stands on (the nearest within
    // the tolerance), or none for an inserted vertex.
    std::vector<std::optional<std::size_t>> on_vertex(current.size());
    for (std::size_t j = 0; j < current.size(); ++j) {
        double best = tolerance;
        for (std::size_t k = 0; k < n; ++k) {
            const double d =
                std::hypot(current[j].first - reg[k].first, current[j].second - reg[k].second);
            // A distance equal to the tolerance still counts, and between two equally near
            // register vertices the later one is taken.
            if (d <= best) {
                best = d;
                on_vertex[j] = k;
            }
        }
    }
    // The register vertices met along the current outline; a vertex met again
    // right after itself is a doubled vertex: it stands on that register
    // vertex, so it is no inserted vertex and needs no edge to lie on.
    std::vector<std::size_t> met_at; // current indices
    // Kept apart from on_vertex because the reset below makes a doubled vertex look like an
    // inserted one; without this mark it would have to pass the edge test.
    std::vector<bool> doubled(current.size(), false);
    for (std::size_t j = 0; j < current.size(); ++j) {
        if (!on_vertex[j]) {
            continue;
        }
        if (!met_at.empty() && on_vertex[met_at.back()] == on_vertex[j]) {
            on_vertex[j].reset();
            doubled[j] = true;
            continue;
        }
        met_at.push_back(j);
    }
    // The outline is a ring, so a repetition can also run across its end: the sequence 0, 1, 2, 3,
    // 0 loses its last entry and becomes 0, 1, 2, 3.
    while (met_at.size() > 1 && on_vertex[met_at.back()] == on_vertex[met_at.front()]) {
        on_vertex[met_at.back()].reset();
        doubled[met_at.back()] = true;
        met_at.pop_back();
    }
    if (met_at.size() != n) {
        return false; // a register vertex moved or removed, or one met twice
    }
    // The register vertices must come in their ring order, either way round.
    const std::size_t first = *on_vertex[met_at[0]];
    const std::size_t second = *on_vertex[met_at[1]];
    // Works modulo n, so the numbering may wrap. With n = 4, going from 3 to 0 gives 1, the
    // register's direction, and going from 0 to 3 gives 3, which is n - 1, the opposite one.
    const std::size_t step = (second + n - first) % n;
    if (step != 1 && step != n - 1) {
        return false;
    }
    // The count alone would also fit a vertex met twice while another is missing. Following the
    // same step all the way round, including from the last back to the first, proves that each
    // register vertex is met once.
    for (std::size_t i = 0; i < n; ++i) {
        if (*on_vertex[met_at[(i + 1) % n]] != (*on_vertex[met_at[i]] + step) % n) {
            return false;
        }
    }
    // Each inserted vertex lies on the register edge between its neighbours.
    const std::size_t m = current.size();
    const std::size_t start = met_at[0];
    std::size_t previous = *on_vertex[start];
    // Starting on a register vertex gives `previous` a meaning for every inserted vertex. Running
    // up to m wraps round the end, so vertices stored ahead of that start are tested as well.
    for (std::size_t offset = 1; offset <= m; ++offset) {
        const std::size_t j = (start + offset) % m;
        if (on_vertex[j]) {
            previous = *on_vertex[j];
            continue;
        }
        if (doubled[j]) {
            continue;
        }
        // The edge follows the walking direction: with a step of n - 1 the next register vertex is
        // the one numbered one lower.
        const std::size_t next = (previous + step) % n;
        if (!point_on_segment_with_t(current[j], reg[previous], reg[next], tolerance)) {
            return false;
        }
    }
    return true;
}

namespace {

// All conditions must hold, and the first that fails ends the test. The search for boundary points
// comes last, so it runs only for parcels that passed everything else. Passing it in as a
// parameter lets both overloads share the same rule.
template <class BoundaryTest>
bool technical_only(const Entity& ent, BoundaryTest&& boundary_point_on_parcel) {
    namespace la = kal::host::landuse_areas;
    // `rowne` is taken from the land-use module each time the rule starts.
    const auto landuse = kal::plugin::Registry::instance().require<la::Api>(la::MODULE_NAME);
    if (base_entity_status_for_export(ent) != "modified") {
        return false;
    }
    if (kal::py::truthy(map_or_empty(ent.gml_attributes).get_or("_presentation_label_changed"))) {
        return false;
    }
    if (ent.gml_original_points.empty()) {
        return false;
    }
    // The same ring is accepted at once; otherwise the only difference allowed is added vertices
    // on existing edges.
    if (!points_equal_as_ring(canonical(ent, ent.points),
                              canonical(ent, ent.gml_original_points)) &&
        !only_collinear_vertex_changes(ent)) {
        return false;
    }
    const Value& original = map_or_empty(ent.gml_original_attributes);
    // Without source attributes it cannot be shown that the content stayed the same, so the change
    // is not called technical.
    if (original.empty()) {
        return false;
    }
    if (!kal::py::py_eq(semantic_attrs_for_egib_parcel_compare(ent.gml_attributes),
                        semantic_attrs_for_egib_parcel_compare(original))) {
        return false;
    }
    if (bound().landuse->klasouzytki_edytowane_recznie(ent.gml_attributes,
                                                       ent.gml_original_attributes)) {
        return false;
    }
    // The rows are compared as area maps within half a unit of the fourth decimal, so a tiny
    // numeric difference does not turn a technical change into a real one.
    if (!landuse->rowne(
            klasouzytki_attr_to_map(map_or_empty(ent.gml_attributes).get_or("klasouzytki")),
            klasouzytki_attr_to_map(original.get_or("klasouzytki")), 0.00005)) {
        return false;
    }
    // Even a parcel with the same outline and attributes is more than technically changed when a
    // new or modified boundary point lies on one of its rings.
    return !boundary_point_on_parcel(ent);
}

} // namespace

// Searches all entities for each parcel asked about, which suits a single question.
bool egib_parcel_modification_is_technical_only(const Entity& ent, const EntityList& entities) {
    return technical_only(ent, [&](const Entity& parcel) {
        return has_changed_boundary_point_on_parcel(parcel, entities);
    });
}

// Uses the index and the remembered answers of `pass`, so the same pass should serve a whole run
// over parcels.
bool egib_parcel_modification_is_technical_only(const Entity& ent, ParcelPass& pass) {
    return technical_only(
        ent, [&](const Entity& parcel) { return pass.has_changed_boundary_point_on(parcel); });
}

} // namespace kal::sketchboard::delta_publisher::detail
