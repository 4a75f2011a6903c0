// Land-use rows of parcels: the area maps they are compared and computed
// as, their texts, the proposal of new rows from the contours and its
// application to the parcels the user chose.

#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/core/plugin.hpp"
#include "common/value/decimal.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "host/landuse_areas/landuse_areas.hpp"
#include "sketchboard/delta_publisher/delta_publisher.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"
#include "sketchboard/delta_publisher/selection/detail/selection.hpp"

namespace kal::sketchboard::delta_publisher {

namespace detail {

namespace {

namespace la = kal::host::landuse_areas;

// The plugin is fetched from the registry by MODULE_NAME on each call, whereas
// krok_klasouzytkow_dzialki goes through bound().landuse.
std::shared_ptr<la::Api> landuse_module() {
    return kal::plugin::Registry::instance().require<la::Api>(la::MODULE_NAME);
}

// Both spellings of the attribute are offered to pick_attr. A falsy value becomes an empty string,
// so a missing part and an empty part give the same LandUseKey.
std::string designation(const Value& row, std::string_view lower, std::string_view upper) {
    const Value value = pick_attr(row, {lower, upper});
    return kal::py::truthy(value) ? kal::py::py_str(value) : std::string();
}

// Rows land in the map through set, not through add as in klasouzytki_attr_to_map, so areas of a
// repeated designation are not summed here. The area is read from "_area_ha", and a row without it
// still gets an entry, with 0.0.
LandUseAreaMap rows_to_map(const std::vector<Value>& rows) {
    LandUseAreaMap map;
    for (const auto& row : rows) {
        const auto text = [&](const char* key) {
            const Value* value = row.find(key);
            return value == nullptr || !kal::py::truthy(*value) ? std::string()
                                                                : kal::py::py_str(*value);
        };
        const Value* area = row.find("_area_ha");
        map.set(LandUseKey{text("ofu"), text("ozu"), text("ozk")},
                area == nullptr ? 0.0 : float_or_zero(*area));
    }
    return map;
}

} // namespace

// Anything but a list or set gives an empty map, and elements that are not maps are skipped. Rows
// sharing ofu, ozu and ozk are summed: 0.10 and 0.25 under one key become 0.35.
LandUseAreaMap klasouzytki_attr_to_map(const Value& items) {
    LandUseAreaMap map;
    if (!items.is_sequence() && !items.is_set()) {
        return map;
    }
    for (const auto& row : items.elements()) {
        if (!row.is_map()) {
            continue;
        }
        // "powierzchnia_ha" is consulted only when "powierzchnia" is absent altogether; a present
        // but unusable "powierzchnia" does not fall through to it.
        const Value* area = row.find("powierzchnia");
        if (area == nullptr) {
            area = row.find("powierzchnia_ha");
        }
        map.add(LandUseKey{designation(row, "ofu", "OFU"), designation(row, "ozu", "OZU"),
                           designation(row, "ozk", "OZK")},
                area == nullptr ? 0.0 : float_or_zero(*area));
    }
    return map;
}

// The number of places is taken from the current attributes, while krok_klasouzytkow_dzialki
// prefers the original ones. An empty result makes format_klasouzytek_area_ha use the general area
// format.
std::optional<int> miejsca_klasouzytkow_dzialki(const Entity& ent) {
    const Value& attrs = map_or_empty(ent.gml_attributes);
    const Value* pole = attrs.find("pole_ewidencyjne");
    return landuse_module()->miejsca_z_dokladnosci(
        pick_attr(attrs, {"dokladnosc_reprezentacji_pola", "dokladnoscReprezentacjiPola"}),
        pole == nullptr ? std::nullopt : std::optional<Value>(*pole));
}

std::string format_klasouzytek_area_ha(double area, std::optional<int> miejsca) {
    if (!miejsca) {
        return format_area_ha(area);
    }
    // Rounding to four places and parsing the printed form gives the decimal a reader would see,
    // not the binary expansion of the double: 0.30000000000000004 becomes 0.3 before it is
    // formatted to the wanted places.
    const auto exact = kal::dec::Decimal::parse(kal::py::py_repr_float(kal::py::py_round(area, 4)));
    return landuse_module()->formatuj_powierzchnie_ha(exact, *miejsca);
}

// Empty ozu and ozk are left out instead of being written as empty strings;
// klasouzytki_attr_to_map turns the missing attributes back into empty key parts, so the keys
// survive the round trip. The area is stored as text.
Value klasouzytki_map_to_attr(const LandUseAreaMap& values, std::optional<int> miejsca) {
    ValueList rows;
    for (const auto& [key, area] : values) {
        Value row = Value::map({{"ofu", Value(std::get<0>(key))}});
        if (!std::get<1>(key).empty()) {
            row.set("ozu", Value(std::get<1>(key)));
        }
        if (!std::get<2>(key).empty()) {
            row.set("ozk", Value(std::get<2>(key)));
        }
        row.set("powierzchnia", Value(format_klasouzytek_area_ha(area, miejsca)));
        rows.push_back(std::move(row));
    }
    return Value::list(std::move(rows));
}

// A key of "Ps", "Ps", "IV" with 0.25 reads "Ps-PsIV 0.2500"; with ofu alone it reads "Ps 0.2500".
// Entries are joined with commas, and an empty map reads "brak".
std::string format_klasouzytki_map(const LandUseAreaMap& values) {
    std::string text;
    for (const auto& [key, area] : values) {
        std::string label = std::get<0>(key);
        if (!std::get<1>(key).empty()) {
            label += "-" + std::get<1>(key) + std::get<2>(key);
        }
        text += (text.empty() ? "" : ", ") + label + " " + kal::py::fixed(area, 4);
    }
    return text.empty() ? "brak" : text;
}

// The original attributes win when they are a non-empty map, so editing the current precision or
// area does not change the rounding step of a parcel that came with register data.
double krok_klasouzytkow_dzialki(const Entity& ent) {
    const Value& original = ent.gml_original_attributes;
    const Value& attrs =
        original.is_map() && !original.empty() ? original : map_or_empty(ent.gml_attributes);
    return bound().landuse->krok_z_dokladnosci(
        pick_attr(attrs, {"dokladnosc_reprezentacji_pola", "dokladnoscReprezentacjiPola"}),
        attrs.get_or("pole_ewidencyjne"));
}

// Builds up to two sets of rows from the present contours: obecne_pole, settled against the
// registered area, and nowe_pole, settled against the area of the geometry. Without any contour
// rows for the parcel there is no proposal. Nothing is written to the entity here.
std::optional<LandUseProposal> warianty_klasouzytkow_dzialki(const Entity& ent,
                                                             const ContourSets& contours_now,
                                                             const ContourSets& contours_source,
                                                             bool ksztalt_zmieniony) {
    const auto landuse = landuse_module();
    const LandUseAreaMap now = rows_to_map(spatial_klasouzytki_for_parcel(ent, contours_now));
    if (now.empty()) {
        return std::nullopt;
    }
    const double step = krok_klasouzytkow_dzialki(ent);
    const double geometric = egib_parcel_geometric_area_ha(ent).value_or(0.0);
    double registered = egib_parcel_registered_area_ha(ent);
    // A parcel with no registered area is settled against its geometry, so both variants then aim
    // at the same total.
    if (registered == 0.0) {
        registered = geometric;
    }
    const Value& original = ent.gml_original_attributes;
    const Value& source_attrs =
        original.is_map() && !original.empty() ? original : map_or_empty(ent.gml_attributes);
    const LandUseAreaMap register_rows =
        klasouzytki_attr_to_map(source_attrs.get_or("klasouzytki"));
    std::optional<LandUseAreaMap> settled;
    std::string method = "z_geometrii";
    // The differential way needs a parcel that is not new, has register rows and kept its shape;
    // otherwise the contours before and now would not describe the same ground.
    if (base_entity_status_for_export(ent) != "new" && !register_rows.empty() &&
        !ksztalt_zmieniony) {
        // The earlier state pairs the source view of the parcel with the source contours; mixing
        // either with the present state would distort the difference.
        const auto view = egib_source_state_view(ent);
        const LandUseAreaMap before =
            rows_to_map(spatial_klasouzytki_for_parcel(*view, contours_source));
        settled = landuse->rozlicz_roznicowo(register_rows, before, now, step);
        // The method text tells apart a differential result, a differential attempt that gave
        // none, and the plain geometric way, which keeps the initial "z_geometrii".
        method = settled ? "roznicowo" : "z_geometrii_bez_roznicowego";
    }
    if (!settled) {
        settled = landuse->zaokraglij_do_pola(now, registered, step);
    }
    LandUseProposal proposal;
    // Settled holds a value by now, either from the differential step or from the rounding
    // fallback above.
    proposal.obecne_pole = std::move(*settled);
    proposal.metoda = method;
    // With no positive geometric area nowe_pole stays empty, and the caller skips a parcel whose
    // chosen variant is empty.
    if (geometric > 0.0) {
        proposal.nowe_pole = landuse->zaokraglij_do_pola(now, geometric, step);
    }
    return proposal;
}

/// The text forms of the non-empty elements of a key collection.
std::unordered_set<std::string> key_texts(const Value& keys) {
    std::unordered_set<std::string> texts;
    if (keys.is_sequence() || keys.is_set()) {
        for (const auto& key : keys.elements()) {
            std::string text = kal::py::py_str(key);
            if (!text.empty()) {
                texts.insert(std::move(text));
            }
        }
    } else if (keys.is_map()) {
        // Of a map only the keys count: an entry selects its key whatever its value is.
        for (const auto& [key, value] : keys.as_map()) {
            if (!key.empty()) {
                texts.insert(key);
            }
        }
    }
    return texts;
}

} // namespace detail

// Changes the chosen parcels in place and returns one row per parcel actually changed. Area_keys
// only picks the variant; a key found there but not in keys has no effect.
std::vector<Value> zastosuj_aktualizacje_klasouzytkow_egib(const EntityList& entities,
                                                           const Value& keys,
                                                           const Value& area_keys) {
    namespace la = kal::host::landuse_areas;
    const auto wanted = detail::key_texts(keys);
    if (wanted.empty()) {
        return {};
    }
    const auto landuse = kal::plugin::Registry::instance().require<la::Api>(la::MODULE_NAME);
    const auto area_wanted = detail::key_texts(area_keys);
    // Both contour sets are built once, before the loop, and serve all chosen parcels.
    const auto contours_now = detail::active_egib_contours(entities);
    const auto contours_source = detail::egib_contours_source_state(entities);
    const std::string manual_key = detail::bound().landuse->KLASOUZYTKI_RECZNE_ATTR();
    std::vector<Value> rows;
    for (const auto& ent : entities) {
        if (!ent || ent->is_decoration || ent->entity_type == "TEXT" ||
            ent->entity_type == "MTEXT" || !detail::entity_is_egib_parcel(*ent)) {
            continue;
        }
        const std::string key = detail::non_survey_parcel_export_key(*ent);
        if (wanted.count(key) == 0) {
            continue;
        }
        const std::string status = detail::base_entity_status_for_export(*ent);
        if (status == "historical" || status == "deleted") {
            continue;
        }
        // A new parcel counts as reshaped without its geometry being compared, which keeps it off
        // the differential way.
        const bool shape_changed = status == "new" || detail::parcel_shape_changed(*ent);
        const auto proposal = detail::warianty_klasouzytkow_dzialki(*ent, contours_now,
                                                                    contours_source, shape_changed);
        if (!proposal) {
            continue;
        }
        const bool new_area = area_wanted.count(key) != 0;
        const auto& target = new_area ? proposal->nowe_pole : proposal->obecne_pole;
        if (target.empty()) {
            continue;
        }
        // The comparison is with the current rows, not the original ones, so applying the same
        // proposal again can find nothing to change.
        const auto before = detail::klasouzytki_attr_to_map(
            detail::map_or_empty(ent->gml_attributes).get_or("klasouzytki"));
        // The tolerance of 0.00005 ha is 0.5 m2, half of the fourth decimal place: 0.1234 against
        // 0.12343 is no change.
        if (landuse->rowne(before, target, 5e-05)) {
            continue;
        }
        // The edit is made on a copy and moved in at the end, because miejsca_klasouzytkow_dzialki
        // still reads the entity's attributes in between.
        Value attrs = detail::map_or_empty(ent->gml_attributes);
        attrs.set("klasouzytki", detail::klasouzytki_map_to_attr(
                                     target, detail::miejsca_klasouzytkow_dzialki(*ent)));
        // The rows are computed now, so the manual-entry attribute must not stay with them.
        attrs.erase(manual_key);
        ent->gml_attributes = std::move(attrs);
        // A new parcel keeps its status; marking it modified would present it as one already in
        // the register.
        if (status != "new" && status != "modified") {
            ent->gml_status = "modified";
        }
        // The proposal's own method describes obecne_pole only, hence the fixed text for the other
        // variant.
        rows.push_back(
            Value::map({{"key", Value(key)},
                        {"id_dzialki", Value(detail::egib_parcel_public_id(*ent))},
                        {"metoda", Value(new_area ? std::string("nowe_pole") : proposal->metoda)},
                        {"przed", Value(detail::format_klasouzytki_map(before))},
                        {"po", Value(detail::format_klasouzytki_map(target))}}));
    }
    return rows;
}

} // namespace kal::sketchboard::delta_publisher
