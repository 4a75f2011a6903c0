// Address objects (EGB_AdresNieruchomosci) generated for EGiB buildings that
// carry address texts but point at no address, with an identifier derived
// from the building's identity and the texts (the same building and address
// always give the same identifier), and the two readers of a register value
// from an object's field or attribute map.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/sys/clock.hpp"
#include "common/sys/hash.hpp"
#include "common/text/text.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "host/register_features/register_features.hpp"
#include "sketchboard/schema_writer/detail/internal.hpp"
#include "sketchboard/schema_writer/shared_with_delta_publisher.hpp"

namespace kal::sketchboard::schema_writer::detail {

namespace {

namespace rf = kal::host::register_features;

/// Neither None nor the empty text (a text of blanks counts as given).
bool non_empty(const kal::Value& value) { return !kal::py::is_null_or_empty_text(value); }

// A field the class does not have and a field without a value both come back as None, so the
// callers can put the result straight into a list of candidates.
kal::Value field_or_none(const GMLObject& obj, std::string_view name) {
    if (!obj.has_field(name)) {
        return kal::Value();
    }
    return obj.get_field(name).value_or(kal::Value());
}

// Copies the entry out, because `attribute` gives a pointer that is null when the key is absent.
kal::Value attr_or_none(const GMLObject& obj, std::string_view key) {
    const kal::Value* value = attribute(obj, key);
    return value ? *value : kal::Value();
}

/// float() of an address point entry: a number, or a decimal text with a point.
std::optional<double> coordinate_of(const kal::Value& value) {
    if (value.is_number()) {
        return value.as_float();
    }
    if (!value.is_str()) {
        return std::nullopt;
    }
    // A decimal comma, as in "5,5", makes py_float throw. The error ends here as "no coordinate",
    // so that one odd text sends the caller to its next pair instead of stopping the export.
    try {
        return kal::py::py_float(value.as_str());
    } catch (const kal::ValueError&) {
        // A text that is not a decimal with a point gives no coordinate.
        return std::nullopt;
    }
}

/// The coordinates as the building key prints them: "[(n, e), ...]".
std::string printable_coordinates(const GMLObject& building) {
    // Two quote characters, not an empty text: the building key built from this still has
    // something in it when the building has neither identifiers nor positions.
    if (building.coordinates.empty()) {
        return "''";
    }
    std::string out = "[";
    for (std::size_t i = 0; i < building.coordinates.size(); ++i) {
        if (i > 0) {
            out += ", ";
        }
        out += "(" + kal::py::py_repr_float(building.coordinates[i].first) + ", " +
               kal::py::py_repr_float(building.coordinates[i].second) + ")";
    }
    return out + "]";
}

// The field wins over the attribute entry of the same name; "" when neither holds anything.
std::string field_else_entry(const GMLObject& obj, std::string_view name) {
    return pick_first_non_empty({field_or_none(obj, name), attr_or_none(obj, name)});
}

} // namespace

} // namespace kal::sketchboard::schema_writer::detail

namespace kal::sketchboard::schema_writer::shared {

// The value is handed back as it is stored, untrimmed and with its own type. The default is used
// only when both the field and the attribute are None or empty.
kal::Value get_obj_attr_value(const GMLObject& obj, std::string_view attr_name,
                              const kal::Value& default_value) {
    const kal::Value field = field_or_none(obj, attr_name);
    if (non_empty(field)) {
        return field;
    }
    const kal::Value entry = attr_or_none(obj, attr_name);
    if (non_empty(entry)) {
        return entry;
    }
    return default_value;
}

// The order of the names outranks the place of storage: the attribute of an earlier name beats the
// field of a later one. A value of blanks counts as given, so it ends the search and comes back
// trimmed to "".
std::string get_obj_any_attr_value(const GMLObject& obj,
                                   std::initializer_list<std::string_view> attr_names) {
    for (const auto name : attr_names) {
        for (const kal::Value& candidate : {field_or_none(obj, name), attr_or_none(obj, name)}) {
            if (non_empty(candidate)) {
                return kal::text::py_strip(kal::py::py_str(candidate));
            }
        }
    }
    return "";
}

// Looks in each place where a building may hold its address reference. A non-empty result is what
// makes ensure_egib_address_objects leave the building alone.
std::string building_address_ref(const GMLObject& obj) {
    return pick_first_non_empty({field_or_none(obj, "adres_budynku_ref"),
                                 attr_or_none(obj, "adres_budynku_ref"),
                                 attr_or_none(obj, "adresBudynku")});
}

// The identifier is an MD5 of a fixed text laid out as a UUID. Local id "B1" with Warszawa, Prosta
// and 5 gives the seed "EGB_AdresNieruchomosci|B1|Warszawa|Prosta|5". Changing the separator, the
// order or the texts gives every address a new identifier in later exports.
std::string generated_address_local_id(const GMLObject& building, const std::string& miejscowosc,
                                       const std::string& ulica, const std::string& numer) {
    // The positions are the last resort. A building known only by them gets another address
    // identifier once it is moved, while one with a local id keeps it.
    const std::string key = pick_first_non_empty(
        {kal::Value(building.lokalny_id), kal::Value(building.gml_id),
         get_obj_attr_value(building, "id_budynku"), kal::Value(printable_coordinates(building))});
    const std::string seed =
        "EGB_AdresNieruchomosci|" + key + "|" + miejscowosc + "|" + ulica + "|" + numer;
    return to_dashed_uuid(kal::hash::md5_hex(seed));
}

// Gives one point or none. The explicit pairs are read from the attributes only, in the order
// listed; then come a label position inside the polygon, the first vertex, and at last an empty
// list.
std::vector<Point> address_point_from_building(const GMLObject& building) {
    static const std::pair<const char*, const char*> pairs[] = {
        {"adres_n", "adres_e"}, {"adres_x", "adres_y"}, {"punkt_adresowy_x", "punkt_adresowy_y"}};
    for (const auto& [first_key, second_key] : pairs) {
        const kal::Value first = attr_or_none(building, first_key);
        const kal::Value second = attr_or_none(building, second_key);
        // Half a pair is no point: with adres_n given and adres_e missing, the search goes on to
        // adres_x and adres_y.
        if (!non_empty(first) || !non_empty(second)) {
            continue;
        }
        const auto a = coordinate_of(first);
        const auto b = coordinate_of(second);
        // This tests that both numbers exist, not that they differ from zero, so 0.0 is a valid
        // coordinate.
        if (a && b) {
            return {Point{*a, *b}};
        }
    }
    if (const auto inside = representative_polygon_label_position(building)) {
        return {*inside};
    }
    if (!building.coordinates.empty()) {
        return {building.coordinates.front()};
    }
    return {};
}

// Works in place: new addresses are appended to `objects`, and the buildings themselves receive
// the reference. The return value lists only the addresses created by this call. Both full exports
// call it before write_full_export, so that the new addresses are in the selection when the
// identifier maps are built.
std::vector<GMLObjectPtr> ensure_egib_address_objects(std::vector<GMLObjectPtr>& objects) {
    std::unordered_map<std::string, GMLObjectPtr> addresses;
    for (const auto& obj : objects) {
        if (obj && obj->object_type == "EGB_AdresNieruchomosci") {
            // Addresses already in the list are indexed by the normalized local id, so that a
            // generated identifier can find them. When two share an id, the later one stays in the
            // map.
            addresses[normalize_local_id_for_export(*obj, "egb")] = obj;
        }
    }
    std::vector<GMLObjectPtr> created;
    // The walk needs its own copy: push_back on `objects` below may reallocate the vector and
    // invalidate the iterators of a loop running over it.
    const std::vector<GMLObjectPtr> walked = objects;
    for (const auto& building : walked) {
        if (!building || building->namespace_ != rf::GMLNamespace::EGIB ||
            building->object_type != "EGB_Budynek" || is_raw_passthrough(*building) ||
            !building_address_ref(*building).empty()) {
            continue;
        }
        const std::string miejscowosc = get_obj_any_attr_value(
            *building, {"adres_miejscowosc", "nazwaMiejscowosci", "miejscowosc"});
        const std::string ulica =
            get_obj_any_attr_value(*building, {"adres_ulica", "nazwaUlicy", "ulica"});
        const std::string numer = get_obj_any_attr_value(
            *building, {"adres_numer", "numerPorzadkowy", "numer_porzadkowy"});
        // One given text is enough for an address. With only the town known, street and number are
        // written to it as "".
        if (pick_first_non_empty({kal::Value(miejscowosc), kal::Value(ulica), kal::Value(numer)})
                .empty()) {
            continue;
        }
        const std::string local_id =
            generated_address_local_id(*building, miejscowosc, ulica, numer);
        // An address with this identifier may exist already, read with the data or made for an
        // earlier entry of the same building. It is then reused, and only the reference below is
        // set.
        if (addresses.find(local_id) == addresses.end()) {
            const std::string now = kal::clock::format(kal::clock::now(), "%Y-%m-%dT%H:%M:%S");
            // The clock is the last choice, used when the building has no version and no version
            // start. The result also stands in for either start date that the building lacks.
            const std::string version = pick_first_non_empty(
                {kal::Value(building->wersja_id), attr_or_none(*building, "wersja_id"),
                 kal::Value(building->start_wersja_obiekt), kal::Value(now)});
            const auto features =
                kal::plugin::Registry::instance().require<rf::Module>(rf::MODULE_NAME);
            const GMLObjectPtr address = features->make("EGB_AdresNieruchomosci");
            address->gml_id = "";
            address->lokalny_id = local_id;
            address->przestrzen_nazw = field_else_entry(*building, "przestrzen_nazw");
            address->wersja_id = version;
            const std::string start = field_else_entry(*building, "start_obiekt");
            address->start_obiekt = start.empty() ? version : start;
            const std::string start_version = field_else_entry(*building, "start_wersja_obiekt");
            address->start_wersja_obiekt = start_version.empty() ? version : start_version;
            address->set_field("miejscowosc", kal::Value(miejscowosc));
            address->set_field("ulica", kal::Value(ulica));
            address->set_field("numer_porzadkowy", kal::Value(numer));
            address->coordinates.clear();
            for (const auto& point : address_point_from_building(*building)) {
                address->coordinates.push_back(point);
            }
            address->change_type = "new";
            address->is_new = true;
            address->is_modified = true;
            address->attributes.set(
                "generated_from_building_local_id",
                kal::Value(pick_first_non_empty(
                    {kal::Value(building->lokalny_id), kal::Value(building->gml_id)})));
            // The list gets the address so that it is exported, the map so that a later building
            // with the same identifier does not create it twice.
            objects.push_back(address);
            addresses[local_id] = address;
            created.push_back(address);
        }
        // The reference goes into the field and the attribute alike, both of which
        // building_address_ref reads, so a second run over the same objects skips this building.
        building->set_field("adres_budynku_ref", kal::Value(local_id));
        // Entries can only be set on a map, so attributes of another kind are replaced by an empty
        // one first.
        if (!building->attributes.is_map()) {
            building->attributes = kal::Value::map();
        }
        building->attributes.set("adres_budynku_ref", kal::Value(local_id));
    }
    return created;
}

} // namespace kal::sketchboard::schema_writer::shared
