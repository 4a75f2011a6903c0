// The list of changes of parcel data: the template's first table filled with
// one block of rows per relation between the selected old parcels and the
// new-state parcels that replace them, and a closing SUMA row.

#include "dossier_core/change_lists/parcel_change_list.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/sys/fs.hpp"
#include "common/text/text.hpp"
#include "common/value/json.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "common/xml/xml.hpp"
#include "dossier_core/change_lists/change_lists.hpp"
#include "dossier_core/detail/host_bindings.hpp"
#include "dossier_core/docx/change_cells.hpp"
#include "dossier_core/docx/document_fill.hpp"
#include "dossier_core/docx/docx.hpp"
#include "dossier_core/docx/placeholders.hpp"
#include "dossier_core/landuse/land_use_area_check.hpp"
#include "dossier_core/landuse/landuse.hpp"
#include "dossier_core/landuse/landuse_texts.hpp"
#include "dossier_core/parcels/parcels.hpp"
#include "dossier_core/preparation/preparation.hpp"
#include "dossier_core/preparation/project_record.hpp"
#include "dossier_core/preparation/records.hpp"
#include "dossier_core/sources/source_checks.hpp"
#include "dossier_core/sources/state_index.hpp"
#include "dossier_core/technical_report/technical_report.hpp"
#include "host/landuse_editor_window/landuse_editor_window.hpp"

namespace kal::dossier_core::detail {

namespace {

namespace db = kal::host::database;
namespace lew = kal::host::landuse_editor_window;

constexpr std::size_t LICZBA_KOMOREK = 11;
/// The table's indent: one centimetre to the left of the margin.
constexpr std::int64_t WCIECIE_TABELI_TWIPS = -567;

/// A merge range [start row, row count, [cell indices]].
Value merge_range(std::size_t start, std::size_t count, std::initializer_list<int> columns) {
    Value cells = Value::list();
    for (int column : columns) {
        cells.push_back(Value(column));
    }
    return Value::list(
        {Value(static_cast<std::int64_t>(start)), Value(static_cast<std::int64_t>(count)), cells});
}

using WierszDanych = std::array<std::string, LICZBA_KOMOREK>;

/// A land-use row's area: "area", else "powierzchnia" when "area" is
/// absent (missing or null) or the empty text.
Value land_use_area(const Value& row) {
    if (!row.is_map()) {
        return Value();
    }
    const Value* area = row.find("area");
    if (area == nullptr || area->is_none() || (area->is_str() && area->as_str().empty())) {
        const Value* pow = row.find("powierzchnia");
        return pow == nullptr ? Value() : *pow;
    }
    return *area;
}

std::string text_of(const Value& value) {
    return value.is_none() ? std::string() : py::py_str(value);
}

/// The texts of the w:t elements of a row, in document order.
std::string row_text(const docx::Row& row) {
    std::string text;
    for (const docx::Cell& cell : row.cells_in_order()) {
        cell.element().walk([&text](const xml::Element& node) {
            if (node.is(docx::W_NS, "t")) {
                text += node.text_or_empty();
            }
            return true;
        });
    }
    return text;
}

/// The selected rows of the project in the order the database returns them.
std::vector<DzialkaPtr> selected_parcels(db::DbSession& session, const Value& projekt_id,
                                         const Value& lista_id_dzialek) {
    std::vector<Value> ids;
    if (lista_id_dzialek.is_sequence()) {
        for (const Value& id : lista_id_dzialek) {
            ids.push_back(id);
        }
    }
    std::vector<DzialkaPtr> out;
    for (auto& row : session.query<db::Dzialka>()
                         .filter(db::col("projekt_id") == projekt_id)
                         .filter(db::in_(db::col("id"), ids))
                         .all()) {
        out.push_back(std::move(row));
    }
    return out;
}

Value parsed_mapping(const Value& text) {
    if (!text.is_str() || text.as_str().empty()) {
        return Value::map();
    }
    try {
        Value parsed = json::parse(text.as_str());
        return parsed.is_map() ? parsed : Value::map();
    } catch (const kal::Error&) {
        // A column that is not JSON reads as the empty mapping.
        return Value::map();
    }
}

Value parsed_land_uses(const Value& text) {
    if (!text.is_str() || text.as_str().empty()) {
        return Value::list();
    }
    try {
        Value parsed = json::parse(text.as_str());
        return parsed.is_list() ? parsed : Value::list();
    } catch (const kal::Error&) {
        // A column that is not JSON reads as no land uses.
        return Value::list();
    }
}

/// The host's land-use dialog, looked up at its first use in a run.
class LandUseDialog {
public:
    /// The edited new rows, or the rows given when the dialog is unavailable.
    Value edit(const std::string& tytul, const Value& ku_dotychczasowe, const Value& ku_nowe) {
        if (!m_looked_up) {
            m_looked_up = true;
            m_api = kal::plugin::Registry::instance().find<lew::Api>(lew::MODULE_NAME);
            if (m_api && !m_api->DialogKlasouzytki) {
                m_api.reset();
            }
        }
        console::progress("[WZDE] Okno klasouzytkow: " + tytul);
        if (!m_api) {
            console::warning("[WZDE] Brak okna klasouzytkow (modul " +
                             std::string(lew::MODULE_NAME) +
                             " niedostepny), klasouzytki stanu nowego bez zmian.");
            return ku_nowe;
        }
        std::unique_ptr<lew::DialogKlasouzytki> dialog;
        try {
            dialog = m_api->DialogKlasouzytki(tytul, ku_dotychczasowe, ku_nowe, Value());
        } catch (const kal::ImportError& e) {
            console::warning(std::string("[WZDE] Brak okna klasouzytkow: ") + e.what());
            return ku_nowe;
        }
        if (!dialog) {
            console::warning("[WZDE] Brak okna klasouzytkow: modul nie utworzyl okna.");
            return ku_nowe;
        }
        if (dialog->exec() != lew::ACCEPTED) {
            throw ValueError("Anulowano generowanie WZDE działki");
        }
        Value edited = dialog->get_klasouzytki_nowe();
        if (!edited.is_list()) {
            edited = Value::list();
        }
        console::progress("[WZDE] Przyjeto " + std::to_string(edited.size()) +
                          " klasouzytkow stanu nowego.");
        return edited;
    }

private:
    bool m_looked_up = false;
    std::shared_ptr<const lew::Api> m_api;
};

std::string area_text(const Value& area, int miejsca) {
    return text_of(formatuj_powierzchnie(area, Value(miejsca)));
}

std::string land_use_label(const Value& row) { return text_of(formatuj_klasouzytek(row)); }

/// What a run reads from the database, in the one session it opens.
struct WzdeSource {
    std::shared_ptr<db::Projekt> projekt;
    PlaceholderMap zmienne;
    std::vector<DzialkaPtr> dzialki_dotychczasowe;
    Value dzialki_nowe_list;
    bool uzyto_gml_przed_podzialem = false;
    Value gml_wzde_path;
    std::optional<BasePolygons> bazowe_wieloboki;
    Value mapowanie_text;
    std::optional<StoredAreaAccuracy> dokladnosci_bazowe;
};

/// The template's rows: the footer's place and the model row above it.
struct TemplateRows {
    std::vector<docx::Row> rows;
    std::size_t stopka_idx = 0;
    std::size_t szablon_row_idx = 0;
};

/// The old parcel of a relation group beside its new state.
struct GroupState {
    DzialkaPtr dzialka_dot;
    Value numer_dot;
    Value ku_dotychczasowe;
    bool jest_podzialowa = false;
    std::optional<Value> dzialka_nowa_data;
    bool ma_stan_nowy = false;
    Value ku_nowe;
    int precyzja_dot = 2;
    int precyzja_nowa = 2;
    /// The accuracy code of the new state's area; null without one.
    Value dokladnosc_nowa;
};

/// The data rows of the table with their merge ranges and the running sums.
struct RelationRows {
    std::vector<WierszDanych> wiersze_danych;
    Value zakresy_scalania = Value::list();
    double suma_pow_dotychczasowy = 0.0;
    double suma_pow_nowy = 0.0;
    int suma_precyzja_dotychczasowy = 2;
    int suma_precyzja_nowy = 2;
};

/// The template: the new one, else the old one; an error when neither exists.
std::filesystem::path template_path() {
    const std::filesystem::path dir = SZABLONY_DIR();
    std::filesystem::path szablon_path = dir / "wzde_dzialki_nowy.docx";
    std::error_code ec;
    if (!std::filesystem::exists(szablon_path, ec)) {
        szablon_path = dir / "wzde_dzialki.docx";
        if (!std::filesystem::exists(szablon_path, ec)) {
            throw FileNotFoundError("Brak szablonu: " + szablon_path.string());
        }
    }
    return szablon_path;
}

/// The new-state records the list reads, and the texts they are among.
struct UsedNewParcels {
    NamingTexts among;
    std::function<bool(const std::string&, const std::string&)> names;
};

/// Whether a new-state record, by its trimmed number and full identifier,
/// is one the list reads: one that an old parcel's own identifier or number
/// names, or a number of its relation group (the keys its new state is
/// looked up by), or, with the recalculation, one the area question may be
/// asked of.  The list's other parcels change nothing in it.
UsedNewParcels new_parcels_used(const std::vector<DzialkaPtr>& dzialki_dotychczasowe,
                                const Value& mapping, bool recalculated) {
    std::set<std::string> keys;
    for (const DzialkaPtr& parcel : dzialki_dotychczasowe) {
        keys.insert(parcel_row_full_id(*parcel));
        keys.insert(py::trimmed_text(parcel->get_or("numer_dzialki")));
    }
    for (const ParcelRelationGroup& grupa :
         wzde_grupy_relacji_dzialek(dzialki_dotychczasowe, mapping)) {
        keys.insert(grupa.nowe_numery.begin(), grupa.nowe_numery.end());
    }
    keys.erase(std::string());
    AskAreaForNumbers asked;
    if (recalculated) {
        asked = wzde_numery_dzialek_wykazu(dzialki_dotychczasowe, mapping);
    }
    NamingTexts among = texts_named_by_keys(asked);
    among.numbers.insert(keys.begin(), keys.end());
    among.full_ids.insert(keys.begin(), keys.end());
    return {std::move(among), [keys = std::move(keys), asked = std::move(asked)](
                                  const std::string& number, const std::string& full_id) {
                return keys.count(number) > 0 || keys.count(full_id) > 0 ||
                       !key_naming_parcel(asked, full_id, number).empty();
            }};
}

/// Reads the project and the selection, with the session open.
WzdeSource read_source(const Value& projekt_id, const Value& lista_id_dzialek) {
    WzdeSource source;
    db::DbSession session(bound().database->engine);
    source.projekt = pobierz_dane_projektu(projekt_id, session);
    source.zmienne = mapuj_zmienne_projektu(RecordRef(*source.projekt));
    source.dzialki_dotychczasowe = selected_parcels(session, projekt_id, lista_id_dzialek);
    if (source.dzialki_dotychczasowe.empty()) {
        throw ValueError("Nie wybrano żadnych działek");
    }
    ValueList identyfikatory;
    for (const DzialkaPtr& parcel : source.dzialki_dotychczasowe) {
        identyfikatory.push_back(parcel->get_or("identyfikator_pelny"));
    }
    source.zmienne = uzupelnij_zmienne_lokalizacji_wzde(source.zmienne, RecordRef(*source.projekt),
                                                        identyfikatory);
    const RecordRef projekt(*source.projekt);
    {
        // The list's keys go before the next list's are read.
        const auto [checked, przed_podzialem] = checked_wzde_parcel_list(projekt);
        source.uzyto_gml_przed_podzialem = przed_podzialem;
        source.gml_wzde_path = source.projekt->get_or(
            source.uzyto_gml_przed_podzialem ? "gml_przed_podzialem_path" : "gml_stan_nowy_path");
        if (!source.uzyto_gml_przed_podzialem) {
            source.mapowanie_text = source.projekt->get_or("mapowanie_dzialek_json");
        }
        const UsedNewParcels used =
            new_parcels_used(source.dzialki_dotychczasowe, parsed_mapping(source.mapowanie_text),
                             !source.uzyto_gml_przed_podzialem);
        source.dzialki_nowe_list = checked.records().records_where(used.among, used.names);
    }
    // The base polygons under the keys the recalculation looks them up by.
    source.bazowe_wieloboki =
        base_parcel_polygons_of_records(*source.projekt, source.dzialki_nowe_list);
    // The parcel rows lack the register's area accuracy code; it is asked
    // for the old state of each relation group.
    std::set<std::string> ids;
    std::set<std::string> numbers;
    for (const ParcelRelationGroup& grupa : wzde_grupy_relacji_dzialek(
             source.dzialki_dotychczasowe, parsed_mapping(source.mapowanie_text))) {
        const DzialkaPtr stara = build_mapped_state_old_dzialka(grupa.stare);
        ids.insert(py::trimmed_text(Value(text_of(stara->get_or("identyfikator_pelny")))));
        numbers.insert(py::trimmed_text(Value(text_of(stara->get_or("numer_dzialki")))));
    }
    source.dokladnosci_bazowe.emplace(projekt, std::initializer_list<const char*>{"gml_cache_json"},
                                      ids, numbers);
    session.expunge_all();
    return source;
}

/// The parcel mapping of the run, told on the console with the new state's source.
Value run_mapping(const WzdeSource& source) {
    const Value mapowanie_dzialek = parsed_mapping(source.mapowanie_text);
    console::progress(std::string("[WZDE DZIALKI] Stan nowy: ") + (source.uzyto_gml_przed_podzialem
                                                                       ? "GML przed podzialem"
                                                                       : "GML po podziale"));
    if (py::truthy(mapowanie_dzialek)) {
        console::progress("[WZDE DZIALKI] Mapowanie dzialek: " + json::dumps(mapowanie_dzialek));
    }
    return mapowanie_dzialek;
}

/// Adds the new-state parcels by trimmed number and by trimmed full
/// identifier, as the keys of a parcel mapping name them.
void index_by_number(Value& dzialki_nowe_dict, const Value& parcels) {
    if (!parcels.is_sequence()) {
        return;
    }
    for (const Value& parcel : parcels) {
        if (parcel.is_map()) {
            dzialki_nowe_dict.set(py::trimmed_text(parcel.get_or("nr")), parcel);
            const std::string full_id = parcel_full_id_for_mapping(parcel);
            if (!full_id.empty()) {
                dzialki_nowe_dict.set(full_id, parcel);
            }
        }
    }
}

/// The new state of an old parcel, found as its mapping entry is found.
const Value* new_state_of(const Value& dzialki_nowe_dict, const DzialkaPtr& parcel) {
    return parcel_mapping_entry(dzialki_nowe_dict, parcel_row_full_id(*parcel),
                                py::trimmed_text(parcel->get_or("numer_dzialki")));
}

/// The new state by key: the list before division as it stands (every old
/// parcel must be in it), the new-state list recalculated from the contours.
Value new_state_by_key(const WzdeSource& source, const Value& mapowanie_dzialek,
                       const StateNewRecalculation& recalculation) {
    Value dzialki_nowe_dict = Value::map();
    if (source.uzyto_gml_przed_podzialem) {
        index_by_number(dzialki_nowe_dict, source.dzialki_nowe_list);
        std::vector<std::string> brakujace;
        for (const DzialkaPtr& parcel : source.dzialki_dotychczasowe) {
            if (new_state_of(dzialki_nowe_dict, parcel) == nullptr) {
                brakujace.push_back(text_of(parcel->get_or("numer_dzialki")));
            }
        }
        if (!brakujace.empty()) {
            std::string lista;
            for (const std::string& numer : brakujace) {
                lista += (lista.empty() ? "" : ", ") + numer;
            }
            throw ValueError("Brak dzialek w GML przed podzialem: " + lista);
        }
    } else if (py::truthy(source.dzialki_nowe_list)) {
        const AskAreaForNumbers numery_wzde =
            wzde_numery_dzialek_wykazu(source.dzialki_dotychczasowe, mapowanie_dzialek);
        try {
            const Value dzialki_nowe_list =
                recalculation(source.projekt, source.dzialki_nowe_list, source.bazowe_wieloboki,
                              wzde_pytanie_o_powierzchnie(), numery_wzde, source.gml_wzde_path);
            index_by_number(dzialki_nowe_dict, dzialki_nowe_list);
        } catch (const std::exception& e) {
            throw ValueError(
                std::string("Nie udalo sie przeliczyc stanu nowego dzialek z aktualnego GML: ") +
                e.what());
        }
    }
    return dzialki_nowe_dict;
}

/// The template's first table, indented; an error when it has none.
docx::Table first_table(const docx::Document& document) {
    const std::vector<docx::Table> tables = document.tables();
    if (tables.empty()) {
        throw ValueError("Szablon nie zawiera tabeli");
    }
    const docx::Table& table = tables.front();
    ustaw_wciecie_tabeli(table.element(), WCIECIE_TABELI_TWIPS);
    return table;
}

/// The footer row (the first naming its maker) and the model row above it.
TemplateRows template_rows(const docx::Table& table) {
    TemplateRows out;
    out.rows = table.rows();
    const std::vector<docx::Row>& rows = out.rows;
    out.stopka_idx = rows.size();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (row_text(rows[i]).find("Sporz") != std::string::npos) {
            out.stopka_idx = i;
            break;
        }
    }
    if (rows.empty()) {
        throw ValueError("Tabela szablonu nie ma wierszy");
    }
    out.szablon_row_idx = out.stopka_idx == 0 ? rows.size() - 1 : out.stopka_idx - 1;
    console::progress("[WZDE] Stopka: " + std::to_string(out.stopka_idx) +
                      ", wiersz wzorcowy: " + std::to_string(out.szablon_row_idx));
    return out;
}

/// The old parcel of a group, its new state (the successors' joined state
/// for a division) and the area precisions of both.
GroupState group_state(const ParcelRelationGroup& grupa, const Value& dzialki_nowe_dict) {
    GroupState state;
    state.dzialka_dot = build_mapped_state_old_dzialka(grupa.stare);
    state.numer_dot = state.dzialka_dot->get_or("numer_dzialki");
    state.ku_dotychczasowe = parsed_land_uses(state.dzialka_dot->get_or("klasouzytki_json"));
    state.jest_podzialowa = grupa.jest_mapowanie;
    std::optional<Value>& dzialka_nowa_data = state.dzialka_nowa_data;
    if (state.jest_podzialowa) {
        dzialka_nowa_data = build_mapped_state_new_dzialka(grupa.nowe_numery, dzialki_nowe_dict);
        std::string numery;
        for (const std::string& n : grupa.nowe_numery) {
            numery += (numery.empty() ? "" : ", ") + n;
        }
        console::progress("[WZDE DZIALKI] Relacja " + text_of(state.numer_dot) + " -> " + numery);
        if (!dzialka_nowa_data) {
            console::warning("[WZDE DZIALKI] Brak danych stanu nowego dla dzialek " + numery);
        }
    } else if (const Value* found = new_state_of(dzialki_nowe_dict, state.dzialka_dot);
               found != nullptr) {
        dzialka_nowa_data = *found;
    }
    state.ma_stan_nowy =
        dzialka_nowa_data && dzialka_nowa_data->is_map() && py::truthy(*dzialka_nowa_data);
    state.ku_nowe = state.ma_stan_nowy ? dzialka_nowa_data->get_or("klasouzytki", Value::list())
                                       : Value::list();
    if (!state.ku_nowe.is_list()) {
        state.ku_nowe = Value::list();
    }

    state.precyzja_dot = precyzja_powierzchni_dzialki(state.dzialka_dot->get_or("powierzchnia"));
    state.precyzja_nowa = state.precyzja_dot;
    if (state.ma_stan_nowy) {
        Value dokladnosc = dzialka_nowa_data->get_or("dokladnosc_reprezentacji_pola");
        if (!py::truthy(dokladnosc)) {
            dokladnosc = dzialka_nowa_data->get_or("dokladnoscReprezentacjiPola");
        }
        state.dokladnosc_nowa = dokladnosc;
        PrecyzjaPowierzchniDzialkiOptions options;
        options.dokladnosc_reprezentacji_pola = dokladnosc;
        state.precyzja_nowa =
            precyzja_powierzchni_dzialki(dzialka_nowa_data->get_or("pow", Value("")), options);
    }
    return state;
}

/// The merge ranges of a group: its parcel cells over all its rows, each
/// side's land-use cells over their own ranges.
void add_merge_ranges(const RozkladKlasouzytkow& rozklad, RelationRows& out) {
    const std::size_t group_start = out.wiersze_danych.size();
    const std::size_t group_size = rozklad.wiersze.size();
    out.zakresy_scalania.push_back(merge_range(group_start, group_size, {2, 3, 6, 7}));
    for (const ZakresScalenia& zakres : rozklad.dotychczasowy) {
        out.zakresy_scalania.push_back(
            merge_range(group_start + static_cast<std::size_t>(zakres.start),
                        static_cast<std::size_t>(zakres.liczba), {4, 5}));
    }
    for (const ZakresScalenia& zakres : rozklad.nowy) {
        out.zakresy_scalania.push_back(
            merge_range(group_start + static_cast<std::size_t>(zakres.start),
                        static_cast<std::size_t>(zakres.liczba), {8, 9}));
    }
}

/// The data rows of a group, the land-use areas added to the sums.
void add_group_rows(const GroupState& state, const RozkladKlasouzytkow& rozklad,
                    int precyzja_ku_dot, int precyzja_ku_nowa, RelationRows& out) {
    const DzialkaPtr& dzialka_dot = state.dzialka_dot;
    const std::optional<Value>& dzialka_nowa_data = state.dzialka_nowa_data;
    const auto& ku_pairs = rozklad.wiersze;
    // A character that no document may hold is dropped and told, naming
    // the parcel of the old state and the field.
    const std::string dzialka_opis =
        "działka " + bez_znakow_niedozwolonych(text_of(state.numer_dot));
    const auto do_dokumentu = [&dzialka_opis](const std::string& tekst, const char* pole) {
        return tekst_do_dokumentu(tekst, dzialka_opis + ", pole " + pole);
    };
    // Each side's rows as printed: rounded together by largest remainder,
    // so that what is printed sums to what is printed.
    const auto printed = [&ku_pairs](bool nowy, int miejsca) {
        std::vector<std::size_t> at;
        std::vector<double> values;
        for (std::size_t i = 0; i < ku_pairs.size(); ++i) {
            const Value& row = nowy ? ku_pairs[i].second : ku_pairs[i].first;
            if (row.is_none()) {
                continue;
            }
            const Value area = land_use_area(row);
            // Only a number or a text that reads whole as one is rounded;
            // anything else is printed as it stands.
            if (area.is_number() ||
                (area.is_str() &&
                 py::float_or_none(Value(text::replace_all(area.as_str(), ",", "."))))) {
                at.push_back(i);
                values.push_back(safe_float(area));
            }
        }
        std::map<std::size_t, double> by_row;
        const std::vector<double> rounded = zaokraglij_najwiekszymi_resztami(values, miejsca);
        for (std::size_t k = 0; k < at.size(); ++k) {
            by_row.emplace(at[k], rounded[k]);
        }
        return by_row;
    };
    const std::map<std::size_t, double> stare_wydruk = printed(false, precyzja_ku_dot);
    const std::map<std::size_t, double> nowe_wydruk = printed(true, precyzja_ku_nowa);
    // A printed row's area, else the area as it stands.
    const auto row_area = [](const std::map<std::size_t, double>& wydruk, std::size_t i,
                             const Value& area) {
        const auto found = wydruk.find(i);
        return found != wydruk.end() ? Value(found->second) : (area.is_none() ? Value("") : area);
    };
    for (std::size_t i = 0; i < ku_pairs.size(); ++i) {
        const auto& [stary, nowy] = ku_pairs[i];
        WierszDanych row;
        if (i == 0) {
            row[2] = do_dokumentu(
                wzde_tekst_numer_i_id(state.numer_dot, dzialka_dot->get_or("identyfikator_pelny")),
                "numer_dzialki / identyfikator_pelny (stan dotychczasowy)");
            row[3] =
                do_dokumentu(area_text(dzialka_dot->get_or("powierzchnia"), state.precyzja_dot),
                             "powierzchnia (stan dotychczasowy)");
        }
        if (!stary.is_none()) {
            const Value area = row_area(stare_wydruk, i, land_use_area(stary));
            row[4] = do_dokumentu(land_use_label(stary), "klasoużytek (stan dotychczasowy)");
            row[5] = do_dokumentu(area_text(area, precyzja_ku_dot),
                                  "powierzchnia klasoużytku (stan dotychczasowy)");
            out.suma_pow_dotychczasowy += safe_float(area);
        }
        if (state.ma_stan_nowy) {
            if (i == 0) {
                row[6] = do_dokumentu(
                    wzde_tekst_numer_i_id(dzialka_nowa_data->get_or("nr", Value("")),
                                          dzialka_nowa_data->get_or("id_full", Value(""))),
                    "nr / id_full (stan nowy)");
                row[7] = do_dokumentu(
                    area_text(dzialka_nowa_data->get_or("pow", Value("")), state.precyzja_nowa),
                    "pow (stan nowy)");
            }
            if (!nowy.is_none()) {
                const Value area = row_area(nowe_wydruk, i, land_use_area(nowy));
                row[8] = do_dokumentu(land_use_label(nowy), "klasoużytek (stan nowy)");
                row[9] = do_dokumentu(area_text(area, precyzja_ku_nowa),
                                      "powierzchnia klasoużytku (stan nowy)");
                out.suma_pow_nowy += safe_float(area);
            }
        }
        out.wiersze_danych.push_back(std::move(row));
    }
}

/// The rows of every relation group, the new land uses passed through the
/// host's dialog.
RelationRows relation_rows(const std::vector<DzialkaPtr>& dzialki_dotychczasowe,
                           const Value& mapowanie_dzialek, const Value& dzialki_nowe_dict,
                           const StoredAreaAccuracy& dokladnosci_bazowe) {
    RelationRows out;
    LandUseDialog dialog;
    for (const ParcelRelationGroup& grupa :
         wzde_grupy_relacji_dzialek(dzialki_dotychczasowe, mapowanie_dzialek)) {
        GroupState state = group_state(grupa, dzialki_nowe_dict);
        out.suma_precyzja_dotychczasowy =
            std::max(out.suma_precyzja_dotychczasowy, state.precyzja_dot);
        out.suma_precyzja_nowy = std::max(out.suma_precyzja_nowy, state.precyzja_nowa);

        std::string tytul = text_of(state.numer_dot);
        if (state.jest_podzialowa) {
            tytul += " (podzial - stan nowy z dzialek wynikowych)";
        }
        state.ku_nowe = dialog.edit(tytul, state.ku_dotychczasowe, state.ku_nowe);
        // The rows go to the list as they are; a sum at odds with the area is told.
        ostrzez_suma_klasouzytkow(
            text_of(state.numer_dot), state.ku_dotychczasowe,
            state.dzialka_dot->get_or("powierzchnia"),
            dokladnosci_bazowe.code(text_of(state.dzialka_dot->get_or("identyfikator_pelny")),
                                    text_of(state.numer_dot)));
        if (state.ma_stan_nowy) {
            ostrzez_suma_klasouzytkow(text_of(state.dzialka_nowa_data->get_or("nr")), state.ku_nowe,
                                      state.dzialka_nowa_data->get_or("pow"),
                                      state.dokladnosc_nowa);
        }

        const auto [precyzja_ku_dot, precyzja_ku_nowa] =
            precyzje_klasouzytkow_wzde(state.precyzja_dot, state.precyzja_nowa, state.ku_nowe);
        out.suma_precyzja_dotychczasowy =
            std::max(out.suma_precyzja_dotychczasowy, precyzja_ku_dot);
        out.suma_precyzja_nowy = std::max(out.suma_precyzja_nowy, precyzja_ku_nowa);

        const RozkladKlasouzytkow rozklad =
            wzde_rozloz_klasouzytki(state.ku_dotychczasowe, state.ku_nowe);
        add_merge_ranges(rozklad, out);
        add_group_rows(state, rozklad, precyzja_ku_dot, precyzja_ku_nowa, out);
    }
    return out;
}

/// The closing SUMA row of both states.
void add_sum_row(RelationRows& out) {
    WierszDanych wiersz_suma;
    wiersz_suma[4] = "SUMA";
    wiersz_suma[5] = area_text(Value(out.suma_pow_dotychczasowy), out.suma_precyzja_dotychczasowy);
    wiersz_suma[8] = "SUMA";
    wiersz_suma[9] = area_text(Value(out.suma_pow_nowy), out.suma_precyzja_nowy);
    out.wiersze_danych.push_back(std::move(wiersz_suma));
    console::progress(
        "[WZDE] Suma stanu dotychczasowego: " + py::fixed(out.suma_pow_dotychczasowy, 4) +
        ", stanu nowego: " + py::fixed(out.suma_pow_nowy, 4));
}

/// Inserts the data rows, copies of the model row, above the footer (at the
/// table's end without one), merged as the ranges say.
void insert_rows(const docx::Table& table, const TemplateRows& szablon, const RelationRows& dane) {
    const std::vector<docx::Row>& rows = szablon.rows;
    const std::vector<WierszDanych>& wiersze_danych = dane.wiersze_danych;
    const MapaScalania merge_map = wzde_mapa_scalania_pionowego(dane.zakresy_scalania);
    const xml::Element model_tr = rows[szablon.szablon_row_idx].element();
    const std::optional<xml::Element> stopka_tr =
        szablon.stopka_idx < rows.size()
            ? std::optional<xml::Element>(rows[szablon.stopka_idx].element())
            : std::nullopt;
    for (std::size_t r = 0; r < wiersze_danych.size(); ++r) {
        const xml::Element copy = xml::deep_copy(model_tr);
        const xml::Element nowy_tr =
            stopka_tr ? xml::insert_before(*stopka_tr, copy) : xml::append(table.element(), copy);
        std::size_t c = 0;
        for (const xml::Element& tc : nowy_tr.iter_descendants()) {
            if (c >= LICZBA_KOMOREK) {
                break;
            }
            if (!tc.is(docx::W_NS, "tc")) {
                continue;
            }
            const auto state =
                merge_map.find({static_cast<std::int64_t>(r), static_cast<std::int64_t>(c)});
            wzde_wypelnij_komorke_xml(
                tc, Value(wiersze_danych[r][c]),
                state == merge_map.end() ? std::optional<std::string>() : state->second, true);
            ++c;
        }
    }
    console::progress("[WZDE] Wstawiono wierszy: " + std::to_string(wiersze_danych.size()));
}

} // namespace

std::string generuj_wzde_dzialki(const Value& projekt_id, const Value& lista_id_dzialek,
                                 const StateNewRecalculation& recalculation) {
    console::progress("[WZDE DZIALKI v2] Generowanie wykazu zmian danych ewidencyjnych dzialek");
    const std::filesystem::path szablon_path = template_path();
    const WzdeSource source = read_source(projekt_id, lista_id_dzialek);
    const Value mapowanie_dzialek = run_mapping(source);
    const Value dzialki_nowe_dict = new_state_by_key(source, mapowanie_dzialek, recalculation);

    docx::Document document =
        docx::Document::open(kal::fs::read_file_bytes(szablon_path), szablon_path.string());
    zastap_zmienne_w_docx(document, source.zmienne);
    const docx::Table table = first_table(document);
    const TemplateRows szablon = template_rows(table);

    RelationRows dane = relation_rows(source.dzialki_dotychczasowe, mapowanie_dzialek,
                                      dzialki_nowe_dict, *source.dokladnosci_bazowe);
    add_sum_row(dane);
    insert_rows(table, szablon, dane);

    // The last safety net: a character no document may hold that came in
    // by another road (a placeholder's value) is dropped.
    usun_znaki_niedozwolone(document);
    return document.save();
}

} // namespace kal::dossier_core::detail

namespace kal::dossier_core {

std::string generuj_wzde_dzialki(const Value& projekt_id, const Value& lista_id_dzialek) {
    return detail::generuj_wzde_dzialki(projekt_id, lista_id_dzialek,
                                        detail::refresh_state_new_klasouzytki_checked_source);
}

} // namespace kal::dossier_core
