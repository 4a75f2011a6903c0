#pragma once

// What the building data offers the change lists: the building records
// and versions of a project, and the parcels a building stands on, each
// in its section below.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/value/value.hpp"
#include "dossier_core/preparation/records.hpp"

// === buildings ===============================================================
//
// Building version records of the documentation: the values that identify a
// building and the life-cycle of its version, read from a state-new record
// (a map) or from a base building row (read by attribute); object keys,
// active, ended, deleted and new versions, the preference of versions; and the
// pairing of state-new records with the base rows.  Shared among
// dossier_core's own sources.

namespace kal::dossier_core::detail {

/// A building version record: a map (a state-new record) read by key, or
/// any other object read by attribute (in practice a `Budynek` row); a value
/// that is not a map is an object that lacks every attribute.
using BuildingRecord = RecordRef;

/// Whether the record is a map record.
bool is_map_record(const BuildingRecord& building);

using TextSet = std::set<std::string>;

/// `building_identifier_value`: the first set value of id, id_budynku,
/// identyfikator_budynku, identyfikator, trimmed; empty for an object record.
std::string building_identifier_value(const BuildingRecord& building);
/// `building_local_id_value`: the local id, or the one a gml id carries.
std::string building_local_id_value(const BuildingRecord& building);
/// `building_object_key`: "local:" + folded local id, else "id:" + folded
/// identifier, else empty.
std::string building_object_key(const BuildingRecord& building);
/// The end of version of a map record ("koniec_wersja_obiekt", "koniecWersjaObiekt", "end_version"
/// or "koniecWersjiObiektu"), trimmed; "" when it has none or is no map record.
std::string building_end_version_value(const BuildingRecord& building);
/// `building_end_object_value`: the end of object, or a deletion status word.
std::string building_end_object_value(const BuildingRecord& building);

/// The version preference key: (flag, version text, minus the position);
/// the greater key is the preferred version.  Texts compare code point by
/// code point (UTF-8 byte order).
struct BuildingStateRank {
    int flag = 0;
    std::string version;
    std::int64_t negated_order = 0;
    friend auto operator<=>(const BuildingStateRank&, const BuildingStateRank&) = default;
};
/// The preference key of a record: an unended one above an ended one, then the later version, then
/// the earlier position; a record that is no map ranks below all.
BuildingStateRank building_state_rank(const BuildingRecord& building, std::int64_t order = 0);

/// `active_building_ids` and `active_building_keys`: of the map records
/// that are not ended.
TextSet active_building_ids(const std::vector<BuildingRecord>& buildings);
TextSet active_building_keys(const std::vector<BuildingRecord>& buildings);

/// `is_deleted_building_data`; `active_ids` absent is null.
bool is_deleted_building_data(const BuildingRecord& building,
                              const std::optional<TextSet>& active_ids = std::nullopt);
/// A building the new state ends: its position in the new-state list, its
/// identifier (`building_identifier_value`) and its local id
/// (`building_local_id_value`).
struct EndedBuilding {
    std::int64_t idx = 0;
    std::string identifier;
    std::string local_id;
};
/// The records of the new-state building list that are marked ended
/// (`is_deleted_building_data` with the list's active object keys), in list
/// order; none for a value that is no list.
std::vector<EndedBuilding> ended_buildings(const Value& buildings);
/// Whether a map record, neither deleted nor ended in its version, is a new building: without an
/// identifier, or with one that `base_ids` (when given) lacks.
bool is_new_building_data(const BuildingRecord& building,
                          const std::optional<TextSet>& base_ids = std::nullopt,
                          const std::optional<TextSet>& active_ids = std::nullopt);
/// The identifiers of the map records in force, neither deleted nor ended in their version, that
/// `base_ids` holds; empty without `base_ids`.
TextSet wzde_existing_building_ids(const std::vector<BuildingRecord>& buildings,
                                   const std::optional<TextSet>& base_ids = std::nullopt);

// --- pairing of state-new and base buildings --------------------------------

/// `building_record_geometry`: the record's outline point list, possibly empty.
Value building_record_geometry(const BuildingRecord& building);

/// `best_building_geometry_match`: the position in `candidates` of the one
/// whose outline fits the state record clearly best; absent when none does.
/// An error of the polygon builder is not caught.
std::optional<std::size_t>
best_building_geometry_match(const BuildingRecord& state_building,
                             const std::vector<BuildingRecord>& candidates);

/// `match_state_new_buildings_to_base_records`: position in the state list
/// to the `id` of the base record paired with it.
std::map<std::size_t, Value>
match_state_new_buildings_to_base_records(const std::vector<BuildingRecord>& base_buildings,
                                          const std::vector<BuildingRecord>& state_buildings);

} // namespace kal::dossier_core::detail

// === building parcels ========================================================
//
// The parcels of a building: by the overlap of its outline with the
// project's parcels, by the identifiers and references its attributes hold,
// the project's parcel list both are matched against, and the precinct of
// the parcels.  Shared among dossier_core's own sources.

namespace kal::dossier_core::detail {

/// A parcel counts for a building when their intersection is larger than
/// this, in square metres.
inline constexpr double BUILDING_PARCEL_MIN_OVERLAP_M2 = 1.0;

/// `parcel_ids_by_building_overlap`: the full identifiers of the parcels
/// the outline covers by more than 1 m2, the largest overlap first (ties in
/// list order), full identifiers preferred.  A parcel whose outline cannot be
/// built or compared is left out.
std::vector<std::string> parcel_ids_by_building_overlap(const Value& building_geometry,
                                                        const Value& parcels);

/// `parcel_ids_from_building_attrs`: the identifiers the attributes name,
/// then those of the parcels that answer to the references they hold (the
/// references themselves when there is no parcel list).
std::vector<std::string> parcel_ids_from_building_attrs(const Value& attrs,
                                                        const Value& parcels = Value());

/// `load_project_parcels_for_overlap`: the parcel records of the project's
/// `gml_cache_json` and then `gml_stan_nowy_data`, each parcel once at the
/// place of its first occurrence and in its latest form.
Value load_project_parcels_for_overlap(const RecordRef& projekt);
/// The same list with both columns decoded whole (a list that does not
/// decode is skipped): the reference the scanning road above must agree with.
Value decoded_project_parcels(const RecordRef& projekt);

/// The records of `parcels` (a list the loader above gave) whose parcel the
/// project's stored new state (`gml_stan_nowy_data`) holds, in their order:
/// a parent parcel that a division removed is not among them.  The list
/// unchanged when the project keeps no usable new state.
Value new_state_project_parcels(const RecordRef& projekt, const Value& parcels);

/// `teryt_from_parcel_identifier`: the first two dot-separated parts of
/// the identifier ("146501_1.0001"), or "".
std::string teryt_from_parcel_identifier(const Value& value);

/// The TERYT identifier the lists fall back on, from the full identifier of
/// the project's first parcel row (null without one): its first two
/// dot-separated parts as they stand, or "-" when it is empty or has fewer.
std::string teryt_of_first_parcel_row(const Value& identyfikator_pelny);

/// `teryt_from_project_parcels`: that of the first parcel that has one.
std::string teryt_from_project_parcels(const Value& parcels);

} // namespace kal::dossier_core::detail
