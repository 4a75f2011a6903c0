// Span records of overhead lines: every kept piece of an overhead axis
// refers to the axis as it stood before its first cut (its length and pole
// stations), so that the poles' places survive any number of cuts.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <exception>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/geom/index.hpp"
#include "common/sys/hash.hpp"
#include "common/text/text.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "sketchboard/window_cutter/clipping.hpp"
#include "sketchboard/window_cutter/detail/internal.hpp"

namespace kal::sketchboard::window_cutter {

namespace {

using Point = std::pair<double, double>;

std::string trimmed(std::string text) { return kal::text::py_strip(text); }

std::string upper(std::string text) { return kal::text::upper(text); }

std::string lower(std::string text) { return kal::text::lower(text); }

/// The text of a value: empty for a missing, null, empty, zero or false one.
std::string text_of(const kal::Value* value) {
    if (value == nullptr || !kal::py::truthy(*value)) {
        return {};
    }
    return kal::py::py_str(*value);
}

// Attributes that are not a map read like a missing key, as empty text, so callers need no check
// of their own.
std::string attr_text(const kal::Value& attributes, const std::string& key) {
    return text_of(attributes.is_map() ? attributes.find(key) : nullptr);
}

// Stations and lengths go into the record with nine decimals. Values read back can therefore
// differ slightly from the computed ones, and reused_context compares them within tolerances.
double round9(double value) { return kal::py::py_round(value, 9); }

/// A stored record number (a number or numeric text); nothing otherwise.
std::optional<double> record_number(const kal::Value& record, const char* key) {
    const kal::Value* value = record.find(key);
    // A boolean is refused before the conversion, so that true cannot pass as a length or station
    // of 1. The version below is more lenient and does read true as 1.
    if (value == nullptr || value->is_bool()) {
        return std::nullopt;
    }
    return detail::stored_number(*value);
}

/// The stored version as an integer (missing: 0); nothing when it does not convert.
std::optional<long long> record_version(const kal::Value& record) {
    // Examples: 2.9 is cut to 2, the text " 3 " gives 3, and "3.0" gives nothing. A missing
    // version reads as 0 and is then compared with the current version like any other.
    const kal::Value* value = record.find("v");
    if (value == nullptr) {
        return 0;
    }
    if (value->is_bool()) {
        return value->as_bool() ? 1 : 0;
    }
    if (value->is_int() && !value->is_big_int()) {
        return value->as_int();
    }
    if (value->is_float()) {
        const double v = value->as_float();
        // The limit lies below the largest long long, about 9.22e18, so the cast further down
        // stays in range; casting a value outside it would be undefined behaviour.
        if (!std::isfinite(v) || std::fabs(v) > 9e18) {
            return std::nullopt;
        }
        return static_cast<long long>(v);
    }
    if (value->is_str()) {
        const std::string text = trimmed(value->as_str());
        if (text.empty()) {
            return std::nullopt;
        }
        std::size_t used = 0;
        try {
            const long long v = std::stoll(text, &used);
            // The conversion stops at the first character that is no digit, so the count of
            // characters used has to match the whole text: "3a" reads as 3 with one of two
            // characters used and is refused.
            return used == text.size() ? std::optional<long long>(v) : std::nullopt;
        } catch (const std::exception&) {
            // A version that is not a whole number counts as none.
            return std::nullopt;
        }
    }
    return std::nullopt;
}

bool is_simple_path(const std::vector<Point>& points) {
    try {
        std::vector<kal::geom::Coord> coords;
        for (const auto& [x, y] : points) {
            coords.push_back({x, y});
        }
        return kal::geom::line_string(coords).is_simple();
    } catch (const std::exception&) {
        // A path that cannot be tested counts as not simple.
        return false;
    }
}

// Builds the part of the record that all pieces of one axis share. The fields that belong to a
// single piece, its two stations and its geometry hash, are added by
// attach_overhead_span_clip_context.
kal::Value base_record(const std::string& context_id, double source_length,
                       const std::vector<double>& poles) {
    const detail::Bindings& host = detail::bound();
    kal::ValueList stations;
    for (double pole : poles) {
        stations.push_back(round9(pole));
    }
    return kal::Value::map({{"v", host.OVERHEAD_SPAN_CONTEXT_VERSION},
                            {"context_id", context_id},
                            {"source_length", round9(source_length)},
                            {"pole_stations", kal::Value::list(std::move(stations))}});
}

/// The reused context of an axis piece whose stored record is current.
std::optional<OverheadSpanContext> reused_context(const Entity& entity, const kal::Value& record,
                                                  const std::vector<Point>& path,
                                                  const std::vector<double>& cumulative) {
    const detail::Bindings& host = detail::bound();
    const double tol_p = host.OVERHEAD_POLE_TOLERANCE;
    const double tol_s = host.OVERHEAD_STATION_TOLERANCE;
    try {
        const std::optional<double> source_length = record_number(record, "source_length");
        const std::optional<double> s0 = record_number(record, "fragment_s0");
        const std::optional<double> s1 = record_number(record, "fragment_s1");
        const std::string inherited_id = text_of(record.find("context_id"));
        std::vector<double> stored_poles;
        const kal::Value* poles_value = record.find("pole_stations");
        // A missing or empty pole list passes this point and is refused later by the test for two
        // poles. One station that does not read as a number rejects the record as a whole, since a
        // pole left out would shift nothing but silently lose a support.
        if (poles_value != nullptr && kal::py::truthy(*poles_value)) {
            if (!poles_value->is_sequence()) {
                return std::nullopt;
            }
            for (const kal::Value& pole : *poles_value) {
                const std::optional<double> station =
                    pole.is_bool() ? std::nullopt : detail::stored_number(pole);
                if (!station) {
                    return std::nullopt;
                }
                stored_poles.push_back(*station);
            }
        }
        if (!source_length || !s0 || !s1) {
            return std::nullopt;
        }
        // From here on front() is taken as the lowest station and back() as the highest.
        const std::vector<double> poles = host.unique_stations(stored_poles);
        const double length = cumulative.back();
        const double d = std::fabs(*s1 - *s0);
        const std::optional<long long> version = record_version(record);
        if (!version || *version != host.OVERHEAD_SPAN_CONTEXT_VERSION) {
            return std::nullopt;
        }
        // The hash ties the stored stations to the geometry they were measured on. Once the piece
        // has been reshaped, its stations no longer describe it and the record must not be reused.
        if (text_of(record.find("geometry_hash")) != host.entity_geometry_hash(entity) ||
            inherited_id.empty()) {
            return std::nullopt;
        }
        const bool finite =
            std::isfinite(*source_length) && std::isfinite(*s0) && std::isfinite(*s1) &&
            std::isfinite(length) &&
            std::all_of(poles.begin(), poles.end(), [](double p) { return std::isfinite(p); });
        // The original axis must have a length and at least two poles, with the outer ones within
        // the pole tolerance of its ends. The piece must lie inside the axis, and its present
        // length must agree with its station difference: for a difference of 80 the allowance is
        // 0.08, or the station tolerance if that is larger.
        if (!finite || !(*source_length > 1e-08) || poles.size() < 2 ||
            !(poles.front() >= -tol_s) || !(poles.back() <= *source_length + tol_s) ||
            !(poles.front() <= tol_p) || !(*source_length - poles.back() <= tol_p) ||
            !(std::min(*s0, *s1) >= -tol_s) || !(std::max(*s0, *s1) <= *source_length + tol_s) ||
            !(std::fabs(length - d) <= std::max(tol_s, d * 0.001))) {
            return std::nullopt;
        }
        // A piece stored with stations 70 and 30 runs against the original axis and gets origin 70
        // and orientation -1. The base record keeps the original id, length and poles, so a
        // further cut still refers to the first axis and not to this piece.
        OverheadSpanContext context{path, cumulative, *s0, *s1 >= *s0 ? 1.0 : -1.0,
                                    base_record(inherited_id, *source_length, poles)};
        return context;
    } catch (const std::exception&) {
        // A record that does not read whole is not reused; the span's context is worked out afresh.
        return std::nullopt;
    }
}

// Fixed notation with six decimals gives equal numbers equal text, which the hashed key depends
// on. Text longer than the buffer is cut off by snprintf rather than written past its end.
std::string fixed6(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.6f", value);
    return buffer;
}

} // namespace

// Accepts a null pointer and answers false for it. The cheap tests on code, type and point count
// come before the attributes are read, and the linetype has a say only at the very end.
bool is_existing_overhead_span_axis(const Entity* entity) {
    if (entity == nullptr || entity->is_decoration || !is_active_for_cartography(entity)) {
        return false;
    }
    const std::string code = upper(trimmed(entity->gml_code));
    if (code != "SUEP" && code != "SUTP") {
        return false;
    }
    if (entity->entity_type != "LINE" && entity->entity_type != "LWPOLYLINE") {
        return false;
    }
    if (entity->points.size() < 2) {
        return false;
    }
    const kal::Value attributes =
        entity->gml_attributes.is_map() ? entity->gml_attributes : kal::Value::map();
    if (lower(trimmed(attr_text(attributes, "status"))) == "p") {
        return false;
    }
    const std::string route = lower(trimmed(attr_text(attributes, "przebieg")));
    // A stated route decides alone: " Z" is accepted and any value other than n or z is refused,
    // whatever the linetype says. Only an empty route leads on to the linetypes.
    if (!route.empty()) {
        return route == "n" || route == "z";
    }
    const detail::Bindings& host = detail::bound();
    const std::string linetype = upper(trimmed(entity->linetype));
    const std::string source_linetype =
        upper(trimmed(attr_text(attributes, host.OVERHEAD_SOURCE_LINETYPE_KEY)));
    // Either linetype is enough, so an axis drawn with another linetype is still recognised by the
    // source linetype kept in its attributes. Both are upper-cased, so the set has to hold
    // upper-case names.
    return host.OVERHEAD_NATIVE_LINETYPES.contains(linetype) ||
           host.OVERHEAD_NATIVE_LINETYPES.contains(source_linetype);
}

// Collects the poles first and then matches each axis against them, so the order of poles and axes
// in the list does not matter. The result is keyed by entity serial, and an axis that fails a test
// simply has no entry.
OverheadSpanContexts build_overhead_span_clip_contexts(const std::vector<EntityPtr>& entities) {
    const detail::Bindings& host = detail::bound();
    const double tol_p = host.OVERHEAD_POLE_TOLERANCE;
    OverheadSpanContexts contexts;
    std::vector<Point> poles;
    kal::geom::STRtree pole_index;
    for (const EntityPtr& entity : entities) {
        const std::string& type = entity->entity_type;
        if (!entity->is_decoration && is_active_for_cartography(entity.get()) &&
            upper(trimmed(entity->gml_code)) == "SUPP" &&
            (type == "INSERT" || type == "CIRCLE" || type == "POINT") && !entity->points.empty()) {
            const Point pole = entity->points.front();
            // The pole is indexed under the position it is about to take in the list, so the
            // insertion must come before the push_back; the other way round, each id would be one
            // too high.
            pole_index.insert(poles.size(),
                              kal::geom::Bounds{pole.first, pole.second, pole.first, pole.second});
            poles.push_back(pole);
        }
    }
    for (std::size_t position = 0; position < entities.size(); ++position) {
        const Entity& entity = *entities[position];
        if (!is_existing_overhead_span_axis(&entity)) {
            continue;
        }
        // One bulge beyond 1e-12 in either direction leaves the axis without a context; smaller
        // values count as straight.
        if (std::any_of(entity.bulges.begin(), entity.bulges.end(),
                        [](double b) { return std::fabs(b) > 1e-12; })) {
            continue;
        }
        auto [path, cumulative] = host.polyline_station_data(host.entity_path_points(entity));
        // The comparison is negated on purpose of form: a length that is not a number also fails
        // it and is skipped along with zero lengths.
        if (path.size() < 2 || cumulative.empty() || !(cumulative.back() > 1e-08)) {
            continue;
        }
        // Where an axis crosses itself, one place has two stations, so a pole or a cut point there
        // could not be assigned to a single one.
        if (!is_simple_path(path)) {
            continue;
        }
        const double length = cumulative.back();
        const kal::Value attributes =
            entity.gml_attributes.is_map() ? entity.gml_attributes : kal::Value::map();
        const kal::Value* stored = attributes.find(host.OVERHEAD_SPAN_CONTEXT_KEY);
        // A current record wins over a new computation, because this entity may be a piece whose
        // own ends no longer have poles. A record that fails the checks is ignored and the context
        // is worked out below.
        if (stored != nullptr && stored->is_map()) {
            if (std::optional<OverheadSpanContext> reused =
                    reused_context(entity, *stored, path, cumulative)) {
                contexts[entity.serial()] = std::move(*reused);
                continue;
            }
        }
        // Poles near the axis, in collection order: those within the axis box
        // grown by the pole tolerance are the only ones that can lie within it.
        kal::geom::Bounds box{
            std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
            -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
        // The box starts inside out, with infinite limits, so the first vertex sets all four
        // sides.
        for (const auto& [x, y] : path) {
            box.minx = std::min(box.minx, x);
            box.miny = std::min(box.miny, y);
            box.maxx = std::max(box.maxx, x);
            box.maxy = std::max(box.maxy, y);
        }
        box.minx -= tol_p;
        box.miny -= tol_p;
        box.maxx += tol_p;
        box.maxy += tol_p;
        std::vector<double> stations;
        for (std::size_t index : pole_index.query(box)) {
            const auto projected =
                host.project_point_to_polyline_station(poles[index], path, cumulative);
            // The box is only a rough filter: on a slanting axis a pole near a box corner can be
            // far from the line. The distance to the path decides here, and the station is the
            // second value of the pair.
            if (projected && projected->first <= tol_p) {
                stations.push_back(projected->second);
            }
        }
        const std::vector<double> pole_stations = host.unique_stations(stations);
        // Poles must stand at both ends. With a tolerance of 0.5 and an axis of length 100, poles
        // at 0.2, 40 and 99.7 pass, while 0.2 and 40 alone do not, as 60 would remain without a
        // closing pole.
        if (pole_stations.size() < 2 || pole_stations.front() > tol_p ||
            length - pole_stations.back() > tol_p) {
            continue;
        }
        // The position in the list keeps two axes with the same id and shape apart. It also means
        // that the context id changes when the entities are passed in another order.
        std::string key = std::to_string(position) + "|" + entity.gml_local_id + "|" +
                          host.entity_geometry_hash(entity) + "|" + fixed6(length) + "|";
        for (std::size_t i = 0; i < pole_stations.size(); ++i) {
            key += (i == 0 ? "" : ",") + fixed6(pole_stations[i]);
        }
        const std::string context_id = kal::hash::sha256_hex(key).substr(0, 20);
        // For a fresh context the axis is its own original, so origin 0 and orientation 1 leave
        // the stations as measured.
        contexts[entity.serial()] = OverheadSpanContext{
            path, cumulative, 0.0, 1.0, base_record(context_id, length, pole_stations)};
    }
    return contexts;
}

// Writes the record of a cut piece, or leaves the clone as it was when any test fails. The source
// must be the entity the contexts were built from, as it is found by serial, and the clone must
// already have its final geometry.
void attach_overhead_span_clip_context(const Entity& source, Entity& clone,
                                       const OverheadSpanContexts& contexts) {
    const auto found = contexts.find(source.serial());
    if (found == contexts.end()) {
        return;
    }
    const OverheadSpanContext& context = found->second;
    if (clone.entity_type != "LINE" && clone.entity_type != "LWPOLYLINE") {
        return;
    }
    const detail::Bindings& host = detail::bound();
    const auto [points, cumulative] = host.polyline_station_data(host.entity_path_points(clone));
    if (points.size() < 2 || cumulative.empty() || !(cumulative.back() > 1e-08)) {
        return;
    }
    const double fragment_length = cumulative.back();
    std::vector<double> stations;
    for (const Point& point : points) {
        const auto projected =
            host.project_point_to_polyline_station(point, context.path_points, context.cumulative);
        // One vertex off the axis is enough to give up: the piece is then not a plain part of the
        // axis and its stations would mean nothing.
        if (!projected || projected->first > host.OVERHEAD_STATION_TOLERANCE) {
            return;
        }
        // Converts a station on the source path to one on the original axis: with origin 70 and
        // orientation -1, a local station of 10 becomes 60.
        stations.push_back(context.station_origin +
                           context.station_orientation * projected->second);
    }
    bool forward = false;
    bool backward = false;
    for (std::size_t i = 1; i < stations.size(); ++i) {
        const double step = stations[i] - stations[i - 1];
        // Steps up to 1e-07 count as repeated points and set no direction. Stations 10, 25, 40 run
        // forward only and pass; 10, 25, 20 turn back and are refused, as is a piece that never
        // moves.
        if (std::fabs(step) > 1e-07) {
            (step > 0 ? forward : backward) = true;
        }
    }
    if ((!forward && !backward) || (forward && backward)) {
        return;
    }
    const double a0 = stations.front();
    const double a1 = stations.back();
    const double span = std::fabs(a1 - a0);
    // Catches a piece that cuts a corner although its vertices lie on the axis. Joining the ends
    // of a right-angled bend with legs of 30 and 40 gives a length of 50 against a station span of
    // 70, far beyond the allowed 0.1 percent unless the station tolerance is as large.
    if (std::fabs(fragment_length - span) >
        std::max(host.OVERHEAD_STATION_TOLERANCE, span * 0.001)) {
        return;
    }
    kal::Value record = context.base;
    // The stations keep the direction of the piece, so the first may be the larger one;
    // reused_context reads the orientation back from that order.
    record.set("fragment_s0", round9(a0));
    record.set("fragment_s1", round9(a1));
    // The hash is taken from the clone as it is now, so any later change to its geometry makes
    // this record stale.
    record.set("geometry_hash", host.entity_geometry_hash(clone));
    kal::Value attributes =
        clone.gml_attributes.is_map() ? clone.gml_attributes : kal::Value::map();
    attributes.set(host.OVERHEAD_SPAN_CONTEXT_KEY, std::move(record));
    clone.gml_attributes = std::move(attributes);
}

} // namespace kal::sketchboard::window_cutter
