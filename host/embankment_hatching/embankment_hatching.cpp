/*
 * Relates the top ends of a slope to its outline by finding the outline vertex nearest to each
 * end. The split walks the ring between two such vertices, while the other checks measure how far
 * stored ends lie from them or from the values at import. Attribute values pass through point_of,
 * which yields no point for malformed data, so bad attributes lead to false or to no finding. Two
 * limits apply: 1e-6 tells whether an end is unchanged, SKARPA_TOP_VERTEX_TOL whether it sits on a
 * vertex.
 */
#include "host/embankment_hatching/embankment_hatching.hpp"

#include <cmath>
#include <limits>

#include "common/core/plugin.hpp"

namespace kal::host::embankment_hatching {

namespace {

constexpr const char* START_KEY = "poczatek_gory_skarpy";
constexpr const char* END_KEY = "koniec_gory_skarpy";

// Reads the first two elements and ignores further ones, so a triple with a height still gives its
// x and y.
std::optional<Point> point_of(const Value& value) {
    if (!value.is_sequence() || value.size() < 2) {
        return std::nullopt;
    }
    const auto number = [](const Value& v) -> std::optional<double> {
        if (v.is_int() || v.is_float()) {
            return v.as_float();
        }
        return std::nullopt;
    };
    const auto x = number(value.at(0));
    const auto y = number(value.at(1));
    if (!x || !y) {
        return std::nullopt;
    }
    return Point{*x, *y};
}

std::optional<Point> attr_point(const Value& attrs, const char* key) {
    if (!attrs.is_map()) {
        return std::nullopt;
    }
    const Value* value = attrs.find(key);
    return value == nullptr ? std::nullopt : point_of(*value);
}

// The strict comparison lets the lowest index win a tie: (5, 0) between (0, 0) and (10, 0) gives
// the first. An empty ring gives 0, which is no valid index, so callers check for emptiness first.
std::size_t nearest_vertex(const PointList& ring, const Point& point) {
    std::size_t best = 0;
    double best_distance = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const double d = std::hypot(ring[i].first - point.first, ring[i].second - point.second);
        if (d < best_distance) {
            best_distance = d;
            best = i;
        }
    }
    return best;
}

double distance(const Point& a, const Point& b) {
    return std::hypot(a.first - b.first, a.second - b.second);
}

bool same(const Point& a, const Point& b) { return distance(a, b) <= 1e-6; }

} // namespace

std::pair<PointList, PointList> split_polygon_into_directed_top_bottom(const PointList& ring,
                                                                       const Point& start,
                                                                       const Point& end) {
    if (ring.size() < 3) {
        return {};
    }
    const std::size_t n = ring.size();
    const std::size_t a = nearest_vertex(ring, start);
    const std::size_t b = nearest_vertex(ring, end);
    PointList top;
    // The exit test follows the push so that vertex b is included. The modulo wraps past the last
    // vertex: with n = 4, a = 2 and b = 0 the top takes 2, 3, 0 and the bottom 0, 1, 2. If a
    // equals b, each line holds that single vertex.
    for (std::size_t i = a;; i = (i + 1) % n) {
        top.push_back(ring[i]);
        if (i == b) {
            break;
        }
    }
    PointList bottom;
    for (std::size_t i = b;; i = (i + 1) % n) {
        bottom.push_back(ring[i]);
        if (i == a) {
            break;
        }
    }
    return {std::move(top), std::move(bottom)};
}

bool skarpa_top_is_source_data(const Value& original_attrs, const Point& start, const Point& end) {
    const auto s = attr_point(original_attrs, START_KEY);
    const auto e = attr_point(original_attrs, END_KEY);
    return s && e && same(*s, start) && same(*e, end);
}

std::vector<OffVertexFinding> skarpa_top_off_vertex(const PointList& ring, const Value& start_value,
                                                    const Value& end_value) {
    std::vector<OffVertexFinding> findings;
    if (ring.empty()) {
        return findings;
    }
    const std::pair<const char*, const Value*> ends[] = {{START_KEY, &start_value},
                                                         {END_KEY, &end_value}};
    for (const auto& [key, value] : ends) {
        const auto point = point_of(*value);
        if (!point) {
            continue;
        }
        const Point& vertex = ring[nearest_vertex(ring, *point)];
        const double d = distance(*point, vertex);
        // A distance equal to the tolerance still counts as on the vertex.
        if (d > SKARPA_TOP_VERTEX_TOL) {
            findings.push_back({*point, vertex, d, key});
        }
    }
    return findings;
}

std::set<std::string> source_off_vertex_top_keys(const Value& original_attrs,
                                                 const PointList& original_ring,
                                                 const Value& attrs) {
    std::set<std::string> keys;
    if (original_ring.empty()) {
        return keys;
    }
    for (const char* key : {START_KEY, END_KEY}) {
        const auto before = attr_point(original_attrs, key);
        const auto now = attr_point(attrs, key);
        // An end counts only if it is present in both maps and has not moved; one that was edited
        // since import is left out even if it is still off a vertex.
        if (!before || !now || !same(*before, *now)) {
            continue;
        }
        // Measured against the ring at import, so later changes to the outline have no influence.
        if (distance(*before, original_ring[nearest_vertex(original_ring, *before)]) >
            SKARPA_TOP_VERTEX_TOL) {
            keys.insert(key);
        }
    }
    return keys;
}

// The caller receives the same object that goes to the registry, not a copy of it.
std::shared_ptr<Api> register_standin() {
    auto api = std::make_shared<Api>();
    kal::plugin::Registry::instance().provide<Api>(MODULE_NAME, api);
    return api;
}

} // namespace kal::host::embankment_hatching
