// The metadata of a building change list made from a drawing change record:
// the key of a change, the parcels the list found for it (or those its
// attributes or the drawing give), the undisclosed-building marks, and the
// test whether the building's outline changed.

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "common/core/errors.hpp"
#include "common/geom/geometry.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "dossier_core/buildings/buildings.hpp"
#include "dossier_core/drawing_lists/detail/internal.hpp"
#include "dossier_core/drawing_lists/drawing_building_list.hpp"
#include "dossier_core/parcels/parcels.hpp"
#include "dossier_core/preparation/preparation.hpp"
#include "dossier_core/shared_with_ledger_schema_outline.hpp"

namespace kal::dossier_core::detail {

namespace {

// A value that is no sequence, null included, counts as empty, so the code below treats a missing
// outline and a zero-length one alike.
bool empty_points(const Value& points) { return !points.is_sequence() || points.empty(); }

bool empty_map(const Value& attrs) { return !attrs.is_map() || attrs.empty(); }

} // namespace

// Builds the key as a JSON list, not joined text, so that the borders between the fields survive:
// local_id "1" with numer "23" differs from "12" with "3". A null field enters as "". The parcels
// are found again only if the record has the same three texts as when they were stored.
std::string klucz_zmiany_budynku(const DrawingChangeRecord& zmiana) {
    return json::dumps(Value::list({Value(py::text_or_empty(zmiana.local_id)),
                                    Value(py::text_or_empty(zmiana.numer)),
                                    Value(py::text_or_empty(zmiana.status))}));
}

Value metadane_wzde_budynku_dzialki(
    const DrawingChangeRecord& zmiana,
    const std::vector<kal::host::sheet_items::EntityPtr>& entities) {
    std::vector<std::string> dzialki;
    // Taking the stored parcels removes them, so a second call for the same change falls through
    // to the attributes or the drawing.
    const Value cached = take_dzialki_wzde_budynku(klucz_zmiany_budynku(zmiana));
    for (const Value& id : cached.elements()) {
        dzialki.push_back(py::py_str(id));
    }
    const std::string status = zmiana.status_text();
    if (dzialki.empty()) {
        // A deleted building has its parcels in the old state, any other in the new one. When the
        // chosen map is empty the old attributes serve, which for a deleted building is the same
        // map again.
        Value attrs = status == "deleted" ? zmiana.old_attributes : zmiana.new_attributes;
        if (empty_map(attrs)) {
            attrs = zmiana.old_attributes;
        }
        const std::vector<std::string> named =
            parcel_ids_from_building_attrs(attrs.is_map() ? attrs : Value::map(), Value());
        Value list = Value::list();
        for (const std::string& id : named) {
            list.push_back(Value(id));
        }
        dzialki = prefer_full_parcel_identifiers(list);
    }
    if (dzialki.empty() && !entities.empty()) {
        // The state of the outline searched: the new one, the old one of a
        // building without a new outline.
        const bool old_state = empty_points(zmiana.new_points);
        // The outline is turned to drawing axes because the entities lie in them, and the parcel
        // state must match the outline chosen.
        dzialki = znajdz_dzialki_budynku_z_encji(
            punkty_rysunku(old_state ? zmiana.old_points : zmiana.new_points), entities,
            old_state ? ParcelState::before : ParcelState::after);
    }
    if (dzialki.empty()) {
        // Without parcels the map stays empty, so a new building gets no "typ" either.
        return Value::map();
    }
    const std::string& first = dzialki.front();
    // "141201_1.0001.123/4" gives "123/4"; an identifier without a dot is kept whole.
    const std::size_t dot = first.rfind('.');
    Value lista = Value::list();
    for (const std::string& id : dzialki) {
        lista.push_back(Value(id));
    }
    Value wynik = Value::map(
        {{"dzialka_numer", Value(dot == std::string::npos ? first : first.substr(dot + 1))},
         {"dzialki_budynku", lista}});
    if (status == "new") {
        wynik.set("typ", Value("nowy"));
    }
    return wynik;
}

bool geometria_budynku_zmieniona(const Value& old_points, const Value& new_points,
                                 double tolerancja_m2) {
    // Two empty outlines count as unchanged, a single empty one as changed.
    if (empty_points(old_points) || empty_points(new_points)) {
        return !empty_points(old_points) || !empty_points(new_points);
    }
    try {
        const std::optional<geom::Geometry> before =
            polygon_from_points(punkty_geodezyjne(old_points));
        const std::optional<geom::Geometry> after =
            polygon_from_points(punkty_geodezyjne(new_points));
        // An outline that yields no polygon counts as changed, even when both fail.
        if (!before || !after) {
            return true;
        }
        // Compares the area covered by just one of the outlines, so a shift shows although the
        // size stays: a 10 m by 10 m square moved 0.1 m along a side gives two strips of 1 m², 2
        // m² in all. A difference equal to the tolerance is still unchanged.
        return before->sym_difference(*after).area() > tolerancja_m2;
    } catch (const std::exception&) {
        // Outlines the geometry library cannot compare count as changed.
        return true;
    }
}

} // namespace kal::dossier_core::detail

namespace kal::dossier_core {

Value metadane_wzde_budynku(const DrawingChangeRecord& zmiana,
                            const std::vector<kal::host::sheet_items::EntityPtr>& entities,
                            const Value& opcje) {
    Value wynik = detail::metadane_wzde_budynku_dzialki(zmiana, entities);
    // The marks are added even when no parcel was found, so the result may hold them alone.
    if (opcje.is_map() && !opcje.empty() && py::truthy(opcje.get_or("nieujawniony")) &&
        zmiana.status_text() == "modified") {
        const Value identyfikator = opcje.get_or("identyfikator");
        wynik.set("wzde_stan", Value("nieujawniony"));
        wynik.set("wzde_identyfikator", Value(py::truthy(identyfikator) ? py::py_str(identyfikator)
                                                                        : std::string("brak")));
    }
    return wynik;
}

} // namespace kal::dossier_core
