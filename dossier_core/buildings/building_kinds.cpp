// The building change list of a building that exists only in the new state
// ("nowy"), of one that the work removes ("usuniety", "deleted") and of one
// the caller describes by hand ("reczny").

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "dossier_core/change_lists/building_change_list.hpp"
#include "dossier_core/change_lists/change_lists.hpp"
#include "dossier_core/preparation/preparation.hpp"

namespace kal::dossier_core::detail {

namespace {

/// The value under `key`, or `fallback` when the key is not in the map (a
/// key present with null keeps its null).
Value when_missing(const Value& map, std::string_view key, Value fallback) {
    const Value* value = map.is_map() ? map.find(key) : nullptr;
    return value == nullptr ? std::move(fallback) : *value;
}

/// The value under `key` when it is there and not empty (null, "", zero,
/// an empty list or map count as empty).
const Value* non_empty(const Value& map, std::string_view key) {
    const Value* value = map.is_map() ? map.find(key) : nullptr;
    return value != nullptr && py::truthy(*value) ? value : nullptr;
}

/// A key of a building description; a missing key and a null one read alike as absent.
Value spec_value(const BuildingChangeSpec& spec, std::string_view key) {
    return spec.is_map() ? spec.get_or(key) : Value();
}

/// The plain text of a value in a message: an absent value reads "None".
std::string message_text(const Value& value) { return py::py_str(value); }

bool found_record(const Value& record) { return record.is_map() && !record.empty(); }

/// The integer an index of the request converts to (as spec_index_value reads
/// it) when it lies beyond the machine integers, so below 0 or past any
/// list; nothing for an index that fits or does not convert.
std::optional<Value> integer_beyond_machine_range(const Value& idx) {
    if (!(idx.is_int() || idx.is_float() || idx.is_str())) {
        return std::nullopt;
    }
    try {
        Value integer = py::py_int_value(idx);
        if (integer.is_big_int()) {
            return integer;
        }
    } catch (const kal::Error&) {
        // Not an integer at all (NaN, infinity, "abc"): the caller says so.
    }
    return std::nullopt;
}

/// The new-state list stored in the project, read again; empty when the
/// column is empty or its text is not a JSON list.
Value stored_new_state_buildings(BuildingGeneration& generation) {
    const Value text = generation.projekt()->get_or("gml_stan_nowy_buildings");
    if (!text.is_str() || text.as_str().empty()) {
        return Value::list();
    }
    try {
        Value parsed = json::parse(text.as_str());
        return parsed.is_list() ? parsed : Value::list();
    } catch (const kal::Error&) {
        return Value::list();
    }
}

/// "-" for an empty list, else its texts joined by ", ".
std::string listed(const std::vector<std::string>& ids) {
    if (ids.empty()) {
        return "-";
    }
    std::string out;
    for (const std::string& id : ids) {
        out += (out.empty() ? "" : ", ") + id;
    }
    return out;
}

/// The state a new-state record (or the manual data) gives the new column:
/// "id" through `display_building_identifier` (of `fallback_id` when the
/// record lacks one), the rest as stored with the defaults of a new building.
BuildingStateValues new_building_state(const Value& record, const Value& shown_id) {
    BuildingStateValues state = Value::map();
    state.set("id", Value(display_building_identifier(shown_id)));
    state.set("pow_zab", when_missing(record, "powierzchnia", Value("-")));
    state.set("kond_nadz",
              kondygnacje_lub_kreska(when_missing(record, "kondygnacje_nadziemne", Value())));
    state.set("kond_podz", when_missing(record, "kondygnacje_podziemne", Value(std::int64_t{0})));
    state.set("rodzaj", when_missing(record, "rodzaj", Value("?")));
    state.set("adres", when_missing(record, "adres", Value::map()));
    return state;
}

/// The record a removed building's identifier names in the new-state list:
/// of several records under it, the one marked ended; of several versions
/// of one building, its preferred version.  ValueError where records of
/// different buildings under it are ended (named by their local ids), or
/// where none is and they are of different buildings.
Value removed_building_by_identifier(const Value& buildings, const std::string& identyfikator) {
    std::set<std::string> objects;
    std::optional<std::size_t> first;
    for (std::size_t i = 0; i < buildings.size(); ++i) {
        const Value& candidate = buildings[i];
        if (candidate.is_map() && building_identifier_value(candidate) == identyfikator) {
            first = first.value_or(i);
            objects.insert(building_object_key(candidate));
        }
    }
    if (!first) {
        return Value();
    }
    // The ended records under the identifier, by building.
    std::map<std::string, std::size_t> ended;
    std::vector<std::string> local_ids;
    for (const EndedBuilding& building : ended_buildings(buildings)) {
        if (building.identifier != identyfikator) {
            continue;
        }
        const auto position = static_cast<std::size_t>(building.idx);
        const std::string key = building_object_key(buildings[position]);
        const auto [it, added] = ended.emplace(key, position);
        if (added) {
            local_ids.push_back(building.local_id.empty() ? std::string("(bez lokalnyId)")
                                                          : building.local_id);
        } else if (building_state_rank(buildings[position], building.idx) >
                   building_state_rank(buildings[it->second],
                                       static_cast<std::int64_t>(it->second))) {
            it->second = position;
        }
    }
    if (ended.size() > 1) {
        std::string named;
        for (const std::string& local_id : local_ids) {
            named += (named.empty() ? "" : ", ") + local_id;
        }
        throw ValueError("Identyfikator " + identyfikator +
                         " nosi w stanie nowym więcej niż jeden budynek oznaczony jako usunięty "
                         "(lokalnyId: " +
                         named +
                         "): wskaż usunięty budynek przez \"idx\", jego pozycję na liście "
                         "budynków stanu nowego (kalviron project show)");
    }
    if (ended.size() == 1) {
        return buildings[ended.begin()->second];
    }
    // Versions of one building share its object key; records of
    // different buildings under one identifier leave the choice open.
    if (objects.size() > 1) {
        throw ValueError("Identyfikator " + identyfikator +
                         " nosi w stanie nowym więcej niż jeden budynek (różnych budynków: " +
                         std::to_string(objects.size()) +
                         "): wskaż usunięty budynek przez \"idx\", jego pozycję na liście "
                         "budynków stanu nowego");
    }
    return buildings[*first];
}

} // namespace

BuildingChangeData building_data_nowy(BuildingGeneration& generation,
                                      const BuildingChangeSpec& spec) {
    const Value idx = spec_value(spec, "idx");
    Value identyfikator = spec_value(spec, "id");
    Value record;
    if (!idx.is_none()) {
        const Value buildings = stored_new_state_buildings(generation);
        if (!idx.is_int()) {
            throw ValueError("Niepoprawny indeks budynku nowego: " + message_text(idx));
        }
        const auto count = static_cast<std::int64_t>(buildings.size());
        if (idx.is_big_int()) {
            // Beyond the machine integers, below 0 or past any list.
            throw ValueError("Indeks budynku " + message_text(idx) +
                             " poza zakresem (max: " + std::to_string(count - 1) + ")");
        }
        const std::int64_t position = idx.as_int();
        if (position < 0 || position >= count) {
            throw ValueError("Indeks budynku " + std::to_string(position) +
                             " poza zakresem (max: " + std::to_string(count - 1) + ")");
        }
        record = buildings[static_cast<std::size_t>(position)];
        const Value* id = non_empty(record, "id");
        identyfikator = id != nullptr ? *id : Value("NOWY_" + std::to_string(position));
        console::progress(
            "[NOWY BUDYNEK] idx=" + std::to_string(position) +
            ", id=" + message_text(identyfikator) +
            ", rodzaj=" + message_text(when_missing(record, "rodzaj", Value("?"))) +
            ", powierzchnia=" + message_text(when_missing(record, "powierzchnia", Value("?"))));
    } else if (identyfikator.is_str()) {
        const auto& active = generation.index().active_by_id;
        const auto it = active.find(identyfikator.as_str());
        if (it != active.end()) {
            record = it->second;
        }
    }
    if (!found_record(record)) {
        throw ValueError("Nie znaleziono budynku " + message_text(identyfikator) +
                         " (idx=" + message_text(idx) + ") w stanie nowym");
    }

    BuildingChangeData data;
    data.kind = "nowy";
    data.old_state = empty_building_state();
    const Value* id = non_empty(record, "id");
    data.new_state = new_building_state(record, id != nullptr ? *id : identyfikator);
    NewStateParcelSearch how;
    how.per_reference_guard = false;
    how.vertex_fallback = true;
    how.log_matches = true;
    how.references_tag = "[NOWY BUDYNEK]";
    how.failure_tag = "[BLAD pobierania dzialek ze stanu nowego]";
    how.stack_trace = true;
    search_new_state_parcels(generation, record, data.new_parcel_ids, how);
    console::progress("[NOWY BUDYNEK] Stan dotychczasowy: -, dzialki stanu nowego: " +
                      listed(data.new_parcel_ids));
    data.new_state_record = record;
    data.deleted_in_new_state = false;
    return data;
}

BuildingChangeData building_data_usuniety(BuildingGeneration& generation,
                                          const BuildingChangeSpec& spec) {
    const Value idx = spec_value(spec, "idx");
    Value identyfikator = spec_value(spec, "id");
    const Value& buildings = generation.index().buildings;
    Value record;
    if (!idx.is_none()) {
        const std::optional<std::int64_t> position = spec_index_value(idx);
        const auto count = static_cast<std::int64_t>(buildings.size());
        if (!position) {
            if (const std::optional<Value> beyond = integer_beyond_machine_range(idx)) {
                throw ValueError("Indeks budynku usunietego " + message_text(*beyond) +
                                 " poza zakresem (max: " + std::to_string(count - 1) + ")");
            }
            throw ValueError("Niepoprawny indeks budynku usunietego: " + message_text(idx));
        }
        if (*position < 0 || *position >= count) {
            throw ValueError("Indeks budynku usunietego " + std::to_string(*position) +
                             " poza zakresem (max: " + std::to_string(count - 1) + ")");
        }
        record = buildings[static_cast<std::size_t>(*position)];
        identyfikator = when_missing(record, "id", Value("USUNIETY_" + std::to_string(*position)));
        console::progress("[USUNIETY BUDYNEK] idx=" + std::to_string(*position) +
                          ", id=" + message_text(identyfikator));
    } else if (py::truthy(identyfikator) && identyfikator.is_str()) {
        record = removed_building_by_identifier(buildings, identyfikator.as_str());
        if (found_record(record) &&
            !is_deleted_building_data(record,
                                      std::optional<TextSet>(generation.index().active_keys))) {
            module_state().ostrzezenia_wzde_budynku.push_back(
                "budynek " + identyfikator.as_str() +
                ": rekord stanu nowego o tym identyfikatorze nie jest oznaczony jako usunięty, a "
                "wykaz podaje "
                "budynek jako usunięty");
        }
    }
    if (!found_record(record)) {
        throw ValueError("Nie znaleziono budynku usunietego " + message_text(identyfikator) +
                         " w stanie nowym");
    }

    BuildingChangeData data;
    const Value typ = spec_value(spec, "typ");
    data.kind = typ.is_str() ? typ.as_str() : std::string("usuniety");
    BuildingStateValues old_state = Value::map();
    old_state.set("id",
                  Value(display_building_identifier(when_missing(record, "id", identyfikator))));
    old_state.set("pow_zab", Value(format_building_area_value(
                                 when_missing(record, "powierzchnia", Value("-")),
                                 when_missing(record, "geometria", Value::list()))));
    old_state.set("kond_nadz",
                  kondygnacje_lub_kreska(when_missing(record, "kondygnacje_nadziemne", Value())));
    old_state.set("kond_podz",
                  when_missing(record, "kondygnacje_podziemne", Value(std::int64_t{0})));
    const Value* rodzaj = non_empty(record, "rodzaj");
    const Value* rodzaj_kod = non_empty(record, "rodzaj_kod");
    old_state.set("rodzaj", rodzaj != nullptr       ? *rodzaj
                            : rodzaj_kod != nullptr ? *rodzaj_kod
                                                    : Value("?"));
    old_state.set("adres", when_missing(record, "adres", Value::map()));
    data.old_state = std::move(old_state);
    data.new_state = empty_building_state();
    NewStateParcelSearch how;
    how.per_reference_guard = false;
    how.vertex_fallback = false;
    how.log_matches = false;
    how.references_tag = "[USUNIETY BUDYNEK]";
    how.failure_tag = "[BLAD pobierania dzialek usunietego budynku]";
    how.stack_trace = false;
    how.new_state_only = false;
    search_new_state_parcels(generation, record, data.old_parcel_ids, how);
    console::progress("[USUNIETY BUDYNEK] Stan nowy: -");
    data.new_state_record = Value();
    data.deleted_in_new_state = false;
    return data;
}

BuildingChangeData building_data_reczny(const BuildingChangeSpec& spec) {
    const Value dane = when_missing(spec, "dane", Value::map());
    if (!dane.is_map()) {
        throw ValueError("Dane budynku recznego (\"dane\") musza byc slownikiem, a sa: " +
                         message_text(dane));
    }
    BuildingChangeData data;
    data.kind = "reczny";
    data.old_state = empty_building_state();
    data.new_state = new_building_state(dane, when_missing(dane, "id", Value("NOWY")));
    data.new_state_record = Value();
    data.deleted_in_new_state = false;
    return data;
}

BuildingChangeData building_change_data(BuildingGeneration& generation,
                                        const BuildingChangeSpec& spec) {
    const Value typ = spec_value(spec, "typ");
    const std::string kind = typ.is_str() ? typ.as_str() : std::string();
    if (typ.is_str() && kind == "baza") {
        return building_data_baza(generation, spec);
    }
    if (typ.is_str() && kind == "nowy") {
        return building_data_nowy(generation, spec);
    }
    if (typ.is_str() && (kind == "usuniety" || kind == "deleted")) {
        return building_data_usuniety(generation, spec);
    }
    if (typ.is_str() && kind == "reczny") {
        return building_data_reczny(spec);
    }
    throw ValueError("Nieznany typ budynku: " + message_text(typ));
}

} // namespace kal::dossier_core::detail
