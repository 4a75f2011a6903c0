// What the labels need of the feature codes, layers, styles, conversion and
// decorations, in their least form until those are built: the layer is the
// object code (or the class name), the colour white, the text height one
// metre at 1:500; the network and device letters, the curve midpoint, the
// longest edge and the object centre as the labels rely on them.

#include <cmath>
#include <numbers>
#include <string>

#include "common/core/plugin.hpp"
#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "host/register_field_rules/register_field_rules.hpp"
#include "sketchboard/feature_bridge/feature_bridge.hpp"
#include "sketchboard/feature_bridge/internal.hpp"

namespace kal::sketchboard::feature_bridge::detail {

namespace {

namespace rf = kal::host::register_features;

double fold_upright(double degrees) {
    if (degrees > 90.0) {
        degrees -= 180.0;
    } else if (degrees < -90.0) {
        degrees += 180.0;
    }
    return degrees;
}

double direction_deg(const rf::Coordinate& a, const rf::Coordinate& b) {
    return std::atan2(b.first - a.first, b.second - a.second) * 180.0 / std::numbers::pi;
}

bool is_network_letter(const std::string& letter) {
    static const char* const letters[] = {"w", "k", "e", "g", "c", "t", "s", "x"};
    for (const char* l : letters) {
        if (letter == l) {
            return true;
        }
    }
    return false;
}

} // namespace

std::string gesut_rodzaj_code(const std::string& class_name) {
    static const std::pair<const char*, const char*> words[] = {
        {"Wodociag", "w"}, {"Kanalizac", "k"},     {"Elektro", "e"},       {"Gazow", "g"},
        {"Cieplow", "c"},  {"Telekomunikac", "t"}, {"Specjaln", "s"},      {"Niezidentyfikow", "x"}};
    for (const auto& [word, letter] : words) {
        if (class_name.find(word) != std::string::npos) {
            return letter;
        }
    }
    return "i";
}

std::string gesut_network_code(const GMLObject& obj) {
    namespace rules = kal::host::register_field_rules;
    const auto api = kal::plugin::Registry::instance().require<rules::Api>(rules::MODULE_NAME);
    const kal::Value& attrs = attribute_map(obj);
    kal::Value values = api->gesut_network_values(attrs);
    if (!kal::py::truthy(values) && !attrs.contains("rodzaj_sieci") && !attrs.contains("rodzajSieci")) {
        values = api->gesut_network_values(kal::Value::map({{"rodzaj_sieci", field_or(obj, "rodzaj_sieci", "")}}));
    }
    if (values.is_sequence() && !values.elements().empty()) {
        const std::string letter =
            kal::text::lower(kal::text::py_strip(kal::py::py_str(values.elements().front())));
        if (is_network_letter(letter)) {
            return letter;
        }
    }
    const std::string letter = gesut_rodzaj_code(obj.object_type);
    return is_network_letter(letter) ? letter : "";
}

std::string gesut_device_code(const GMLObject& obj) {
    static const std::pair<const char*, const char*> words[] = {
        {"Wodociag", "SUW"},        {"Kanalizac", "SUK"},       {"Elektroenergetycz", "SUE"},
        {"Gazow", "SUG"},           {"Cieplow", "SUC"},         {"Telekomunikac", "SUT"},
        {"Specjaln", "SUS"},        {"Niezidentyfikow", "SUN"}, {"TowarzyszczaceLiniowe", "SUL"},
        {"Towarzysz", "SUP"},       {"Inne", "SUP"}};
    const std::string kind =
        kal::text::lower(kal::text::py_strip(kal::py::text_or_empty(field_or(obj, "rodzaj_urzadzenia", ""))));
    for (const auto& [word, prefix] : words) {
        if (obj.object_type.find(word) != std::string::npos) {
            return std::string(prefix) + (kind.empty() ? std::string("U") : kal::text::upper(kal::text::first_code_point(kind)));
        }
    }
    return "";
}

std::pair<std::pair<double, double>, double> curve_midpoint_and_angle(const rf::CoordinateList& coordinates) {
    double total = 0.0;
    for (std::size_t i = 1; i < coordinates.size(); ++i) {
        total += std::hypot(coordinates[i].first - coordinates[i - 1].first,
                            coordinates[i].second - coordinates[i - 1].second);
    }
    const double half = total / 2.0;
    double walked = 0.0;
    for (std::size_t i = 1; i < coordinates.size(); ++i) {
        const rf::Coordinate& a = coordinates[i - 1];
        const rf::Coordinate& b = coordinates[i];
        const double length = std::hypot(b.first - a.first, b.second - a.second);
        if (walked + length >= half && length > 0.0) {
            const double t = (half - walked) / length;
            return {{a.first + t * (b.first - a.first), a.second + t * (b.second - a.second)},
                    fold_upright(direction_deg(a, b))};
        }
        walked += length;
    }
    const rf::Coordinate& last = coordinates.back();
    const double angle =
        coordinates.size() >= 2 ? fold_upright(direction_deg(coordinates[coordinates.size() - 2], last)) : 0.0;
    return {{last.first, last.second}, angle};
}

double longest_edge_angle(const rf::CoordinateList& coordinates) {
    double longest = -1.0;
    double angle = 0.0;
    for (std::size_t i = 1; i < coordinates.size(); ++i) {
        const double length = std::hypot(coordinates[i].first - coordinates[i - 1].first,
                                         coordinates[i].second - coordinates[i - 1].second);
        if (length > longest) {
            longest = length;
            angle = direction_deg(coordinates[i - 1], coordinates[i]);
        }
    }
    return fold_upright(angle);
}

RegisterPoint object_center(const GMLObject& obj) {
    if (obj.coordinates.empty()) {
        return {std::nullopt, std::nullopt};
    }
    if (obj.geometry_type == rf::GeometryType::CURVE && obj.coordinates.size() >= 2) {
        const auto middle = curve_midpoint_and_angle(obj.coordinates).first;
        return {middle.first, middle.second};
    }
    if (obj.geometry_type == rf::GeometryType::POLYGON) {
        const rf::Coordinate centre = obj.get_centroid();
        return {centre.first, centre.second};
    }
    return {obj.coordinates.front().first, obj.coordinates.front().second};
}

} // namespace kal::sketchboard::feature_bridge::detail
