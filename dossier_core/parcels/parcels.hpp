#pragma once

// What the parcel mapping offers the module's other folders: a parcel
// looked up by its mapping key, and the relation groups of old and new
// parcels, each in its section below.

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/geom/geometry.hpp"
#include "common/value/value.hpp"
#include "dossier_core/preparation/records.hpp"
#include "host/database/database.hpp"

// === parcel mapping ==========================================================
//
// Point lists, polygons and the mapping number of parcels, shared among
// dossier_core's own sources (leading underscores dropped: `xy_points` is
// detail::xy_points).

namespace kal::dossier_core::detail {

/// `xy_points`: the (x, y) pairs of a stored point list, in order; items
/// that are no map with x and y, no sequence of two, or whose coordinates do
/// not convert (null, decimal comma, other text) are left out.
std::vector<geom::Coord> xy_points(const Value& points);

/// `polygon_from_points`: shape_builders' polygon_from_points of both
/// arguments, unchanged.
std::optional<geom::Geometry> polygon_from_points(const Value& points,
                                                  const Value& interiors = Value());

/// `parcel_points_from_dict`: the first set one of "_points", `points`,
/// `border_points`, `geometria`, as stored; an empty list otherwise.
Value parcel_points_from_dict(const Value& parcel);

/// `parcel_number_for_mapping`: nr, numer_dzialki or the short identifier
/// of the full identifier of a record; numer_dzialki of a `Dzialka` row;
/// trimmed, possibly empty.  The mapping key of a parcel is this number
/// unless the number repeats across precincts (see
/// `wykryj_mapowanie_dzialek_przestrzennie`).
std::string parcel_number_for_mapping(const Value& parcel);

/// The full identifier a parcel is paired by: the trimmed `id_full` of a
/// record, the trimmed `identyfikator_pelny` of a `Dzialka` row; "" without one.
std::string parcel_full_id_for_mapping(const Value& parcel);
std::string parcel_row_full_id(const kal::host::database::Dzialka& row);

/// The lookup of a parcel in anything keyed like a parcel mapping (the
/// mapping itself, the base polygons, the new state by parcel): `find` of its
/// full identifier first, then of its number (an empty one skipped); the
/// first answer that is not null, else null.  Every reader of a mapping looks
/// a parcel up through this, so a mapping keyed by numbers (every number of
/// the project unique) and one keyed by full identifiers (a number repeated
/// across precincts) read alike.
template <class Find>
auto lookup_by_parcel_key(const std::string& full_id, const std::string& number, Find&& find)
    -> decltype(find(full_id)) {
    for (const std::string* key : {&full_id, &number}) {
        if (!key->empty()) {
            if (auto found = find(*key)) {
                return found;
            }
        }
    }
    return nullptr;
}

/// lookup_by_parcel_key over a standard map: the entry's value, or null.
template <class Map>
const typename Map::mapped_type* find_by_parcel_key(const Map& map, const std::string& full_id,
                                                    const std::string& number) {
    return lookup_by_parcel_key(full_id, number,
                                [&map](const std::string& key) -> const typename Map::mapped_type* {
                                    const auto found = map.find(key);
                                    return found == map.end() ? nullptr : &found->second;
                                });
}

/// lookup_by_parcel_key over a parcel mapping (a map Value; anything else
/// has no entry).
const Value* parcel_mapping_entry(const Value& mapping, const std::string& full_id,
                                  const std::string& number);

/// Whether a key or a listed value of a parcel mapping names the parcel: it
/// is the parcel's full identifier or its number; for a parcel without a full
/// identifier also a full identifier that ends in its number.
bool mapping_key_names_parcel(const std::string& key, const std::string& full_id,
                              const std::string& number);

/// The new parcels a parcel mapping lists (its values, cleaned as
/// cleaned_parcel_mapping cleans them) that none of `new_state`'s parcels
/// is (named as mapping_key_names_parcel tells, by each parcel's full
/// identifier and number), each once, in the order the mapping lists them.
std::vector<std::string> mapped_parcels_missing_from(const Value& mapping, const Value& new_state);

/// The parcel number a mapping key names: the short identifier of a full
/// identifier, a number as it is.
std::string mapping_key_number(const std::string& key);

/// A parcel as a reader of a mapping knows it: its trimmed full identifier
/// ("" without one) and its number as the reader keys it.
struct MappedParcel {
    std::string full_id;
    std::string number;
};

/// A parcel mapping seen by number, for readers whose own data know parcels
/// by number alone (the point lists): the entry of each given parcel, found
/// as parcel_mapping_entry finds it, under the parcel's number, each listed
/// text key replaced by the number it names; a later parcel of one number
/// replaces an earlier one.  A value that is no list stays as it is; a
/// mapping that is no map is returned unchanged.
Value mapping_entries_by_number(const Value& mapping, const std::vector<MappedParcel>& parcels);

/// The first key of `keys` that names the parcel (as mapping_key_names_parcel
/// tells): its full identifier, then its number, then, for a parcel without
/// a full identifier, a full identifier ending in its number; "" when none.
std::string key_naming_parcel(const std::set<std::string>& keys, const std::string& full_id,
                              const std::string& number);

/// The parcels a project's parcel mapping (`mapowanie_dzialek_json`) moves
/// a parcel onto when its stored new state (`gml_stan_nowy_data`) no longer
/// holds it: a merged or divided parcel.  Built once per call from the
/// project's two columns; a column that is empty or does not read moves
/// nothing.
class ParcelsMovedByMapping {
public:
    explicit ParcelsMovedByMapping(const RecordRef& projekt);
    /// The new keys of the parcel's mapping entry (found as
    /// parcel_mapping_entry finds it), in order, when the new state lacks the
    /// parcel and the entry names another parcel than itself; empty otherwise.
    std::vector<std::string> onto(const std::string& full_id, const std::string& number) const;

private:
    /// The new state's parcels, read at the first parcel whose mapping entry
    /// moves it elsewhere: a project whose mapping moves nothing never reads
    /// them.
    const std::vector<MappedParcel>& new_state() const;

    RecordRef m_projekt;
    Value m_mapping;
    /// The full identifier and the number of each new-state parcel.
    mutable std::optional<std::vector<MappedParcel>> m_new_state;
    /// Whether the new state holds a list that is not empty.
    mutable bool m_has_new_state = false;
};

/// The sentence that refuses a point list or point mapping of a moved parcel
/// outside division mode, naming the parcel and the parcels it maps onto.
std::string moved_parcel_refusal(const std::string& number, const std::vector<std::string>& onto);

/// `parcel_polygon_for_mapping`: parcel_dict_to_polygon of a record,
/// db_parcel_to_polygon of anything else.
std::optional<geom::Geometry> parcel_polygon_for_mapping(const Value& parcel);

/// `oblicz_powierzchnie_z_punktow`: the area in hectares of the ring of a
/// point list (shoelace; a repeated closing point dropped; 0.0 below three).
double oblicz_powierzchnie_z_punktow(const Value& points);

} // namespace kal::dossier_core::detail

// === relation groups =========================================================
//
// Relation groups of the parcel change list: which selected old parcels and
// which new parcel numbers belong together, and the merged old and new state
// of one group.  Shared among dossier_core's own sources (leading
// underscores dropped).  Nothing here keeps state, writes or prints.

namespace kal::dossier_core::detail {

using DzialkaPtr = std::shared_ptr<const kal::host::database::Dzialka>;

/// One group of `wzde_grupy_relacji_dzialek`: old parcels tied by a shared new number, and
/// their new numbers.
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

/// `wzde_grupy_relacji_dzialek`: the selected parcels with a non-empty
/// trimmed number, each in exactly one group; parcels that share a new
/// number, directly or through a chain, in one group.  A parcel is known by
/// its full identifier (its number without one) and finds its mapping entry
/// under the full identifier first, then under its number.
std::vector<ParcelRelationGroup>
wzde_grupy_relacji_dzialek(const std::vector<DzialkaPtr>& dzialki_dotychczasowe,
                           const Value& mapowanie_dzialek);

/// `build_mapped_state_old_dzialka`: null without parcels; the parcel
/// itself for one; for more a new (unsaved) record whose `numer_dzialki`
/// and `identyfikator_pelny` are the parcels' values joined by line feeds,
/// `powierzchnia` the summed area with four decimals (empty when not above
/// 0) and `klasouzytki_json` the land uses summed per land use.
DzialkaPtr build_mapped_state_old_dzialka(const std::vector<DzialkaPtr>& dzialki);

/// `build_mapped_state_new_dzialka`: the map {nr, id_full, pow,
/// klasouzytki} merged from the new-state parcels of `dzialki_nowe_dict`
/// (a map by trimmed number) under the given numbers; nothing when none of
/// them has a non-empty parcel map.
std::optional<Value> build_mapped_state_new_dzialka(const std::vector<std::string>& mapowane_numery,
                                                    const Value& dzialki_nowe_dict);

/// `wzde_numery_dzialek_wykazu`: the selected parcels (each by its trimmed
/// full identifier, by its trimmed number without one) and the trimmed new
/// keys their mapping entries name (found as the grouping finds them).
std::set<std::string>
wzde_numery_dzialek_wykazu(const std::vector<DzialkaPtr>& dzialki_dotychczasowe,
                           const Value& mapowanie_dzialek = Value());

} // namespace kal::dossier_core::detail
