#pragma once

// What the collectors of the EGiB list categories share among themselves.

#if !defined(KAL_INSIDE_DOSSIER_CORE)
#error "for kal_dossier_core and its tests only (docs/layout.md)"
#endif

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>

#include "common/value/value.hpp"
#include "dossier_core/point_matching/point_matching.hpp"
#include "host/database/database.hpp"

namespace kal::dossier_core::detail {

/// The position `index` names in a list of `size` elements: a whole number
/// (no bool) from 0 below `size`; nothing for null, anything else, and a
/// position outside the list.
std::optional<std::size_t> list_position(const Value& index, std::size_t size);

/// The checks every collector makes first: TypeError "Mapowanie punktow nie
/// jest slownikiem (...)" for a mapping that is no map, ValueError
/// MAPOWANIE_TYLKO_PRZED_PODZIALEM for a mapping of the GML before the
/// division alone unless that is allowed.
void check_mapping_record(const Value& mapowanie_dane,
                          bool zezwol_na_mapowanie_tylko_przed_podzialem);

/// The rank of a point's kind where two events meet the same point: a
/// "modified" one over a "match", a "match" over any other.
int kind_priority(const std::string& kind);

/// The list under `key` of a record, an empty list when the key is absent;
/// TypeError "... nie jest lista" for a value of another kind.
Value record_list(const Value& record, const char* key);

/// The map under `key` of a record, an empty map when the key is absent;
/// TypeError "... nie jest slownikiem" for a value of another kind.
Value record_map(const Value& record, const char* key);

/// The rounded position of a point whose `x` and `y` may be absent (read as
/// 0); nothing when a value is null or no number.  TypeError for a point
/// that is no record.
std::optional<CoordinateKey> position_absent_as_zero(const Value& pkt);

/// The rounded position of a point that must hold `x` and `y` (KeyError
/// naming the missing one); nothing when a value is null or no number.
std::optional<CoordinateKey> position_of_required(const Value& pkt);

/// The register point at `idx_baz` of `unique_base_points`: TypeError for
/// an index that is no whole number, IndexError for one outside the list (a
/// negative one included).
const Value& base_point_at(const Value& unique_base_points, const Value& idx_baz);

using PositionSet = std::unordered_set<CoordinateKey, CoordinateKeyHash>;

/// The parcel numbers the project has: every non-empty `numer_dzialki` of
/// its parcel rows, then every old and every new number of its parcel
/// mapping `mapowanie_dzialek_json` (a text that does not read, or an entry
/// of another shape, ends the reading there, silently).  Read in `session`.
Value allowed_parcel_numbers(kal::host::database::DbSession& session, const Value& projekt_id,
                             const kal::host::database::Projekt& projekt);

/// The "Numer" and "Ozn" cell texts of a point's row in the EGiB point
/// table: `id`, else `numer`, else `nr_w_operacie`; `nr_w_operacie`, else
/// `nr` (the first key present, whatever its value; empty without one).
std::pair<std::string, std::string> numer_i_oznaczenie_wykazu_egib(const Value& pkt);

} // namespace kal::dossier_core::detail
