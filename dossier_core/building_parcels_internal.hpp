#pragma once

// The parcels of a building: by the overlap of its outline with the
// project's parcels, by the identifiers and references its attributes hold,
// the project's parcel list both are matched against, and the precinct of
// the parcels.  Shared among dossier_core's own sources.

#include <string>
#include <vector>

#include "common/value/value.hpp"
#include "dossier_core/records.hpp"

namespace kal::dossier_core::detail {

/// A parcel counts for a building when their intersection is larger than
/// this, in square metres.
inline constexpr double BUILDING_PARCEL_MIN_OVERLAP_M2 = 1.0;

/// `_parcel_ids_by_building_overlap`: the full identifiers of the parcels
/// the outline covers by more than 1 m2, the largest overlap first (ties in
/// list order), full identifiers preferred.  A parcel whose outline cannot be
/// built or compared is left out.
std::vector<std::string> parcel_ids_by_building_overlap(const Value& building_geometry, const Value& parcels);

/// `_parcel_ids_from_building_attrs`: the identifiers the attributes name,
/// then those of the parcels that answer to the references they hold (the
/// references themselves when there is no parcel list).
std::vector<std::string> parcel_ids_from_building_attrs(const Value& attrs, const Value& parcels = Value());

/// `_load_project_parcels_for_overlap`: the parcel records of the project's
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

/// `_teryt_from_parcel_identifier`: the first two dot-separated parts of
/// the identifier ("146501_1.0001"), or "".
std::string teryt_from_parcel_identifier(const Value& value);

/// The TERYT identifier the lists fall back on, from the full identifier of
/// the project's first parcel row (null without one): its first two
/// dot-separated parts as they stand, or "-" when it is empty or has fewer.
std::string teryt_of_first_parcel_row(const Value& identyfikator_pelny);

/// `_teryt_from_project_parcels`: that of the first parcel that has one.
std::string teryt_from_project_parcels(const Value& parcels);

} // namespace kal::dossier_core::detail
