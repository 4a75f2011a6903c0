// Where a register object's label stands, how it is turned, and the
// justification of its source presentation.

#include <cmath>
#include <numbers>
#include <optional>
#include <string>

#include "common/core/errors.hpp"
#include "common/value/py.hpp"
#include "sketchboard/feature_bridge/detail/area_symbols.hpp"
#include "sketchboard/feature_bridge/detail/codes.hpp"
#include "sketchboard/feature_bridge/detail/labels.hpp"
#include "sketchboard/feature_bridge/feature_bridge.hpp"

namespace kal::sketchboard::feature_bridge::detail {

namespace {

using kal::Value;

double degrees(double radians) { return radians * 180.0 / std::numbers::pi; }

/// The number of a value, or nothing when it does not convert.
std::optional<double> number_of(const Value& value) {
    try {
        return real_reading(value);
    } catch (const kal::ValueError&) {
        return std::nullopt;
    } catch (const kal::TypeError&) {
        // Not a number: nothing, as the function's comment says.
        return std::nullopt;
    }
}

/// A rotation read as a number, an empty value reading as 0.0 and a value
/// that does not convert as nothing.
std::optional<double> rotation_of(const Value& value) {
    if (!kal::py::truthy(value)) {
        return 0.0;
    }
    return number_of(value);
}

/// The field, else the attribute of the same name; nothing when both are absent.
std::optional<Value> field_then_attribute(const GMLObject& obj, const char* name) {
    Value value = field_or(obj, name);
    if (value.is_none()) {
        const Value* attribute = attribute_map(obj).find(name);
        if (attribute == nullptr || attribute->is_none()) {
            return std::nullopt;
        }
        return *attribute;
    }
    return value;
}

std::pair<double, double> drawing_point(const Value& point) {
    return {real_reading(point.at(1)), real_reading(point.at(0))};
}

/// A computed rotation overridden by the attribute map's `label_rotation`
/// when that converts to a number; a value that does not convert is ignored.
double overridden(const GMLObject& obj, double rotation) {
    if (const Value* value = attribute_map(obj).find("label_rotation")) {
        if (const auto number = number_of(*value)) {
            return -degrees(*number);
        }
    }
    return rotation;
}

} // namespace

bool usable_label_point(const std::optional<Value>& point) {
    if (!point || point->is_none() || !point->is_sequence() || point->size() < 2) {
        return false;
    }
    for (std::size_t i = 0; i < 2; ++i) {
        const auto number = number_of(point->at(i));
        if (!number || !std::isfinite(*number)) {
            return false;
        }
    }
    return true;
}

LabelPlacement resolve_label_position_rotation(GmlFileImporter& importer, const GMLObject& obj) {
    const std::string& type = obj.object_type;
    LabelPlacement result;
    result.centred = type.starts_with("GES_Przewod");
    const Value& attrs = attribute_map(obj);

    // 1. The source label position.
    const std::optional<Value> position = field_then_attribute(obj, "label_position");
    if (usable_label_point(position)) {
        result.point = drawing_point(*position);
        Value source = field_or(obj, "label_rotation");
        if (source.is_none()) {
            source = attrs.get_or("label_rotation", Value(0.0));
        }
        result.rotation = -degrees(rotation_of(source).value_or(0.0));
        return result;
    }
    // 2. The notice that the label is placed by rule.
    if (type.starts_with("GES_") || type.starts_with("OT_")) {
        importer._presentation_warning(obj, "PG_POSITION_FALLBACK");
    }
    // 3. Utility pipes: the middle of the run, along it.
    if (type.starts_with("GES_Przewod") && obj.coordinates.size() >= 2) {
        const auto [middle, angle] =
            GmlFileImporter::_get_curve_midpoint_and_angle(obj.coordinates);
        result.point = std::make_pair(middle.second, middle.first);
        result.rotation = overridden(obj, angle);
        return result;
    }
    // 4. Elevation points: the place prepared on the parent pipe.
    if (type == "GES_Rzedna") {
        const Value* on_parent = attrs.find("rzedna_label_position_on_parent");
        if (on_parent != nullptr && usable_label_point(*on_parent)) {
            result.point = drawing_point(*on_parent);
            result.rotation = overridden(
                obj, rotation_of(attrs.get_or("rzedna_label_rotation_on_parent")).value_or(0.0));
            return result;
        }
    }
    // 5. The centre; buildings along their longest edge.
    const std::optional<PointXY> centre = GmlFileImporter::_get_object_center(obj);
    if (!centre) {
        return result;
    }
    result.point = std::make_pair(centre->second, centre->first);
    double rotation = 0.0;
    if (type.find("Budynek") != std::string::npos && obj.coordinates.size() >= 3) {
        rotation = get_longest_edge_angle(obj.coordinates);
    }
    result.rotation = overridden(obj, rotation);
    return result;
}

std::optional<std::int64_t> coerce_label_justification(const std::optional<Value>& value) {
    if (!value || value->is_none() || (value->is_str() && value->as_str().empty())) {
        return std::nullopt;
    }
    try {
        if (value->is_float() && !std::isfinite(value->as_float())) {
            return std::nullopt;
        }
        return kal::py::py_int(*value);
    } catch (const kal::ValueError&) {
        // A justification that is not a whole number counts as none.
        return std::nullopt;
    } catch (const kal::TypeError&) {
        // As above: none.
        return std::nullopt;
    } catch (const kal::OverflowError&) {
        // As above: none.
        return std::nullopt;
    }
}

std::optional<std::int64_t> explicit_label_justification(const GMLObject& obj) {
    const Value* attribute = attribute_map(obj).find("label_justification");
    if (const auto j = coerce_label_justification(attribute ? std::optional<Value>(*attribute)
                                                            : std::nullopt)) {
        return j;
    }
    if (!field_then_attribute(obj, "label_position")) {
        return std::nullopt;
    }
    return coerce_label_justification(field_or(obj, "label_justification"));
}

} // namespace kal::sketchboard::feature_bridge::detail
