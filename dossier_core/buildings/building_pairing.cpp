// Pairing of state-new building records with the project's base buildings.

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/core/errors.hpp"
#include "common/geom/geometry.hpp"
#include "common/text/text.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "dossier_core/buildings/buildings.hpp"
#include "dossier_core/detail/host_bindings.hpp"

namespace kal::dossier_core::detail {

namespace {

/// Below this overlap ratio no candidate is taken; a runner-up closer than
/// this to the best makes the choice ambiguous.
constexpr double kMinimumOverlapRatio = 0.05;
constexpr double kAmbiguityMargin = 0.05;

Value exterior_of(const Value& structure) {
    const Value* exterior = structure.find("exterior");
    return exterior != nullptr && py::truthy(*exterior) ? *exterior : Value::list();
}

std::optional<geom::Geometry> outline_polygon(const BuildingRecord& building) {
    return bound().shape_builders->polygon_from_points(building_record_geometry(building), Value());
}

std::string folded_identifier_of_row(const BuildingRecord& base) {
    const std::optional<Value> value = base.get("identyfikator_budynku");
    return text::casefold(value ? py::trimmed_text(*value) : std::string());
}

/// The database id of a base record, when it has one.
std::optional<Value> id_of(const BuildingRecord& base) {
    std::optional<Value> id = base.get("id");
    if (!id || id->is_none()) {
        return std::nullopt;
    }
    return id;
}

/// The ids of the base records already paired, found by their hash (ids
/// that cannot be hashed by a scan).
class UsedIds {
public:
    bool has(const Value& id) const {
        if (const std::optional<std::size_t> hash = hash_of(id)) {
            const auto [first, last] = m_hashed.equal_range(*hash);
            return std::any_of(first, last,
                               [&](const auto& entry) { return py::py_eq(entry.second, id); }) ||
                   std::any_of(m_other.begin(), m_other.end(),
                               [&](const Value& taken) { return py::py_eq(taken, id); });
        }
        return std::any_of(m_all.begin(), m_all.end(),
                           [&](const Value& taken) { return py::py_eq(taken, id); });
    }
    void add(const Value& id) {
        if (const std::optional<std::size_t> hash = hash_of(id)) {
            m_hashed.emplace(*hash, id);
        } else {
            m_other.push_back(id);
        }
        m_all.push_back(id);
    }

private:
    static std::optional<std::size_t> hash_of(const Value& id) {
        try {
            return py::py_hash(id);
        } catch (const Error&) {
            // An id that cannot be hashed is found by a scan of the others (see UsedIds).
            return std::nullopt;
        }
    }

    std::unordered_multimap<std::size_t, Value> m_hashed;
    std::vector<Value> m_other;
    std::vector<Value> m_all;
};

} // namespace

Value building_record_geometry(const BuildingRecord& building) {
    if (is_map_record(building)) {
        for (const std::string_view name : {"geometria", "points", "_points"}) {
            const std::optional<Value> value = building.get(name);
            if (value && py::truthy(*value)) {
                return value->is_map() ? exterior_of(*value) : *value;
            }
        }
        return Value::list();
    }
    const std::optional<Value> stored = building.get("geometria_json");
    if (!stored || !py::truthy(*stored) || !stored->is_str()) {
        return Value::list();
    }
    Value parsed;
    try {
        parsed = json::parse(stored->as_str());
    } catch (const JsonDecodeError&) {
        // A stored outline that is not JSON gives the empty point list, as no outline does.
        return Value::list();
    }
    if (parsed.is_map()) {
        return exterior_of(parsed);
    }
    return parsed.is_list() ? parsed : Value::list();
}

std::optional<std::size_t>
best_building_geometry_match(const BuildingRecord& state_building,
                             const std::vector<BuildingRecord>& candidates) {
    const std::optional<geom::Geometry> state_polygon = outline_polygon(state_building);
    if (!state_polygon) {
        return std::nullopt;
    }
    std::vector<std::pair<double, std::size_t>> scored;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const std::optional<geom::Geometry> polygon = outline_polygon(candidates[i]);
        if (!polygon) {
            continue;
        }
        try {
            const double overlap = state_polygon->intersection(*polygon).area();
            const double reference = std::min(state_polygon->area(), polygon->area());
            scored.emplace_back(reference > 0 ? overlap / reference : 0.0, i);
        } catch (const Error&) {
            // An outline the geometry library cannot intersect drops only this candidate.
            continue;
        }
    }
    if (scored.empty()) {
        return std::nullopt;
    }
    std::stable_sort(scored.begin(), scored.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    const double best = scored.front().first;
    if (best < kMinimumOverlapRatio) {
        return std::nullopt;
    }
    if (scored.size() > 1) {
        const double second = scored[1].first;
        if (second > 0 && best - second < kAmbiguityMargin) {
            return std::nullopt;
        }
    }
    return scored.front().second;
}

std::map<std::size_t, Value>
match_state_new_buildings_to_base_records(const std::vector<BuildingRecord>& base_buildings,
                                          const std::vector<BuildingRecord>& state_buildings) {
    const std::optional<TextSet> active_keys = active_building_keys(state_buildings);
    // The base records under each object key and each folded identifier,
    // in list order: the candidates of a scan of the whole list.
    std::unordered_map<std::string, std::vector<std::size_t>> by_key;
    std::unordered_map<std::string, std::vector<std::size_t>> by_identifier;
    bool base_objects_known = false;
    for (std::size_t b = 0; b < base_buildings.size(); ++b) {
        const std::string key = building_object_key(base_buildings[b]);
        base_objects_known = base_objects_known || key.rfind("local:", 0) == 0;
        by_key[key].push_back(b);
        by_identifier[folded_identifier_of_row(base_buildings[b])].push_back(b);
    }

    UsedIds used;
    std::map<std::size_t, Value> result;
    for (std::size_t i = 0; i < state_buildings.size(); ++i) {
        const BuildingRecord& state = state_buildings[i];
        if (!is_map_record(state)) {
            continue;
        }
        const bool deleted = is_deleted_building_data(state, active_keys);
        // An older version of a building that still exists is never paired.
        if (!building_end_version_value(state).empty() && !deleted) {
            continue;
        }
        std::vector<std::size_t> candidates;
        const std::string key = building_object_key(state);
        if (key.rfind("local:", 0) == 0) {
            if (const auto found = by_key.find(key); found != by_key.end()) {
                candidates = found->second;
            } else if (deleted && base_objects_known) {
                // A building the register ended before the base state has
                // no base row: none of another object stands in for it.
                continue;
            }
        }
        if (candidates.empty()) {
            const std::string identifier = building_identifier_value(state);
            if (!identifier.empty()) {
                if (const auto found = by_identifier.find(text::casefold(identifier));
                    found != by_identifier.end()) {
                    candidates = found->second;
                }
            }
        }
        // Rows taken by earlier records leave after the stage is chosen.
        std::erase_if(candidates, [&](std::size_t b) {
            const std::optional<Value> id = id_of(base_buildings[b]);
            return id && used.has(*id);
        });
        std::optional<std::size_t> match;
        if (candidates.size() == 1) {
            match = candidates.front();
        } else if (candidates.size() > 1) {
            std::vector<BuildingRecord> offered;
            for (const std::size_t b : candidates) {
                offered.push_back(base_buildings[b]);
            }
            if (const std::optional<std::size_t> best =
                    best_building_geometry_match(state, offered)) {
                match = candidates[*best];
            }
        }
        if (!match) {
            continue;
        }
        if (const std::optional<Value> id = id_of(base_buildings[*match])) {
            result.emplace(i, *id);
            used.add(*id);
        }
    }
    return result;
}

} // namespace kal::dossier_core::detail
