/*
 * Turns loosely typed coordinate records into planar polygons. Parcel records, database rows and
 * geometry maps are each narrowed down to an outer point list and optional holes, which meet in
 * polygon_from_points, where the rings are cleaned, built into a geometry and repaired if invalid.
 * A missing or unusable outline comes back as an empty optional, while a malformed position
 * throws, so a caller has to handle both outcomes.
 */
#include "host/shape_builders/shape_builders.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/value/json.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"

namespace kal::host::shape_builders {

namespace {

// Text is parsed the way Python's float() does it, so "100" and 100 give the same ordinate. Text
// that is no number throws from the parser, other kinds throw TypeError here.
double coordinate(const Value& value) {
    if (value.is_str()) {
        return py::py_float(value.as_str());
    }
    if (value.is_number()) {
        return value.as_float();
    }
    throw TypeError("wspolrzedna musi byc liczba lub tekstem liczby, a jest: " +
                    py::py_type_name(value));
}

geom::Coord position(const Value& item) {
    if (item.is_map()) {
        const Value* x = item.find("x");
        const Value* y = item.find("y");
        if (x == nullptr || y == nullptr) {
            throw ValueError("punkt bez wspolrzednej x lub y");
        }
        return geom::Coord{coordinate(*x), coordinate(*y)};
    }
    // Values after the second, such as a height, are ignored.
    if (item.is_sequence() && item.size() >= 2) {
        return geom::Coord{coordinate(item.at(0)), coordinate(item.at(1))};
    }
    throw ValueError("punkt musi miec dwie wspolrzedne");
}

/// The distinct positions of a ring, open (no repeated closing position).
std::vector<geom::Coord> ring(const Value& points) {
    std::vector<geom::Coord> coords;
    if (!points.is_sequence()) {
        return coords;
    }
    for (const auto& item : points.elements()) {
        const geom::Coord c = position(item);
        // Merges only neighbouring repeats; a position the ring comes back to later stays in.
        if (coords.empty() || !(coords.back() == c)) {
            coords.push_back(c);
        }
    }
    // Several closing repeats may be dropped, so (0,0), (1,1), (0,0) ends as two positions. The
    // size guard comes first because front() and back() need a non-empty vector.
    while (coords.size() > 1 && coords.front() == coords.back()) {
        coords.pop_back();
    }
    return coords;
}

bool finite_ring(const std::vector<geom::Coord>& coords) {
    return std::all_of(coords.begin(), coords.end(), [](const geom::Coord& c) {
        return std::isfinite(c.x) && std::isfinite(c.y);
    });
}

} // namespace

std::optional<geom::Geometry> polygon_from_points(const Value& points, const Value& interiors) {
    const auto shell = ring(points);
    // A position that is no finite number (a stored NaN) makes the outline
    // unusable, as a shell of too few positions does.
    if (shell.size() < 3 || !finite_ring(shell)) {
        return std::nullopt;
    }
    std::vector<std::vector<geom::Coord>> holes;
    // The default null is no sequence, so the polygon then has no holes.
    if (interiors.is_sequence()) {
        for (const auto& hole : interiors.elements()) {
            auto coords = ring(hole);
            if (coords.size() >= 3 && finite_ring(coords)) {
                holes.push_back(std::move(coords));
            }
        }
    }
    geom::Geometry polygon = geom::polygon(shell, holes);
    // An invalid outline (a bow-tie, a ring crossing itself) is made valid
    // keeping every part of its area: a zero-width buffer would keep one
    // lobe and lose the rest without a word.
    if (!polygon.is_valid()) {
        polygon = polygon.make_valid_structure();
    }
    // Three positions on one line, such as (0,0), (1,1), (2,2), pass the count check and are
    // turned away here. The negated comparison also rejects an area that is NaN.
    if (polygon.is_empty() || !(polygon.area() > 0.0)) {
        return std::nullopt;
    }
    return polygon;
}

std::optional<geom::Geometry> polygon_from_geometry_dict(const Value& structure) {
    if (!structure.is_map()) {
        return std::nullopt;
    }
    // A map without "exterior" yields an empty list, which fails the three-position check and
    // gives no polygon.
    return polygon_from_points(structure.get_or("exterior", Value::list()),
                               structure.get_or("interiors", Value()));
}

std::optional<geom::Geometry> parcel_dict_to_polygon(const Value& record) {
    if (!record.is_map()) {
        return std::nullopt;
    }
    const Value* geometry = record.find("geometry");
    // An empty or absent exterior does not end the search; the point lists below still get their
    // turn.
    if (geometry != nullptr && geometry->is_map() && py::truthy(geometry->get_or("exterior"))) {
        return polygon_from_geometry_dict(*geometry);
    }
    for (const char* key : {"_points", "points", "border_points", "geometria"}) {
        const Value* outline = record.find(key);
        if (outline == nullptr || !py::truthy(*outline)) {
            continue;
        }
        // The first non-empty key decides: if its outline is unusable the result is none, and
        // later keys are not tried.
        return outline->is_map() ? polygon_from_geometry_dict(*outline)
                                 : polygon_from_points(*outline);
    }
    return std::nullopt;
}

std::optional<geom::Geometry> db_parcel_to_polygon(const database::Dzialka& row) {
    for (const char* column : {"geometria_json", "punkty_graniczne_json"}) {
        const Value stored = row.get_or(column);
        if (!stored.is_str() || stored.as_str().empty()) {
            continue;
        }
        Value outline;
        try {
            // Only the decoding is guarded. A bad coordinate inside well-formed JSON still throws
            // to the caller.
            outline = json::parse(stored.as_str());
        } catch (const JsonDecodeError&) {
            // A column that is not JSON gives no outline: the next column is tried.
            continue;
        }
        // JSON that decodes to an empty value, such as [], counts as an unset column.
        if (!py::truthy(outline)) {
            continue;
        }
        return outline.is_map() ? polygon_from_geometry_dict(outline)
                                : polygon_from_points(outline);
    }
    return std::nullopt;
}

std::shared_ptr<Api> register_standin() {
    auto api = std::make_shared<Api>();
    // The registry and the caller share one object, so a member blanked through the returned
    // pointer is blank for those who look the module up.
    plugin::Registry::instance().provide(MODULE_NAME, api);
    return api;
}

} // namespace kal::host::shape_builders
