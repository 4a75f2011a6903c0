/*
 * Turns a map point into a nested sheet number and does the same for a stored project record. The
 * stored text is cut down to its first array element, parsed, and searched for a point; that point
 * then goes through the sheet arithmetic. A step that finds nothing usable ends the work with an
 * empty text instead of an error. The module reaches its callers through an Api object placed in
 * the plugin registry.
 */
#include "host/sheet_index/sheet_index.hpp"

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"

namespace kal::host::sheet_index {

namespace {

// Pads on the left up to `width` and never cuts: 7 at width 3 gives "007".
std::string padded(long value, int width) {
    std::string text = std::to_string(value);
    while (static_cast<int>(text.size()) < width) {
        text.insert(text.begin(), '0');
    }
    return text;
}

/// The text of the first element of the JSON array `text` (white space
/// around it removed), or nothing when the text is no array or that element
/// does not end.  Only the bytes up to its end are looked at, so a county's
/// parcel list is never decoded whole for its first point.
std::optional<std::string_view> first_array_element(std::string_view text) {
    // The returned view points into `text`, so the caller's string must outlive it.
    std::size_t at = 0;
    const auto skip_space = [&] {
        while (at < text.size() &&
               (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) {
            ++at;
        }
    };
    skip_space();
    if (at >= text.size() || text[at] != '[') {
        return std::nullopt;
    }
    ++at;
    skip_space();
    const std::size_t start = at;
    int depth = 0;
    bool in_string = false;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (in_string) {
            if (c == '\\') {
                // Steps over the escaped character so that \" does not close the string. A
                // backslash at the very end pushes `at` past the size, which is why the check
                // after the loop uses >=.
                ++at;
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '{' || c == '[') {
            // Both bracket kinds share one counter; whether they pair up properly is left to the
            // JSON parser.
            ++depth;
        } else if (c == '}' || c == ']') {
            if (depth == 0) {
                break; // the end of the array
            }
            --depth;
        } else if (c == ',' && depth == 0) {
            break;
        }
    }
    if (at >= text.size() || depth != 0 || in_string) {
        return std::nullopt;
    }
    std::string_view element = text.substr(start, at - start);
    while (!element.empty() && (element.back() == ' ' || element.back() == '\t' ||
                                element.back() == '\n' || element.back() == '\r')) {
        element.remove_suffix(1);
    }
    // For "[]" or "[ ]" this is an empty view, not nullopt, so callers test for both.
    return element;
}

/// The 1-based quarter (1 north-west, 2 north-east, 3 south-west, 4
/// south-east) of a cell, from the offsets within it as fractions.
int quarter(double north_fraction, double east_fraction) {
    // A point exactly on a dividing line belongs to the north or east half, so a cell owns its
    // south and west edges, as the floor steps in sheet_designation also have it.
    const int row = north_fraction >= 0.5 ? 0 : 1;
    const int column = east_fraction >= 0.5 ? 1 : 0;
    return row * 2 + column + 1;
}

std::optional<std::pair<double, double>> first_point(const Value& parcels) {
    if (!parcels.is_list() || parcels.empty() || !parcels.at(0).is_map()) {
        return std::nullopt;
    }
    // The keys are tried in this order, and a key whose first point gives no two numbers falls
    // through to the next one.
    for (const char* key : {"_points", "points", "geometria"}) {
        const Value* points = parcels.at(0).find(key);
        if (points == nullptr || !points->is_sequence() || points->empty()) {
            continue;
        }
        const Value& point = points->at(0);
        std::optional<double> x;
        std::optional<double> y;
        if (point.is_map()) {
            x = py::float_or_none(point.get_or("x"));
            y = py::float_or_none(point.get_or("y"));
        } else if (point.is_sequence() && point.size() >= 2) {
            x = py::float_or_none(point.at(0));
            y = py::float_or_none(point.at(1));
        }
        if (x && y) {
            return std::make_pair(*x, *y);
        }
    }
    return std::nullopt;
}

} // namespace

std::string sheet_designation(double x, double y, int skala) {
    // Casting a NaN or an infinity to long is undefined, so they are turned away before the floor.
    if (skala != 500 || !std::isfinite(x) || !std::isfinite(y)) {
        return {};
    }
    const long zone = static_cast<long>(std::floor(y / 1'000'000.0));
    if (zone < 5 || zone > 8 || x < 5'000'000.0 || x >= 6'000'000.0) {
        return {};
    }
    // For x 5 579 990 and y 6 212 010, north is 579 990 and east 512 010, which gives row 115 and
    // column 64 - 37 = 27.
    const double north = x - 5'000'000.0;
    const double east = y - static_cast<double>(zone) * 1'000'000.0 + 300'000.0;
    const long row = static_cast<long>(std::floor(north / 5000.0));
    const long column = static_cast<long>(std::floor(east / 8000.0)) - 37;
    // Keeps the column to two digits: an easting 796 000 m or more into its zone would reach
    // column 100.
    if (column < 0 || column > 99) {
        return {};
    }
    // Fractions inside the 1:10 000 sheet, from its south-west corner.
    const double in_north = (north - static_cast<double>(row) * 5000.0) / 5000.0;
    const double in_east = (east - static_cast<double>(column + 37) * 8000.0) / 8000.0;
    // in_north grows northwards but rows count from the north, hence the 4 minus. With in_north
    // 0.002 and in_east 0.99875, row 4 and column 4 give number 25.
    const int row_2000 = 4 - static_cast<int>(std::floor(in_north * 5.0));
    const int column_2000 = static_cast<int>(std::floor(in_east * 5.0));
    const int n2000 = row_2000 * 5 + column_2000 + 1;
    const double north_2000 = in_north * 5.0 - std::floor(in_north * 5.0);
    const double east_2000 = in_east * 5.0 - std::floor(in_east * 5.0);
    const int n1000 = quarter(north_2000, east_2000);
    // Doubling a fraction and dropping the whole part gives the position inside the chosen half:
    // 0.501 lies in the north half, and 0.002 of the way up within it.
    const double north_1000 = north_2000 * 2.0 - std::floor(north_2000 * 2.0);
    const double east_1000 = east_2000 * 2.0 - std::floor(east_2000 * 2.0);
    const int n500 = quarter(north_1000, east_1000);
    return std::to_string(zone) + "." + padded(row, 3) + "." + padded(column, 2) + "." +
           padded(n2000, 2) + "." + std::to_string(n1000) + "." + std::to_string(n500);
}

Value oblicz_godlo_dla_projektu(const ProjectFields& projekt, int skala) {
    // An empty std::function would throw when called, so it is tested first. `stored` also owns
    // the text that `first` views below.
    const std::optional<Value> stored = projekt ? projekt("gml_cache_json") : std::nullopt;
    if (!stored || !stored->is_str() || stored->as_str().empty()) {
        return Value("");
    }
    // Only the first parcel record places the project: it alone is read.
    const std::optional<std::string_view> first = first_array_element(stored->as_str());
    if (!first || first->empty()) {
        return Value("");
    }
    // first_point expects a list of parcels, so the single record is wrapped in one.
    Value parcels = Value::list();
    try {
        parcels.push_back(json::parse(*first));
    } catch (const JsonDecodeError&) {
        // A first parcel that is not JSON places nothing: no sheet designation.
        return Value("");
    }
    const std::optional<std::pair<double, double>> point = first_point(parcels);
    if (!point) {
        return Value("");
    }
    return Value(sheet_designation(point->first, point->second, skala));
}

std::shared_ptr<Api> register_standin() {
    // The new Api already holds the function through its default member value. A call through that
    // std::function must pass the scale, since default arguments are not carried over.
    auto api = std::make_shared<Api>();
    kal::plugin::Registry::instance().provide(MODULE_NAME, api);
    return api;
}

} // namespace kal::host::sheet_index
