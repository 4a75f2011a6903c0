// Formatters of stored values for the documents.

#include "dossier_core/preparation/value_formatters.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/core/errors.hpp"
#include "common/text/text.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "dossier_core/parcels/parcels.hpp"

namespace kal::dossier_core::detail {

namespace {

/// The number a stored value holds: its text with every "," as ".", read as
/// Python's float() reads it; nothing when that fails.
std::optional<double> area_number(const Value& value) {
    try {
        return py::py_float(text::replace_all(py::py_str(value), ",", "."));
    } catch (const ValueError&) {
        return std::nullopt;
    }
}

/// A whole double's digits, of any size.
std::string whole_digits(double whole) { return py::py_str(py::py_int_value(Value(whole))); }

std::string strip_trailing(std::string text, char c) {
    while (!text.empty() && text.back() == c) {
        text.pop_back();
    }
    return text;
}

constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kCoordinateSystems = {{
    {"2176", "PL-2000/5"},
    {"2177", "PL-2000/6"},
    {"2178", "PL-2000/7"},
    {"2179", "PL-2000/8"},
    {"2180", "PUWG 1992"},
}};

} // namespace

bool is_empty_area_value(const Value& value) {
    if (value.is_none() || (value.is_str() && value.as_str().empty())) {
        return true;
    }
    const std::optional<double> number = area_number(value);
    // NaN compares false: not empty.
    return number && *number <= 0.0;
}

std::string format_building_area_value(const Value& value, const Value& points) {
    if (is_empty_area_value(value)) {
        const Value outline = py::truthy(points) ? points : Value::list();
        // The hectares of the area routine carry a binary artefact back to
        // square metres (1.5 m2 comes back as 1.4999999999999998); six
        // decimals remove it, so that a tie is a tie before rounding to even.
        const double square_metres =
            py::py_round(oblicz_powierzchnie_z_punktow(outline) * 10000.0, 6);
        if (square_metres > 0.0) {
            return whole_digits(py::round_half_even(square_metres));
        }
        return "-";
    }
    const std::optional<double> number = area_number(value);
    if (!number || !std::isfinite(*number)) {
        // No number, or one that cannot be rounded: the value as it stands.
        return py::py_str(value);
    }
    const double whole = py::round_half_even(*number);
    if (std::fabs(*number - whole) < 0.0001) {
        return whole_digits(whole);
    }
    return strip_trailing(strip_trailing(py::fixed(*number, 2), '0'), '.');
}

void append_unique_text(std::vector<std::string>& target, const Value& values) {
    if (!py::truthy(values)) {
        return;
    }
    auto add = [&](const Value& element) {
        std::string text =
            py::truthy(element) ? text::py_strip(py::py_str(element)) : std::string();
        if (!text.empty() && std::find(target.begin(), target.end(), text) == target.end()) {
            target.push_back(std::move(text));
        }
    };
    if (values.is_sequence() || values.is_set()) {
        for (const Value& element : values.elements()) {
            add(element);
        }
    } else {
        add(values);
    }
}

std::string epsg_na_uklad_wspolrzednych(const Value& epsg_kod) {
    if (!py::truthy(epsg_kod)) {
        return {};
    }
    const std::string code = text::py_strip(
        text::replace_all(text::replace_all(py::py_str(epsg_kod), "EPSG:", ""), "epsg:", ""));
    for (const auto& [known, name] : kCoordinateSystems) {
        if (code == known) {
            return std::string(name);
        }
    }
    return "EPSG:" + code;
}

double safe_float(const Value& val) {
    if (!py::truthy(val) && !val.is_str()) {
        return 0.0;
    }
    std::string text = py::py_str(val);
    if (text.empty()) {
        return 0.0;
    }
    for (char& c : text) {
        if (c == ',') {
            c = '.';
        }
    }
    try {
        return py::py_float(text);
    } catch (const kal::Error&) {
        return 0.0;
    }
}

} // namespace kal::dossier_core::detail
