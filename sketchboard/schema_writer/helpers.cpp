// Small readers of register objects and element helpers shared by the
// geometry writer, the contour fit and the presentation builders.

#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/core/errors.hpp"
#include "common/text/text.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "sketchboard/schema_writer/detail/internal.hpp"
#include "sketchboard/schema_writer/schema_writer.hpp"

namespace kal::sketchboard::schema_writer::detail {

const kal::Value* attributes_of(const GMLObject& obj) {
    return obj.attributes.is_map() ? &obj.attributes : nullptr;
}

const kal::Value* attribute(const GMLObject& obj, std::string_view key) {
    const kal::Value* attrs = attributes_of(obj);
    return attrs ? attrs->find(key) : nullptr;
}

const kal::Value* given_attribute(const GMLObject& obj, std::string_view key) {
    const kal::Value* value = attribute(obj, key);
    if (!value || !kal::py::truthy(*value)) {
        return nullptr;
    }
    return value;
}

std::optional<kal::Value> field_value(const GMLObject& obj, std::string_view name) {
    if (!obj.has_field(name)) {
        return std::nullopt;
    }
    auto value = obj.get_field(name);
    if (!value || value->is_none()) {
        return std::nullopt;
    }
    return value;
}

std::optional<Point> point_from_value(const kal::Value& value) {
    if (!value.is_sequence() || value.size() < 2) {
        return std::nullopt;
    }
    const auto first = kal::py::float_or_none(value.at(0));
    const auto second = kal::py::float_or_none(value.at(1));
    if (!first || !second) {
        return std::nullopt;
    }
    return Point{*first, *second};
}

std::vector<Point> points_from_value_lenient(const kal::Value& value) {
    std::vector<Point> points;
    if (!value.is_sequence()) {
        return points;
    }
    for (const auto& entry : value.elements()) {
        if (const auto point = point_from_value(entry)) {
            points.push_back(*point);
        }
    }
    return points;
}

std::vector<Point> points_from_value_strict(const kal::Value& value) {
    std::vector<Point> points;
    if (value.is_none()) {
        return points;
    }
    if (!value.is_sequence()) {
        throw kal::ValueError("Nieprawidlowa lista wspolrzednych: " + kal::py::py_repr(value));
    }
    for (const auto& entry : value.elements()) {
        const auto point = point_from_value(entry);
        if (!point) {
            throw kal::ValueError("Nieprawidlowa pozycja wspolrzednych: " +
                                  kal::py::py_repr(entry));
        }
        points.push_back(*point);
    }
    return points;
}

kal::Value points_to_value(const std::vector<Point>& points) {
    kal::ValueList list;
    list.reserve(points.size());
    for (const auto& point : points) {
        list.push_back(kal::Value::list({point.first, point.second}));
    }
    return kal::Value::list(std::move(list));
}

kal::xml::Element new_root_element(std::string_view prefix, std::string_view local,
                                   std::initializer_list<std::string_view> extra) {
    kal::xml::NsBindings bindings = {{std::string(prefix), namespace_of(prefix)}};
    const auto declare = [&](std::string_view name) {
        for (const auto& binding : bindings) {
            if (binding.first == name) {
                return;
            }
        }
        bindings.emplace_back(std::string(name), namespace_of(name));
    };
    declare("gml");
    for (const auto name : extra) {
        declare(name);
    }
    const auto document = kal::xml::Document::create(ns(prefix, local), bindings);
    return document.root();
}

kal::xml::Element append_child(const kal::xml::Element& parent, std::string_view prefix,
                               std::string_view local) {
    return kal::xml::make_child(parent, ns(prefix, local));
}

void set_geometry_attributes(const kal::xml::Element& element, const GMLObject& obj,
                             std::string_view srs_name, bool with_id, bool with_srs,
                             bool with_dimension) {
    if (with_id) {
        element.set(ns("gml", "id"), next_geom_id(obj));
    }
    if (with_srs) {
        element.set("srsName", srs_name);
    }
    if (with_dimension) {
        element.set("srsDimension", "2");
    }
}

bool within(const Point& a, const Point& b, double tolerance) {
    return std::hypot(a.first - b.first, a.second - b.second) <= tolerance;
}

} // namespace kal::sketchboard::schema_writer::detail

namespace kal::sketchboard::schema_writer::shared {

std::string pick_first_non_empty(std::initializer_list<kal::Value> values) {
    for (const auto& value : values) {
        if (value.is_none()) {
            continue;
        }
        std::string text = kal::text::py_strip(kal::py::py_str(value));
        if (!text.empty()) {
            return text;
        }
    }
    return "";
}

std::string egib_obj_label(const GMLObject& obj) {
    const kal::Value* local = attribute(obj, "lokalny_id");
    return pick_first_non_empty({kal::Value(obj.gml_id), kal::Value(obj.lokalny_id),
                                 local ? *local : kal::Value(), kal::Value(obj.object_type)});
}

int geometry_coordinate_precision(const GMLObject& obj) { return policy_geometry_decimals(obj); }

std::string coords_to_pos_list(const std::vector<Point>& coords, int precision, bool close_ring) {
    return policy_format_pos_list(coords, precision, close_ring);
}

std::optional<Point> normalize_label_point(const kal::Value& value) {
    return point_from_value(value);
}

} // namespace kal::sketchboard::schema_writer::shared
