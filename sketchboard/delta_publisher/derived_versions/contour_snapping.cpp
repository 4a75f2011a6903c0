// Vertices of new and modified EGiB contours that agree to two decimals with
// a parcel vertex or a boundary point take that point's exact coordinates.

#include <map>
#include <string>
#include <utility>

#include "host/coordinate_rounding/coordinate_rounding.hpp"
#include "sketchboard/delta_publisher/derived_versions/detail/derived_versions.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"

namespace kal::sketchboard::delta_publisher::detail {

using kal::host::register_features::Coordinate;
using kal::host::register_features::CoordinateList;

// Works in two passes: it indexes the parcel and boundary points of the drawing by their rounded
// position, then runs the rings of the contour objects through that index. The objects are changed
// in place, each ring keeping its vertex count and order, while the entities are only read.
int snap_egib_contour_nodes_to_registry(const std::vector<GMLObjectPtr>& objects,
                                        const EntityList& egib_entities) {
    const auto& rounding = *bound().rounding;
    // Vertices match by rounded text, not by distance: 10.006 and 10.014 both give 10.01 and
    // match, while 10.004 gives 10.00 and does not match 10.006.
    const auto key = [&](double north, double east) {
        return std::make_pair(rounding.format_coordinate(Value(north), 2),
                              rounding.format_coordinate(Value(east), 2));
    };
    std::map<std::pair<std::string, std::string>, Coordinate> index;
    for (const auto& ent : egib_entities) {
        if (!ent || (ent->gml_code != "EGPG" && ent->gml_code != "EGDE")) {
            continue;
        }
        const std::string status = normalize_entity_status(ent->gml_status);
        if (status == "deleted" || status == "historical") {
            continue;
        }
        for (const auto& [x, y] : ent->points) {
            // Entity points are (x, y) but object coordinates are (north, east), hence the swap.
            // emplace keeps the first point of a key, so entity order decides between points that
            // round alike.
            index.emplace(key(y, x), Coordinate{y, x});
        }
    }
    if (index.empty()) {
        return 0;
    }
    int count = 0;
    const auto snap = [&](const CoordinateList& ring) {
        CoordinateList snapped;
        snapped.reserve(ring.size());
        for (const auto& vertex : ring) {
            const auto found = index.find(key(vertex.first, vertex.second));
            // A vertex already equal to its point is not counted, so a second run over the same
            // data returns 0.
            if (found != index.end() && found->second != vertex) {
                snapped.push_back(found->second);
                ++count;
            } else {
                snapped.push_back(vertex);
            }
        }
        return snapped;
    };
    for (const auto& obj : objects) {
        if (!obj ||
            (obj->object_type != "EGB_KonturUzytkuGruntowego" &&
             obj->object_type != "EGB_KonturKlasyfikacyjny") ||
            (obj->change_type != "new" && obj->change_type != "modified")) {
            continue;
        }
        obj->coordinates = snap(obj->coordinates);
        for (auto& ring : obj->interior_rings) {
            ring = snap(ring);
        }
    }
    return count;
}

} // namespace kal::sketchboard::delta_publisher::detail
