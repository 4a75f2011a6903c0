#pragma once

// PointMappingEvent: what happened to one boundary point between the base
// state and the new state, as a record over a base point list and a new
// point list.  Writers insert the keys in the order `typ`, `idx_baz`,
// `idx_now`, `zmienione_atrybuty`; a key that does not belong to the kind is
// absent, never present with an absent value.  "match" never carries
// `zmienione_atrybuty`, "modified" always does.

#include <cstddef>
#include <string>
#include <vector>

#include "common/value/value.hpp"

namespace kal::dossier_core {

inline constexpr const char* ZDARZENIE_MATCH = "match";
inline constexpr const char* ZDARZENIE_MODIFIED = "modified";
inline constexpr const char* ZDARZENIE_DELETED = "deleted";
inline constexpr const char* ZDARZENIE_NEW = "new";
inline constexpr const char* ZDARZENIE_NEW_PODZIALOWY = "new_podzialowy";

/// The event of a paired point: "match" with `idx_baz` and `idx_now` when
/// `zmienione_atrybuty` is empty, else "modified" carrying the list.
Value pair_event(std::size_t idx_baz, std::size_t idx_now, const std::vector<std::string>& zmienione_atrybuty);

/// A "deleted" event: `typ` and `idx_baz` only.
Value deleted_event(std::size_t idx_baz);

/// A "new" event: `typ` and `idx_now` only.
Value new_event(std::size_t idx_now);

/// The `idx_baz` or `idx_now` of an event as a position, or -1 when the
/// event lacks the key or holds no whole number (a bool does not count).
std::ptrdiff_t event_index(const Value& event, const char* key);

} // namespace kal::dossier_core
