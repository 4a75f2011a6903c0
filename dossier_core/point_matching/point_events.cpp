/*
 * Builds the records that tell what became of a boundary point and reads their indexes back; for a
 * pair, whether the attribute list is empty alone decides between the two event types.
 */
#include <cstdint>

#include "dossier_core/point_matching/point_matching.hpp"

namespace kal::dossier_core {

Value pair_event(std::size_t idx_baz, std::size_t idx_now,
                 const std::vector<std::string>& zmienione_atrybuty) {
    if (zmienione_atrybuty.empty()) {
        return Value::map({{"typ", Value(ZDARZENIE_MATCH)},
                           {"idx_baz", Value(idx_baz)},
                           {"idx_now", Value(idx_now)}});
    }
    ValueList names;
    names.reserve(zmienione_atrybuty.size());
    for (const std::string& name : zmienione_atrybuty) {
        names.emplace_back(name);
    }
    return Value::map({{"typ", Value(ZDARZENIE_MODIFIED)},
                       {"idx_baz", Value(idx_baz)},
                       {"idx_now", Value(idx_now)},
                       {"zmienione_atrybuty", Value::list(std::move(names))}});
}

Value deleted_event(std::size_t idx_baz) {
    return Value::map({{"typ", Value(ZDARZENIE_DELETED)}, {"idx_baz", Value(idx_baz)}});
}

Value new_event(std::size_t idx_now) {
    return Value::map({{"typ", Value(ZDARZENIE_NEW)}, {"idx_now", Value(idx_now)}});
}

std::ptrdiff_t event_index(const Value& event, const char* key) {
    if (!event.is_map()) {
        return -1;
    }
    const Value* value = event.find(key);
    if (value == nullptr || !value->is_int() || value->is_big_int()) {
        return -1;
    }
    const std::int64_t index = value->as_int();
    // Negative numbers fold into -1, so a caller has one value to test. No upper bound is checked
    // here, so the caller must compare the result with the size of its list before using it.
    return index < 0 ? -1 : static_cast<std::ptrdiff_t>(index);
}

} // namespace kal::dossier_core
