// Building version records: identifiers, object keys and version states.

#include <array>
#include <initializer_list>

#include "common/text/re.hpp"
#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "dossier_core/buildings/buildings.hpp"

namespace kal::dossier_core::detail {

namespace {

/// The first set value (Python truthiness) among the names, read by key or
/// by attribute; the choice is made on the raw values.
std::optional<Value> first_set(const BuildingRecord& building,
                               std::initializer_list<std::string_view> names) {
    // The order of the names is their priority. With id "" and id_budynku "7" the loop passes over
    // the empty text and returns "7". An id of blanks is truthy, so it stops the search, and
    // first_set_trimmed then makes it an empty text.
    for (const std::string_view name : names) {
        std::optional<Value> value = building.get(name);
        if (value && py::truthy(*value)) {
            return value;
        }
    }
    return std::nullopt;
}

/// The trimmed text of the first set value; empty when none is set.
std::string first_set_trimmed(const BuildingRecord& building,
                              std::initializer_list<std::string_view> names) {
    const std::optional<Value> value = first_set(building, names);
    return value ? text::py_strip(py::py_str(*value)) : std::string();
}

// Makes no map check, so it reads the attributes of an object record as well as the keys of a map.
std::string attribute_trimmed(const BuildingRecord& building, std::string_view name) {
    const std::optional<Value> value = building.get(name);
    return value ? py::trimmed_text(*value) : std::string();
}

const re::Regex& egib_local_id_pattern() {
    static const re::Regex pattern(R"((?:^|[.])EGiB_(.+)_\d{4}-\d{2}-\d{2}T\d{2}(?:[-:]\d{2}){2}$)",
                                   re::Flags::IgnoreCase);
    return pattern;
}

// Either end is enough here, while is_deleted_building_data asks more of a record that has only an
// end of version.
bool is_ended(const BuildingRecord& building) {
    return !building_end_version_value(building).empty() ||
           !building_end_object_value(building).empty();
}

} // namespace

bool is_map_record(const BuildingRecord& building) {
    const Value* map = building.map();
    return map != nullptr && map->is_map();
}

std::string building_identifier_value(const BuildingRecord& building) {
    // An object record gives an empty text even if it has identyfikator_budynku;
    // building_object_key reads that attribute itself.
    if (!is_map_record(building)) {
        return {};
    }
    return first_set_trimmed(building,
                             {"id", "id_budynku", "identyfikator_budynku", "identyfikator"});
}

// Both kinds of record are read here, as there is no map check. The gml id is parsed only when the
// three direct names give nothing.
std::string building_local_id_value(const BuildingRecord& building) {
    // A local id made of blanks is passed over, unlike the other rows of keys.
    for (const std::string_view name : {"lokalny_id", "lokalnyId", "gml_local_id"}) {
        std::string text = attribute_trimmed(building, name);
        if (!text.empty()) {
            return text;
        }
    }
    const std::string gml_id =
        text::py_lstrip(first_set_trimmed(building, {"gml_id", "_gml_id"}), "#");
    const std::optional<re::Match> match = egib_local_id_pattern().search(gml_id);
    if (!match) {
        return {};
    }
    // The group may consist of blanks, so the result can still be empty after a match, and
    // building_object_key then turns to the identifier.
    return text::py_strip(match->group(1).value_or(""));
}

// The prefixes keep the two kinds of id apart: local id 5 gives "local:5" and identifier 5 gives
// "id:5", which never meet in a set. Folding makes AB and ab one building.
std::string building_object_key(const BuildingRecord& building) {
    const std::string local_id = building_local_id_value(building);
    if (!local_id.empty()) {
        return "local:" + text::casefold(local_id);
    }
    const std::string identifier = is_map_record(building)
                                       ? building_identifier_value(building)
                                       : attribute_trimmed(building, "identyfikator_budynku");
    if (!identifier.empty()) {
        return "id:" + text::casefold(identifier);
    }
    return {};
}

std::string building_end_version_value(const BuildingRecord& building) {
    if (!is_map_record(building)) {
        return {};
    }
    return first_set_trimmed(building, {"koniec_wersja_obiekt", "koniecWersjaObiekt", "end_version",
                                        "koniecWersjiObiektu"});
}

std::string building_end_object_value(const BuildingRecord& building) {
    if (!is_map_record(building)) {
        return {};
    }
    // A set end of object settles the result. Even one of blanks returns here, as an empty text,
    // and the status is not read.
    if (const std::optional<Value> end =
            first_set(building, {"koniec_obiekt", "koniecObiekt", "end_object", "koniecObiektu"})) {
        return text::py_strip(py::py_str(*end));
    }
    // Only the first set name counts: a status of "active" hides a change_type of "deleted".
    const std::string status =
        text::lower(first_set_trimmed(building, {"status", "gml_status", "change_type"}));
    // The whole trimmed, lowered status must equal a word, so "Deleted " counts and "deleted
    // later" does not. The caller then gets the word itself and must not read the result as a
    // date.
    for (const char* word : {"deleted", "usuniety", "usunięty", "skasowany"}) {
        if (status == word) {
            return status;
        }
    }
    return {};
}

BuildingStateRank building_state_rank(const BuildingRecord& building, std::int64_t order) {
    if (!is_map_record(building)) {
        // A flag of -10 lies below both 0 and 1, so a record that is no map loses to any map
        // record whatever its position.
        return BuildingStateRank{-10, std::string(), -order};
    }
    // The fourth end-of-version name does not count here.
    const bool ended =
        first_set(building, {"koniec_wersja_obiekt", "koniecWersjaObiekt", "end_version"})
            .has_value() ||
        !building_end_object_value(building).empty();
    const std::optional<Value> version =
        first_set(building, {"wersja_id", "start_wersja_obiekt", "startWersjaObiekt"});
    // The version is compared as text and not trimmed, so "10" ranks below "9". Negating the order
    // lets the earlier of two equal versions win: position 0 gives 0, position 3 gives -3.
    return BuildingStateRank{ended ? 0 : 1, version ? py::py_str(*version) : std::string(), -order};
}

// Identifiers stay as written, case included, whereas active_building_keys gives folded keys with
// a prefix. The two sets are not interchangeable where only identifiers are looked up.
TextSet active_building_ids(const std::vector<BuildingRecord>& buildings) {
    TextSet out;
    for (const BuildingRecord& building : buildings) {
        if (!is_map_record(building) || is_ended(building)) {
            continue;
        }
        std::string identifier = building_identifier_value(building);
        if (!identifier.empty()) {
            out.insert(std::move(identifier));
        }
    }
    return out;
}

TextSet active_building_keys(const std::vector<BuildingRecord>& buildings) {
    TextSet out;
    for (const BuildingRecord& building : buildings) {
        if (!is_map_record(building) || is_ended(building)) {
            continue;
        }
        std::string key = building_object_key(building);
        if (!key.empty()) {
            out.insert(std::move(key));
        }
    }
    return out;
}

// An end of object decides alone. An end of version means deletion only if no active record
// carries the same building on: an ended version with local id A is not deleted while the set
// holds "local:a".
bool is_deleted_building_data(const BuildingRecord& building,
                              const std::optional<TextSet>& active_ids) {
    if (!is_map_record(building)) {
        return false;
    }
    if (!building_end_object_value(building).empty()) {
        return true;
    }
    // An absent set says nothing about other versions, so an ended version is not taken as
    // deleted. An empty set says that none is active, and then an ended version with a key or
    // identifier is deleted.
    if (!active_ids) {
        return false;
    }
    if (building_end_version_value(building).empty()) {
        return false;
    }
    const std::string key = building_object_key(building);
    const std::string identifier = building_identifier_value(building);
    if (key.empty() && identifier.empty()) {
        return false;
    }
    // Both are looked up: the set may hold object keys or identifiers.
    return active_ids->count(key) == 0 && active_ids->count(identifier) == 0;
}

std::vector<EndedBuilding> ended_buildings(const Value& buildings) {
    std::vector<EndedBuilding> out;
    if (!buildings.is_sequence()) {
        return out;
    }
    std::vector<BuildingRecord> records;
    for (const Value& building : buildings.elements()) {
        // Elements that are no maps get a record too, so that an index in records is also the
        // position in the caller's list.
        records.emplace_back(building);
    }
    // The keys of the whole list are needed before the first record is judged, since the version
    // that replaces an ended one may stand after it.
    const std::optional<TextSet> active_keys = active_building_keys(records);
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (is_deleted_building_data(records[i], active_keys)) {
            out.push_back({static_cast<std::int64_t>(i), building_identifier_value(records[i]),
                           building_local_id_value(records[i])});
        }
    }
    return out;
}

bool is_new_building_data(const BuildingRecord& building, const std::optional<TextSet>& base_ids,
                          const std::optional<TextSet>& active_ids) {
    if (!is_map_record(building) || is_deleted_building_data(building, active_ids) ||
        !building_end_version_value(building).empty()) {
        return false;
    }
    const std::string identifier = building_identifier_value(building);
    // With base ids {"7"}, identifier "7" is not new, while "8" and an empty identifier are. The
    // comparison is exact, without folding. Without base ids each record that gets this far is
    // new.
    return identifier.empty() || !base_ids || base_ids->count(identifier) == 0;
}

TextSet wzde_existing_building_ids(const std::vector<BuildingRecord>& buildings,
                                   const std::optional<TextSet>& base_ids) {
    TextSet out;
    if (!base_ids) {
        return out;
    }
    const std::optional<TextSet> active_keys = active_building_keys(buildings);
    for (const BuildingRecord& building : buildings) {
        if (!is_map_record(building) || is_deleted_building_data(building, active_keys) ||
            !building_end_version_value(building).empty()) {
            continue;
        }
        // Several records with one identifier leave a single entry in the set.
        std::string identifier = building_identifier_value(building);
        if (!identifier.empty() && base_ids->count(identifier) != 0) {
            out.insert(std::move(identifier));
        }
    }
    return out;
}

} // namespace kal::dossier_core::detail
