#include <array>

#include "conformance/shape_readers/shape_readers.hpp"

namespace kal::conformance::shape_readers {

namespace {

constexpr std::array<std::string_view, 8> ARC_KINDS = {"Arc",        "ArcString",           "Circle",
                                                      "ArcByCenterPoint", "CircleByCenterPoint", "ArcByBulge",
                                                      "ArcStringByBulge", "ArcString3Points"};

bool is_gml(const kal::xml::Element& node, std::string_view local) {
    return node.namespace_uri_view() == NS_GML && node.local_name_view() == local;
}

void append_positions(std::vector<Position>& ring, const std::vector<Position>& pairs) {
    for (const auto& pair : pairs) {
        if (ring.empty() || ring.back() != pair) {
            ring.push_back(pair);
        }
    }
}

/// The pairs of every posList and pos below `container`, in document order.
std::vector<Position> ring_positions(const kal::xml::Element& container) {
    std::vector<Position> ring;
    container.walk(
        [&](const kal::xml::Element& node) {
            if (is_gml(node, "posList")) {
                append_positions(ring, parse_pos_list(node.text_or_empty()));
            } else if (is_gml(node, "pos")) {
                const auto pairs = parse_pos_list(node.text_or_empty());
                if (!pairs.empty()) {
                    append_positions(ring, {pairs.front()});
                }
            }
            return true;
        },
        false);
    return ring;
}

} // namespace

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

std::vector<std::vector<Position>> extract_polygon_coords(const kal::xml::Element& feature) {
    std::vector<std::vector<Position>> rings;
    const auto geometry = find_geometry_element(feature, {});
    if (!geometry) {
        return rings;
    }
    geometry->walk(
        [&](const kal::xml::Element& node) {
            if (is_gml(node, "exterior") || is_gml(node, "interior")) {
                auto ring = ring_positions(node);
                if (!ring.empty()) {
                    rings.push_back(std::move(ring));
                }
            }
            return true;
        },
        true);
    if (!rings.empty() || geometry->local_name_view() == "Point" || geometry->local_name_view() == "MultiPoint") {
        return rings;
    }
    std::vector<Position> line;
    geometry->walk(
        [&](const kal::xml::Element& node) {
            if (is_gml(node, "posList")) {
                append_positions(line, parse_pos_list(node.text_or_empty()));
            }
            return true;
        },
        true);
    if (!line.empty()) {
        rings.push_back(std::move(line));
    }
    return rings;
}

} // namespace kal::conformance::shape_readers
