// The land-change list, first half: the subject parcels' old states beside
// the new-state parcels of the project's result GML, grouped by division.

#include <algorithm>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/value/json.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "dossier_core/change_lists/detail/internal.hpp"
#include "dossier_core/detail/host_bindings.hpp"
#include "dossier_core/landuse/land_use_area_check.hpp"
#include "dossier_core/landuse/landuse.hpp"
#include "dossier_core/parcels/parcels.hpp"
#include "dossier_core/preparation/project_record.hpp"
#include "dossier_core/preparation/records.hpp"
#include "dossier_core/sources/gml_sources.hpp"
#include "dossier_core/sources/parcel_state_index.hpp"
#include "dossier_core/sources/source_checks.hpp"
#include "dossier_core/sources/state_index.hpp"

namespace kal::dossier_core::detail {

namespace {

namespace db = kal::host::database;

std::string text_of(const Value& value) { return py::text_or_empty(value); }

/// A parcel number as it is compared: its text trimmed of surrounding blanks.
std::string number_of(const Value& value) { return py::trimmed_text(value); }

std::string joined(const std::vector<std::string>& items, const std::string& separator = ", ") {
    std::string out;
    for (const std::string& item : items) {
        out += (out.empty() ? "" : separator) + item;
    }
    return out;
}

/// The parcel numbers of a mapping value, trimmed, empty ones left out: a
/// list gives its elements, a single text (or number) the one number it
/// holds; an absent value or a map nothing.
std::vector<std::string> mapped_values(const Value& value) {
    std::vector<std::string> out;
    const auto add = [&out](const Value& item) {
        if (!item.is_none()) {
            std::string number = number_of(Value(item.is_str() ? item.as_str() : py::py_str(item)));
            if (!number.empty()) {
                out.push_back(std::move(number));
            }
        }
    };
    if (value.is_none() || value.is_map()) {
        return out;
    }
    if (value.is_sequence()) {
        for (const Value& item : value) {
            add(item);
        }
        return out;
    }
    add(value);
    return out;
}

/// The entry `key` of a state map; ValueError when the state lacks it.
const Value& required(const Value& state, const char* key, const std::string& what) {
    return required_entry(state, key, what);
}

/// The land-use rows of `rows` whose area is greater than the negligible one.
Value without_negligible(const Value& rows) {
    Value kept = Value::list();
    if (!rows.is_sequence()) {
        return kept;
    }
    for (const Value& row : rows) {
        const Value area = row.is_map() ? row.get_or("area", Value("")) : Value("");
        if (safe_float(area) > NEGLIGIBLE_LAND_USE_AREA) {
            kept.push_back(row);
        }
    }
    return kept;
}

/// The parcel numbers of a list of parcels, as the console lines show them.
std::string numbers_of(const std::vector<Value>& parcels) {
    std::vector<std::string> out;
    for (const Value& parcel : parcels) {
        out.push_back(parcel["nr"].as_str());
    }
    return "[" + joined(out) + "]";
}

/// The old parcels by trimmed number, in the order of their first appearance.
struct OldParcelsByNumber {
    std::vector<std::pair<std::string, Value>> stare_by_nr;
    std::unordered_map<std::string, std::size_t> stare_index;
};

/// The parcel mapping by trimmed old number (or full identifier, as keyed):
/// the numbers each entry lists, in order.
using MappingByNumber = std::map<std::string, std::vector<std::string>>;

/// The new-state parcels a mapping chooses, each with the mapped text that
/// named it (a number or a full identifier, as the mapping lists it).
struct MappedNewParcels {
    std::vector<Value> records;
    std::vector<std::string> named_by;
};

/// The new parcels split into successors of a division and the rest.
struct SuccessorSplit {
    std::map<std::string, std::vector<Value>> ulomki_grupy;
    std::vector<Value> pelne;
};

/// Announces the run on the console.
void print_banner() {
    console::progress("");
    console::progress(std::string(60, '='));
    console::progress("[WYKAZ ZMIAN GRUNTOWYCH v5] Generowanie wykazu zmian gruntowych");
    console::progress(std::string(60, '='));
}

/// The project's parcel mapping, "{}" when the column is empty.
Value project_mapping(const db::Projekt& projekt) {
    const Value mapping_text = projekt.get_or("mapowanie_dzialek_json");
    const std::string mapping_json =
        mapping_text.is_str() && !mapping_text.as_str().empty() ? mapping_text.as_str() : "{}";
    return json_column_text(RecordRef(projekt), "mapowanie_dzialek_json", mapping_json);
}

/// The parcel numbers of the cached base state; a failure ends the reading.
std::set<std::string> base_parcel_numbers(const db::Projekt& projekt) {
    std::set<std::string> bazowe_numery;
    // The numbers come from the texts the list's index keeps, else from a
    // walk of its keys, else from the decoded list.
    const std::optional<detail::IndexedParcelList> indexed =
        detail::IndexedParcelList::open(RecordRef(projekt), "gml_cache_json");
    const std::optional<std::set<std::string>> kept =
        indexed ? indexed->field_texts("nr") : std::nullopt;
    if (kept) {
        for (const std::string& number : *kept) {
            if (!number.empty()) {
                bazowe_numery.insert(number);
            }
        }
    } else if (indexed) {
        indexed->for_each_keys([&](std::size_t, const Value& keys) {
            const Value* nr = keys.find("nr");
            std::string number = number_of(nr != nullptr ? *nr : Value());
            if (!number.empty()) {
                bazowe_numery.insert(std::move(number));
            }
        });
    }
    const Value cache_text = indexed ? Value() : projekt.get_or("gml_cache_json");
    if (cache_text.is_str() && !cache_text.as_str().empty()) {
        try {
            const Value cache = json::parse(cache_text.as_str());
            if (cache.is_list()) {
                for (const Value& record : cache) {
                    if (!record.is_map()) {
                        break;
                    }
                    std::string nr = number_of(record.get_or("nr"));
                    if (!nr.empty()) {
                        bazowe_numery.insert(std::move(nr));
                    }
                }
            }
        } catch (const kal::Error&) {
        }
    }
    console::progress("[WYKAZ v5] Bazowych dzialek w cache: " +
                      std::to_string(bazowe_numery.size()));
    return bazowe_numery;
}

/// The new-state parcels whose numbers the base state lacks; only those
/// states are decoded, and none when `told_only` (a mapping chooses).
std::vector<Value> parcels_not_in_base(const ParcelStates& post_states, const std::string& what,
                                       const std::set<std::string>& bazowe_numery, bool told_only) {
    std::vector<Value> dzialki_nowe_list;
    post_states.for_each_active(what, [&](const ActiveStateFields& fields) {
        if (bazowe_numery.count(number_of(Value(fields.nr))) == 0) {
            if (!told_only) {
                dzialki_nowe_list.push_back(post_states.active_state(fields));
            }
            console::progress("[WYKAZ v5] NOWA dzialka: " + fields.nr + " pow=" + fields.pow +
                              " punktow=" + std::to_string(fields.points) +
                              " klasouzytkow=" + std::to_string(fields.land_uses));
        } else {
            console::progress("[WYKAZ v5] (pomijam istniejaca: " + fields.nr + ")");
        }
    });
    return dzialki_nowe_list;
}

/// The project's subject parcels; an error when there are none.
std::vector<std::shared_ptr<db::Dzialka>> subject_parcels(db::DbSession& session,
                                                          const Value& projekt_id) {
    std::vector<std::shared_ptr<db::Dzialka>> dzialki_stare =
        session.query<db::Dzialka>()
            .filter(db::col("projekt_id") == projekt_id)
            .filter(db::col("czy_przedmiotowa") == Value(true))
            .all();
    if (dzialki_stare.empty()) {
        throw ValueError("Brak dzialek przedmiotowych w projekcie!\n"
                         "Dodaj dzialki przedmiotowe w zakladce Operat.");
    }
    return dzialki_stare;
}

/// The project's mapping by trimmed old number, as every parcel number is
/// compared; an error when the mapping is no map.
MappingByNumber mapping_by_old_number(const db::Projekt& projekt, const Value& mapping) {
    if (!mapping.is_map()) {
        throw ValueError(opis_kolumny(RecordRef(projekt), "mapowanie_dzialek_json") +
                         ": mapowanie dzialek projektu nie jest slownikiem JSON (jest " +
                         rodzaj_wartosci(mapping) + ").");
    }
    MappingByNumber mapping_by_number;
    for (const std::string& key : mapping.keys()) {
        std::vector<std::string>& into = mapping_by_number[number_of(Value(key))];
        for (std::string& number : mapped_values(mapping[key])) {
            into.push_back(std::move(number));
        }
    }
    return mapping_by_number;
}

/// The new-state parcels that the mapping names for the subject parcels;
/// an error when the mapping names none or names one the new state lacks.
MappedNewParcels mapped_new_parcels(const MappingByNumber& mapping_by_number,
                                    const std::vector<std::shared_ptr<db::Dzialka>>& dzialki_stare,
                                    const ParcelStates& post_states, const std::string& what) {
    std::set<std::string> mapped_numbers;
    for (const auto& dzialka : dzialki_stare) {
        const std::string numer = number_of(dzialka->get_or("numer_dzialki"));
        const std::vector<std::string>* listed =
            numer.empty()
                ? nullptr
                : find_by_parcel_key(mapping_by_number, parcel_row_full_id(*dzialka), numer);
        if (listed == nullptr) {
            continue;
        }
        mapped_numbers.insert(listed->begin(), listed->end());
    }
    if (mapped_numbers.empty()) {
        throw ValueError("Brak mapowania dzialek przedmiotowych do podzialu.");
    }
    MappedNewParcels chosen;
    std::set<std::string> found;
    post_states.for_each_active(what, [&](const ActiveStateFields& fields) {
        if (!fields.has_nr) {
            // The state lacks "nr": the error of a missing entry.
            static_cast<void>(
                required(Value::map(), "nr", "dzialce " + fields.key + " stanu nowego"));
        }
        const std::string named = key_naming_parcel(mapped_numbers, fields.full_id_for_mapping,
                                                    number_of(Value(fields.nr)));
        if (!named.empty()) {
            chosen.records.push_back(post_states.active_state(fields));
            chosen.named_by.push_back(named);
            found.insert(named);
        }
    });
    std::vector<std::string> missing;
    for (const std::string& number : mapped_numbers) {
        if (found.count(number) == 0) {
            missing.push_back(number);
        }
    }
    if (!missing.empty()) {
        throw ValueError("Brak dzialek wynikowych w GML po podziale: " + joined(missing));
    }
    return chosen;
}

/// The base register's records (`gml_cache_json`) of the parcels whose
/// trimmed full identifiers are given, by that identifier (the first record
/// of each); a column that does not read gives none.
std::map<std::string, Value> base_register_records(const db::Projekt& projekt,
                                                   const std::set<std::string>& ids) {
    std::map<std::string, Value> records;
    const auto note = [&](const Value& record) {
        const std::string id = number_of(record.is_map() ? record.get_or("id_full") : Value());
        if (ids.count(id) > 0) {
            records.try_emplace(id, record);
        }
    };
    if (const std::optional<detail::IndexedParcelList> indexed =
            detail::IndexedParcelList::open(RecordRef(projekt), "gml_cache_json")) {
        if (const std::optional<std::vector<std::size_t>> positions =
                indexed->positions_naming({{"id_full", &ids}})) {
            for (const std::size_t position : *positions) {
                note(indexed->record(position));
            }
            return records;
        }
        indexed->for_each_keys([&](std::size_t position, const Value& keys) {
            if (ids.count(number_of(keys.get_or("id_full"))) > 0) {
                note(indexed->record(position));
            }
        });
        return records;
    }
    std::optional<Value> cache;
    try {
        cache = json_column(RecordRef(projekt), "gml_cache_json");
    } catch (const JsonDecodeError&) {
        return records;
    }
    if (cache && cache->is_list()) {
        for (const Value& record : cache->elements()) {
            note(record);
        }
    }
    return records;
}

/// The old states of the subject parcels: from the history of the result GML,
/// else from the GML before the division, read on the first need; a project
/// that holds no GML before division takes them from its base register (its
/// rows of the parcel's own entry), refused only for a parcel it lacks.
std::vector<Value> old_parcels(sqlite::Connection& connection, const db::Projekt& projekt,
                               const ParcelStates& post_states,
                               const std::vector<std::shared_ptr<db::Dzialka>>& dzialki_stare) {
    std::optional<ParcelStates> pre_states;
    std::optional<std::map<std::string, Value>> base_states;
    std::vector<Value> stare_info;
    // The states read lack the area accuracy code the register gives.
    std::set<std::string> ids;
    std::set<std::string> numbers;
    for (const auto& dzialka : dzialki_stare) {
        ids.insert(number_of(dzialka->get_or("identyfikator_pelny")));
        numbers.insert(number_of(dzialka->get_or("numer_dzialki")));
    }
    const StoredAreaAccuracy accuracy(RecordRef(projekt),
                                      {"gml_cache_json", "gml_przed_podzialem_data"}, ids, numbers);
    for (const auto& dzialka : dzialki_stare) {
        const std::string nr_stary = text_of(dzialka->get_or("numer_dzialki"));
        const std::string id_pelny_stary = text_of(dzialka->get_or("identyfikator_pelny"));
        const std::optional<Value> historical = post_states.historical_state(id_pelny_stary);
        const Value* source = historical ? &*historical : nullptr;
        std::optional<Value> before_division;
        if (source == nullptr && !pre_states &&
            !cached_list_present(RecordRef(projekt), "gml_przed_podzialem_data")) {
            if (!base_states) {
                base_states = base_register_records(projekt, ids);
            }
            const auto found = base_states->find(number_of(Value(id_pelny_stary)));
            if (found != base_states->end()) {
                console::warning("[WYKAZ v5] Stan dotychczasowy działki " + id_pelny_stary +
                                 " z rejestru bazowego projektu (brak GML przed podziałem).");
                source = &found->second;
            }
        }
        if (source == nullptr) {
            if (!pre_states) {
                // The states through their index when it was made from the
                // file just checked, as those of the new state.
                WymagajAktualnegoZrodlaGmlOptions options;
                options.przed_podzialem = true;
                const CheckedParcelList checked = checked_parcel_list(RecordRef(projekt), options);
                pre_states = ParcelStates::read_before_division(
                    connection, projekt.id().value_or(0),
                    checked.indexed ? checked.indexed->stamp() : stamp_of_items(checked.decoded),
                    projekt.get_or("gml_przed_podzialem_path"));
                pre_states->require_active("stanach dzialek GML przed podzialem");
            }
            before_division = pre_states->active_state_of(id_pelny_stary);
            source = before_division ? &*before_division : nullptr;
            if (source == nullptr) {
                throw ValueError("Brak stanu dotychczasowego dzialki " + id_pelny_stary +
                                 ": ani w historii GML po podziale, ani w GML przed podzialem.");
            }
        }
        const std::string what = "stanie dotychczasowym dzialki " + id_pelny_stary;
        Value pow_stara = required(*source, "pow", what);
        Value ku_stare = required(*source, "klasouzytki", what);
        if (!py::truthy(ku_stare) || !py::truthy(pow_stara)) {
            // A state without rows (a closed version whose entry records
            // none) gives the old state the parcel change list takes: the
            // parcel's row, its rows those of the base register's entry,
            // else of the base contours' overlay.
            const Value stored = dzialka->get_or("klasouzytki_json");
            Value rows;
            if (stored.is_str() && !stored.as_str().empty()) {
                try {
                    rows = json::parse(stored.as_str());
                } catch (const kal::Error&) {
                    // A column that is not JSON gives no rows.
                    rows = Value();
                }
            }
            if (!py::truthy(ku_stare) && rows.is_list() && py::truthy(rows)) {
                ku_stare = rows;
                console::progress("[WYKAZ v5] Stan dotychczasowy działki " + id_pelny_stary +
                                  ": klasoużytki działki projektu (stan bez klasoużytków).");
            }
            if (!py::truthy(pow_stara) && py::truthy(dzialka->get_or("powierzchnia"))) {
                pow_stara = dzialka->get_or("powierzchnia");
            }
        }
        if (!py::truthy(pow_stara) || !py::truthy(ku_stare)) {
            throw ValueError("Niepelne dane stanu dotychczasowego dzialki " + id_pelny_stary + ".");
        }
        ostrzez_suma_klasouzytkow(nr_stary, ku_stare, pow_stara,
                                  accuracy.code(id_pelny_stary, nr_stary));
        const Value kw = required(*source, "kw", what);
        const Value jrg_nr = required(*source, "jrg_nr", what);
        console::progress(
            "[WYKAZ v5] Stara: " + nr_stary + " KW=" + text_of(dzialka->get_or("numer_kw")) +
            " JRG=" + text_of(dzialka->get_or("jrg_nr")) + " pow=" + py::py_str(pow_stara) +
            " klasouzytkow=" + std::to_string(ku_stare.is_sequence() ? ku_stare.size() : 0));
        const auto first_of = [](const Value& own, const Value& fallback) {
            if (py::truthy(own)) {
                return own;
            }
            return py::truthy(fallback) ? fallback : Value("");
        };
        stare_info.push_back(Value::map({{"nr", nr_stary},
                                         {"id_pelny", id_pelny_stary},
                                         {"pow", pow_stara},
                                         {"ku", without_negligible(ku_stare)},
                                         {"nr_kw", first_of(kw, dzialka->get_or("numer_kw"))},
                                         {"jrg", first_of(jrg_nr, dzialka->get_or("jrg_nr"))}}));
    }
    return stare_info;
}

/// The district prefix of the first full old identifier.
std::string teryt_prefix_of(const std::vector<Value>& stare_info) {
    std::string teryt_prefix;
    for (const Value& stary : stare_info) {
        const std::string id = stary["id_pelny"].as_str();
        if (!id.empty() && id.find('.') != std::string::npos) {
            teryt_prefix = id.substr(0, id.rfind('.'));
            break;
        }
    }
    console::progress("[WYKAZ v5] TERYT prefix: " + teryt_prefix);
    return teryt_prefix;
}

/// The new parcels, a short identifier completed with the district prefix.
std::vector<Value> successor_parcels(const db::Projekt& projekt,
                                     const std::vector<Value>& dzialki_nowe_list,
                                     const std::string& teryt_prefix) {
    std::vector<Value> nastepcy_info;
    std::set<std::string> ids;
    std::set<std::string> numbers;
    for (const Value& record : dzialki_nowe_list) {
        ids.insert(number_of(record.is_map() ? record.get_or("id_full") : Value()));
        numbers.insert(number_of(record.is_map() ? record.get_or("nr") : Value()));
    }
    const StoredAreaAccuracy accuracy(RecordRef(projekt), {"gml_stan_nowy_data"}, ids, numbers);
    for (const Value& record : dzialki_nowe_list) {
        const Value empty_map = Value::map();
        const Value& rec = record.is_map() ? record : empty_map;
        const Value ku = rec.get_or("klasouzytki", Value::list());
        const Value pow_nast = rec.get_or("pow", Value(""));
        const std::string nr = text_of(rec.get_or("nr"));
        if (!py::truthy(pow_nast) || !py::truthy(ku)) {
            throw ValueError("Niepelne dane dzialki wynikowej " + nr + ".");
        }
        ostrzez_suma_klasouzytkow(nr, ku, pow_nast,
                                  accuracy.code(text_of(rec.get_or("id_full")), nr));
        std::string id_full = text_of(rec.get_or("id_full"));
        std::size_t dots = 0;
        for (const char c : id_full) {
            dots += c == '.' ? 1 : 0;
        }
        if (!teryt_prefix.empty() && dots < 2) {
            id_full = teryt_prefix + "." + nr;
        }
        nastepcy_info.push_back(Value::map({{"nr", nr},
                                            {"id_full", id_full},
                                            {"pow", pow_nast},
                                            {"klasouzytki", without_negligible(ku)}}));
    }
    return nastepcy_info;
}

/// The new parcels with the new area and land-use rows of the one decision
/// every document of the operat reads: the project's records of these
/// parcels in its new-state list, decided as the parcel change list decides
/// them (no question is asked: the recorded area stands), give each its
/// "pow" and "klasouzytki".  A parcel the list lacks, or a project whose
/// parcel change list takes the list before division, keeps its states.
std::vector<Value> decided_new_parcels(const std::shared_ptr<db::Projekt>& projekt,
                                       const CheckedParcelList& checked,
                                       std::vector<Value> records) {
    // A project with a list before division: the parcel change list takes
    // that list as stored, and so the states stand here too.
    if (cached_list_present(RecordRef(*projekt), "gml_przed_podzialem_data")) {
        return records;
    }
    std::set<std::string> ids;
    std::set<std::string> numbers;
    for (const Value& record : records) {
        const std::string id = record.is_map() ? parcel_full_id_for_mapping(record) : "";
        (id.empty() ? numbers : ids)
            .insert(id.empty() ? number_of(record.is_map() ? record.get_or("nr") : Value()) : id);
    }
    const auto named = [&](const std::string& nr, const std::string& full_id) {
        return ids.count(full_id) > 0 || numbers.count(nr) > 0;
    };
    // A list read whole gives every record: only the parcels named are decided.
    Value stored = Value::list();
    const Value listed = checked.records().records_where(named);
    for (const Value& record : listed.elements()) {
        if (record.is_map() &&
            named(number_of(record.get_or("nr")), parcel_full_id_for_mapping(record))) {
            stored.push_back(record);
        }
    }
    // Only a record with an outline has a geometric area and an overlay to
    // decide between; without one the states stand as they are.
    const auto& entries = stored.elements();
    if (std::none_of(entries.begin(), entries.end(), [](const Value& record) {
            return record.is_map() &&
                   polygon_from_points(parcel_points_from_dict(record)).has_value();
        })) {
        return records;
    }
    Value decided;
    try {
        decided = refresh_state_new_klasouzytki_checked_source(
            projekt, stored, base_parcel_polygons_of_records(*projekt, stored), OnAreaConflict(),
            std::nullopt, Value());
    } catch (const std::exception& e) {
        throw ValueError(
            std::string("Nie udalo sie przeliczyc stanu nowego dzialek z aktualnego GML: ") +
            e.what());
    }
    std::map<std::string, Value> by_key;
    for (const Value& record : decided.elements()) {
        if (record.is_map()) {
            const std::string id = parcel_full_id_for_mapping(record);
            by_key.try_emplace(id.empty() ? "nr:" + number_of(record.get_or("nr")) : id, record);
        }
    }
    for (Value& record : records) {
        if (!record.is_map()) {
            continue;
        }
        const std::string id = parcel_full_id_for_mapping(record);
        const auto found = by_key.find(id.empty() ? "nr:" + number_of(record.get_or("nr")) : id);
        if (found == by_key.end()) {
            continue;
        }
        // What the decision chose: the area, and the rows where it chose
        // them (the recorded ones, else the overlay's).
        const Value& chosen = found->second;
        if (py::truthy(chosen.get_or("pow"))) {
            record.set("pow", chosen.get_or("pow"));
        }
        const Value rows = chosen.get_or("klasouzytki");
        if ((chosen.contains("klasouzytki_z_opisu") ||
             chosen.contains("_klasouzytki_z_przeciecia")) &&
            rows.is_list() && !rows.empty()) {
            record.set("klasouzytki", rows);
        }
    }
    return records;
}

/// The old parcels by trimmed number: a later one replaces, in the first's place.
OldParcelsByNumber old_parcels_by_number(const std::vector<Value>& stare_info) {
    OldParcelsByNumber old;
    for (const Value& stary : stare_info) {
        const std::string nr = number_of(stary["nr"]);
        const auto [it, inserted] = old.stare_index.emplace(nr, old.stare_by_nr.size());
        if (inserted) {
            old.stare_by_nr.emplace_back(nr, stary);
        } else {
            old.stare_by_nr[it->second].second = stary;
        }
    }
    return old;
}

/// The successors of a division by their parent number; the rest.
SuccessorSplit split_successors(const std::vector<Value>& nastepcy_info) {
    SuccessorSplit split;
    for (const Value& nowy : nastepcy_info) {
        const std::string nr = nowy["nr"].as_str();
        const std::size_t slash = nr.find('/');
        if (slash != std::string::npos) {
            split.ulomki_grupy[number_of(Value(nr.substr(0, slash)))].push_back(nowy);
        } else {
            split.pelne.push_back(nowy);
        }
    }
    return split;
}

/// Without a mapping, the division groups by the number before "/", in text
/// order of the parent numbers; successors of an unknown parent join the
/// rest, the parents used are noted.
std::vector<LandChangeGroup> division_groups(SuccessorSplit& split, const OldParcelsByNumber& old,
                                             std::set<std::string>& uzyte_stare) {
    std::vector<LandChangeGroup> grupy;
    for (const auto& [parent, successors] : split.ulomki_grupy) {
        const auto known = old.stare_index.find(parent);
        if (known != old.stare_index.end()) {
            const Value& stary = old.stare_by_nr[known->second].second;
            uzyte_stare.insert(parent);
            LandChangeGroup group;
            group.nr_kw = stary["nr_kw"];
            group.jrg = stary["jrg"];
            group.stare = {stary};
            group.nastepcy = successors;
            group.label = "dzialka " + parent;
            grupy.push_back(std::move(group));
            console::progress("[WYKAZ v5] Grupa podzialowa: " + parent + " -> " +
                              numbers_of(successors));
        } else {
            split.pelne.insert(split.pelne.end(), successors.begin(), successors.end());
            console::warning("[WYKAZ v5] Brak macierzystej " + parent +
                             ", przenoszenie do grupy ogolnej: " + numbers_of(successors));
        }
    }
    return grupy;
}

/// The division groups by the mapping, in the order of the subject parcels: a
/// subject parcel whose entry names two or more parcels, or one of another
/// number, groups the successors its entry names, in the entry's order.  A
/// successor that the entries of several subject parcels name stays in no
/// division group; it joins the rest, which is returned in the order of the
/// new parcels.  The parents used are noted.
std::vector<LandChangeGroup> mapped_division_groups(const MappingByNumber& mapping_by_number,
                                                    const OldParcelsByNumber& old,
                                                    const std::vector<Value>& nastepcy_info,
                                                    const std::vector<std::string>& named_by,
                                                    std::vector<Value>& pelne,
                                                    std::set<std::string>& uzyte_stare) {
    // The subject parcels whose entries name each successor.
    std::vector<const std::vector<std::string>*> entries;
    std::vector<std::vector<std::string>> claimed_by(nastepcy_info.size());
    for (const auto& [nr, stary] : old.stare_by_nr) {
        const std::vector<std::string>* entry =
            nr.empty() ? nullptr
                       : find_by_parcel_key(mapping_by_number, number_of(stary["id_pelny"]), nr);
        entries.push_back(entry);
        for (std::size_t k = 0; entry != nullptr && k < named_by.size(); ++k) {
            if (std::find(entry->begin(), entry->end(), named_by[k]) != entry->end()) {
                claimed_by[k].push_back(nr);
            }
        }
    }
    for (std::size_t k = 0; k < nastepcy_info.size(); ++k) {
        if (claimed_by[k].size() > 1) {
            console::warning("[WYKAZ v5] Działka " + nastepcy_info[k]["nr"].as_str() +
                             " powstaje z kilku działek przedmiotowych (" + joined(claimed_by[k]) +
                             "): trafia do grupy ogólnej");
        }
    }
    std::vector<LandChangeGroup> grupy;
    std::vector<bool> grouped(nastepcy_info.size(), false);
    for (std::size_t i = 0; i < old.stare_by_nr.size(); ++i) {
        const auto& [nr, stary] = old.stare_by_nr[i];
        const std::vector<std::string>* entry = entries[i];
        if (entry == nullptr || entry->empty() ||
            (entry->size() == 1 && mapping_key_number(entry->front()) == nr)) {
            continue;
        }
        std::vector<Value> successors;
        for (const std::string& name : *entry) {
            for (std::size_t k = 0; k < nastepcy_info.size(); ++k) {
                if (!grouped[k] && claimed_by[k].size() == 1 && named_by[k] == name) {
                    grouped[k] = true;
                    successors.push_back(nastepcy_info[k]);
                }
            }
        }
        if (successors.empty()) {
            continue;
        }
        uzyte_stare.insert(nr);
        console::progress("[WYKAZ v5] Grupa podzialowa: " + nr + " -> " + numbers_of(successors));
        LandChangeGroup group;
        group.nr_kw = stary["nr_kw"];
        group.jrg = stary["jrg"];
        group.stare = {stary};
        group.nastepcy = std::move(successors);
        group.label = "dzialka " + nr;
        grupy.push_back(std::move(group));
    }
    for (std::size_t k = 0; k < nastepcy_info.size(); ++k) {
        if (!grouped[k]) {
            pelne.push_back(nastepcy_info[k]);
        }
    }
    return grupy;
}

/// The general group of the remaining new parcels beside the unused old ones
/// (all old ones when every one is used).
void add_general_group(std::vector<Value>& pelne, const OldParcelsByNumber& old,
                       const std::set<std::string>& uzyte_stare,
                       std::vector<LandChangeGroup>& grupy) {
    if (pelne.empty()) {
        return;
    }
    std::vector<Value> remaining_stare;
    for (const auto& [nr, stary] : old.stare_by_nr) {
        if (uzyte_stare.count(nr) == 0) {
            remaining_stare.push_back(stary);
        }
    }
    if (remaining_stare.empty()) {
        for (const auto& entry : old.stare_by_nr) {
            remaining_stare.push_back(entry.second);
        }
    }
    LandChangeGroup group;
    if (!remaining_stare.empty()) {
        group.nr_kw = remaining_stare.front()["nr_kw"];
        group.jrg = remaining_stare.front()["jrg"];
    }
    console::progress("[WYKAZ v5] Grupa polaczeniowa: " + numbers_of(remaining_stare) + " -> " +
                      numbers_of(pelne));
    group.stare = std::move(remaining_stare);
    group.nastepcy = std::move(pelne);
    grupy.push_back(std::move(group));
}

} // namespace

std::vector<LandChangeGroup> land_change_groups(db::DbSession& session, const Value& projekt_id) {
    // A file that is the new state and the state before division is read
    // for its fingerprint once.
    const FingerprintRun fingerprints;
    print_banner();

    // Project, the check of its new-state GML, the new state.
    const std::shared_ptr<db::Projekt> projekt = pobierz_dane_projektu(projekt_id, session);
    const detail::CheckedParcelList checked = detail::checked_parcel_list(RecordRef(*projekt));
    // The states through their index when it was made from the file just
    // checked (the list's stamp is its digest), else from the component.
    const ParcelStates post_states = ParcelStates::read(
        session.connection(), projekt->id().value_or(0),
        checked.indexed ? checked.indexed->stamp() : stamp_of_items(checked.decoded),
        projekt->get_or("gml_stan_nowy_path"));
    const std::string post_what = "stanach dzialek GML po podziale";

    const Value mapping = project_mapping(*projekt);
    const std::set<std::string> bazowe_numery = base_parcel_numbers(*projekt);
    // The mapping, when given, chooses the new parcels and groups them.
    const bool mapped = py::truthy(mapping);
    std::vector<Value> dzialki_nowe_list =
        parcels_not_in_base(post_states, post_what, bazowe_numery, mapped);
    const std::vector<std::shared_ptr<db::Dzialka>> dzialki_stare =
        subject_parcels(session, projekt_id);
    MappingByNumber mapping_by_number;
    MappedNewParcels chosen;
    if (mapped) {
        mapping_by_number = mapping_by_old_number(*projekt, mapping);
        chosen = mapped_new_parcels(mapping_by_number, dzialki_stare, post_states, post_what);
        dzialki_nowe_list = chosen.records;
    }
    if (dzialki_nowe_list.empty()) {
        throw ValueError("Brak nowych dzialek w GML (stan nowy)!\n"
                         "Wczytaj roznicowy GML w zakladce Operat.");
    }

    post_states.require_historical(post_what);
    const std::vector<Value> stare_info =
        old_parcels(session.connection(), *projekt, post_states, dzialki_stare);
    const std::string teryt_prefix = teryt_prefix_of(stare_info);
    const std::vector<Value> nastepcy_info = successor_parcels(
        *projekt, decided_new_parcels(projekt, checked, std::move(dzialki_nowe_list)),
        teryt_prefix);
    const OldParcelsByNumber old = old_parcels_by_number(stare_info);

    std::set<std::string> uzyte_stare;
    std::vector<Value> pelne;
    std::vector<LandChangeGroup> grupy;
    if (mapped) {
        grupy = mapped_division_groups(mapping_by_number, old, nastepcy_info, chosen.named_by,
                                       pelne, uzyte_stare);
    } else {
        SuccessorSplit split = split_successors(nastepcy_info);
        grupy = division_groups(split, old, uzyte_stare);
        pelne = std::move(split.pelne);
    }
    add_general_group(pelne, old, uzyte_stare, grupy);

    if (grupy.empty()) {
        throw ValueError("Brak danych do wygenerowania wykazu zmian gruntowych!");
    }
    console::progress("[WYKAZ v5] Laczna ilosc grup (= dokumentow WZG): " +
                      std::to_string(grupy.size()));
    return grupy;
}

} // namespace kal::dossier_core::detail

namespace kal::dossier_core {

std::vector<LandChangeWorkbook> generuj_wykaz_zmian_gruntowych(const Value& projekt_id) {
    kal::host::database::DbSession session(detail::bound().database->engine);
    const std::vector<detail::LandChangeGroup> grupy =
        detail::land_change_groups(session, projekt_id);
    std::vector<LandChangeWorkbook> wyniki = detail::land_change_workbooks(grupy);
    console::progress("[WYKAZ ZMIAN GRUNTOWYCH v5] Wygenerowano " + std::to_string(wyniki.size()) +
                      " dokumentow WZG");
    return wyniki;
}

} // namespace kal::dossier_core
