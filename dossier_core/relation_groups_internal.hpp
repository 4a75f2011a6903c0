#pragma once

// Relation groups of the parcel change list: which selected old parcels and
// which new parcel numbers belong together, and the merged old and new state
// of one group.  Shared among dossier_core's own sources (leading
// underscores dropped).  Nothing here keeps state, writes or prints.

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/value/value.hpp"
#include "host/database/database.hpp"

namespace kal::dossier_core::detail {

using DzialkaPtr = std::shared_ptr<const kal::host::database::Dzialka>;

/// One relation group.
struct ParcelRelationGroup {
    /// The old parcels, in the walk order of the grouping; never empty.
    std::vector<DzialkaPtr> stare;
    /// The new numbers in the order of their first discovery, no repeats;
    /// for a parcel without a mapping entry its own trimmed number.
    std::vector<std::string> nowe_numery;
    /// True when the group comes from mapping entries.
    bool jest_mapowanie = false;
};

/// The parcel mapping cleaned: trimmed old number -> its trimmed new numbers
/// (no empty texts, no repeats, in order), entries without new numbers not
/// stored; a later key trimming to the same text replaces the earlier one.  A
/// value is a list or a single text; another kind counts as no numbers.
Value cleaned_parcel_mapping(const Value& mapowanie_dzialek);

/// `_wzde_grupy_relacji_dzialek`: the selected parcels with a non-empty
/// trimmed number, each in exactly one group; parcels that share a new
/// number, directly or through a chain, in one group.  A parcel is known by
/// its full identifier (its number without one) and finds its mapping entry
/// under the full identifier first, then under its number.
std::vector<ParcelRelationGroup>
wzde_grupy_relacji_dzialek(const std::vector<DzialkaPtr>& dzialki_dotychczasowe,
                           const Value& mapowanie_dzialek);

/// `_build_mapped_state_old_dzialka`: null without parcels; the parcel
/// itself for one; for more a new (unsaved) record whose `numer_dzialki`
/// and `identyfikator_pelny` are the parcels' values joined by line feeds,
/// `powierzchnia` the summed area with four decimals (empty when not above
/// 0) and `klasouzytki_json` the land uses summed per land use.
DzialkaPtr build_mapped_state_old_dzialka(const std::vector<DzialkaPtr>& dzialki);

/// `_build_mapped_state_new_dzialka`: the map {nr, id_full, pow,
/// klasouzytki} merged from the new-state parcels of `dzialki_nowe_dict`
/// (a map by trimmed number) under the given numbers; nothing when none of
/// them has a non-empty parcel map.
std::optional<Value> build_mapped_state_new_dzialka(const std::vector<std::string>& mapowane_numery,
                                                    const Value& dzialki_nowe_dict);

/// `_wzde_numery_dzialek_wykazu`: the selected parcels (each by its trimmed
/// full identifier, by its trimmed number without one) and the trimmed new
/// keys their mapping entries name (found as the grouping finds them).
std::set<std::string>
wzde_numery_dzialek_wykazu(const std::vector<DzialkaPtr>& dzialki_dotychczasowe,
                           const Value& mapowanie_dzialek = Value());

} // namespace kal::dossier_core::detail
