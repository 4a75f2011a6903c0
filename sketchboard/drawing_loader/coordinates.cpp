// Coordinate lists and single positions, and the precision rule of the
// BDOT500 and GESUT registers (their geometry is read as written, and the
// number of decimals the source used is recorded on the record).

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/core/errors.hpp"
#include "common/text/text.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "sketchboard/drawing_loader/internal.hpp"

namespace kal::sketchboard::drawing_loader::detail {

namespace {

// Python float() without the special spellings: "inf" and "nan" are no
// coordinates.
std::optional<double> read_number(std::string_view token) {
    py::FloatOptions options;
    options.reject_nonfinite = true;
    try {
        return py::py_float(token, options);
    } catch (const ValueError&) {
        return std::nullopt;
    }
}

std::optional<Point> read_position_text(std::string_view text, Decimals decimals) {
    const auto tokens = text::py_split(text);
    if (tokens.size() < 2) {
        return std::nullopt;
    }
    const auto first = read_number(tokens[0]);
    const auto second = read_number(tokens[1]);
    if (!first || !second) {
        return std::nullopt;
    }
    Point point{*first, *second};
    if (decimals) {
        try {
            point = canonicalize_point(point, *decimals);
        } catch (const ValueError&) {
            return std::nullopt;
        }
    }
    return point;
}

bool is_source_domain(const GMLObject* obj) {
    if (obj == nullptr) {
        return false;
    }
    const std::string& type = obj->object_type;
    return type.starts_with("OT_") || type.starts_with("GES_");
}

} // namespace

CoordinateList parse_coords(std::optional<std::string_view> pos_list, Decimals decimals) {
    CoordinateList result;
    if (!pos_list || pos_list->empty()) {
        return result;
    }
    const auto tokens = text::py_split(*pos_list);
    result.reserve(tokens.size() / 2);
    for (std::size_t i = 0; i + 1 < tokens.size(); i += 2) {
        const auto first = read_number(tokens[i]);
        const auto second = read_number(tokens[i + 1]);
        if (!first || !second) {
            continue;
        }
        Point point{*first, *second};
        if (decimals) {
            try {
                point.first = quantize_coordinate(point.first, *decimals);
                point.second = quantize_coordinate(point.second, *decimals);
            } catch (const ValueError&) {
                continue;
            }
        }
        result.push_back(point);
    }
    return result;
}

std::optional<Point> parse_point(const std::optional<xml::Element>& elem, Decimals decimals,
                                 GMLObject* obj) {
    if (!elem) {
        return std::nullopt;
    }
    decimals = source_domain_geometry_precision(elem, obj, decimals);
    std::optional<xml::Element> point_elem;
    if (elem->local_name_view() == "Point") {
        point_elem = elem;
    } else {
        point_elem = elem->find(".//gml:Point", namespaces_nsmap());
    }
    if (!point_elem) {
        return std::nullopt;
    }
    const auto pos = point_elem->find("gml:pos", namespaces_nsmap());
    if (!pos) {
        return std::nullopt;
    }
    const auto text = pos->text();
    if (!text || text->empty()) {
        return std::nullopt;
    }
    return read_position_text(*text, decimals);
}

CoordinateList parse_pos_elements(const std::optional<xml::Element>& parent, Decimals decimals) {
    CoordinateList result;
    if (!parent) {
        return result;
    }
    for (const auto& pos : parent->findall(".//gml:pos", namespaces_nsmap())) {
        const auto text = pos.text();
        if (!text || text->empty()) {
            continue;
        }
        if (auto point = read_position_text(*text, decimals)) {
            result.push_back(*point);
        }
    }
    return result;
}

void join_segment_coords(CoordinateList& target, const CoordinateList& segment) {
    if (segment.empty()) {
        return;
    }
    const bool shared_vertex = !target.empty() && target.back() == segment.front();
    target.insert(target.end(), segment.begin() + (shared_vertex ? 1 : 0), segment.end());
}

Decimals source_domain_geometry_precision(const std::optional<xml::Element>& elem, GMLObject* obj,
                                          Decimals decimals) {
    if (!elem || !is_source_domain(obj)) {
        return decimals;
    }
    const std::string& key = SOURCE_GEOMETRY_DECIMALS_ATTR();
    int current = 2;
    if (const Value* stored = obj->attributes.find(key); stored != nullptr && stored->is_number()) {
        current = std::max<int>(current, static_cast<int>(py::py_int(*stored)));
    }
    walk_subtree(*elem, [&](const xml::Element& node) {
        const std::string_view name = node.local_name_view();
        if (name != "pos" && name != "posList") {
            return true;
        }
        const auto text = node.text();
        if (!text) {
            return true;
        }
        for (const auto& token : text::py_split(*text)) {
            const int places = coordinate_decimal_places(token);
            if (places > current) {
                current = places;
            }
        }
        return true;
    });
    obj->set_field("geometry_coordinate_decimals", Value(current));
    obj->attributes.set(key, Value(current));
    return std::nullopt;
}

Value coords_to_value(const CoordinateList& coords) {
    ValueList items;
    items.reserve(coords.size());
    for (const auto& [a, b] : coords) {
        items.push_back(Value::tuple({Value(a), Value(b)}));
    }
    return Value::list(std::move(items));
}

Value point_to_value(const Point& point) {
    return Value::tuple({Value(point.first), Value(point.second)});
}

} // namespace kal::sketchboard::drawing_loader::detail
