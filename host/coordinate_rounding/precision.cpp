/*
 * Decides how many decimals a geometry is kept in and rounds drawing entities to that count.
 * Precision comes from recorded attributes where they are usable, and is otherwise read off the
 * coordinates or set to the default. For an entity, capturing stores the active precision that
 * later rounding looks up first, so capture has to run before the points are rounded. Register
 * objects can also be raised by a per-vertex index, whose keys are built and looked up through the
 * same text form.
 */
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "host/coordinate_rounding/coordinate_rounding.hpp"

namespace kal::host::coordinate_rounding {

namespace {

using register_features::Fallback;
using register_features::GMLObject;
using sheet_items::DxfEntity;

/// A recorded precision: a whole number from 0 to MAX_DECIMALS, given as an
/// int, an integral float or a decimal text.  Anything else records nothing.
std::optional<int> recorded_decimals(const Value* value) {
    // A bool is refused up front, so true cannot pass for a precision of 1.
    if (value == nullptr || value->is_bool()) {
        return std::nullopt;
    }
    std::optional<double> number;
    if (value->is_int()) {
        number = static_cast<double>(value->as_int());
    } else if (value->is_float()) {
        const double f = value->as_float();
        // 3.0 counts as 3, while 2.5, NaN and infinities leave `number` unset and are refused
        // below.
        if (std::isfinite(f) && std::floor(f) == f) {
            number = f;
        }
    } else if (value->is_str()) {
        try {
            number = static_cast<double>(py::py_int(value->as_str()));
        } catch (const ValueError&) {
            return std::nullopt;
        } catch (const OverflowError&) {
            return std::nullopt;
        }
    }
    // The range is checked while the number is still a double, so a huge stored integer is refused
    // before the cast to int could overflow.
    if (!number || *number < 0.0 || *number > MAX_DECIMALS) {
        return std::nullopt;
    }
    return static_cast<int>(*number);
}

std::optional<int> recorded_in(const Value& map, const char* key) {
    return map.is_map() ? recorded_decimals(map.find(key)) : std::nullopt;
}

/// The decimals of a number's shortest text, at most MAX_INFERRED_DECIMALS;
/// 0 for a non-finite number.
int decimals_of(double value) {
    if (!std::isfinite(value)) {
        return 0;
    }
    // A text without an exponent keeps ".0" after a whole number.
    if (const std::optional<int> fixed = py::fewest_places(value, MAX_INFERRED_DECIMALS)) {
        // Counts as the repr does: 1250.0 is written "1250.0" and so has 1 decimal, not 0.
        return std::max(*fixed, 1);
    }
    // 0.30000000000000004 has 17 decimals in its text and is cut to 9 here.
    return std::min(MAX_INFERRED_DECIMALS, coordinate_decimal_places(py::py_repr_float(value)));
}

std::string vertex_key(const Point& xy) {
    // The pair (5.0, 7.125) becomes "5.0 7.125". A lookup therefore needs the same doubles that
    // built the index; a vertex rounded in between gets another key.
    return py::py_repr_float(xy.first) + " " + py::py_repr_float(xy.second);
}

std::optional<Point> point_of(const Value& value) {
    // Items after the first two are ignored, so a point with a third ordinate is still readable.
    if (!value.is_sequence() || value.size() < 2 || !value.at(0).is_number() ||
        !value.at(1).is_number()) {
        return std::nullopt;
    }
    return Point{value.at(0).as_float(), value.at(1).as_float()};
}

/// Rings written straight under "interior_rings": a list of rings of pairs;
/// unreadable items are left out.
std::vector<PointList> rings_of(const Value& attributes) {
    std::vector<PointList> rings;
    const Value* stored = attributes.is_map() ? attributes.find("interior_rings") : nullptr;
    if (stored == nullptr || !stored->is_sequence()) {
        return rings;
    }
    for (const Value& ring : *stored) {
        if (!ring.is_sequence()) {
            continue;
        }
        PointList points;
        for (const Value& item : ring) {
            if (const auto point = point_of(item)) {
                points.push_back(*point);
            }
        }
        // A ring with no readable point is kept as an empty list, which adds nothing to an
        // inferred precision.
        rings.push_back(std::move(points));
    }
    return rings;
}

} // namespace

int geometry_decimals_for_gml_object(const GMLObject& obj) {
    const std::optional<Value> field = obj.get_field("geometry_coordinate_decimals");
    // An unusable field value, such as 2.5, counts as absent and lets the attribute decide.
    std::optional<int> decimals = field ? recorded_decimals(&*field) : std::nullopt;
    if (!decimals) {
        decimals = recorded_in(obj.attributes, SOURCE_GEOMETRY_DECIMALS_ATTR);
    }
    int result = decimals.value_or(DEFAULT_GEOMETRY_DECIMALS);

    const std::optional<Value> index =
        obj.value_of(VERTEX_SOURCE_DECIMALS_ATTR, Fallback::IfAbsentOrNull);
    if (index && index->is_map() && !index->empty()) {
        // Register pairs are (northing, easting); the index is keyed in drawing axes.
        const auto raise = [&](const register_features::CoordinateList& points) {
            for (const auto& [northing, easting] : points) {
                if (const auto found = vertex_index_decimals(*index, {easting, northing})) {
                    // The index can raise the result but not lower it, and one vertex is enough: a
                    // recorded 2 with a single vertex indexed at 3 gives 3 for the whole object.
                    result = std::max(result, *found);
                }
            }
        };
        raise(obj.coordinates);
        for (const auto& ring : obj.interior_rings) {
            raise(ring);
        }
    }
    return result;
}

int geometry_decimals_for_entity(const DxfEntity& ent) {
    // The active precision outranks the source one because it describes the points as they are
    // now. An unusable entry falls through to the next source.
    if (const auto active = recorded_in(ent.gml_attributes, ACTIVE_GEOMETRY_DECIMALS_ATTR)) {
        return *active;
    }
    if (const auto source = recorded_in(ent.gml_attributes, SOURCE_GEOMETRY_DECIMALS_ATTR)) {
        return *source;
    }
    if (const auto source =
            recorded_in(ent.gml_original_attributes, SOURCE_GEOMETRY_DECIMALS_ATTR)) {
        return *source;
    }
    return DEFAULT_GEOMETRY_DECIMALS;
}

int infer_coordinate_decimals(const PointList& points, const std::vector<PointList>& extra_rings,
                              int minimum) {
    // Starting from `minimum` makes it the answer for empty input too. With minimum 2, the point
    // (1.25, 7.125) gives 3.
    int result = minimum;
    const auto take = [&](const PointList& list) {
        for (const Point& point : list) {
            result = std::max({result, decimals_of(point.first), decimals_of(point.second)});
        }
    };
    take(points);
    for (const PointList& ring : extra_rings) {
        take(ring);
    }
    return result;
}

PointList canonicalize_points_for_entity(const DxfEntity& ent, const PointList& points) {
    const int decimals = geometry_decimals_for_entity(ent);
    PointList rounded;
    rounded.reserve(points.size());
    for (const Point& point : points) {
        // A non-finite ordinate cannot be rounded; it stays as it is, so that
        // one broken vertex does not fail the comparison of a whole entity.
        const double x =
            std::isfinite(point.first) ? quantize_coordinate(point.first, decimals) : point.first;
        const double y = std::isfinite(point.second) ? quantize_coordinate(point.second, decimals)
                                                     : point.second;
        rounded.emplace_back(x, y);
    }
    return rounded;
}

Value build_source_vertex_index(const PointList& stream,
                                const std::optional<std::set<Point>>& only) {
    Value index = Value::map();
    for (const Point& point : stream) {
        // Skipped before the set lookup, since NaN breaks the ordering that std::set relies on and
        // could match an unrelated pair.
        if (!std::isfinite(point.first) || !std::isfinite(point.second)) {
            continue;
        }
        if (only && only->find(point) == only->end()) {
            continue;
        }
        const int decimals = std::max(decimals_of(point.first), decimals_of(point.second));
        // Vertices at or below the default need no entry, because a missing key leaves the
        // object's precision as it was.
        if (decimals <= DEFAULT_GEOMETRY_DECIMALS) {
            continue;
        }
        const std::string key = vertex_key(point);
        // A vertex met twice, such as the closing point of a ring, shares one entry that holds the
        // larger count.
        const std::optional<int> known = recorded_in(index, key.c_str());
        if (!known || *known < decimals) {
            index.set(key, Value(decimals));
        }
    }
    return index;
}

std::optional<int> vertex_index_decimals(const Value& index, const Point& xy) {
    if (!index.is_map()) {
        return std::nullopt;
    }
    // The stored count passes the same range check as other recorded precisions, so an unusable
    // entry reads as no entry.
    return recorded_decimals(index.find(vertex_key(xy)));
}

void capture_source_geometry_precision(DxfEntity& ent) {
    if (!ent.gml_attributes.is_map()) {
        ent.gml_attributes = Value::map();
    }
    std::optional<int> decimals = recorded_in(ent.gml_attributes, SOURCE_GEOMETRY_DECIMALS_ATTR);
    if (!decimals) {
        // Inner rings take part, so a hole surveyed more finely than the outline raises the
        // precision of both.
        decimals = infer_coordinate_decimals(ent.points, rings_of(ent.gml_attributes),
                                             IMPORTED_CONTOUR_MIN_DECIMALS);
    }
    // Overwrites an earlier active value. For a point with ordinate 7.125 and no source precision
    // this stores 3, and rounding then keeps 7.125; with nothing stored, the default 2 would turn
    // it into 7.12.
    ent.gml_attributes.set(ACTIVE_GEOMETRY_DECIMALS_ATTR, Value(*decimals));
}

void canonicalize_entity_geometry_inplace(DxfEntity& ent) {
    ent.points = canonicalize_points_for_entity(ent, ent.points);
    // The cached box may stem from the unrounded points, so it has to go whenever they are
    // replaced. Rings stored in the attributes are not rounded here.
    ent.invalidate_bbox();
}

std::shared_ptr<Api> register_standin() {
    auto api = std::make_shared<Api>();
    // The registry and the caller share one object, which lets a test blank a member through the
    // returned pointer after registration.
    plugin::Registry::instance().provide<Api>(MODULE_NAME, api);
    return api;
}

} // namespace kal::host::coordinate_rounding
