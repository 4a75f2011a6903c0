#include "host/polygon_holes/polygon_holes.hpp"

#include <memory>
#include <optional>
#include <string>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"

namespace kal::host::polygon_holes {

namespace {

std::optional<double> coordinate(const Value& value) {
    if (value.is_bool() || value.is_int() || value.is_float()) {
        return value.as_float();
    }
    if (value.is_str()) {
        try {
            return kal::py::py_float(value.as_str());
        } catch (const kal::ValueError&) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<Ring> ring_of(const Value& value) {
    if (!value.is_sequence()) {
        return std::nullopt;
    }
    Ring ring;
    for (const auto& point : value.elements()) {
        if (!point.is_sequence() || point.size() < 2) {
            return std::nullopt;
        }
        const auto x = coordinate(point.at(0));
        const auto y = coordinate(point.at(1));
        if (!x || !y) {
            return std::nullopt;
        }
        ring.emplace_back(*x, *y);
    }
    if (ring.size() >= 2 && ring.front() == ring.back()) {
        ring.pop_back();
    }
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
    if (distinct.size() < 3) {
        return std::nullopt;
    }
    return ring;
}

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
    if (!value.is_sequence()) {
        throw kal::TypeError("interior rings must be a list, not '" + kal::py::py_type_name(value) +
                             "'");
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
    if (stored == nullptr || !stored->is_sequence()) {
        return {};
    }
    return normalize_rings_xy(*stored);
}

void set_attr_interior_rings_xy(Value& attrs, const std::vector<Ring>& rings) {
    if (!attrs.is_map()) {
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

std::shared_ptr<Api> register_standin() {
    auto api = std::make_shared<Api>();
    kal::plugin::Registry::instance().provide<Api>(MODULE_NAME, api);
    return api;
}

} // namespace kal::host::polygon_holes
