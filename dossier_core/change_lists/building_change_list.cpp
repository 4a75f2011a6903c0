// The list of changes of building data: the building data of the chosen
// kind written as twelve rows, old state beside new state, below the
// template's first table, with the project's placeholders and the location
// of its parcels.

#include "dossier_core/change_lists/building_change_list.hpp"

#include <array>
#include <cstddef>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/sys/fs.hpp"
#include "common/text/text.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "dossier_core/buildings/buildings.hpp"
#include "dossier_core/change_lists/change_lists.hpp"
#include "dossier_core/docx/document_fill.hpp"
#include "dossier_core/docx/docx.hpp"
#include "dossier_core/preparation/preparation.hpp"
#include "dossier_core/preparation/records.hpp"
#include "dossier_core/preparation/state.hpp"
#include "dossier_core/technical_report/technical_report.hpp"

namespace kal::dossier_core::detail {

namespace {

namespace db = kal::host::database;

/// The text a cell gets for a value: a text as it is, a number as Python
/// prints it (120.0 stays 120.0), an absent value "-".
std::string value_text(const Value& value) {
    return value.is_none() ? std::string("-") : py::py_str(value);
}

bool is_dash(const Value& value) { return value.is_str() && value.as_str() == "-"; }

Value state_value(const BuildingStateValues& state, std::string_view key) {
    return state.is_map() ? state.get_or(key) : Value();
}

/// Street and number of a state's "adres": a map's "ulica" and "numer", a
/// text read by parsuj_adres_budynku; "-" for each that is missing or empty.
std::pair<std::string, std::string> street_and_number(const Value& adres) {
    Value address;
    if (adres.is_map()) {
        address = adres;
    } else if (adres.is_str() && !text::py_strip(adres.as_str()).empty()) {
        address = parsuj_adres_budynku(adres);
    }
    const auto part = [&address](std::string_view key) {
        const Value* value = address.is_map() ? address.find(key) : nullptr;
        return value != nullptr && py::truthy(*value) ? py::py_str(*value) : std::string("-");
    };
    return {part("ulica"), part("numer")};
}

/// Row 9: "-" when there is no above-ground count, else both counts on two lines.
std::string storeys_text(const BuildingStateValues& state) {
    const Value above = state_value(state, "kond_nadz");
    if (is_dash(above)) {
        return "-";
    }
    return "Nadziemnych: " + value_text(above) +
           "\nPodziemnych: " + value_text(state_value(state, "kond_podz"));
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        out += (i == 0 ? "" : std::string(separator)) + parts[i];
    }
    return out;
}

std::vector<std::string> preferred_ids(const std::vector<std::string>& ids) {
    Value values = Value::list();
    for (const std::string& id : ids) {
        values.push_back(Value(id));
    }
    return prefer_full_parcel_identifiers(values);
}

/// The line that follows a failure the list passes over: where it happened
/// and what was raised.
void trace_line(std::string_view where, const std::exception& error) {
    console::warning(std::string("Traceback: generuj_wzde_budynki > ") + std::string(where) + ": " +
                     error.what());
}

/// The district's TERYT identifier: from the project's GML parcels, else
/// from the first `Dzialka` of the project; "-" when neither gives one.
std::string district_teryt(BuildingGeneration& generation) {
    std::string teryt = teryt_from_project_parcels(generation.project_parcels());
    if (!teryt.empty()) {
        return teryt;
    }
    const auto first = generation.session()
                           .query<db::Dzialka>()
                           .filter(db::col("projekt_id") == generation.projekt_id())
                           .first();
    return teryt_of_first_parcel_row(first ? first->get_or("identyfikator_pelny") : Value());
}

/// The outline the contour row is matched from: the new-state record's
/// "geometria", else the stored outline of a base building; none otherwise
/// or when the stored text is not JSON.
std::optional<Value> building_outline(const BuildingChangeData& data) {
    if (data.new_state_record.is_map() && !data.new_state_record.empty()) {
        if (const Value* geometria = data.new_state_record.find("geometria")) {
            console::progress("[KONTUR] Kontur ze stanu nowego: " +
                              std::to_string(geometria->is_sequence() ? geometria->size() : 0) +
                              " punktow");
            return *geometria;
        }
    }
    if (data.kind == "baza" && data.base_building) {
        const Value stored = data.base_building->get_or("geometria_json");
        if (py::truthy(stored)) {
            try {
                Value parsed = json::parse(py::py_str(stored));
                console::progress("[KONTUR] Kontur z bazy: " +
                                  std::to_string(parsed.is_sequence() ? parsed.size() : 0) +
                                  " punktow");
                return parsed;
            } catch (const kal::Error&) {
                return std::nullopt;
            }
        }
    }
    return std::nullopt;
}

/// Row 12: the numbers of the surveyed points on the outline, joined by
/// ","; empty when the outline is missing, too short or not matched; "-"
/// when a vertex has no surveyed point within the tolerance (a partial
/// outline is never shown as a whole one), with a warning per such vertex
/// for the host (pobierz_ostrzezenia_wzde_budynku).
std::string contour_text(BuildingGeneration& generation, const BuildingChangeData& data,
                         bool removed) {
    const std::optional<Value> outline = building_outline(data);
    if (removed || !outline || !outline->is_sequence() || outline->size() < 3) {
        return "";
    }
    const Value surveyed = generation.projekt()->get_or("txt_wspolrzedne_terenowe_json");
    if (!py::truthy(surveyed)) {
        return "";
    }
    try {
        const Value points = json::parse(py::py_str(surveyed));
        console::progress("[KONTUR] Punkty terenowe: " +
                          std::to_string(points.is_sequence() ? points.size() : 0));
        std::vector<SkippedVertex> pominiete;
        const std::optional<std::vector<std::string>> numbers =
            dopasuj_kontur_budynku_do_txt(*outline, points, TOLERANCJA_KONTURU_WZDE_M, &pominiete);
        if (!pominiete.empty()) {
            Value id = state_value(data.new_state, "id");
            if (is_dash(id)) {
                id = state_value(data.old_state, "id");
            }
            for (const auto& [x, y, odl] : pominiete) {
                module_state().ostrzezenia_wzde_budynku.push_back(
                    "WZDE budynku " + value_text(id) + ": wierzcholek X=" + py::fixed(x, 2) +
                    " Y=" + py::fixed(y, 2) + " nie ma pikiety w TXT (najblizsza " +
                    py::fixed(odl, 3) +
                    " m) - kontur budynku niepelny, w wykazie \"-\". Wykonaj eksport TXT operatu "
                    "(pikiety w "
                    "wierzcholkach) i wygeneruj WZDE ponownie.");
            }
            console::warning("[WZDE BUDYNEK] Kontur niepelny: " + std::to_string(pominiete.size()) +
                             " wierzcholkow bez pikiety");
            return "-";
        }
        if (numbers && !numbers->empty()) {
            std::string text = joined(*numbers, ",");
            console::progress("[WZDE BUDYNEK] Kontur: " + text);
            return text;
        }
        console::warning(
            "[WZDE BUDYNEK] Nie dopasowano punktow konturu budynku do punktow terenowych");
    } catch (const std::exception& e) {
        console::warning(std::string("[BŁĄD dopasowania konturu budynku]: ") + e.what());
        trace_line("dopasowanie konturu budynku", e);
    }
    return "";
}

} // namespace

docx::Table building_template_table(const docx::Document& document,
                                    const std::filesystem::path& template_path) {
    const std::vector<docx::Table> tables = document.tables();
    if (tables.empty()) {
        throw ValueError("Szablon nie zawiera tabeli");
    }
    if (tables.front().grid_columns().size() < 4) {
        throw ValueError("Pierwsza tabela szablonu " + template_path.filename().string() +
                         " ma mniej niż cztery kolumny");
    }
    return tables.front();
}

std::string building_change_document(BuildingGeneration& generation, BuildingChangeData data,
                                     const std::filesystem::path& template_path,
                                     std::vector<std::string>* listed_parcels) {
    // A. Template and location.
    docx::Document document =
        docx::Document::open(kal::fs::read_file_bytes(template_path), template_path.string());
    const docx::Table table = building_template_table(document, template_path);
    const std::string teryt = district_teryt(generation);
    generation.zmienne() = uzupelnij_zmienne_lokalizacji_wzde(
        generation.zmienne(), RecordRef(*generation.projekt()), {Value(teryt)});
    zastap_zmienne_w_docx(document, generation.zmienne());
    const Value* obreb_value = generation.zmienne().find("{OBREB}");
    const std::string obreb = obreb_value != nullptr ? value_text(*obreb_value) : std::string("-");

    // B, C. Addresses and removal.
    const auto [old_street, old_number] = street_and_number(state_value(data.old_state, "adres"));
    const auto [new_street, new_number] = street_and_number(state_value(data.new_state, "adres"));
    const bool removed =
        data.kind == "usuniety" || data.kind == "deleted" || data.deleted_in_new_state;
    const bool old_id_set = !is_dash(state_value(data.old_state, "id"));

    // F. Parcels.
    data.old_parcel_ids = preferred_ids(data.old_parcel_ids);
    data.new_parcel_ids = preferred_ids(data.new_parcel_ids);
    const std::string old_parcels =
        data.old_parcel_ids.empty() ? "-" : joined(data.old_parcel_ids, "\n");
    std::string new_parcels;
    std::vector<std::string> printed;
    if (removed) {
        new_parcels = "-";
        printed = data.old_parcel_ids;
        console::progress("[WZDE] Budynek usuniety w stanie nowym: dzialki stanu nowego -");
    } else if (!data.new_parcel_ids.empty()) {
        new_parcels = joined(data.new_parcel_ids, "\n");
        printed = data.new_parcel_ids;
        console::progress("[WZDE] Dzialki stanu nowego: " +
                          std::to_string(data.new_parcel_ids.size()));
    } else {
        new_parcels = old_parcels;
        printed = data.old_parcel_ids;
        console::progress("[WZDE] Dzialki stanu nowego z ewidencji: " +
                          std::to_string(data.old_parcel_ids.size()));
    }
    if (listed_parcels != nullptr) {
        *listed_parcels = std::move(printed);
    }

    // H. Outline.
    const std::string contour = contour_text(generation, data, removed);

    // D. The twelve rows.
    const auto when_removed = [removed](std::string text) {
        return removed ? std::string("-") : std::move(text);
    };
    const auto when_old = [old_id_set](std::string text) {
        return old_id_set ? std::move(text) : std::string("-");
    };
    const std::vector<std::array<std::string, 3>> rows = {
        {"Obręb ewidencyjny", when_old(obreb), when_removed(obreb)},
        {"Identyfikator TERYT obrębu ewidencyjnego", when_old(teryt), when_removed(teryt)},
        {"Ulica", when_old(old_street), when_removed(new_street)},
        {"Nr porządkowy", when_old(old_number), when_removed(new_number)},
        {"Identyfikator działek, na których położony jest budynek", old_parcels, new_parcels},
        {"Identyfikator budynku", value_text(state_value(data.old_state, "id")),
         value_text(state_value(data.new_state, "id"))},
        {"Nr księgi wieczystej dla nieruch. budynkowych", "-", "-"},
        {"Rodzaj wg KŚT", format_kst(state_value(data.old_state, "rodzaj")),
         format_kst(state_value(data.new_state, "rodzaj"))},
        {"Liczba kondygnacji", storeys_text(data.old_state), storeys_text(data.new_state)},
        {"Pole powierzchni zabudowy (z dokł. zapisu do 1m²)",
         value_text(state_value(data.old_state, "pow_zab")),
         value_text(state_value(data.new_state, "pow_zab"))},
        {"Łączne pole pow. użytkowej (z dokł. zapisu do 0,01m²)", TEKST_LOKALI,
         when_removed(TEKST_LOKALI)},
        {"Kontur budynku", "-", when_removed(contour)},
    };
    // A character that no document may hold is dropped and told, naming
    // the building and the row's field with its state.
    std::string building = bez_znakow_niedozwolonych(value_text(state_value(data.new_state, "id")));
    if (building.empty() || building == "-") {
        building = bez_znakow_niedozwolonych(value_text(state_value(data.old_state, "id")));
    }
    const std::string record = "budynek " + building;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const docx::Row row = table.add_row();
        row.cell_at(0).set_text(std::to_string(i + 1));
        row.cell_at(1).set_text(rows[i][0]);
        row.cell_at(2).set_text(tekst_do_dokumentu(rows[i][1], record + ", pole " + rows[i][0] +
                                                                   " (stan dotychczasowy)"));
        row.cell_at(3).set_text(
            tekst_do_dokumentu(rows[i][2], record + ", pole " + rows[i][0] + " (stan nowy)"));
    }

    // I. The document.
    // The last safety net: a character no document may hold that came in
    // by another road (a placeholder's value) is dropped.
    usun_znaki_niedozwolone(document);
    return document.save();
}

} // namespace kal::dossier_core::detail

namespace kal::dossier_core {

std::string generuj_wzde_budynki(const Value& projekt_id, const BuildingChangeSpec& budynek_spec) {
    Value& metadane = detail::module_state().metadane_wzde_budynku;
    metadane = Value();
    const std::filesystem::path template_path = detail::building_template_path();
    detail::BuildingGeneration generation(projekt_id);
    BuildingChangeData data = detail::building_change_data(generation, budynek_spec);
    Value opis = Value::map({{"typ", Value(data.kind)}});
    // The building the report names: the identifier of row 6 and the
    // parcels of row 5, of the new state, of the old one for a removed
    // building.
    bool nazwany = false;
    if (data.kind == "baza") {
        opis.set("budynki_id", Value::list({budynek_spec.get_or("id")}));
    } else if (data.kind == "nowy") {
        // The record's id is the building's identifier in the new-state list.
        const Value* id =
            data.new_state_record.is_map() ? data.new_state_record.find("id") : nullptr;
        const std::string identyfikator =
            id != nullptr && py::truthy(*id) ? py::py_str(*id) : std::string();
        opis.set("budynki_id_str", Value(identyfikator));
        opis.set("identyfikator_budynku", Value(identyfikator));
        nazwany = true;
    } else if (data.kind == "usuniety" || data.kind == "deleted") {
        const Value id = data.old_state.get_or("id");
        if (id.is_str() && id.as_str() != "-" && !id.as_str().empty()) {
            opis.set("identyfikator_budynku", id);
        }
        nazwany = true;
    }
    std::vector<std::string> dzialki;
    std::string bytes =
        detail::building_change_document(generation, std::move(data), template_path, &dzialki);
    if (nazwany && !dzialki.empty()) {
        // The parcels the list prints, as the list of a drawing record stores them.
        Value lista = Value::list();
        for (const std::string& id : dzialki) {
            lista.push_back(Value(id));
        }
        opis.set("dzialki_budynku", std::move(lista));
    }
    metadane = std::move(opis);
    return bytes;
}

} // namespace kal::dossier_core
