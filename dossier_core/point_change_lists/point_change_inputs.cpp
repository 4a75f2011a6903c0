// The two point lists of the boundary-point change list of one parcel: its
// register points before the work, and its points after the work from the
// field list, the result GML (the parcel's outline, or in division mode the
// pool of the parcels it was divided into).

#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/text/text.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "dossier_core/parcels/division_matching.hpp"
#include "dossier_core/parcels/parcels.hpp"
#include "dossier_core/point_change_lists/detail/internal.hpp"
#include "dossier_core/point_matching/mapping_input.hpp"
#include "dossier_core/preparation/records.hpp"
#include "dossier_core/preparation/state.hpp"
#include "dossier_core/sources/state_index.hpp"

namespace kal::dossier_core::detail {

namespace {

namespace db = kal::host::database;

/// A JSON column read as the stored text, an empty or absent one as `empty`.
Value stored_json(const RecordRef& record, std::string_view column, std::string_view empty) {
    const Value text = record.get_or(column);
    // Null and empty text both take the default, so callers receive "[]" or "{}" in parsed form
    // and need no null test of their own.
    if (!py::truthy(text)) {
        return json::parse(empty);
    }
    return json_column_text(record, column, py::py_str(text));
}

/// The failure's trace on the error output, after its console line.
void trace(std::string_view where, const std::exception& error) {
    console::err_line(std::string("Traceback: generuj_wzde_punktow > ") + std::string(where) +
                      ": " + error.what());
}

/// The base point of one `PunktGraniczny` row of the parcel, or nothing
/// when the row does not name the parcel.  Throws for a row it cannot read.
std::optional<Value> register_row_point(const db::PunktGraniczny& row, const Value& numer_dzialki) {
    const RecordRef record(row);
    const Value powiazane = stored_json(record, "dzialki_powiazane_json", "[]");
    if (!powiazane.is_sequence()) {
        throw TypeError("dzialki_powiazane_json nie jest listą");
    }
    // The parcel test comes before the other columns are read, so a row of another parcel is
    // passed over without its remaining data being parsed.
    bool names_parcel = false;
    for (const Value& nr : powiazane.elements()) {
        names_parcel = names_parcel || py::py_eq(nr, numer_dzialki);
    }
    if (!names_parcel) {
        return std::nullopt;
    }
    const Value pelne_dane = stored_json(record, "pelne_dane_json", "{}");
    if (!pelne_dane.is_map()) {
        throw TypeError("pelne_dane_json nie jest słownikiem");
    }
    const Value id_punktu = record.get_or("id_punktu");
    if (!id_punktu.is_str()) {
        throw TypeError("id_punktu nie jest tekstem");
    }
    const std::string& full = id_punktu.as_str();
    // The short number is what follows the last dot: "A.0001.55" gives "55", and "55" without a
    // dot stays whole.
    const std::size_t dot = full.rfind('.');
    const auto value_or_dash = [&record](std::string_view column) {
        const Value value = record.get_or(column);
        // Tests truth, not presence, so null and empty text alike become a dash, the mark the
        // point comparison reads as no value.
        return py::truthy(value) ? value : Value("-");
    };
    // A coordinate the row lacks is the empty text.
    const auto coordinate = [&record](std::string_view column) {
        const Value value = record.get_or(column);
        // Only null becomes the empty text; a truth test here would also drop a coordinate of 0.
        return Value(value.is_none() ? std::string() : coordinate_text(value));
    };
    return Value::map({
        {"full_id", id_punktu},
        {"id", Value(dot == std::string::npos ? full : full.substr(dot + 1))},
        {"nr_w_operacie", pelne_dane.get_or("nr_w_operacie", id_punktu)},
        {"x", coordinate("x")},
        {"y", coordinate("y")},
        {"spd", value_or_dash("spd")},
        {"isd", value_or_dash("isd")},
        {"stb", value_or_dash("stb")},
        {"operat", pelne_dane.get_or("operat", Value("-"))},
    });
}

/// The field list's points.  Any failure: its console line, its trace and
/// ValueError "Nie udało się wczytać punktów z TXT: " + its text.
Value field_list_points(const RecordRef& projekt, Value* zapisy) {
    Value punkty = Value::list();
    // Runs parallel to `punkty`: an element enters both lists or neither, so the same index names
    // the same point in each. Keep the two `push_back` calls together.
    Value records = Value::list();
    try {
        const Value punkty_txt = json_column_text(
            projekt, "txt_wspolrzedne_json", py::py_str(projekt.get_or("txt_wspolrzedne_json")));
        const std::string kind = py::rodzaj_wartosci(punkty_txt);
        console::progress("[WZDE PUNKTY] Załadowano dane z TXT - typ: " + kind);
        if (!punkty_txt.is_list()) {
            throw ValueError(opis_kolumny(projekt, "txt_wspolrzedne_json") +
                             " ma wartość złego rodzaju: oczekiwano listy, jest " +
                             rodzaj_wartosci(punkty_txt));
        }
        console::progress("[WZDE PUNKTY] Lista zawiera " + std::to_string(punkty_txt.size()) +
                          " elementów");
        // The first element is checked strictly and fails the whole list when it is no record.
        // Later elements of the wrong kind are only skipped with a warning. An empty list passes
        // and gives no points.
        if (!punkty_txt.empty()) {
            const Value& first = punkty_txt.at(0);
            console::progress("[WZDE PUNKTY] Pierwszy element - typ: " +
                              py::rodzaj_wartosci(first) + ", zawartość: " + py::py_str(first));
            if (!first.is_map()) {
                throw ValueError(opis_kolumny(projekt, "txt_wspolrzedne_json") +
                                 ": pozycja 1 nie jest punktem (jest " + rodzaj_wartosci(first) +
                                 ")");
            }
        }
        const Value numer_zgloszenia = projekt.get_or("numer_zgloszenia");
        std::size_t idx = 0;
        for (const Value& element : punkty_txt.elements()) {
            // The counter advances for skipped elements too, so a warning names the zero-based
            // place in the stored list, not the place among the accepted points.
            const std::string position = std::to_string(idx++);
            if (!element.is_map()) {
                console::warning("[OSTRZEŻENIE] Element " + position +
                                 " nie jest słownikiem (typ: " + py::rodzaj_wartosci(element) +
                                 "), pomijam");
                continue;
            }
            // Only the presence of the keys is tested; an element whose `x` is null goes on to the
            // conversion.
            if (!element.contains("x") || !element.contains("y")) {
                console::warning("[OSTRZEŻENIE] Element " + position +
                                 " nie ma współrzędnych X lub Y, pomijam");
                continue;
            }
            punkty.push_back(field_list_mapping_point(element, numer_zgloszenia));
            records.push_back(element);
        }
        console::progress("[WZDE PUNKTY] Przygotowano " + std::to_string(punkty.size()) +
                          " punktów z TXT");
    } catch (const std::exception& e) {
        console::warning(std::string("[BŁĄD parsowania punktów z TXT]: ") + e.what());
        trace("punkty z TXT", e);
        // Errors thrown inside the block, including the ValueErrors above, arrive here and leave
        // as one ValueError with the common prefix, so callers have a single type to handle.
        throw ValueError(std::string("Nie udało się wczytać punktów z TXT: ") + e.what());
    }
    // Handed over only after the whole list was read; on failure the caller's value stays as it
    // was.
    if (zapisy != nullptr) {
        *zapisy = std::move(records);
    }
    return punkty;
}

/// The pool of the parcels the parcel was divided into (all new-state
/// parcels when the parcel mapping names none).  Errors pass unchanged
/// after their console line and trace.
Value division_pool_points(const RecordRef& projekt, const Value& numer_dzialki,
                           const std::string& full_id) {
    try {
        // Null means no restriction, so all new-state parcels are pooled. It stays null when the
        // project has no parcel mapping.
        Value numery_nowych;
        const Value mapowanie_text = projekt.get_or("mapowanie_dzialek_json");
        if (py::truthy(mapowanie_text)) {
            const Value mapowanie = json::parse(py::py_str(mapowanie_text));
            if (!mapowanie.is_map()) {
                throw TypeError("Mapowanie działek nie jest słownikiem! Typ: " +
                                py::rodzaj_wartosci(mapowanie));
            }
            // From here a list is being collected, so that an entry that is missing or empty can
            // be told from a mapping that was never stored.
            numery_nowych = Value::list();
            // The parcel's entry: under its full identifier, else its number.
            const std::string numer =
                numer_dzialki.is_str() ? numer_dzialki.as_str() : std::string();
            // The pointer refers to the entry inside `mapowanie`, so that value has to stay alive
            // and unchanged while the list is read. No entry is not an error; an entry that is not
            // a sequence is.
            if (const Value* nowe_list = parcel_mapping_entry(mapowanie, full_id, numer);
                nowe_list != nullptr) {
                if (!nowe_list->is_sequence()) {
                    throw TypeError("Nowe działki " + py::py_str(numer_dzialki) +
                                    " nie są listą! Typ: " + py::rodzaj_wartosci(*nowe_list));
                }
                for (const Value& nowa : nowe_list->elements()) {
                    // Keeps the first occurrence and its order: "5/1", "5/2", "5/1" gives "5/1",
                    // "5/2".
                    if (!numery_nowych.includes(nowa)) {
                        numery_nowych.push_back(nowa);
                    }
                }
            }
            if (numery_nowych.empty()) {
                console::warning("[WZDE PUNKTY PODZIAL] UWAGA: brak mapowania dla " +
                                 py::py_str(numer_dzialki));
                // An empty result is turned back into null, so a parcel without a usable entry
                // gets the points of all new-state parcels, with only the warning above to tell of
                // it.
                numery_nowych = Value();
            }
        }
        Value punkty = zbierz_punkty_z_nowego_gml(projekt, numery_nowych);
        console::progress("[WZDE PUNKTY PODZIAL] Zebrano " + std::to_string(punkty.size()) +
                          " unikalnych punktów z nowego GML");
        return punkty;
    } catch (const std::exception& e) {
        console::warning(std::string("[BŁĄD zbierania punktów podzial]: ") + e.what());
        trace("punkty podziału", e);
        // Rethrows the same exception object, so its type survives; the field list reader, in
        // contrast, replaces it with a ValueError.
        throw;
    }
}

/// The parcel's outline in the new state, in its stored order.  A parcel
/// missing from the new state, or without "_points", gives a warning and no
/// points; any error while reading passes unchanged after its console line
/// and trace, so that no list is made of half-read points.
Value new_state_outline_points(const RecordRef& projekt, const Value& numer_dzialki) {
    Value punkty = Value::list();
    try {
        // Read through the list's index when it has one, else decoded whole.
        const std::optional<IndexedParcelList> indexed =
            IndexedParcelList::open(projekt, "gml_stan_nowy_data");
        Value decoded;
        if (!indexed) {
            decoded = json_column_text(projekt, "gml_stan_nowy_data",
                                       py::py_str(projekt.get_or("gml_stan_nowy_data")));
            if (!decoded.is_list()) {
                throw ValueError(opis_kolumny(projekt, "gml_stan_nowy_data") +
                                 " ma wartość złego rodzaju: oczekiwano listy działek, jest " +
                                 rodzaj_wartosci(decoded));
            }
        }
        const ParcelRecords parcels_nowy =
            indexed ? ParcelRecords(*indexed) : ParcelRecords(decoded);
        const std::string numer = py::py_str(numer_dzialki);
        console::progress("[WZDE PUNKTY] Załadowano " + std::to_string(parcels_nowy.size()) +
                          " działek ze stanu nowego GML");
        std::optional<std::size_t> found;
        for (std::size_t i = 0; i < parcels_nowy.size(); ++i) {
            // Entries are checked as the search reaches them, so a malformed one stops the reading
            // only if it stands before the wanted parcel. When nothing is found, all entries have
            // passed this check.
            if (!parcels_nowy.is_record(i)) {
                throw ValueError(opis_kolumny(projekt, "gml_stan_nowy_data") +
                                 ": pozycja listy działek nie jest działką (jest " +
                                 rodzaj_wartosci(parcels_nowy.record(i)) + ")");
            }
            const Value* nr = parcels_nowy.number(i);
            const Value nr_value = nr != nullptr ? *nr : Value();
            console::progress("  [DEBUG] Działka w GML: nr=" + py::py_str(nr_value) +
                              ", porównanie z " + numer);
            if (py::py_eq(nr_value, numer_dzialki)) {
                // The first match wins; a later parcel with the same number is not looked at.
                found = i;
                break;
            }
        }
        if (!found) {
            // Lists the numbers that are there, with "?" for a parcel that has none, so the
            // warning shows what the wanted number could be compared with.
            Value dostepne = Value::list();
            for (std::size_t i = 0; i < parcels_nowy.size(); ++i) {
                const Value* nr = parcels_nowy.number(i);
                dostepne.push_back(nr != nullptr ? *nr : Value("?"));
            }
            console::warning("[OSTRZEŻENIE] Nie znaleziono działki " + numer +
                             " w stanie nowym GML");
            console::warning("  Dostępne działki w GML: " + py::py_str(dostepne));
            return punkty;
        }
        // The local keeps the record alive while `points` refers into it; calling `find` on a
        // temporary would leave that pointer dangling.
        const Value found_record = parcels_nowy.record(*found);
        const Value* dzialka_nowa = &found_record;
        console::progress("[WZDE PUNKTY] Znaleziono działkę " + numer + " w stanie nowym");
        const Value* points = dzialka_nowa->find("_points");
        if (points == nullptr) {
            console::warning("[OSTRZEŻENIE] Działka " + numer + " nie ma '_points' w stanie nowym");
            return punkty;
        }
        // A `_points` field of the wrong kind is an error, whereas an absent one only gives a
        // warning and no points.
        if (!points->is_sequence()) {
            throw ValueError(opis_kolumny(projekt, "gml_stan_nowy_data") +
                             ": pole _points działki " + numer + " nie jest listą (jest " +
                             rodzaj_wartosci(*points) + ")");
        }
        console::progress("[WZDE PUNKTY] Działka ma " + std::to_string(points->size()) +
                          " punktów");
        std::size_t position = 0;
        for (const Value& pkt : points->elements()) {
            // Raised before use, so error texts count points from 1.
            ++position;
            if (!pkt.is_map()) {
                throw ValueError(opis_kolumny(projekt, "gml_stan_nowy_data") + ": punkt " +
                                 std::to_string(position) + " działki " + numer +
                                 " nie jest rekordem punktu (jest " + rodzaj_wartosci(pkt) + ")");
            }
            // Appended in stored order, which is the outline order; sorting or removing duplicates
            // here would break the sequence that later steps receive.
            punkty.push_back(punkt_do_mapowania(pkt));
        }
        console::progress("[WZDE PUNKTY] Załadowano " + std::to_string(punkty.size()) +
                          " punktów stanu nowego GML W KOLEJNOŚCI OBWODNICY");
    } catch (const std::exception& e) {
        console::warning(std::string("[BŁĄD parsowania punktów stanu nowego GML]: ") + e.what());
        trace("punkty stanu nowego GML", e);
        throw;
    }
    return punkty;
}

} // namespace

std::filesystem::path wzde_points_template_path() {
    std::filesystem::path path = SZABLONY_DIR() / SZABLON_WZDE_PUNKTOW;
    std::error_code ec;
    // The overload with an error code does not throw: a path that cannot be examined gives false
    // and is reported as a missing template.
    if (!std::filesystem::exists(path, ec)) {
        throw FileNotFoundError("Brak szablonu: " + path.string());
    }
    return path;
}

Value wzde_base_points(db::DbSession& session, const Value& projekt_id,
                       const db::Dzialka& dzialka) {
    const RecordRef parcel(dzialka);
    try {
        // A null or empty column parses as an empty list and returns no points from this block.
        // The register rows are used only when reading fails, not when the parcel simply has no
        // stored points.
        const Value stored = stored_json(parcel, "punkty_graniczne_json", "[]");
        if (!stored.is_list()) {
            throw ValueError(opis_kolumny(parcel, "punkty_graniczne_json") +
                             " ma wartość złego rodzaju: oczekiwano listy, jest " +
                             rodzaj_wartosci(stored));
        }
        Value punkty = Value::list();
        for (const Value& element : stored.elements()) {
            // One element that cannot be converted ends the loop by exception, and the points
            // converted so far are discarded with the local list.
            punkty.push_back(base_mapping_point(element));
        }
        return punkty;
    } catch (const std::exception& e) {
        console::warning(std::string("[BŁĄD parsowania punktów bazowych]: ") + e.what());
    }
    // The register rows replace what the stored list gave before it failed,
    // so that no point comes twice.
    Value punkty = Value::list();
    const Value numer_dzialki = parcel.get_or("numer_dzialki");
    // The query narrows by project only. Which rows belong to the parcel is decided row by row,
    // because the linked parcel numbers sit inside a JSON column.
    for (const auto& row :
         session.query<db::PunktGraniczny>().filter(db::col("projekt_id") == projekt_id).all()) {
        // The handler is inside the loop so that one unreadable row costs one point and not the
        // rest. The skipped row leaves no console line.
        try {
            if (std::optional<Value> punkt = register_row_point(*row, numer_dzialki)) {
                punkty.push_back(std::move(*punkt));
            }
        } catch (const std::exception&) {
            continue; // a row that cannot be read is passed over
        }
    }
    return punkty;
}

Value wzde_source_points(const db::Projekt& projekt, const db::Dzialka& dzialka,
                         const std::string& zrodlo_danych, bool tryb_podzialu, Value* zapisy_txt) {
    const RecordRef project(projekt);
    const Value numer_dzialki = RecordRef(dzialka).get_or("numer_dzialki");
    // With the source "txt" but an empty column, neither branch applies and the result is an empty
    // list; the GML is not used as a substitute.
    if (zrodlo_danych == "txt" && py::truthy(project.get_or("txt_wspolrzedne_json"))) {
        return field_list_points(project, zapisy_txt);
    }
    if (zrodlo_danych == "gml" && cached_list_present(project, "gml_stan_nowy_data")) {
        // Division mode gathers points from several parcels, so it also passes the full identifier
        // for the mapping lookup. The outline is found by parcel number alone.
        return tryb_podzialu
                   ? division_pool_points(project, numer_dzialki, parcel_row_full_id(dzialka))
                   : new_state_outline_points(project, numer_dzialki);
    }
    // Any other source name, or a source without stored data, gives no points and no error.
    // `zapisy_txt` is not touched on this path.
    return Value::list();
}

Value wzde_open_sequence(const Value& points) {
    // Fewer than two points cannot be closed, and a single point would otherwise be compared with
    // itself and dropped.
    if (points.size() >= 2) {
        const Value& first = points.at(0);
        const Value& last = points.at(points.size() - 1);
        // Equality is exact, with no tolerance, so ends that differ in the last digit count as two
        // points. Points A, B, C, A become A, B, C; only one closing point is removed.
        if (py::py_eq(first.get_or("x"), last.get_or("x")) &&
            py::py_eq(first.get_or("y"), last.get_or("y"))) {
            Value open = Value::list();
            // Builds a new list instead of shortening the given one, so the caller's list keeps
            // its closing point. The bound `i + 1 < size` stops before the last element.
            for (std::size_t i = 0; i + 1 < points.size(); ++i) {
                open.push_back(points.at(i));
            }
            return open;
        }
    }
    return points;
}

} // namespace kal::dossier_core::detail
