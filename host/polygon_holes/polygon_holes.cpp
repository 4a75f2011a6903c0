/*
 * Reads polygon holes out of loosely shaped values, writes them back into attribute maps, and
 * swaps or tests their points. Input funnels through normalize_rings_xy, which unwraps JSON text,
 * tells one ring from a list of rings, and has ring_of check each ring point by point. The
 * attribute getter ends in that same path, while the setter stores what it is given without
 * checking it. A value of the wrong overall shape raises an error, but a bad ring inside a list is
 * only dropped. The functions keep no state of their own; register_standin puts them in the plugin
 * registry as one Api object.
 */
#include "host/polygon_holes/polygon_holes.hpp"

#include <memory>
#include <optional>
#include <string>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/geom/planar.hpp"
#include "common/value/json.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"

namespace kal::host::polygon_holes {

namespace {

// Shared by both refusals of a text: one that does not parse, and one that parses to yet another
// text.
constexpr const char* NOT_A_JSON_LIST =
    "Tekst otworów wielokąta (interior_rings) nie jest listą pierścieni w zapisie JSON";

/// A point: a list or tuple of at least two numbers, or a map with "x" and "y".
std::optional<Point> point_of(const Value& point) {
    // Other keys of the map are ignored, but a point without both "x" and "y" is no point at all.
    if (point.is_map()) {
        const Value* x = point.find("x");
        const Value* y = point.find("y");
        if (x == nullptr || y == nullptr) {
            return std::nullopt;
        }
        const auto a = kal::py::float_or_none(*x);
        const auto b = kal::py::float_or_none(*y);
        return a && b ? std::optional<Point>(Point{*a, *b}) : std::nullopt;
    }
    // Items after the second are ignored, so [1, 2, 7] reads as (1, 2).
    if (!point.is_sequence() || point.size() < 2) {
        return std::nullopt;
    }
    const auto a = kal::py::float_or_none(point.at(0));
    const auto b = kal::py::float_or_none(point.at(1));
    return a && b ? std::optional<Point>(Point{*a, *b}) : std::nullopt;
}

/// Whether the value is one ring given alone (its first item is a point).
bool is_single_ring(const Value& value) {
    if (value.empty()) {
        return false;
    }
    // Reading the first item needs a non-empty sequence: emptiness is ruled out just above, and
    // the caller has already checked for a sequence.
    const Value& first = value.at(0);
    // In [[0, 0], [2, 0], [2, 2]] the first item starts with a number, so the value is a ring. In
    // [[[0, 0], [2, 0], [2, 2]]] it starts with a list, so the value is a list of rings.
    return first.is_map() || (first.is_sequence() && first.size() >= 2 &&
                              kal::py::float_or_none(first.at(0)).has_value());
}

// Gives the open form of a ring, or nothing when the value is no sequence, an item is no point, or
// too few distinct points remain.
std::optional<Ring> ring_of(const Value& value) {
    if (!value.is_sequence()) {
        return std::nullopt;
    }
    Ring ring;
    for (const auto& item : value.elements()) {
        const auto point = point_of(item);
        // One unreadable point rejects the whole ring; skipping just that point would change the
        // shape of the hole.
        if (!point) {
            return std::nullopt;
        }
        ring.push_back(*point);
    }
    // Compares the doubles exactly and drops one closing point at most. The size check keeps a
    // lone point from being taken as its own closing point.
    if (ring.size() >= 2 && ring.front() == ring.back()) {
        ring.pop_back();
    }
    // Used for counting only. The ring returned below keeps its repeated points and their order.
    Ring distinct;
    for (const auto& p : ring) {
        bool seen = false;
        for (const auto& q : distinct) {
            seen = seen || q == p;
        }
        if (!seen) {
            distinct.push_back(p);
        }
    }
    // (0,0), (1,1), (0,0) loses its closing point, leaves two distinct points and is rejected.
    if (distinct.size() < 3) {
        return std::nullopt;
    }
    return ring;
}

// Swapping twice restores the input, which is why both axis conversions can share this function.
std::vector<Ring> swapped(const std::vector<Ring>& rings) {
    std::vector<Ring> out;
    out.reserve(rings.size());
    for (const auto& ring : rings) {
        Ring copy;
        copy.reserve(ring.size());
        for (const auto& [a, b] : ring) {
            copy.emplace_back(b, a);
        }
        out.push_back(std::move(copy));
    }
    return out;
}

} // namespace

std::vector<Ring> normalize_rings_xy(const Value& value) {
    if (value.is_none()) {
        return {};
    }
    if (value.is_str()) {
        // Rings kept as JSON text, as some stored drawings hold them.
        Value parsed;
        try {
            parsed = kal::json::parse(value.as_str());
        } catch (const kal::JsonDecodeError&) {
            throw kal::ValueError(NOT_A_JSON_LIST);
        }
        // Refusing a text within a text limits the recursion below to one step.
        if (parsed.is_str()) {
            throw kal::ValueError(NOT_A_JSON_LIST);
        }
        return normalize_rings_xy(parsed);
    }
    if (!value.is_sequence()) {
        throw kal::TypeError("Otwory wielokąta (interior_rings) muszą być listą pierścieni, a są "
                             "wartością typu " +
                             kal::py::py_type_name(value));
    }
    // Has to come before the loop, which would take each point of a lone ring for a ring and drop
    // them all.
    if (is_single_ring(value)) {
        auto ring = ring_of(value);
        // An unusable lone ring gives an empty result and no error, just like an unusable ring
        // inside a list.
        return ring ? std::vector<Ring>{std::move(*ring)} : std::vector<Ring>{};
    }
    std::vector<Ring> rings;
    for (const auto& item : value.elements()) {
        if (auto ring = ring_of(item)) {
            rings.push_back(std::move(*ring));
        }
    }
    return rings;
}

std::vector<Ring> get_attr_interior_rings_xy(const Value& attrs) {
    if (!attrs.is_map()) {
        return {};
    }
    const Value* stored = attrs.find(INTERIOR_RINGS_ATTR);
    // Letting only sequences through means the TypeError of normalize_rings_xy cannot arise from a
    // stored value.
    if (stored == nullptr || !stored->is_sequence()) {
        return {};
    }
    return normalize_rings_xy(*stored);
}

// Rings are stored as given; the rule of three distinct points is applied only when they are read
// back.
void set_attr_interior_rings_xy(Value& attrs, const std::vector<Ring>& rings) {
    if (!attrs.is_map()) {
        // Whatever a non-map value held is replaced, even when there are no rings to store.
        attrs = Value::map();
    }
    if (rings.empty()) {
        attrs.erase(INTERIOR_RINGS_ATTR);
        return;
    }
    ValueList items;
    for (const auto& ring : rings) {
        ValueList points;
        for (const auto& [x, y] : ring) {
            points.push_back(Value::list({Value(x), Value(y)}));
        }
        items.push_back(Value::list(std::move(points)));
    }
    attrs.set(INTERIOR_RINGS_ATTR, Value::list(std::move(items)));
}

std::vector<Ring> dxf_xy_rings_to_gml_ne(const std::vector<Ring>& rings) { return swapped(rings); }

std::vector<Ring> gml_ne_rings_to_dxf_xy(const std::vector<Ring>& rings) { return swapped(rings); }

// The stand-in answers by the common even-odd rule.
bool point_in_polygon_xy(const Point& point, const Ring& ring) {
    return kal::geom::point_in_ring(point.first, point.second, ring);
}

// The caller gets the same object that is passed to the registry, so members can be changed after
// registration.
std::shared_ptr<Api> register_standin() {
    auto api = std::make_shared<Api>();
    kal::plugin::Registry::instance().provide<Api>(MODULE_NAME, api);
    return api;
}

} // namespace kal::host::polygon_holes
