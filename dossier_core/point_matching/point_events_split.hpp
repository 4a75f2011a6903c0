#pragma once

// The events of one point mapping, made over the mapping's common base and
// new point lists, turned into the event list of one parcel over that
// parcel's own stored base points.  The events are indexed once per call by
// the coordinate keys of their points; each parcel then costs one pass over
// its base list and one over its new boundary.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/value/value.hpp"
#include "dossier_core/point_matching/point_keys.hpp"

namespace kal::dossier_core::detail {

/// The base points of one parcel as its `punkty_graniczne_json` stores them
/// (already parsed): one base-form point per element, in stored order, the
/// ring's closing point still in.  kal::TypeError for a value that is no
/// list or an element that is no record.
std::vector<Value> parcel_base_points(const Value& stored, const Value& numer_dzialki);

/// `points` without the ring's closing point: when there are two or more and
/// the first and last have the same `x` text and the same `y` text, the last
/// is dropped.
std::vector<Value> without_closing_point(std::vector<Value> points);

/// The two look-up tables of the events of one call.  A later event with the
/// same key replaces an earlier one; an event with both indexes stands in
/// both tables.
struct MappingEventIndex {
    /// Key of the event's base point (`unique_base_points[idx_baz]`).
    std::unordered_map<CoordinateKey, Value, CoordinateKeyHash> decision_map;
    /// Key of the event's new point (`new points[idx_now]`).
    std::unordered_map<CoordinateKey, Value, CoordinateKeyHash> new_coord_to_event;
};

/// The look-up tables of `events`, with their two console lines.
/// kal::IndexError for an index outside its list, kal::TypeError for an
/// index that is no whole number, kal::KeyError for a point without `x` or
/// `y`; a coordinate that is no number only leaves the event out.
MappingEventIndex index_mapping_events(const Value& events, const Value& base_points, const Value& new_points);

/// What the derivation of every parcel shares: the mapping's lists and maps
/// in their read form.
struct ParcelSplitContext {
    const MappingEventIndex* index = nullptr;
    const Value* base_points = nullptr;
    const Value* new_points = nullptr;
    /// Position of a new point to its parcel numbers (a set).
    std::unordered_map<std::int64_t, Value> point_parcels;
    /// Parcel number to the keys of its new boundary in ring order; a vertex
    /// whose values are no numbers keeps its place and meets nothing.
    std::unordered_map<std::string, std::vector<std::optional<CoordinateKey>>> boundary_orders;
    bool tryb_podzialu = false;
    /// Old parcel number to the numbers it became (a map; may be empty).
    Value relacje = Value::map();
};

/// The point-to-parcel map of the record read for the split: every key a
/// whole number, every value the set of its members (an empty set for a
/// null list when `null_is_no_parcel`).  kal::ValueError for a key that is
/// no whole number, kal::TypeError for a value that is no list or set.
std::unordered_map<std::int64_t, Value> read_point_parcels(const Value& stored, bool null_is_no_parcel = false);

/// The boundary orders of the record read for the split.  kal::ValueError
/// for a vertex that does not hold exactly two values.
std::unordered_map<std::string, std::vector<std::optional<CoordinateKey>>> read_boundary_orders(const Value& stored);

/// The event list of the parcel `numer_dzialki` whose stored base points are
/// `stored_points` (as parcel_base_points() gives them): events of the kinds
/// "match", "modified" (with `zmienione_atrybuty`), "deleted" and "new",
/// `idx_baz` a position in the parcel's list without its closing point,
/// `idx_now` as the mapping has it.  kal::KeyError for an event without
/// `typ` or a "modified" one without `idx_now`.
Value parcel_events(const Value& numer_dzialki, const std::vector<Value>& stored_points,
                    const ParcelSplitContext& context);

} // namespace kal::dossier_core::detail
