// The list of changes of building data made from one drawing change record:
// the two states of the building from the record's attribute maps and
// outlines, the parcels under it (attributes, the drawing's parcels, the
// project's cached parcel lists, its parcel rows), the outline as the
// numbers of the surveyed points on its vertices, written as twelve rows
// below the template's first table.

#include "dossier_core/drawing_lists/drawing_building_list.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/geom/geometry.hpp"
#include "common/sys/fs.hpp"
#include "common/text/text.hpp"
#include "common/value/json.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "dossier_core/buildings/buildings.hpp"
#include "dossier_core/change_lists/building_change_list.hpp"
#include "dossier_core/change_lists/change_lists.hpp"
#include "dossier_core/detail/host_bindings.hpp"
#include "dossier_core/docx/document_fill.hpp"
#include "dossier_core/docx/docx.hpp"
#include "dossier_core/docx/placeholders.hpp"
#include "dossier_core/drawing_lists/detail/internal.hpp"
#include "dossier_core/drawing_lists/drawing_building_formatters.hpp"
#include "dossier_core/parcels/parcels.hpp"
#include "dossier_core/preparation/preparation.hpp"
#include "dossier_core/preparation/project_record.hpp"
#include "dossier_core/preparation/records.hpp"
#include "dossier_core/preparation/state.hpp"
#include "dossier_core/shared_with_ledger_schema_outline.hpp"
#include "dossier_core/technical_report/report_database.hpp"
#include "dossier_core/technical_report/technical_report.hpp"
#include "host/building_sheet_choices/building_sheet_choices.hpp"

namespace kal::dossier_core::detail {

namespace {

namespace db = kal::host::database;
namespace bsc = kal::host::building_sheet_choices;
using kal::host::sheet_items::DxfEntity;
using kal::host::sheet_items::EntityPtr;

// Progress and warnings go to the console under one prefix. Texts that have to outlast the run go
// through `warn()` instead, which stores them in the module state.
void say(const std::string& text) { console::progress("[WZDE BUD] " + text); }
void say_warning(const std::string& text) { console::warning("[WZDE BUD] " + text); }

/// A record field as the console lines and warnings show it: "" for a
/// missing one.
std::string field_text(const Value& value) {
    return value.is_none() ? std::string() : py::py_str(value);
}

// Null and any value that is not a sequence count as empty, so code behind a false result can read
// the elements without checking the type again.
bool empty_points(const Value& points) { return !points.is_sequence() || points.empty(); }

std::size_t count_of(const Value& points) { return points.is_sequence() ? points.size() : 0; }

/// The attribute map of a state that the run reads: TypeError when the
/// record holds none.
const Value& attributes_of(const Value& attrs, const char* field) {
    // The check gives back the very map it was given, not a copy, so the result is valid only as
    // long as the record's field. Only a state that the table really prints is passed through
    // here, so the unused state of a new or deleted building may be null.
    if (!attrs.is_map()) {
        throw TypeError(std::string("Atrybuty budynku (\u201e") + field +
                        "\u201d) rekordu zmiany musz\u0105 by\u0107 "
                        "map\u0105, a s\u0105: " +
                        py::rodzaj_wartosci(attrs));
    }
    return attrs;
}

Value list_of(const std::vector<std::string>& texts) {
    Value list = Value::list();
    for (const std::string& text : texts) {
        list.push_back(Value(text));
    }
    return list;
}

// The separator goes only between parts: "12" and "13" with "," give "12,13", and an empty list
// gives "". Callers that want "-" for no parts test for emptiness first.
std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i != 0) {
            out += separator;
        }
        out += parts[i];
    }
    return out;
}

/// One state of the building as the table prints it.
struct State {
    // The defaults are the printed form of a state that does not exist. A new building keeps them
    // for the state before, a deleted one for the state after, and the table prints identifier,
    // area, storeys and kind from them without a further test.
    std::string id = "-";
    std::string pow_zab = "-";
    /// "-" (a text) when the state has no storeys.
    Value kond_nadz = Value("-");
    // Not printed while `kond_nadz` is "-", because `storeys_text()` then returns before it reads
    // this field.
    Value kond_podz = Value("-");
    Value rodzaj = Value("-");
    /// A map with "ulica" and "numer"; empty for the placeholder.
    Value adres = Value::map();
};

/// The state of an attribute map and its outline; the address from
/// `address_source`.
State state_of(const Value& attrs, const Value& points, const Value& local_id,
               const Value& address_source) {
    State state;
    // An absent, null or empty `id_budynku` falls back to the record's `local_id`, so the
    // identifier row is still built from something that names the building.
    const Value id = attrs.get_or("id_budynku", Value(""));
    state.id = display_building_identifier(py::truthy(id) ? id : local_id);
    // The presence of the key decides, not its value: a stored null under `powierzchnia_zabudowy`
    // still keeps `powZabudowy` from being read. With neither key, an empty text goes to the
    // formatter together with the outline.
    const Value* area = attrs.find("powierzchnia_zabudowy");
    if (area == nullptr) {
        area = attrs.find("powZabudowy");
    }
    state.pow_zab = format_building_area_value(area != nullptr ? *area : Value(""), points);
    // Gives the text "-" when no storey count is stored, which is the mark `storeys_text()` looks
    // for.
    state.kond_nadz = kondygnacje_wzde(attrs);
    // A missing underground count is taken as 0, so a building with two storeys prints
    // "Podziemnych: 0" instead of a gap.
    state.kond_podz = attrs.get_or("liczba_kondygnacji_podziemnych", Value(0));
    // A false `rodzaj_budynku` passes the choice on to `rodzaj_kst`, and "?" stands in when that
    // key is absent. `mapuj_rodzaj_kst()` leaves "?" unchanged, since it is neither a code nor a
    // letter of its table.
    const Value kind = attrs.get_or("rodzaj_budynku");
    state.rodzaj = py::truthy(kind) ? kind : attrs.get_or("rodzaj_kst", Value("?"));
    // Read from `address_source` and not from `attrs`, because the state before may borrow the
    // address of the state after. Missing parts become "", which `parse_adres()` later turns into
    // "-".
    state.adres = Value::map({{"ulica", address_source.get_or("adres_ulica", Value(""))},
                              {"numer", address_source.get_or("adres_numer", Value(""))}});
    return state;
}

/// `parse_adres`: street and number of a map, "-" for each that is
/// missing or false; ("-", "-") for anything else.
std::pair<std::string, std::string> parse_adres(const Value& adres_data) {
    if (!adres_data.is_map()) {
        return {"-", "-"};
    }
    const auto part = [&adres_data](std::string_view key) {
        const Value value = adres_data.get_or(key);
        return py::truthy(value) ? py::py_str(value) : std::string("-");
    };
    return {part("ulica"), part("numer")};
}

std::string storeys_text(const State& state) {
    // Both counts are dropped together when the above-ground one is unknown. Otherwise the cell
    // has two lines, for example "Nadziemnych: 2" and "Podziemnych: 0".
    if (state.kond_nadz.is_str() && state.kond_nadz.as_str() == "-") {
        return "-";
    }
    return "Nadziemnych: " + py::py_str(state.kond_nadz) +
           "\nPodziemnych: " + py::py_str(state.kond_podz);
}

/// Whether the map holds a value under one of the address keys whose text,
/// trimmed, is not empty.
bool has_address(const Value& attrs) {
    if (!attrs.is_map()) {
        return false;
    }
    // The locality counts as an address although the table prints only street and number. Old
    // attributes with just a locality therefore stay the source, and both rows show "-" for the
    // state before.
    for (const char* key : {"adres_ulica", "adres_numer", "adres_miejscowosc"}) {
        if (!text::py_strip(py::text_or_empty(attrs.get_or(key))).empty()) {
            return true;
        }
    }
    return false;
}

/// The project's cached parcel lists, read once per call, and their
/// polygons built at the first overlap asked of them; beside them the
/// parcels of the stored new state, which the new state of a building is
/// searched in (a parent parcel that a division removed is not).
class CachedParcels {
public:
    // The initialisers depend on each other: the new state is derived from `m_parcels`, and the
    // flag calls `new_state_empty()`, which reads `m_new_state`. The flag needs both a stored new
    // state and parcels found in it, so a stored but empty one counts as none.
    explicit CachedParcels(const db::Projekt& projekt)
        : m_parcels(load_project_parcels_for_overlap(RecordRef(projekt))),
          m_new_state(new_state_project_parcels(RecordRef(projekt), m_parcels)),
          m_holds_new_state(py::truthy(RecordRef(projekt).get_or("gml_stan_nowy_data")) &&
                            !new_state_empty()) {}

    const Value& parcels() const { return m_parcels; }
    const Value& new_state_parcels() const { return m_new_state; }
    bool empty() const { return !m_parcels.is_sequence() || m_parcels.empty(); }
    bool new_state_empty() const { return !m_new_state.is_sequence() || m_new_state.empty(); }
    /// Whether the project holds a new state of its own (without one the
    /// parcels of the new state are all the cached parcels).
    bool holds_new_state() const { return m_holds_new_state; }

    /// `parcel_ids_by_building_overlap` of the outline over these parcels.
    std::vector<std::string> overlap(const Value& points) {
        return search(m_index, m_parcels, points);
    }
    /// The same over the parcels of the new state.
    std::vector<std::string> new_state_overlap(const Value& points) {
        return search(m_new_state_index, m_new_state, points);
    }

private:
    static std::vector<std::string> search(std::unique_ptr<ProjectParcelIndex>& index,
                                           const Value& parcels, const Value& points) {
        // The index is built on the first search and kept, so a run that finds its parcels in the
        // drawing pays nothing for it. Later searches reuse it and take no notice of `parcels`, so
        // each index must be paired with the same list every time.
        if (!index) {
            index = std::make_unique<ProjectParcelIndex>(parcels);
        }
        return index->ids_by_building_overlap(punkty_geodezyjne(points));
    }

    // Members are initialised in the order declared here, whatever the constructor lists, so these
    // three must stay in this order. The indexes come last and are destroyed before the lists they
    // were built from.
    Value m_parcels;
    Value m_new_state;
    bool m_holds_new_state = false;
    std::unique_ptr<ProjectParcelIndex> m_index;
    std::unique_ptr<ProjectParcelIndex> m_new_state_index;
};

/// The parcel rows of the project under one outline, largest overlap first.
void search_parcel_rows(const std::vector<std::shared_ptr<db::Dzialka>>& rows, const char* state,
                        const Value& points, std::vector<std::string>& target) {
    // Matches are gathered in `hits` and reach `target` only after the loop, so a failure that
    // ends the search early adds no half-finished, unsorted list. The outer handler only warns,
    // and the change list is still made.
    try {
        // Fewer than three points enclose no area. A new building has no old outline, so this
        // warning is an ordinary outcome for its state before.
        if (!points.is_sequence() || points.size() < 3) {
            say_warning(std::string("Stan ") + state + ": brak punktow budynku (" +
                        std::to_string(count_of(points)) + ")");
            return;
        }
        const std::optional<geom::Geometry> building =
            polygon_from_points(punkty_geodezyjne(points));
        if (!building) {
            return;
        }
        std::vector<std::pair<double, std::string>> hits;
        for (const auto& row : rows) {
            const std::string numer = py::py_str(row->get_or("numer_dzialki"));
            try {
                // A row with neither geometry nor boundary points cannot be placed, so it is
                // passed over without a warning before the shape builder is asked.
                if (!py::truthy(row->get_or("geometria_json")) &&
                    !py::truthy(row->get_or("punkty_graniczne_json"))) {
                    continue;
                }
                const std::optional<geom::Geometry> parcel =
                    bound().shape_builders->db_parcel_to_polygon(*row);
                // The plain intersection test comes first and spares the costlier shared-area
                // calculation for the parcels that lie elsewhere.
                if (!parcel || !building->intersects(*parcel)) {
                    continue;
                }
                // Parcels that only touch the building along an edge do intersect it, but with
                // area 0, so the area decides. Written as a negated "greater than", the test also
                // drops an area that is not a number.
                const double area = building->intersection(*parcel).area();
                if (!(area > BUILDING_PARCEL_MIN_OVERLAP_M2)) {
                    continue;
                }
                // The full identifier is preferred, and the bare parcel number is used only when
                // the row has none.
                const Value full = row->get_or("identyfikator_pelny");
                hits.emplace_back(
                    area, py::py_str(py::truthy(full) ? full : row->get_or("numer_dzialki")));
                say(std::string("DB stan ") + state + ": " + numer + " (" + py::fixed(area, 2) +
                    " m2)");
            } catch (const std::exception& error) {
                say_warning("Blad geometrii dzialki " + numer + ": " + error.what());
            }
        }
        // The order of `hits` becomes the order of lines in the table cell. The sort is stable, so
        // overlaps of 12.5, 80 and 12.5 give the 80 first and then the two equal ones in row
        // order.
        std::stable_sort(hits.begin(), hits.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        for (const auto& hit : hits) {
            append_unique_text(target, Value(hit.second));
        }
    } catch (const std::exception& error) {
        say_warning(std::string("Blad wyszukiwania dzialek (stan ") + state + "): " + error.what());
    }
}

/// The surveyed points of the drawing: TXT_PUNKTY circles with a point
/// number, x = the northing (second element), y = the easting (first).
Value drawing_field_points(const std::vector<EntityPtr>& entities) {
    Value points = Value::list();
    // The layer name is compared without regard to case, the entity type exactly. A circle without
    // a point number is left out, since the outline row is made of those numbers.
    for (const EntityPtr& entity : entities) {
        if (!entity || text::upper(entity->layer) != "TXT_PUNKTY" ||
            entity->entity_type != "CIRCLE" || entity->points.empty()) {
            continue;
        }
        const Value number =
            entity->gml_attributes.is_map() ? entity->gml_attributes.get_or("nr_punktu") : Value();
        if (!py::truthy(number)) {
            continue;
        }
        // The drawing keeps a point as easting, northing, while the surveyed points use x for the
        // northing. A circle at (6500, 5800) thus gets x from 5800 and y from 6500; without the
        // swap no vertex would meet its point.
        const auto& [first, second] = entity->points.front();
        points.push_back(Value::map({{"id", Value(py::py_str(number))},
                                     {"x", Value(py::py_str(Value(second)))},
                                     {"y", Value(py::py_str(Value(first)))}}));
    }
    return points;
}

// The list belongs to the module state and outlives the call. Texts are only appended here, so
// warnings of several changes gather in it.
void warn(const std::string& text) { module_state().ostrzezenia_wzde_budynku.push_back(text); }

/// Row 12 of the state after: the numbers of the surveyed points on the
/// vertices of the new outline, joined by ","; "-" when none are matched or
/// a vertex has no surveyed point (each such vertex warned of).
std::string outline_text(const DrawingChangeRecord& zmiana, const db::Projekt& projekt,
                         const std::vector<EntityPtr>& entities) {
    std::string kontur = "-";
    // A null outline becomes an empty list, so that its size can be read below.
    const Value geometria = empty_points(zmiana.new_points) ? Value::list() : zmiana.new_points;
    const Value stored = projekt.get_or("txt_wspolrzedne_terenowe_json");
    say(std::string("Kontur: txt_json=") + (py::truthy(stored) ? "True" : "False") +
        ", new_points=" + std::to_string(count_of(geometria)) +
        ", entities=" + std::to_string(entities.size()));
    Value punkty_txt = drawing_field_points(entities);
    // Points drawn in the editor win outright: the project's stored points are read only when the
    // drawing has none, and the two sources are not mixed.
    if (!punkty_txt.empty()) {
        say("Kontur: " + std::to_string(punkty_txt.size()) + " pkt TXT z encji edytora");
    } else if (py::truthy(stored)) {
        try {
            Value parsed = json::parse(py::py_str(stored));
            // Thrown to reach the handler just below, so stored data of the wrong kind ends like
            // unreadable JSON: a console warning, and `punkty_txt` stays empty.
            if (!parsed.is_list()) {
                throw TypeError("zapisane punkty TXT nie s\u0105 list\u0105, lecz: " +
                                py::rodzaj_wartosci(parsed));
            }
            punkty_txt = std::move(parsed);
            say("Kontur: " + std::to_string(punkty_txt.size()) + " pkt TXT z bazy danych");
        } catch (const std::exception& error) {
            say_warning(std::string("Blad parsowania TXT z bazy: ") + error.what());
        }
    }
    const std::string local_id = field_text(zmiana.local_id);
    // Tested before the size of the outline, so the warning is also stored for a change that has
    // no new outline, such as a deleted building.
    if (punkty_txt.empty()) {
        say_warning("UWAGA: Brak punktow TXT (ani w encjach, ani w bazie)");
        warn("WZDE budynku " + local_id +
             ": brak punktow TXT - kontur budynku pusty. Wykonaj eksport TXT operatu i wygeneruj "
             "WZDE ponownie.");
        return kontur;
    }
    // No outline can be matched from fewer than three vertices; the row keeps "-" and nothing is
    // stored in the warnings.
    if (geometria.size() < 3) {
        return kontur;
    }
    try {
        std::vector<SkippedVertex> pominiete;
        const std::optional<std::vector<std::string>> numery = dopasuj_kontur_budynku_do_txt(
            punkty_geodezyjne(geometria), punkty_txt, TOLERANCJA_KONTURU_WZDE_M, &pominiete);
        say("Kontur: dopasowane numery=" +
            (numery ? py::py_repr(list_of(*numery)) : std::string("None")));
        // One warning for each vertex without a surveyed point, with its coordinates and the
        // distance to the nearest one. A single such vertex is enough to leave the row at "-": of
        // four corners with three matched, the three numbers are not printed.
        for (const auto& [x, y, odl] : pominiete) {
            warn("WZDE budynku " + local_id + ": wierzcholek X=" + py::fixed(x, 2) + " Y=" +
                 py::fixed(y, 2) + " nie ma pikiety w TXT (najblizsza " + py::fixed(odl, 3) +
                 " m) - kontur budynku niepelny, w wykazie \"-\". Wykonaj eksport TXT operatu "
                 "(pikiety w "
                 "wierzcholkach) i wygeneruj WZDE ponownie.");
        }
        // A partial outline is never shown as a whole one.
        if (pominiete.empty() && numery && !numery->empty()) {
            kontur = joined(*numery, ",");
        }
    } catch (const std::exception& error) {
        say_warning(std::string("Blad dopasowania konturu: ") + error.what());
        console::warning(
            std::string("Traceback: generuj_wzde_budynku_z_encji > dopasowanie konturu: ") +
            error.what());
        // A failed match costs only this row. The rest of the list is still written, with "-"
        // here.
        kontur = "-";
    }
    return kontur;
}

/// The identifier after the change in the chosen mode, through
/// operat.building_sheet_choices (bound here, when the mode applies).
std::string identifier_in_mode(const std::string& tryb, const Value& new_attrs,
                               const Value& old_attrs, const std::string& id_teryt_obrebu,
                               const std::string& current) {
    // The module is required only when a mode other than "zostaw" is in force, so the usual run
    // does not depend on it. Both functions are checked before the first is called, so a missing
    // one is noticed before any work is done.
    const auto api = kal::plugin::require_module<bsc::Api>(bsc::MODULE_NAME);
    kal::plugin::require_function(api->obreb_z_identyfikatora, "obreb_z_identyfikatora",
                                  bsc::MODULE_NAME);
    kal::plugin::require_function(api->identyfikator_wzde, "identyfikator_wzde", bsc::MODULE_NAME);
    // The precinct is sought in the new identifier, then in the old one, then taken from the
    // parcels. New attributes that are no map raise TypeError, while old ones that are no map just
    // count as an empty identifier, as a new building may have none.
    Value obreb = api->obreb_z_identyfikatora(
        attributes_of(new_attrs, "new_attributes").get_or("id_budynku", Value("")));
    if (!py::truthy(obreb)) {
        obreb = api->obreb_z_identyfikatora(
            old_attrs.is_map() ? old_attrs.get_or("id_budynku", Value("")) : Value(""));
    }
    if (!py::truthy(obreb)) {
        obreb = Value(id_teryt_obrebu);
    }
    return py::py_str(api->identyfikator_wzde(Value(tryb), obreb, Value(current)));
}

/// The parcels of both states and the cache entry of the change.
struct Parcels {
    std::vector<std::string> dot;
    std::vector<std::string> nowe;
};

Parcels building_parcels(const DrawingChangeRecord& zmiana, bool is_deleted,
                         const std::vector<EntityPtr>& entities, CachedParcels& cached,
                         db::DbSession& session, const Value& projekt_id) {
    // Sources are asked from the most specific to the most general: the building's own attributes,
    // the drawing or the cached new state, the project's parcel rows, and last the cached lists.
    // Later sources mostly fill what is still empty; only a geometric result may replace what the
    // attributes said.
    Parcels parcels;
    append_unique_text(parcels.dot, list_of(parcel_ids_from_building_attrs(zmiana.old_attributes,
                                                                           cached.parcels())));
    append_unique_text(parcels.nowe, list_of(parcel_ids_from_building_attrs(
                                         zmiana.new_attributes, cached.new_state_parcels())));
    // For a new building or a moved outline the parcels named in the attributes may no longer fit,
    // so geometry may overrule them. With an unchanged outline the recorded parcels stay. A
    // deleted building is ruled out first, which also spares the outline comparison.
    const bool relacja_z_geometrii =
        !is_deleted && (zmiana.status_text() == "new" ||
                        geometria_budynku_zmieniona(zmiana.old_points, zmiana.new_points));
    if (!entities.empty()) {
        // Counted for the progress line only; the search below gets all the entities. Null
        // pointers can be in the list, hence the test before the code is read.
        const auto egde = std::count_if(entities.begin(), entities.end(), [](const EntityPtr& e) {
            return e && e->gml_code == "EGDE";
        });
        say("Szukam dzialek w encjach edytora (" + std::to_string(egde) + " EGDE)");
        // Each state among the parcels drawn in it: a parcel the work ended
        // is not one of the new state, a parcel it made not one of the old.
        const std::vector<std::string> found_dot = znajdz_dzialki_budynku_z_encji(
            punkty_rysunku(zmiana.old_points), entities, ParcelState::before);
        const std::vector<std::string> found_now = znajdz_dzialki_budynku_z_encji(
            punkty_rysunku(zmiana.new_points), entities, ParcelState::after);
        append_unique_text(parcels.dot, list_of(found_dot));
        // Attributes naming "12" and a drawing showing "13" leave only "13" when geometry decides,
        // but both when the outline is unchanged. If the drawing finds nothing, the attributes'
        // parcels are kept, since an empty search does not prove that they are wrong.
        if (relacja_z_geometrii && !found_now.empty()) {
            parcels.nowe.clear();
        }
        append_unique_text(parcels.nowe, list_of(found_now));
        say("Encje -> dot: " + py::py_repr(list_of(parcels.dot)) +
            ", nowe: " + py::py_repr(list_of(parcels.nowe)));
    } else if (relacja_z_geometrii && !cached.new_state_empty() &&
               !empty_points(zmiana.new_points)) {
        // The same rule as for the drawing: the overlap replaces the attributes' parcels only when
        // it found some.
        std::vector<std::string> overlap = cached.new_state_overlap(zmiana.new_points);
        if (!overlap.empty()) {
            parcels.nowe = std::move(overlap);
        }
    }
    // The rows are queried only when neither state has a parcel. One known state is enough to skip
    // this step, and the other is then left to the cached lists below.
    if (parcels.dot.empty() && parcels.nowe.empty()) {
        say_warning("Fallback na baze danych...");
        const std::vector<std::shared_ptr<db::Dzialka>> rows =
            session.query<db::Dzialka>().filter(db::col("projekt_id") == projekt_id).all();
        say("Dzialek w bazie: " + std::to_string(rows.size()));
        search_parcel_rows(rows, "dot", zmiana.old_points, parcels.dot);
        // The new state among the parcels of the project's new state when
        // it holds them: the rows are the register's parcels before the work.
        if (cached.holds_new_state() && !empty_points(zmiana.new_points)) {
            append_unique_text(parcels.nowe, list_of(cached.new_state_overlap(zmiana.new_points)));
        } else {
            search_parcel_rows(rows, "nowy", zmiana.new_points, parcels.nowe);
        }
    }
    // Unlike the step above, each state is filled on its own, so a known state before does not
    // stop the search for the state after. The old outline is laid over all cached parcels, the
    // new one over those of the new state.
    if (!cached.empty()) {
        if (parcels.dot.empty() && !empty_points(zmiana.old_points)) {
            append_unique_text(parcels.dot, list_of(cached.overlap(zmiana.old_points)));
        }
        if (parcels.nowe.empty() && !empty_points(zmiana.new_points)) {
            append_unique_text(parcels.nowe, list_of(cached.new_state_overlap(zmiana.new_points)));
        }
    }
    // Done once all sources have added their texts, because they may name the same parcel by its
    // full identifier or by its number alone.
    parcels.dot = prefer_full_parcel_identifiers(list_of(parcels.dot));
    parcels.nowe = prefer_full_parcel_identifiers(list_of(parcels.nowe));
    // Both branches are vectors that live in `parcels`, so the reference copies nothing. A deleted
    // building, or one whose new parcels are unknown, is stored with the parcels of the state
    // before.
    const std::vector<std::string>& stored =
        is_deleted || parcels.nowe.empty() ? parcels.dot : parcels.nowe;
    // This entry is what `metadane_wzde_budynku_dzialki()` takes out for the same change, so the
    // list has to be made before the metadata is asked for. A second run for the same key
    // overwrites the first.
    module_state().dzialki_wzde_budynku[klucz_zmiany_budynku(zmiana)] = list_of(stored);
    return parcels;
}

/// The TERYT identifier of the precinct: from the cached parcel lists, else
/// the first two parts of the first parcel row's full identifier; "-".
std::string precinct_teryt(const CachedParcels& cached, db::DbSession& session,
                           const Value& projekt_id) {
    std::string teryt = teryt_from_project_parcels(cached.parcels());
    const auto first =
        session.query<db::Dzialka>().filter(db::col("projekt_id") == projekt_id).first();
    if (!teryt.empty()) {
        return teryt;
    }
    // A project without parcel rows hands over a null here, so the case of no row and that of a
    // row without a full identifier are settled in one place.
    return teryt_of_first_parcel_row(first ? first->get_or("identyfikator_pelny") : Value());
}

} // namespace

} // namespace kal::dossier_core::detail

namespace kal::dossier_core {

// Gathers both states, the parcels and the outline first, and only then opens the template and
// writes the rows; the finished document is returned as bytes in a string. Problems with single
// geometries or surveyed points end as warnings and "-", while attributes that are no map for a
// printed state raise TypeError.
std::string
generuj_wzde_budynku_z_encji(const Value& projekt_id, const DrawingChangeRecord& zmiana,
                             const std::vector<kal::host::sheet_items::EntityPtr>& entities,
                             const Value& opcje) {
    using namespace detail;
    say("=== generuj_wzde_budynku_z_encji ===");
    say("status=" + field_text(zmiana.status) + ", numer=" + field_text(zmiana.numer) +
        ", local_id=" + field_text(zmiana.local_id));
    say("old_points=" + std::to_string(count_of(zmiana.old_points)) +
        ", new_points=" + std::to_string(count_of(zmiana.new_points)));
    say("entities=" +
        (entities.empty() ? std::string("NIE") : "TAK (" + std::to_string(entities.size()) + ")"));
    for (const auto& [name, points] :
         {std::pair<const char*, const Value*>{"old_points", &zmiana.old_points},
          std::pair<const char*, const Value*>{"new_points", &zmiana.new_points}}) {
        if (!empty_points(*points)) {
            const ValueList& all = points->elements();
            // At most two points are copied for the log, and the smaller of 2 and the size keeps
            // the range valid for an outline of one point.
            const ValueList head(
                all.begin(),
                all.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(2, all.size())));
            say(std::string(name) + "[0:2]=" + py::py_repr(Value::list(head)));
        }
    }

    const std::filesystem::path template_path = building_template_path();
    const std::unique_ptr<db::DbSession> session = otworz_sesje_bazy();
    const std::shared_ptr<db::Projekt> projekt = pobierz_dane_projektu(projekt_id, *session);
    Value zmienne = mapuj_zmienne_projektu(RecordRef(*projekt));

    const std::string status = zmiana.status_text();
    const bool is_deleted = status == "deleted";
    // Options that are no map count as no options, so the defaults below apply.
    const Value options = opcje.is_map() ? opcje : Value::map();
    // The option takes effect only for status "modified". It makes the change print like a new
    // building: the whole state before is "-", though the old outline and attributes are still
    // used to find parcels.
    const bool nieujawniony = py::truthy(options.get_or("nieujawniony")) && status == "modified";
    // A mode given by the caller wins. Without one, an undisclosed building gets "brak" and any
    // other keeps its identifier through "zostaw".
    std::string tryb = py::text_or_empty(options.get_or("identyfikator"));
    if (tryb.empty()) {
        tryb = nieujawniony ? "brak" : "zostaw";
    }
    const bool is_new = status == "new" || nieujawniony;

    // The state before uses its own address when it has one and otherwise that of the new
    // attributes. For a deleted building those may be null, which is why an empty map can take
    // their place below.
    const Value& address_source =
        has_address(zmiana.old_attributes) ? zmiana.old_attributes : zmiana.new_attributes;
    State stan_dot;
    if (!is_new) {
        stan_dot =
            state_of(attributes_of(zmiana.old_attributes, "old_attributes"), zmiana.old_points,
                     zmiana.local_id, address_source.is_map() ? address_source : Value::map());
    }
    State stan_now;
    if (!is_deleted) {
        const Value& attrs = attributes_of(zmiana.new_attributes, "new_attributes");
        stan_now = state_of(attrs, zmiana.new_points, zmiana.local_id, attrs);
    }
    // Read before the location variables are completed below, so the precinct rows show the name
    // as the project mapping gave it, or "-" when the key is absent.
    const Value* obreb_value = zmienne.find("{OBREB}");
    const std::string obreb_nazwa =
        obreb_value != nullptr ? py::py_str(*obreb_value) : std::string("-");

    // Created once and shared by the precinct search and the parcel search, so the project's lists
    // are loaded a single time for the change.
    CachedParcels cached(*projekt);
    const std::string id_teryt_obrebu = precinct_teryt(cached, *session, projekt_id);
    zmienne =
        uzupelnij_zmienne_lokalizacji_wzde(zmienne, RecordRef(*projekt), {Value(id_teryt_obrebu)});

    // Has to follow `precinct_teryt()`, whose result is the last resort for the precinct. A
    // deleted building is left out because its state after must keep the "-".
    if (!is_deleted && tryb != "zostaw") {
        stan_now.id = identifier_in_mode(tryb, zmiana.new_attributes, zmiana.old_attributes,
                                         id_teryt_obrebu, stan_now.id);
    }
    const auto [ulica_dot, nr_dot] = parse_adres(stan_dot.adres);
    const auto [ulica_now, nr_now] = parse_adres(stan_now.adres);

    const Parcels parcels =
        building_parcels(zmiana, is_deleted, entities, cached, *session, projekt_id);
    const std::string dzialki_dot = parcels.dot.empty() ? "-" : joined(parcels.dot, "\n");
    const std::string dzialki_now = parcels.nowe.empty() ? "-" : joined(parcels.nowe, "\n");
    const std::string kontur_nowy = outline_text(zmiana, *projekt, entities);

    docx::Document document =
        docx::Document::open(kal::fs::read_file_bytes(template_path), template_path.string());
    // Placeholders are filled before the rows are added, so text from the record that happens to
    // look like a placeholder is printed as it stands.
    zastap_zmienne_w_docx(document, zmienne);
    const docx::Table table = building_template_table(document, template_path);
    // These two blank the values that are worked out for the change as a whole, such as precinct
    // and parcels. Identifier, kind, storeys and area need no such step, as an unused state
    // already holds "-".
    const auto before = [is_new](std::string text) {
        return is_new ? std::string("-") : std::move(text);
    };
    const auto after = [is_deleted](std::string text) {
        return is_deleted ? std::string("-") : std::move(text);
    };
    // Each entry is the label, the state before and the state after. The position gives the
    // printed row number, so moving an entry renumbers the table. The outline is shown for the
    // state after only.
    const std::vector<std::array<std::string, 3>> rows = {
        {"Obręb ewidencyjny", before(obreb_nazwa), after(obreb_nazwa)},
        {"Identyfikator TERYT obrębu ewidencyjnego", before(id_teryt_obrebu),
         after(id_teryt_obrebu)},
        {"Ulica", before(ulica_dot), after(ulica_now)},
        {"Nr porządkowy", before(nr_dot), after(nr_now)},
        {"Identyfikator działek, na których położony jest budynek", before(dzialki_dot),
         after(dzialki_now)},
        {"Identyfikator budynku", stan_dot.id, stan_now.id},
        {"Nr księgi wieczystej dla nieruch. budynkowych", "-", "-"},
        {"Rodzaj wg KŚT", mapuj_rodzaj_kst(stan_dot.rodzaj), mapuj_rodzaj_kst(stan_now.rodzaj)},
        {"Liczba kondygnacji", storeys_text(stan_dot), storeys_text(stan_now)},
        {"Pole powierzchni zabudowy (z dokł. zapisu do 1m²)", stan_dot.pow_zab, stan_now.pow_zab},
        {"Łączne pole pow. użytkowej (z dokł. zapisu do 0,01m²)", before(TEKST_LOKALI),
         after(TEKST_LOKALI)},
        {"Kontur budynku", "-", after(kontur_nowy)},
    };
    // A character that no document may hold is dropped and told, naming the
    // changed building and the row's field with its state; the document's
    // own texts are cleared last of what the template may hold.
    const std::string record =
        "budynek " + bez_znakow_niedozwolonych(
                         zmiana.local_id.is_none() ? std::string() : py::py_str(zmiana.local_id));
    const std::array<const char*, 2> states = {" (stan dotychczasowy)", " (stan nowy)"};
    // New rows go below those of the template, and their numbers start at 1. The cells are number,
    // label, before and after, so the template's table needs four columns.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const docx::Row row = table.add_row();
        row.cell_at(0).set_text(std::to_string(i + 1));
        row.cell_at(1).set_text(bez_znakow_niedozwolonych(rows[i][0]));
        // Columns 1 and 2 of an entry go to cells 2 and 3, and `column - 1` picks the state named
        // in the message: column 1 gives " (stan dotychczasowy)".
        for (std::size_t column = 1; column < 3; ++column) {
            row.cell_at(column + 1)
                .set_text(tekst_do_dokumentu(rows[i][column],
                                             record + ", pole " + rows[i][0] + states[column - 1]));
        }
    }
    usun_znaki_niedozwolone(document);
    return document.save();
}

} // namespace kal::dossier_core
