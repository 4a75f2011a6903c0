// The building half of the drawing analysis, and the drawing analysis that
// gathers parcels, buildings, points, collisions and the subdivision.

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/text/text.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "operat/ledger_change_outline/detail/internal.hpp"
#include "operat/ledger_change_outline/ledger_change_outline.hpp"
#include "operat/ledger_schema_outline/detail/bound_by_name.hpp"

namespace kal::operat::ledger_change_outline {

namespace {

// An infinite difference passes the tolerance test in analizuj_budynki and so reaches this text,
// where it is spelled out by hand. A finite one gets two decimals, so 1.5 becomes "1.50".
std::string difference_text(double value) {
    if (std::isinf(value)) {
        return value > 0 ? "inf" : "-inf";
    }
    return kal::py::fixed(value, 2);
}

Value text_list(const std::vector<std::string>& names) {
    Value list = Value::list();
    for (const std::string& name : names) {
        list.push_back(Value(name));
    }
    return list;
}

/// The built-up area written in the attributes.
std::string attribute_area(const Value& a) {
    // The first key with a truthy value wins, so an empty or zero powierzchnia_zabudowy falls
    // through to powZabudowy. A text of blanks is truthy: it ends the search and comes back empty
    // after stripping.
    for (const char* key : {"powierzchnia_zabudowy", "powZabudowy"}) {
        const Value* value = a.find(key);
        if (value != nullptr && kal::py::truthy(*value)) {
            return kal::text::py_strip(kal::py::py_str(*value));
        }
    }
    return {};
}

/// The planar outline area rounded half to even and written in digits, or "".
std::string outline_area(const Entity& ent) {
    const std::optional<kal::geom::Geometry> p = polygon(ent);
    const double area = p ? p->area() : 0.0;
    // Written as a negation so that a NaN area is turned away too; `area <= 0.0` would let it
    // through to the integer cast below. An entity without a polygon arrives here as 0.0.
    if (!(area > 0.0)) {
        return {};
    }
    // Under the default rounding mode 120.5 gives "120" and 121.5 gives "122". A tiny positive
    // area such as 0.3 gives "0", which is not the empty text of a missing outline.
    return kal::py::py_str(Value(static_cast<std::int64_t>(std::nearbyint(area))));
}

} // namespace

Value analizuj_budynki(const EntityList& entities) {
    Value records = Value::list();
    for (const EntityPtr& pointer : entities) {
        const Entity& ent = *pointer;
        if (ent.gml_code != "EGBU" || !is_main(ent)) {
            continue;
        }
        const std::string building_status = status(ent);
        if (!is_changed_status(building_status)) {
            continue;
        }
        const Value a = attrs(ent);
        // Only a modified building is measured against its earlier outline. New and deleted ones
        // keep 0.0, so they never get the outline reason below.
        const double shape = building_status == "modified" ? shape_diff_m2(ent) : 0.0;
        const std::vector<std::string> changed = attr_changes(ent);
        std::vector<std::string> reasons;
        if (building_status == "new") {
            reasons.push_back(std::string("budynek ") + "nowy");
        } else if (building_status == "deleted") {
            reasons.push_back(std::string("budynek ") + "usuniety");
        }
        // The comparison is strict: a difference equal to the tolerance is no change.
        if (shape > SHAPE_TOL_M2) {
            reasons.push_back("zmiana obrysu (" + difference_text(shape) + " m2 roznicy)");
        }
        if (!changed.empty()) {
            std::string names;
            for (const std::string& name : changed) {
                names += (names.empty() ? "" : ", ") + name;
            }
            reasons.push_back("zmiana atrybutow: " + names);
        }
        const std::string from_attributes = attribute_area(a);
        // A deleted building reports no area from geometry, even though the entity may still carry
        // its points.
        const std::string from_outline =
            building_status == "deleted" ? std::string() : outline_area(ent);
        // Stays null unless the building is modified. orig_attrs falls back to the current
        // attributes when no original ones were kept, and the two arguments then hold the same
        // attributes.
        Value premise;
        if (building_status == "modified") {
            premise = detail::bound().building_sheet_choices->przeslanka(orig_attrs(ent), a);
        }
        const Value* id = a.find("id_budynku");
        // A new building counts as a changed outline although its measured difference is 0.0. A
        // modified building with no reason still gets a record, marked
        // "brak_zmian_merytorycznych", so readers must look at `wzde` and not at mere presence in
        // the list.
        records.push_back(Value::map({
            {"local_id", Value(ent.gml_local_id)},
            {"id_budynku", Value(id == nullptr ? std::string() : kal::py::text_or_empty(*id))},
            {"status", Value(building_status)},
            {"przeslanka_nieujawnienia", premise},
            {"zmiana_obrysu", Value(building_status == "new" || shape > SHAPE_TOL_M2)},
            {"pow_zabudowy_atrybut", Value(from_attributes)},
            {"pow_zabudowy_geometria", Value(from_outline)},
            {"zmiana_atrybutow", text_list(changed)},
            {"wzde", Value(reasons.empty() ? "brak_zmian_merytorycznych" : "proponowane")},
            {"powody", text_list(reasons)},
        }));
    }
    return records;
}

Value analizuj_bg(const EntityList& entities) {
    namespace lso = kal::operat::ledger_schema_outline;
    // Both modules and the functions needed from them are checked before any analysis starts, so a
    // missing one fails before work is done.
    const auto bridge = detail::planning_adapter();
    kal::plugin::require_function(bridge->wykryj_podzial, "wykryj_podzial",
                                  kal::host::planning_adapter::MODULE_NAME);
    const auto schema = kal::plugin::require_module<lso::ModuleApi>(lso::MODULE_NAME);
    kal::plugin::require_function(schema->bazy_ze_zmianami, "bazy_ze_zmianami", lso::MODULE_NAME);
    Value detection;
    {
        // The mute lasts only to the end of this block, so it covers the detection call and none
        // of the analyses after it.
        const kal::console::ConsoleMute mute;
        detection = bridge->wykryj_podzial(entities);
    }
    Value bases = schema->bazy_ze_zmianami(entities);
    Value parcels = analizuj_dzialki(entities);
    Value buildings = analizuj_budynki(entities);
    Value points = analizuj_punkty(entities);
    Value collisions = kolizje_oznaczen_punktow(entities);
    // Tested after the analyses have run, so an error thrown by one of them surfaces before this
    // one.
    if (!detection.is_map()) {
        throw kal::AttributeError("Wynik wykrywania nie jest obiektem (jest: " +
                                  kal::py::rodzaj_wartosci(detection) + ")");
    }
    // Missing or empty relations give an empty map, so `relacje` is present in every result.
    const Value* relations = detection.find("relations");
    Value relacje = Value::map();
    if (relations != nullptr && kal::py::truthy(*relations)) {
        for (const auto& [key, value] : relations->as_map()) {
            relacje.set(key, value);
        }
    }
    const Value* found = detection.find("is_subdivision");
    Value podzial = Value::map(
        {{"wykryty", Value(found != nullptr && kal::py::truthy(*found))}, {"relacje", relacje}});
    return Value::map({{"bazy_ze_zmianami", std::move(bases)},
                       {"dzialki", std::move(parcels)},
                       {"budynki", std::move(buildings)},
                       {"punkty", std::move(points)},
                       {"kolizje_oznaczen", std::move(collisions)},
                       {"podzial", std::move(podzial)}});
}

} // namespace kal::operat::ledger_change_outline
