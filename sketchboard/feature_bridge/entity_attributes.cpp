// The register attribute map of the entities of one object, and the label
// justification an object gives explicitly.

#include <array>
#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/control_points/control_points.hpp"
#include "common/core/plugin.hpp"
#include "common/text/utf8.hpp"
#include "common/value/py.hpp"
#include "host/intake_stamps/intake_stamps.hpp"
#include "host/polygon_holes/polygon_holes.hpp"
#include "sketchboard/feature_bridge/detail/codes.hpp"
#include "sketchboard/feature_bridge/detail/conversion.hpp"
#include "sketchboard/feature_bridge/detail/labels.hpp"
#include "sketchboard/feature_bridge/feature_bridge.hpp"

namespace kal::sketchboard::feature_bridge {

namespace rf = kal::host::register_features;

namespace {

// The register keys read from the object's fields, in the order written:
// those before the control point's, its code and keys, and those after.
constexpr std::array<std::string_view, 46> kKeysBeforeControlPoint = {
    "rodzaj_budynku",
    "rodzaj_kst",
    "status",
    "liczba_kondygnacji_nadziemnych",
    "liczba_kondygnacji_podziemnych",
    "rodzaj_bloku",
    "oznaczenie_bloku",
    "numer_najwyzszej_kondygnacji",
    "numer_najnizszej_kondygnacji",
    "rodzaj_obiektu",
    "polilinia_kierunkowa",
    "rodzaj_budowli",
    "rodzaj_ogrodzenia",
    "rodzaj_nawierzchni",
    "polozenie",
    "nazwa_wlasna",
    "poczatek_gory_skarpy",
    "koniec_gory_skarpy",
    "rodzaj_skarpy",
    "rodzaj_rzednej",
    "rzedna",
    "kat_obrotu",
    "eksploatacja",
    "wladajacy",
    "funkcja",
    "przebieg",
    "idBranzowy",
    "typ_przewodu",
    "rodzaj",
    "wiazka",
    "rodzaj_sieci",
    "srednica",
    "wymiar_pionowy",
    "wymiar_poprzeczny",
    "ksztalt_urzadzenia",
    "rodzaj_urzadzenia",
    "rzedna_dna",
    "rzedna_dolu",
    "rzedna_gory",
    "linked_parent_local_ids",
    "linked_rzedna_local_ids",
    "label_position",
    "label_rotation",
    "label_justification",
    "label_reference_position",
    "kod_obiektu",
};
// In the joined table these keys take places 72 to 122, after the 46 keys above and the 26 of the
// control point. The size must equal the number of entries: a larger one still compiles and leaves
// empty names at the end.
constexpr std::array<std::string_view, 51> kKeysAfterControlPoint = {
    "id_budynku",
    "liczba_kondygnacji",
    "powierzchnia_zabudowy",
    "laczna_pow_lokali_wyodrebnionych",
    "laczna_pow_lokali_niewyodrebnionych",
    "laczna_pow_pomieszczen_przynaleznych",
    "numer_dzialki",
    "identyfikator_dzialki",
    "pole_ewidencyjne",
    "dokladnosc_reprezentacji_pola",
    "klasouzytki",
    "jrg2_ref",
    "adres_dzialki_refs",
    "punkt_granicy_dzialki_refs",
    "lokalizacja_dzialki_ref",
    "podstawa_utworzenia_wersji_obiektu_ref",
    "dokumenty_wlasnosci",
    "numer_kw",
    "dodatkowe_informacje",
    "operat_techniczny2_refs",
    "adres_budynku_ref",
    "dzialka_zabudowana_ref",
    "dzialki_zabudowane_refs",
    "dzialka_zabudowana_overlap_m2",
    "dzialki_zabudowane_overlap_m2",
    "budynek_ref",
    "miejscowosc",
    "id_miejscowosci",
    "ulica",
    "id_nazwy_ulicy",
    "numer_porzadkowy",
    "numer_lokalu",
    "id_punktu",
    "spd",
    "isd",
    "stb",
    "ozn_w_materiale_zrodlowym",
    "numer_operatu_technicznego",
    "ofu",
    "ozu",
    "ozk",
    "id_uzytku",
    "id_konturu",
    "lokalizacja_konturu_ref",
    "lokalizacja_uzytku_ref",
    "numer_obrebu",
    "nazwa_obrebu",
    "punkt_granicy_obrebu_refs",
    "lokalizacja_obrebu_ref",
    "id_jednostki_ewid",
    "punkt_granicy_jednostki_refs",
};

// Concatenates the parts at compile time in argument order. The arrays differ in length and
// therefore in type, so each is first turned into a span to let one loop walk them all.
template <std::size_t... Sizes>
constexpr auto joined(const std::array<std::string_view, Sizes>&... parts) {
    std::array<std::string_view, (Sizes + ...)> all{};
    std::size_t i = 0;
    for (const std::span<const std::string_view> part :
         {std::span<const std::string_view>(parts)...}) {
        for (const std::string_view key : part) {
            all[i++] = key;
        }
    }
    return all;
}

// The written size also pins the control point's key count: 46 + 26 + 51 = 123. A key added to or
// removed from any part without changing the number fails to compile, because the array types no
// longer match.
constexpr std::array<std::string_view, 123> kRegisterKeys =
    joined(kKeysBeforeControlPoint, kal::control_points::ATTRIBUTE_KEYS, kKeysAfterControlPoint);

// These names are register keys too. They are looked up a second time in the attribute map, for
// objects whose own fields gave nothing under them.
constexpr std::array<std::string_view, 6> kUtilityFillIns = {
    "rodzaj", "wiazka", "rodzaj_sieci", "srednica", "wymiar_pionowy", "wymiar_poprzeczny"};

// The control-point fill-ins are the run of the register keys from
// "kod_obiektu" to "u_h".
constexpr std::size_t kControlPointFirst = 45;
// A view into kRegisterKeys, not a copy: "kod_obiektu" at place 45 and the 26 control point keys
// at places 46 to 71.
constexpr std::span<const std::string_view> kControlPointFillIns =
    std::span<const std::string_view>(kRegisterKeys).subspan(kControlPointFirst, 27);
// The run is cut out by position, so a key inserted before "kod_obiektu" would shift it silently.
// This check and the next stop the build if either end of the run moves.
static_assert(kRegisterKeys[kControlPointFirst] == "kod_obiektu");
static_assert(kRegisterKeys[kControlPointFirst + 26] == "u_h");

// Copied near the end of _collect_all_attributes, whenever the attribute map has them, over a
// value already set under the same name.
constexpr std::array<std::string_view, 16> kGeometryWritingKeys = {
    "_gml_curve_wrapper",
    "_gml_curve_members",
    "_gml_curve_segments",
    "_gml_curve_segment_type",
    "_gml_curve_member_type",
    "_gml_curve_arc_num",
    "_gml_exterior_segments",
    "_gml_exterior_segment_type",
    "_gml_exterior_arc_num",
    "_gml_interior_segments",
    "_gml_polygon_wrapper",
    "_gml_surface_patch_type",
    "_gml_surface_parts",
    "_gml_multicurve_outline_member_index",
    "_gml_synthetic_polilinia_kierunkowa",
    "_source_empty_building_parcel_ref_count"};

// The keys read from the object's own attribute map: seven single keys,
// then the utility and control-point fill-ins, then the geometry-writing keys.
constexpr std::size_t kFeatureXml = 0;
// The places 0 to 6 must follow the order of `singles` in free_keys(). Nothing checks this at
// compile time, so a swap there would make the code below read one key's value under another's
// name.
constexpr std::size_t kPresentationXmls = 1;
constexpr std::size_t kNetworkCodes = 2;
constexpr std::size_t kParentCenter = 3;
constexpr std::size_t kReferencePosition = 4;
constexpr std::size_t kNetworkKinds = 5;
constexpr std::size_t kSymbolRotation = 6;
constexpr std::size_t kFillInsFirst = 7;
// With 6 utility and 27 control-point fill-ins this is 7 + 6 + 27 = 40, so the fill-ins take
// places 7 to 39 and the 16 geometry-writing keys places 40 to 55.
constexpr std::size_t kGeometryWritingFirst =
    kFillInsFirst + kUtilityFillIns.size() + kControlPointFillIns.size();
constexpr std::size_t kFreeKeyCount = kGeometryWritingFirst + kGeometryWritingKeys.size();

// The two directions of one numbering: `names` gives the key at a place, `places` the place of a
// key met while walking an attribute map.
struct FreeKeys {
    std::array<std::string_view, kFreeKeyCount> names;
    std::unordered_map<std::string_view, std::size_t> places;
};

// Built at the first call and shared by later ones. The blocks are appended in the order the place
// constants assume: single keys, utility fill-ins, control-point fill-ins, geometry-writing keys.
const FreeKeys& free_keys() {
    static const FreeKeys keys = [] {
        FreeKeys built;
        const std::string_view singles[] = {rf::SOURCE_FEATURE_XML_ATTR,
                                            rf::SOURCE_PRESENTATION_XMLS_ATTR,
                                            "linked_parent_network_codes",
                                            "linked_parent_center",
                                            "label_reference_position",
                                            "_rodzaje_sieci",
                                            "symbol_rotation"};
        std::size_t i = 0;
        for (const std::string_view key : singles) {
            built.names[i++] = key;
        }
        for (const std::string_view key : kUtilityFillIns) {
            built.names[i++] = key;
        }
        for (const std::string_view key : kControlPointFillIns) {
            built.names[i++] = key;
        }
        for (const std::string_view key : kGeometryWritingKeys) {
            built.names[i++] = key;
        }
        for (std::size_t place = 0; place < built.names.size(); ++place) {
            // emplace keeps the first place of a repeated name, so a name listed twice would have
            // its value found at the earlier place only.
            built.places.emplace(built.names[place], place);
        }
        return built;
    }();
    return keys;
}

kal::Value pair_value(const PointXY& pair) { return kal::Value::tuple({pair.first, pair.second}); }

/// A new list of the items of a value, empty when it is not set.
kal::Value item_list(const kal::Value& value) {
    if (!kal::py::truthy(value)) {
        return kal::Value::list();
    }
    if (value.is_sequence()) {
        return kal::Value::list(value.elements());
    }
    // Text is split into its characters, each a whole UTF-8 sequence rather than a byte: "gw"
    // becomes the list "g", "w".
    if (value.is_str()) {
        kal::ValueList letters;
        for (std::size_t pos = 0; pos < value.as_str().size();) {
            const std::size_t start = pos;
            kal::utf8::next(value.as_str(), pos);
            letters.emplace_back(value.as_str().substr(start, pos - start));
        }
        return kal::Value::list(std::move(letters));
    }
    // Any other single value, such as a number, becomes a list of one item.
    return kal::Value::list({value});
}

} // namespace

// With no result here, _collect_all_attributes leaves "label_justification" out instead of writing
// a default.
std::optional<long long>
GmlFileImporter::_get_explicit_label_justification(const GMLObject& obj) const {
    // The label entities and the layout of elevation labels use the same rule.
    return detail::explicit_label_justification(obj);
}

// Works in layers: the object's own fields under the register keys come first, then values from
// its attribute map, then the version dates and the converted holes. Where a later step tests
// result.contains, the earlier value wins; the other steps overwrite. Moving a step can therefore
// change which source a key is taken from.
kal::Value GmlFileImporter::_collect_all_attributes(const GMLObject& obj) const {
    kal::Value result = kal::Value::map();
    const std::string& type = obj.object_type;
    if (detail::field_is(obj, "gml_geom_wrapper", "MultiPoint")) {
        result.set("_cad_source_geometry_wrapper", "MultiPoint");
    }
    if (type.starts_with("OT_") || type.starts_with("GES_") || type.starts_with("OS_")) {
        for (const char* key :
             {"zrodlo", "numer_operatu", "informacja_dodatkowa", "data_przyjecia_do_zasobu"}) {
            const kal::Value value = detail::field_or_none(obj, key);
            if (kal::py::truthy(value)) {
                result.set(key, value);
            }
        }
    }
    // Which register keys name core fields, which only get_field gives.
    static const std::array<bool, kRegisterKeys.size()> core = [] {
        // Worked out once per process, since the answer depends on the key alone and not on the
        // object.
        std::array<bool, kRegisterKeys.size()> flags{};
        for (std::size_t i = 0; i < kRegisterKeys.size(); ++i) {
            flags[i] = GMLObject::is_core_field(kRegisterKeys[i]);
        }
        return flags;
    }();
    static const std::unordered_map<std::string_view, std::size_t> places = [] {
        std::unordered_map<std::string_view, std::size_t> place_of;
        for (std::size_t i = 0; i < kRegisterKeys.size(); ++i) {
            place_of.emplace(kRegisterKeys[i], i);
        }
        return place_of;
    }();
    // A lasting null for the loop below to refer to when a key has no value.
    static const kal::Value none;
    // The object's fields under register keys, found by one walk of them.
    std::array<const kal::Value*, kRegisterKeys.size()> stored{};
    std::size_t stored_count = 0;
    for (const auto& [name, field] : obj.fields()) {
        // Core fields are passed over here because the loop below asks get_field for them.
        if (const auto place = places.find(name); place != places.end() && !core[place->second]) {
            // Holds the address of the field, not a copy, so the object's fields must stay
            // unchanged until the register keys have been written.
            stored[place->second] = &field;
            stored_count += kal::py::is_null_or_empty_text(field) ? 0 : 1;
        }
    }
    const kal::Value& free = detail::attribute_map(obj);
    // The attribute map's values under the keys read below, found by one walk of it.
    const FreeKeys& keys = free_keys();
    std::array<const kal::Value*, kFreeKeyCount> given{};
    // As with the fields, pointers are kept. A null pointer in `given` means the key is absent,
    // while a key present with a null value still has a pointer and is copied by the steps that
    // test only the pointer.
    for (const auto& [name, value] : free.as_map()) {
        if (const auto place = keys.places.find(name); place != keys.places.end()) {
            given[place->second] = &value;
        }
    }
    std::size_t given_count = 0;
    for (const kal::Value* value : given) {
        given_count += value != nullptr ? 1 : 0;
    }
    // Room for the keys the map takes here (and for the two that the import
    // stamps on it next), so that it grows once, not key by key.
    const std::size_t parcel_area = type == "EGB_DzialkaEwidencyjna" ? 1 : 0;
    // These terms only size the reservation. The parcel's area gets its own because it is written
    // even when null, which stored_count does not count.
    const std::size_t life_keys = type.starts_with("OS_") ? 3 : 0;
    const std::size_t holes = obj.interior_rings.empty() ? 0 : 1;
    result.mutable_map().reserve(result.as_map().size() + stored_count + given_count + parcel_area +
                                 life_keys + holes + 2);
    for (std::size_t i = 0; i < kRegisterKeys.size(); ++i) {
        const std::string_view key_view = kRegisterKeys[i];
        std::optional<kal::Value> core_value;
        const kal::Value* found = stored[i];
        // "pole_ewidencyjne" goes on even when absent, because a parcel gets the key with a null
        // value.
        if (found == nullptr && !core[i] && key_view != "pole_ewidencyjne") {
            // An absent field counts as null: left out.
            continue;
        }
        if (core[i]) {
            // get_field's result is kept in core_value, declared outside this block, so that
            // `found` still points at a living value further down.
            core_value = obj.get_field(key_view);
            found = core_value ? &*core_value : nullptr;
        }
        const kal::Value& value = found != nullptr ? *found : none;
        // Must come before the test for empty values, which would drop a parcel's missing area.
        // For other types the key follows the ordinary rule.
        if (key_view == "pole_ewidencyjne" && type == "EGB_DzialkaEwidencyjna") {
            result.set(std::string(key_view), value);
            continue;
        }
        // Leaving the key out also keeps it open for the fill-ins: with an empty "srednica" field
        // and 110 in the attribute map the result is 110, while a field of 200 stays 200.
        if (kal::py::is_null_or_empty_text(value)) {
            continue;
        }
        const std::string_view key = key_view;
        if (key == "label_justification") {
            // The field's value only opens this branch; the number written comes from the rule
            // applied to the whole object.
            if (const auto justification = _get_explicit_label_justification(obj)) {
                result.set(std::string(key), static_cast<std::int64_t>(*justification));
            }
            continue;
        }
        if (key == "poczatek_gory_skarpy" || key == "koniec_gory_skarpy") {
            // The first two items change places, so [5.0, 7.0] is stored as (7.0, 5.0), and
            // further items are dropped. A value of another shape is stored as it is.
            if (value.is_sequence() && value.size() >= 2) {
                result.set(std::string(key), kal::Value::tuple({value.at(1), value.at(0)}));
            } else {
                result.set(std::string(key), value);
            }
            continue;
        }
        if (key == "label_position" || key == "label_reference_position") {
            // A value that gives no number pair is left out. For "label_reference_position" the
            // attribute map can still supply one below.
            if (const auto pair = detail::number_pair(value)) {
                result.set(std::string(key), pair_value(*pair));
            }
            continue;
        }
        if (key == "polilinia_kierunkowa") {
            kal::ValueList line;
            if (value.is_sequence()) {
                for (const kal::Value& point : value) {
                    const auto pair = detail::number_pair(point);
                    // One unreadable point discards the whole line. Skipping just that point would
                    // join its neighbours and draw a direction the object does not have.
                    if (!pair) {
                        line.clear();
                        break;
                    }
                    line.push_back(pair_value(*pair));
                }
            }
            // Fewer than two points make no line, which also covers the cleared list and a value
            // that is not a sequence.
            if (line.size() >= 2) {
                result.set(std::string(key), kal::Value::list(std::move(line)));
            }
            continue;
        }
        result.set(std::string(key), value);
    }

    namespace is = kal::host::intake_stamps;
    // Runs before the fill-ins, so a key it puts into the result under one of their names is not
    // replaced by them.
    kal::plugin::require_module<is::Api>(is::MODULE_NAME)
        ->copy_resolved_acceptance_metadata(free, result);

    for (const std::size_t place : {kFeatureXml, kPresentationXmls}) {
        if (const kal::Value* value = given[place]) {
            result.set(std::string(keys.names[place]), *value);
        }
    }
    if (const kal::Value* value = given[kNetworkCodes]) {
        result.set("linked_parent_network_codes", item_list(*value));
    }
    if (const kal::Value* value = given[kParentCenter]) {
        if (const auto pair = detail::number_pair(*value)) {
            result.set("linked_parent_center", pair_value(*pair));
        }
    }
    // The pair from the object's own field takes precedence; this one serves when that field was
    // absent or unreadable.
    if (const kal::Value* value = given[kReferencePosition];
        value && !result.contains("label_reference_position")) {
        if (const auto pair = detail::number_pair(*value)) {
            result.set("label_reference_position", pair_value(*pair));
        }
    }
    // Places 7 to 39. A key already in the result is kept, whichever earlier step wrote it.
    for (std::size_t place = kFillInsFirst; place < kGeometryWritingFirst; ++place) {
        const std::string_view key = keys.names[place];
        if (const kal::Value* value = given[place]; value && !result.contains(key)) {
            result.set(std::string(key), *value);
        }
    }
    // These dates are members of the object, not entries of its field or attribute maps, so
    // neither walk above finds them. Empty texts are left out.
    if (type.starts_with("OS_")) {
        const std::pair<const char*, const std::string*> life[] = {
            {"start_wersja_obiekt", &obj.start_wersja_obiekt},
            {"koniec_wersja_obiekt", &obj.koniec_wersja_obiekt},
            {"koniec_obiekt", &obj.koniec_obiekt}};
        for (const auto& [key, text] : life) {
            if (!text->empty()) {
                result.set(key, *text);
            }
        }
    }
    // Passed through item_list, so the result holds a list even when the attribute map gives a
    // single value.
    if (const kal::Value* value = given[kNetworkKinds]) {
        result.set("_rodzaje_sieci", item_list(*value));
    }
    if (const kal::Value* value = given[kSymbolRotation]) {
        result.set("symbol_rotation", *value);
    }
    for (std::size_t place = kGeometryWritingFirst; place < kFreeKeyCount; ++place) {
        if (const kal::Value* value = given[place]) {
            result.set(std::string(keys.names[place]), *value);
        }
    }
    namespace ph = kal::host::polygon_holes;
    // The rings are copied point by point into the ring type of the polygon-holes module, which
    // does the change of axes.
    std::vector<ph::Ring> rings;
    rings.reserve(obj.interior_rings.size());
    for (const rf::CoordinateList& ring : obj.interior_rings) {
        rings.emplace_back(ring.begin(), ring.end());
    }
    const std::vector<ph::Ring> converted =
        kal::plugin::require_module<ph::Api>(ph::MODULE_NAME)->gml_ne_rings_to_dxf_xy(rings);
    // Without converted rings no holes entry is written, so an object without holes does not carry
    // an empty one.
    if (!converted.empty()) {
        ph::set_attr_interior_rings_xy(result, converted);
    }
    return result;
}

} // namespace kal::sketchboard::feature_bridge
