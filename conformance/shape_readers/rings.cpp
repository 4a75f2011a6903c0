/*
 * Collects rings and lines from GML geometries and tells whether a feature holds arcs. Extraction
 * finds the feature's geometry, walks it once and turns each surface or curve into a part,
 * remembering the last element read so that nothing below it is read again. When that walk gives
 * no part and the geometry is not a point, a second walk joins its posLists into one line.
 * Positions are gathered through one routine that merges the joints between pieces.
 */
#include <array>
#include <optional>
#include <string_view>

#include "conformance/shape_readers/shape_readers.hpp"

namespace kal::conformance::shape_readers {

namespace {

// Local names are compared whole, so LineStringSegment does not match by containing part of a
// name.
constexpr std::array<std::string_view, 8> ARC_KINDS = {
    "Arc",        "ArcString",        "Circle",          "ArcByCenterPoint", "CircleByCenterPoint",
    "ArcByBulge", "ArcStringByBulge", "ArcString3Points"};

bool is_gml(const kal::xml::Element& node, std::string_view local) {
    return node.namespace_uri_view() == NS_GML && node.local_name_view() == local;
}

// Drops a point equal to the one just before it, by exact comparison. The pieces 0 0, 4 0, 4 4 and
// 4 4, 0 0 join to four points: the shared 4 4 is kept once, while the closing 0 0 stays because
// it is compared with 4 4 and not with the start.
void append_positions(std::vector<Position>& ring, const std::vector<Position>& pairs) {
    for (const auto& pair : pairs) {
        if (ring.empty() || ring.back() != pair) {
            ring.push_back(pair);
        }
    }
}

/// The pairs of every posList and pos below `container` (and of the
/// container itself when `with_self`), in document order, each read at its
/// dimension.
std::vector<Position> ring_positions(const kal::xml::Element& container, bool with_self = false) {
    std::vector<Position> ring;
    container.walk(
        [&](const kal::xml::Element& node) {
            if (is_gml(node, "posList")) {
                append_positions(ring, parse_pos_list(node));
            } else if (is_gml(node, "pos")) {
                // A pos stands for one position, so further pairs in its text are ignored; an
                // empty pos adds nothing.
                const auto pairs = parse_pos_list(node);
                if (!pairs.empty()) {
                    append_positions(ring, {pairs.front()});
                }
            }
            return true;
        },
        with_self);
    return ring;
}

bool is_point_kind(std::string_view local) { return local == "Point" || local == "MultiPoint"; }

// The elements of one outline and its holes.
bool is_surface_kind(std::string_view local) {
    return local == "Polygon" || local == "PolygonPatch" || local == "Triangle" ||
           local == "Rectangle";
}

// The elements of one line, whatever pieces make it up.
bool is_curve_kind(std::string_view local) {
    return local == "LineString" || local == "Curve" || local == "CompositeCurve" ||
           local == "OrientableCurve" || local == "LinearRing" || local == "Ring";
}

/// The exterior ring of a polygon-like element and then its interior
/// rings; no ring when the exterior has no position.
Part surface_part(const kal::xml::Element& surface) {
    Part part;
    for (const auto& side : surface.element_children()) {
        if (!is_gml(side, "exterior")) {
            continue;
        }
        if (auto ring = ring_positions(side); !ring.empty()) {
            part.push_back(std::move(ring));
        }
        // Only the first exterior is looked at, even if it turned out empty.
        break;
    }
    // Returns before the holes are read, since otherwise a hole would take the first place, which
    // belongs to the outline.
    if (part.empty()) {
        return part;
    }
    // A separate pass puts the holes after the outline even where an interior is written before
    // the exterior. Holes without positions are skipped.
    for (const auto& side : surface.element_children()) {
        if (is_gml(side, "interior")) {
            if (auto ring = ring_positions(side); !ring.empty()) {
                part.push_back(std::move(ring));
            }
        }
    }
    return part;
}

} // namespace

// Looks at everything below the feature, not just below the geometry that find_geometry_element
// would pick; the feature element itself is not tested. The first arc found settles the answer.
bool has_arc_segments(const kal::xml::Element& feature) {
    bool found = false;
    feature.walk(
        [&](const kal::xml::Element& node) {
            if (node.namespace_uri_view() == NS_GML) {
                for (const auto kind : ARC_KINDS) {
                    if (node.local_name_view() == kind) {
                        found = true;
                        return false;
                    }
                }
            }
            return true;
        },
        false);
    return found;
}

std::vector<Part> extract_polygon_coords(const kal::xml::Element& feature) {
    std::vector<Part> parts;
    const auto geometry = find_geometry_element(feature, {});
    if (!geometry) {
        return parts;
    }
    // The element read as the last part: what lies below it is its own.
    std::optional<kal::xml::Element> taken;
    // Tells whether a node lies below the last element read. Remembering one element is enough,
    // because in document order the walk leaves its subtree before it meets the next. The
    // comparison with taken must come before the one with geometry: for a lone Polygon both are
    // the same element, and the other order would read its LinearRing as a second part.
    const auto inside_taken = [&](const kal::xml::Element& node) {
        if (!taken) {
            return false;
        }
        for (auto up = node.parent(); up; up = up->parent()) {
            if (*up == *taken) {
                return true;
            }
            if (*up == *geometry) {
                break;
            }
        }
        return false;
    };
    geometry->walk(
        [&](const kal::xml::Element& node) {
            if (node.namespace_uri_view() != NS_GML || inside_taken(node)) {
                return true;
            }
            const auto local = node.local_name_view();
            // Points are marked as read but add no part, so those in a mixed collection leave no
            // trace among its lines and surfaces.
            if (is_point_kind(local)) {
                taken = node;
            } else if (is_surface_kind(local)) {
                taken = node;
                if (auto part = surface_part(node); !part.empty()) {
                    parts.push_back(std::move(part));
                }
            } else if (is_curve_kind(local)) {
                // A Ring or LinearRing gets here when it stands outside a surface; within one,
                // inside_taken has already turned it away.
                taken = node;
                if (auto line = ring_positions(node, true); !line.empty()) {
                    parts.push_back(Part{std::move(line)});
                }
            }
            return true;
        },
        true);
    // A point geometry stops here, so that a posList inside it does not become a line below.
    if (!parts.empty() || is_point_kind(geometry->local_name_view())) {
        return parts;
    }
    // Takes the posLists of the whole geometry as one line, whatever elements they stand in;
    // single pos elements are not read here.
    std::vector<Position> line;
    geometry->walk(
        [&](const kal::xml::Element& node) {
            if (is_gml(node, "posList")) {
                append_positions(line, parse_pos_list(node));
            }
            return true;
        },
        true);
    if (!line.empty()) {
        parts.push_back(Part{std::move(line)});
    }
    return parts;
}

} // namespace kal::conformance::shape_readers
