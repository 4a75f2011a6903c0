// The collection of the input of a point mapping.

#include "dossier_core/point_matching/mapping_input.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/text/text.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "dossier_core/detail/host_bindings.hpp"
#include "dossier_core/parcels/parcels.hpp"
#include "dossier_core/point_matching/point_matching.hpp"
#include "dossier_core/preparation/project_record.hpp"
#include "dossier_core/preparation/records.hpp"
#include "dossier_core/sources/gml_sources.hpp"
#include "dossier_core/sources/source_checks.hpp"
#include "dossier_core/sources/sources.hpp"
#include "dossier_core/sources/state_index.hpp"

namespace kal::dossier_core::detail {

namespace {

namespace db = kal::host::database;

/// The texts of a set, in ascending order, as a Python set shows them.
std::string set_text(const std::set<std::string>& numbers) {
    Value shown = Value::set({});
    for (const std::string& numer : numbers) {
        shown.add(Value(numer));
    }
    return py::py_repr(shown);
}

Value as_value_set(const std::set<std::string>& numbers) {
    Value out = Value::set({});
    for (const std::string& numer : numbers) {
        out.add(Value(numer));
    }
    return out;
}

/// A chosen base parcel: its number as stored and its full identifier.
struct BaseParcel {
    std::string number;
    std::string full_id;
};

/// The keys of the division's parcels made from the base parcels, each base
/// parcel's entry found under its full identifier first, then under its
/// number; throws for a text that is no JSON object or an entry of a base
/// parcel that is no list.
std::set<std::string> numbers_from_parcel_mapping(const std::string& text,
                                                  const std::vector<BaseParcel>& base) {
    const Value mapping = json::parse(text);
    if (!mapping.is_map()) {
        throw TypeError("mapowanie dzialek nie jest slownikiem (" + py::rodzaj_wartosci(mapping) +
                        ")");
    }
    std::set<std::string> out;
    for (const BaseParcel& parcel : base) {
        const Value* nowe = detail::parcel_mapping_entry(mapping, parcel.full_id, parcel.number);
        if (nowe == nullptr) {
            continue;
        }
        if (!nowe->is_sequence()) {
            throw TypeError("numery dzialki " + parcel.number + " nie sa lista (" +
                            py::rodzaj_wartosci(*nowe) + ")");
        }
        for (const Value& numer : nowe->elements()) {
            out.insert(py::py_str(numer));
        }
    }
    return out;
}

void take_gml_points(
    GmlParcelPoints collected, Value& points, std::vector<Value>& parcel_nrs,
    std::vector<std::pair<std::string, std::vector<CoordinateKey>>>& boundary_order) {
    points = std::move(collected.punkty);
    parcel_nrs = std::move(collected.parcele_punktow);
    boundary_order = std::move(collected.kolejnosc_granic);
}

/// The state-new data and the data before the division that the run reads.
struct GmlSources {
    std::optional<CheckedParcelList> dane_stanu_nowego;
    std::optional<CheckedParcelList> dane_przed_podzialem;
};

/// The chosen parcel rows of the project and the ids they were asked by.
struct ChosenParcels {
    std::vector<Value> ids;
    std::vector<std::shared_ptr<db::Dzialka>> rows;
    std::unordered_map<std::int64_t, const db::Dzialka*> rows_by_id;

    /// The row a given id stands for; null when none does.
    const db::Dzialka* row_of(const Value& id) const {
        const std::optional<std::int64_t> key = row_key(id);
        if (!key) {
            return nullptr;
        }
        const auto found = rows_by_id.find(*key);
        return found == rows_by_id.end() ? nullptr : found->second;
    }
};

/// The numbers of the chosen base parcels and those whose new points are taken.
struct AllowedNumbers {
    std::set<std::string> bazowe;
    std::set<std::string> dozwolone;
};

/// The GML sources through their freshness check: the state-new data, else
/// the data before the division alone; in division mode also the latter.
GmlSources checked_gml_sources(const RecordRef& projekt, const std::string& zrodlo,
                               MappingInput& input) {
    GmlSources sources;
    if (zrodlo != "gml") {
        return sources;
    }
    const bool ma_stan_nowy = cached_list_present(projekt, "gml_stan_nowy_data");
    const bool ma_przed_podzialem = cached_list_present(projekt, "gml_przed_podzialem_data");
    WymagajAktualnegoZrodlaGmlOptions przed;
    przed.przed_podzialem = true;
    if (ma_stan_nowy) {
        sources.dane_stanu_nowego = checked_parcel_list(projekt);
    } else if (ma_przed_podzialem) {
        sources.dane_przed_podzialem = checked_parcel_list(projekt, przed);
        sources.dane_stanu_nowego = sources.dane_przed_podzialem;
        input.tylko_gml_przed_podzialem = true;
    } else {
        // Fails: the project holds no state-new data.
        wymagaj_aktualnego_zrodla_gml(projekt);
    }
    if (input.tryb_podzialu && ma_przed_podzialem && !input.tylko_gml_przed_podzialem) {
        sources.dane_przed_podzialem = checked_parcel_list(projekt, przed);
    }
    return sources;
}

/// The chosen parcel rows of the project, listed on the console and noted
/// by id and number; an error when there are none.
ChosenParcels chosen_parcels(db::DbSession& session, const Value& projekt_id,
                             const Value& lista_id_dzialek, MappingInput& input) {
    ChosenParcels chosen;
    if (!lista_id_dzialek.is_none()) {
        chosen.ids = lista_id_dzialek.elements();
    }
    chosen.rows = dzialki_projektu(session, projekt_id, chosen.ids);
    if (chosen.rows.empty()) {
        throw ValueError("Nie wybrano zadnych dzialek");
    }
    for (const auto& row : chosen.rows) {
        chosen.rows_by_id.emplace(row->id().value_or(0), row.get());
    }
    kal::console::progress("");
    kal::console::progress("[MAPOWANIE] Rozpoczynam zbieranie punktow dla " +
                           std::to_string(chosen.rows.size()) + " dzialek");
    for (const auto& row : chosen.rows) {
        kal::console::progress("  - Dzialka " + py::py_str(row->get_or("numer_dzialki")) +
                               " (ID=" + std::to_string(row->id().value_or(0)) + ")");
        // A row without a number maps to the empty text, never to "None".
        const Value numer = row->get_or("numer_dzialki");
        input.dzialki_map.emplace_back(Value(row->id().value_or(0)),
                                       numer.is_none() ? std::string() : py::py_str(numer));
    }
    return chosen;
}

/// One parcel's boundary as indices of the base points, each new position
/// added to the base points, the parcel noted at each of its points; the
/// closing repetition of the first point is dropped.
std::vector<std::size_t> parcel_boundary(const db::Dzialka& row, const Value& id,
                                         MappingInput& input) {
    const RecordRef parcel(row);
    const Value parsed = json_column_list(parcel, "punkty_graniczne_json").value_or(Value::list());
    std::vector<std::size_t> boundary;
    std::size_t position = 0;
    for (const Value& element : parsed.elements()) {
        ++position;
        if (!element.is_map()) {
            throw ValueError(opis_kolumny(parcel, "punkty_graniczne_json") + " działki " +
                             py::py_str(row.get_or("numer_dzialki")) + ": pozycja " +
                             std::to_string(position) + " nie jest punktem (jest " +
                             rodzaj_wartosci(element) + ")");
        }
        Value point = base_mapping_point(element);
        const std::optional<CoordinateKey> key = coordinate_key(point["x"], point["y"]);
        if (!key) {
            continue;
        }
        auto [found, inserted] =
            input.coord_to_unique_idx.try_emplace(*key, input.point_parcels.size());
        const std::size_t index = found->second;
        if (inserted) {
            input.unique_base_points.push_back(std::move(point));
            input.point_parcels.emplace_back();
        }
        std::vector<Value>& parcels = input.point_parcels[index];
        if (std::find(parcels.begin(), parcels.end(), id) == parcels.end()) {
            parcels.push_back(id);
        }
        boundary.push_back(index);
    }
    if (boundary.size() >= 2 && boundary.front() == boundary.back()) {
        boundary.pop_back();
    }
    return boundary;
}

/// The base points of the chosen parcels, merged by coordinate key.
void collect_base_points(const ChosenParcels& chosen, MappingInput& input) {
    std::unordered_map<std::int64_t, std::size_t> boundary_of;
    for (const Value& id : chosen.ids) {
        const db::Dzialka* row = chosen.row_of(id);
        if (row == nullptr) {
            continue;
        }
        const Value stored = row->get_or("punkty_graniczne_json");
        if (!py::truthy(stored)) {
            continue;
        }
        std::vector<std::size_t> boundary = parcel_boundary(*row, id, input);
        // A parcel given again replaces its boundary in place.
        const auto [known, first_time] =
            boundary_of.try_emplace(*row->id(), input.parcel_boundaries.size());
        if (first_time) {
            input.parcel_boundaries.emplace_back(id, std::move(boundary));
        } else {
            input.parcel_boundaries[known->second].second = std::move(boundary);
        }
    }
    const auto shared =
        std::count_if(input.point_parcels.begin(), input.point_parcels.end(),
                      [](const std::vector<Value>& parcels) { return parcels.size() > 1; });
    kal::console::progress("[MAPOWANIE] Zebrano " +
                           std::to_string(input.unique_base_points.size()) +
                           " unikalnych punktow bazowych");
    kal::console::progress("[MAPOWANIE] W tym " + std::to_string(shared) +
                           " wspoldzielonych miedzy dzialkami");
}

/// The parcel numbers whose new points are taken: the base parcels', in
/// division mode the ones the project's parcel mapping makes of them.
AllowedNumbers allowed_numbers(const ChosenParcels& chosen, const RecordRef& projekt,
                               const MappingInput& input) {
    AllowedNumbers out;
    std::set<std::string>& bazowe = out.bazowe;
    std::vector<BaseParcel> bazowe_dzialki;
    for (const Value& id : chosen.ids) {
        if (const db::Dzialka* row = chosen.row_of(id); row != nullptr) {
            const Value numer = row->get_or("numer_dzialki");
            if (py::truthy(numer)) {
                bazowe.insert(py::py_str(numer));
                bazowe_dzialki.push_back(
                    BaseParcel{py::py_str(numer), detail::parcel_row_full_id(*row)});
            }
        }
    }
    std::set<std::string>& dozwolone = out.dozwolone;
    dozwolone = bazowe;
    if (input.tryb_podzialu && !input.tylko_gml_przed_podzialem) {
        const std::string mapowanie = py::text_or_empty(projekt.get_or("mapowanie_dzialek_json"));
        if (mapowanie.empty()) {
            kal::console::warning(
                "[MAPOWANIE PODZIAL] UWAGA: brak mapowanie_dzialek_json w projekcie!");
        } else {
            try {
                const std::set<std::string> nowe =
                    numbers_from_parcel_mapping(mapowanie, bazowe_dzialki);
                if (!nowe.empty()) {
                    kal::console::progress("[MAPOWANIE PODZIAL] Bazowe: " + set_text(bazowe));
                    kal::console::progress("[MAPOWANIE PODZIAL] Nowe z mapowania: " +
                                           set_text(nowe));
                    dozwolone = nowe;
                } else {
                    kal::console::warning(
                        "[MAPOWANIE PODZIAL] UWAGA: mapowanie nie zawiera wybranych "
                        "dzialek bazowych");
                }
            } catch (const Error& failure) {
                kal::console::warning(
                    std::string("[MAPOWANIE PODZIAL] Blad parsowania mapowania dzialek: ") +
                    failure.what());
                dozwolone = bazowe;
            }
        }
    }
    return out;
}

/// The records of a checked list that the parcel keys name, as the point
/// collection chooses them (by number or by full identifier); read through
/// the list's index, only those are looked up and decoded.
Value named_records(const CheckedParcelList& list, const std::set<std::string>& keys) {
    return list.records().records_where(
        texts_named_by_keys(keys), [&keys](const std::string& nr, const std::string& full_id) {
            return keys.count(nr) != 0 || !key_naming_parcel(keys, full_id, nr).empty();
        });
}

/// The new points of the GML sources: after the division from the allowed
/// parcels, in division mode also before it from the base parcels.
void take_gml_new_points(const GmlSources& gml, const AllowedNumbers& numbers,
                         const Value& numer_zgloszenia, MappingInput& input) {
    const Value oznaczenie = py::truthy(numer_zgloszenia) ? numer_zgloszenia : Value("-");
    take_gml_points(
        zbierz_punkty_z_dzialek_gml(named_records(*gml.dane_stanu_nowego, numbers.dozwolone),
                                    as_value_set(numbers.dozwolone), oznaczenie),
        input.all_new_points, input.new_point_parcel_nrs, input.new_parcel_boundary_order);
    kal::console::progress("[MAPOWANIE] Punkty po podziale: " +
                           std::to_string(input.all_new_points.size()) + " unikalnych");
    if (input.tryb_podzialu && gml.dane_przed_podzialem) {
        take_gml_points(
            zbierz_punkty_z_dzialek_gml(named_records(*gml.dane_przed_podzialem, numbers.bazowe),
                                        as_value_set(numbers.bazowe), oznaczenie),
            input.punkty_przed_podzialem, input.pre_point_parcel_nrs,
            input.pre_parcel_boundary_order);
        kal::console::progress("[MAPOWANIE] Punkty przed podzialem: " +
                               std::to_string(input.punkty_przed_podzialem.size()) + " unikalnych");
    }
}

/// The new points of the project's stored TXT coordinates; entries without
/// both coordinates are skipped.
void take_txt_new_points(const RecordRef& projekt, const Value& numer_zgloszenia,
                         MappingInput& input) {
    const std::string tekst = py::text_or_empty(projekt.get_or("txt_wspolrzedne_json"));
    if (tekst.empty()) {
        return;
    }
    const Value punkty = json_column_text(projekt, "txt_wspolrzedne_json", tekst);
    if (!punkty.is_list()) {
        throw ValueError(opis_kolumny(projekt, "txt_wspolrzedne_json") +
                         " ma wartość złego rodzaju: oczekiwano listy, jest " +
                         rodzaj_wartosci(punkty));
    }
    for (const Value& punkt : punkty.elements()) {
        if (!punkt.is_map() || !punkt.contains("x") || !punkt.contains("y")) {
            continue;
        }
        input.all_new_points.push_back(field_list_mapping_point(punkt, numer_zgloszenia));
        input.zapisy_txt.push_back(punkt);
    }
    input.numer_zgloszenia = numer_zgloszenia;
}

} // namespace

std::optional<std::int64_t> row_key(const Value& id) {
    if (id.is_int() && !id.is_bool() && !id.is_big_int()) {
        return id.as_int();
    }
    if (id.is_float()) {
        const double value = id.as_float();
        if (std::isfinite(value) && std::trunc(value) == value && std::fabs(value) < 9.0e18) {
            return static_cast<std::int64_t>(value);
        }
    }
    return std::nullopt;
}

MappingInput zbierz_punkty_do_mapowania(const Value& projekt_id, const Value& lista_id_dzialek,
                                        const Value& zrodlo_danych, bool tryb_podzialu) {
    db::DbSession session(bound().database->engine);
    const std::shared_ptr<db::Projekt> projekt_row = pobierz_dane_projektu(projekt_id, session);
    const RecordRef projekt(*projekt_row);
    MappingInput input;

    // The division mode, then the GML sources through their freshness check.
    UstalTrybPodzialuMapowaniaPunktowOptions mode;
    mode.zrodlo_danych = py::text_or_empty(zrodlo_danych);
    mode.tryb_podzialu = tryb_podzialu;
    input.tryb_podzialu = ustal_tryb_podzialu_mapowania_punktow(&projekt, mode);
    const std::string zrodlo = text::lower(py::text_or_empty(zrodlo_danych));
    const GmlSources gml = checked_gml_sources(projekt, zrodlo, input);

    const ChosenParcels chosen = chosen_parcels(session, projekt_id, lista_id_dzialek, input);
    collect_base_points(chosen, input);
    const AllowedNumbers numbers = allowed_numbers(chosen, projekt, input);

    // The new points of the source.
    const Value numer_zgloszenia = projekt.get_or("numer_zgloszenia");
    if (zrodlo == "gml" && gml.dane_stanu_nowego) {
        take_gml_new_points(gml, numbers, numer_zgloszenia, input);
    } else if (zrodlo == "txt") {
        take_txt_new_points(projekt, numer_zgloszenia, input);
    }
    // Outside division mode a chosen parcel that a merge or a division took
    // out of the new state would list every point of it as deleted.
    std::string moved;
    if (!input.tryb_podzialu && zrodlo == "gml" && gml.dane_stanu_nowego) {
        const ParcelsMovedByMapping mapping(projekt);
        for (const auto& row : chosen.rows) {
            const std::string numer = py::trimmed_text(row->get_or("numer_dzialki"));
            const std::vector<std::string> onto = mapping.onto(parcel_row_full_id(*row), numer);
            if (!onto.empty()) {
                moved += (moved.empty() ? "" : "\n") + moved_parcel_refusal(numer, onto);
            }
        }
    }
    if (input.all_new_points.empty()) {
        // The quoted sentence first, then what the project tells of it.
        std::string message = "Brak punktow stanu nowego! Zaladuj GML lub TXT.";
        if (!moved.empty()) {
            message += "\n" + moved;
        } else if (zrodlo == "gml" && gml.dane_stanu_nowego) {
            message += "\nWybrane działki nie mają punktów w stanie nowym wczytanym do projektu.";
        }
        throw ValueError(message);
    }
    if (!moved.empty()) {
        throw ValueError(moved);
    }
    kal::console::progress("[MAPOWANIE] Zebrano " + std::to_string(input.all_new_points.size()) +
                           " punktow nowych");
    return input;
}

} // namespace kal::dossier_core::detail
