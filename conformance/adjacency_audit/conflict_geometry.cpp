/*
 * Reads the planar geometry of a feature for the collision check. extract_conflict_geometry()
 * finds the geometry element, and conflict_geometry() tries areas, then lines, then points,
 * returning the first kind that yields anything. Parts of one kind are joined into a single
 * geometry. Rings and lines that are too short or that the library refuses are dropped one by one,
 * whereas a malformed arc string leaves the whole feature without a geometry.
 */
#include <exception>
#include <set>

#include "conformance/adjacency_audit/adjacency_audit.hpp"
#include "conformance/shape_readers/shape_readers.hpp"

namespace kal::conformance::adjacency_audit {

namespace {

using kal::conformance::shape_readers::NS_GML;
using kal::conformance::shape_readers::parse_pos_list;
using kal::geom::Geometry;

// Both the local name and the GML namespace must match; the prefix used in the document plays no
// part.
std::vector<kal::xml::Element> below(const kal::xml::Element& element, std::string_view local) {
    std::vector<kal::xml::Element> found;
    element.walk(
        [&](const kal::xml::Element& node) {
            if (node.local_name_view() == local && node.namespace_uri_view() == NS_GML) {
                found.push_back(node);
            }
            return true;
        },
        false);
    return found;
}

std::vector<kal::geom::Coord> to_coords(const Coords& coords) {
    std::vector<kal::geom::Coord> out;
    out.reserve(coords.size());
    for (const auto& [x, y] : coords) {
        out.push_back({x, y});
    }
    return out;
}

// `parts` must not be empty, because the fallback takes its front; each caller tests this first.
std::shared_ptr<const Geometry> union_or_first(std::vector<Geometry>& parts) {
    try {
        return std::make_shared<const Geometry>(kal::geom::unary_union(parts));
    } catch (const std::exception&) {
        // Parts the geometry library cannot join: the first part stands for the feature.
        return std::make_shared<const Geometry>(std::move(parts.front()));
    }
}

std::shared_ptr<const Geometry> conflict_geometry(const kal::xml::Element& g) {
    // Areas.
    std::vector<kal::xml::Element> candidates;
    // below() searches under the element, so an element that is itself a polygon has to be added
    // here.
    if (g.local_name_view() == "Polygon" || g.local_name_view() == "PolygonPatch") {
        candidates.push_back(g);
    }
    for (const char* kind : {"Polygon", "PolygonPatch"}) {
        for (auto& found : below(g, kind)) {
            candidates.push_back(std::move(found));
        }
    }
    std::vector<Geometry> polygons;
    for (const auto& candidate : candidates) {
        const auto exteriors = below(candidate, "exterior");
        if (exteriors.empty()) {
            continue;
        }
        const Coords shell = coords_from_ring(exteriors.front());
        // A closed ring repeats its first point, so a triangle needs four. A short shell drops the
        // polygon; a short hole is dropped alone and the polygon stays.
        if (shell.size() < 4) {
            continue;
        }
        std::vector<std::vector<kal::geom::Coord>> holes;
        for (const auto& interior : below(candidate, "interior")) {
            Coords hole = coords_from_ring(interior);
            if (hole.size() >= 4) {
                holes.push_back(to_coords(hole));
            }
        }
        try {
            polygons.push_back(kal::geom::polygon(to_coords(shell), holes));
        } catch (const std::exception&) {
            // A polygon the geometry library refuses is left out.
        }
    }
    // As soon as one area was built, lines and points elsewhere in the element are ignored.
    if (!polygons.empty()) {
        return union_or_first(polygons);
    }

    // Lines: arcs densified once, then the straight position lists.
    std::vector<Geometry> lines;
    // Position lists that belong to arcs. Without this record the pass over all lists would read
    // them again and add straight chords beside the curves.
    std::vector<kal::xml::Element> used_lists;
    for (const char* kind : {"Arc", "ArcString"}) {
        for (const auto& arc : below(g, kind)) {
            for (auto& list : below(arc, "posList")) {
                used_lists.push_back(std::move(list));
            }
            Coords coords = coords_from_position_container(arc);
            // Consecutive arcs share an end point, so whole arcs take 3, 5, 7 points and so on.
            // Four points make one arc and a leftover, which is refused.
            if (std::string_view(kind) == "ArcString" && coords.size() >= 4 &&
                coords.size() % 2 == 0) {
                throw MalformedGeometryError(
                    "Lancuch lukow (ArcString) o parzystej liczbie punktow");
            }
            coords = densify_arc_string(coords);
            if (coords.size() < 2) {
                continue;
            }
            try {
                lines.push_back(kal::geom::line_string(to_coords(coords)));
            } catch (const std::exception&) {
                // As for polygons: a line the geometry library refuses is left out.
            }
        }
    }
    // This search finds the lists inside arcs too, hence the comparison with used_lists.
    for (const auto& list : below(g, "posList")) {
        bool seen = false;
        for (const auto& u : used_lists) {
            seen = seen || u == list;
        }
        if (seen) {
            continue;
        }
        const Coords coords = parse_pos_list(list);
        if (coords.size() < 2) {
            continue;
        }
        try {
            lines.push_back(kal::geom::line_string(to_coords(coords)));
        } catch (const std::exception&) {
            // As for polygons: a line the geometry library refuses is left out.
        }
    }
    if (!lines.empty()) {
        return union_or_first(lines);
    }

    // Points.
    std::vector<Geometry> points;
    for (const auto& pos : below(g, "pos")) {
        const auto pairs = parse_pos_list(pos);
        if (!pairs.empty()) {
            // Only the first coordinate pair of each position counts, and a position without one
            // adds no point.
            points.push_back(kal::geom::point(pairs.front().first, pairs.front().second));
        }
    }
    if (!points.empty()) {
        return union_or_first(points);
    }
    return nullptr;
}

} // namespace

std::shared_ptr<const kal::geom::Geometry>
extract_conflict_geometry(const kal::xml::Element& feature, const NamespaceMap& ns) {
    if (!has_shapely()) {
        return nullptr;
    }
    const auto g = kal::conformance::shape_readers::find_geometry_element(feature, ns);
    if (!g) {
        return nullptr;
    }
    // Only malformed arcs are turned into null here; other exceptions that get out of
    // conflict_geometry() reach the caller.
    try {
        return conflict_geometry(*g);
    } catch (const MalformedGeometryError&) {
        // Arcs that make no whole arc: the feature has no planar geometry.
        return nullptr;
    }
}

} // namespace kal::conformance::adjacency_audit
