// Geometric look-ups among the exported objects: the object of a class whose
// polygon contains another object's centroid, and the exported boundary
// points that stand at the vertices of a parcel.  Plain scans in export
// order; the tie rules (first in export order, strictly nearer wins) are
// what the callers' results depend on.

#include <cmath>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/core/errors.hpp"
#include "sketchboard/schema_writer/detail/internal.hpp"
#include "sketchboard/schema_writer/relations.hpp"

namespace kal::sketchboard::schema_writer::detail {

namespace {

constexpr double kRingClosureTolerance = 0.001;
constexpr double kContainmentTolerance = 0.05;
constexpr double kVertexMatchTolerance = 0.25;

double plane_distance(const Point& a, const Point& b) {
    return std::hypot(a.first - b.first, a.second - b.second);
}

} // namespace

std::vector<Point> polygon_vertices(const std::vector<Point>& coords) {
    std::vector<Point> vertices = coords;
    if (vertices.size() >= 2 &&
        plane_distance(vertices.front(), vertices.back()) <= kRingClosureTolerance) {
        vertices.pop_back();
    }
    return vertices;
}

GMLObjectPtr find_containing_polygon_object(const GMLObject& obj, const std::string& object_type) {
    // Asked once, before any candidate; its failure is the caller's.
    const auto centroid = obj.get_centroid();
    for (const auto& candidate : get_exported_objects_by_type(object_type)) {
        if (!candidate || candidate.get() == &obj) {
            continue;
        }
        if (candidate->contains_point(centroid.first, centroid.second, kContainmentTolerance)) {
            return candidate;
        }
    }
    return nullptr;
}

std::vector<std::string> find_matching_boundary_point_hrefs(const GMLObject& obj) {
    std::vector<std::string> hrefs;
    const auto vertices = polygon_vertices(obj.coordinates);
    if (vertices.empty()) {
        return hrefs;
    }
    const auto candidates = get_exported_objects_by_type("EGB_PunktGraniczny");
    std::unordered_set<std::string> taken;
    for (const auto& vertex : vertices) {
        const GMLObject* best = nullptr;
        double best_distance = 0.0;
        for (const auto& candidate : candidates) {
            if (!candidate || candidate->coordinates.empty() ||
                taken.count(candidate->gml_id) != 0) {
                continue;
            }
            const double distance = plane_distance(candidate->coordinates.front(), vertex);
            if (distance > kVertexMatchTolerance) {
                continue;
            }
            if (!best || distance < best_distance) {
                best = candidate.get();
                best_distance = distance;
            }
        }
        if (best) {
            // Greedy: a point given to one vertex is not offered to the next.
            taken.insert(best->gml_id);
            hrefs.push_back("#" + best->gml_id);
        }
    }
    return hrefs;
}

} // namespace kal::sketchboard::schema_writer::detail
