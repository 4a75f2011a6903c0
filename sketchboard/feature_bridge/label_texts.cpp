// The label text of a register object: the source presentation's text for
// utility and topographic objects, otherwise the text composed from the
// register values by class.

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/text/text.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "host/feature_code_tables/feature_code_tables.hpp"
#include "sketchboard/feature_bridge/detail/codes.hpp"
#include "sketchboard/feature_bridge/detail/labels.hpp"
#include "sketchboard/feature_bridge/feature_bridge.hpp"

namespace kal::sketchboard::feature_bridge::detail {

namespace {

namespace rf = kal::host::register_features;
using kal::Value;

// Follows Python truth: none, empty text, the number 0 and false are all empty, but the text "0"
// is not. Many rules below depend on that difference.
bool empty(const Value& value) { return !kal::py::truthy(value); }

std::string text_of(const Value& value) { return kal::py::py_str(value); }

bool contains(const std::string& text, const char* word) {
    return text.find(word) != std::string::npos;
}

/// A or B: the first unless it is empty.
Value either(const GMLObject& obj, const char* a, const char* b, Value fallback) {
    // The fallback stands in for either field when it is missing. A first field that is present
    // but empty also gives way to the second.
    Value first = field_or(obj, a, fallback);
    return empty(first) ? field_or(obj, b, fallback) : first;
}

/// The field, with an empty value replaced by the empty text.
Value text_field(const GMLObject& obj, const char* name) {
    // A numeric 0 also turns into the empty text here, so a storey number stored as 0 counts as
    // missing while the text "0" is kept.
    Value value = field_or(obj, name, "");
    return empty(value) ? Value("") : value;
}

std::string text_field_str(const GMLObject& obj, const char* name) {
    return text_of(text_field(obj, name));
}

// Takes what follows the last dot: "141201_1.0001.23/4" gives "23/4". A text without a dot comes
// back whole, and one ending in a dot gives the empty text.
std::string last_piece(const std::string& text) {
    const std::size_t dot = text.rfind('.');
    return dot == std::string::npos ? text : text.substr(dot + 1);
}

// None rather than empty text is the sign for "no label" in most rules; generate_labels treats
// both alike.
Value text_or_none(const std::string& text) { return text.empty() ? Value() : Value(text); }

// The key must match exactly, including case. An unknown or empty code finds no row and gives
// none, so the object gets no label.
Value lookup(const std::vector<std::pair<const char*, const char*>>& table,
             const std::string& key) {
    for (const auto& [k, v] : table) {
        if (key == k) {
            return Value(v);
        }
    }
    return Value();
}

// Used by both the EGB_ and the OT_ rule for permanent objects, so a change here shows in both
// registers.
const std::vector<std::pair<const char*, const char*>> kPermanentObjects = {{"r", "rmp."},
                                                                            {"d", "n"}};
const std::vector<std::pair<const char*, const char*>> kStructures = {
    {"c", "cis"}, {"z", "poz"}, {"s", "sk"},  {"w", "wid"},
    {"b", "zb"},  {"m", "sm"},  {"r", "zab"}, {"i", "ib"}};
const std::vector<std::pair<const char*, const char*>> kTransport = {
    {"g", "r"}, {"r", "w."}, {"n", "per"}, {"a", "rmp"}, {"i", "ok"}};
const std::vector<std::pair<const char*, const char*>> kWater = {
    {"j", "jaz"}, {"o", "molo"}, {"m", "w."}};

/// A storey count is positive when it is not empty and its whole-number
/// reading is above zero; a text without one fails with a value error.
bool positive_count(const Value& count) { return !empty(count) && kal::py::py_int(count) > 0; }

/// A height written with `decimals` decimals after the decimal rounding; a
/// height that does not read, or reads as infinite or not-a-number, gives nothing.
std::optional<std::string> rounded_height(const Value& height, int decimals) {
    try {
        const double value = real_reading(height);
        // Checked before rounding, because a text such as "inf" can read as a number without being
        // a height that can be written.
        if (!std::isfinite(value)) {
            return std::nullopt;
        }
        return kal::py::fixed(_geo_round(Value(value), decimals), decimals);
    } catch (const kal::ValueError&) {
        return std::nullopt;
    } catch (const kal::TypeError&) {
        // Not a number: nothing, as the function's comment says.
        return std::nullopt;
    }
}

Value control_point(const GMLObject& obj) {
    const Value& attrs = attribute_map(obj);
    Value number;
    // The order is the priority: the object's own fields for the point number, then the same names
    // in the attribute map, then the point name.
    const Value candidates[] = {field_or(obj, "nr_pkt", ""), field_or(obj, "numer_punktu", ""),
                                attrs.get_or("nr_pkt", ""), attrs.get_or("numer_punktu", ""),
                                field_or(obj, "nazwa_pkt", "")};
    bool found = false;
    for (const Value& candidate : candidates) {
        if (!empty(candidate)) {
            number = candidate;
            found = true;
            break;
        }
    }
    // The name in the attribute map is the last resort, tried when all five candidates are empty.
    if (!found) {
        number = attrs.get_or("nazwa_pkt", "");
    }
    // Stripping comes after the choice. A number made only of spaces is not empty, so it wins over
    // the later candidates and then gives no label.
    return text_or_none(kal::text::py_strip(text_of(number)));
}

Value unit_or_district(const GMLObject& obj, const char* id, const char* name) {
    // The strip removes the joining space when one part is missing: "12" with no name gives "12",
    // and two missing parts give none.
    return text_or_none(kal::text::py_strip(text_of(field_or(obj, id, "")) + " " +
                                            text_of(field_or(obj, name, ""))));
}

Value parcel(const GMLObject& obj) {
    // Either field may hold a full dotted identifier, so only its last piece is shown; a plain
    // number passes through unchanged.
    const Value number = either(obj, "numer_dzialki", "identyfikator_dzialki", "");
    if (!empty(number)) {
        return Value(last_piece(text_of(number)));
    }
    const std::string gml_id = obj.gml_id;
    // The object identifier is trusted as a parcel identifier only with three or more dotted
    // pieces: "a.b.7" gives "7", while "a.7" falls through to the local identifier.
    if (!gml_id.empty() && kal::text::py_split(gml_id, ".").size() >= 3) {
        return Value(last_piece(gml_id));
    }
    const Value local = field_or(obj, "lokalny_id", "");
    if (empty(local)) {
        return Value();
    }
    return Value(last_piece(text_of(local)));
}

Value egib_building(const GMLObject& obj) {
    const Value kind = either(obj, "rodzaj_budynku", "rodzaj_kst", "");
    // Total storeys come first and storeys above ground second. The zero fallback makes a missing
    // count read as not positive.
    const Value count =
        either(obj, "liczba_kondygnacji", "liczba_kondygnacji_nadziemnych", Value(0));
    const bool positive = positive_count(count);
    if (!empty(kind)) {
        // The count is tested as a number but shown as its own text. Kind "m" with 2 storeys gives
        // "m2", and with 0 just "m".
        return Value(text_of(kind) + (positive ? text_of(count) : std::string()));
    }
    return positive ? Value(text_of(count)) : Value();
}

Value building_block(const GMLObject& obj) {
    const std::string kind = text_field_str(obj, "rodzaj_bloku");
    const Value top = text_field(obj, "numer_najwyzszej_kondygnacji");
    const Value bottom = text_field(obj, "numer_najnizszej_kondygnacji");
    // This kind shows the top storey alone; the bottom one is ignored even when present.
    if (kind == "n") {
        return empty(top) ? Value() : Value(text_of(top));
    }
    if (kind == "p") {
        // The minus sign is added here, so a stored bottom storey of 1 is shown as "-1".
        return empty(bottom) ? Value() : Value("-" + text_of(bottom));
    }
    if (kind == "l" || kind == "a") {
        // Both bounds give a range, bottom first: 1 and 3 become "1/3". With one bound missing the
        // other is shown alone.
        if (!empty(bottom) && !empty(top)) {
            return Value(text_of(bottom) + "/" + text_of(top));
        }
        if (empty(bottom) && empty(top)) {
            return Value();
        }
        return Value(text_of(empty(bottom) ? top : bottom));
    }
    // Shows a single number, preferring the top storey and using the bottom one only when the top
    // is empty.
    if (kind == "y") {
        if (empty(bottom) && empty(top)) {
            return Value();
        }
        return Value(text_of(empty(top) ? bottom : top));
    }
    return Value();
}

Value boundary_point(const GMLObject& obj) {
    const Value id = field_or(obj, "id_punktu", "");
    if (empty(id)) {
        return Value();
    }
    return Value(last_piece(text_of(id)));
}

Value contour(const GMLObject& obj) {
    const Value use = either(obj, "ozu", "OZU", "");
    const Value cls = either(obj, "ozk", "OZK", "");
    const Value form = either(obj, "ofu", "OFU", "");
    // Use and class join as "R-IIIa". A class without a use is not shown by itself; the form of
    // use is tried instead.
    if (!empty(use) && !empty(cls)) {
        return Value(text_of(use) + "-" + text_of(cls));
    }
    if (!empty(use)) {
        return Value(text_of(use));
    }
    return empty(form) ? Value() : Value(text_of(form));
}

std::string first_lower(const std::string& text) {
    // Works on a code point, not a byte, so a letter such as "ś" is not cut in half.
    return kal::text::lower(kal::text::first_code_point(text));
}

std::string voltage_letters(const std::string& raw) {
    // Lowering first makes the tests independent of case. The short codes are compared whole, so
    // "ww" gives "NN" and "w" gives "W"; a text that matches nothing gives its first letter in
    // upper case.
    const std::string text = kal::text::lower(raw);
    if (contains(text, "najwyzsze") || text == "ww") {
        return "NN";
    }
    if (contains(text, "wysokie") || text == "w") {
        return "W";
    }
    if (contains(text, "srednie") || text == "s") {
        return "S";
    }
    if (contains(text, "niskie") || text == "n") {
        return "N";
    }
    return kal::text::first_code_point(kal::text::upper(text));
}

Value utility_line(const GMLObject& obj, const std::string& type) {
    // Route "n" suppresses the label altogether. A missing route counts as "p" and lets the label
    // through.
    const Value route = field_or(obj, "przebieg", "p");
    if (route.is_str() && route.as_str() == "n") {
        return Value();
    }
    // The label grows in a fixed order: network kind, conduit letter, source letter, size, service
    // note. A gas line with conduit "s", source "D" and diameter "110 mm" adds "sD110" to its kind
    // code.
    std::string label = GmlFileImporter::_get_gesut_rodzaj_code(type);
    const std::string conduit = text_field_str(obj, "typ_przewodu");
    if (contains(type, "Kanalizac") || contains(type, "Gazow")) {
        label += first_lower(conduit);
    } else if (contains(type, "Telekomunikac")) {
        const std::string letter = first_lower(conduit);
        // For telecommunication lines the letter "i" is left out of the label; other letters are
        // kept.
        label += letter == "i" ? std::string() : letter;
    } else if (contains(type, "Elektro")) {
        label += voltage_letters(conduit);
    } else if (contains(type, "Wodociag") || contains(type, "Cieplow") ||
               contains(type, "Specjaln")) {
        label += first_lower(conduit);
    }
    // A missing source counts as "O", and "O" adds nothing. Other sources add their first letter
    // in upper case.
    const Value source = field_or(obj, "zrodlo", "O");
    if (!empty(source)) {
        const std::string upper = kal::text::upper(text_of(source));
        if (upper != "O") {
            label += kal::text::first_code_point(upper);
        }
    }
    const Value diameter = field_or(obj, "srednica");
    const Value& attrs = attribute_map(obj);
    if (!empty(diameter)) {
        // Only the number should remain, so the unit and all spaces are removed: "110 mm" becomes
        // "110".
        label +=
            kal::text::replace_all(kal::text::replace_all(text_of(diameter), "mm", ""), " ", "");
    } else if (!empty(attrs.get_or("wymiar_pionowy")) &&
               !empty(attrs.get_or("wymiar_poprzeczny"))) {
        // The cross-section is written only when the diameter is empty and both sizes are present,
        // the vertical one first, as in "600/400".
        label += text_of(attrs.get_or("wymiar_pionowy")) + "/" +
                 text_of(attrs.get_or("wymiar_poprzeczny"));
    }
    const Value service = field_or(obj, "eksploatacja", "c");
    // Added last, so it follows the size. A missing service field counts as "c" and adds nothing.
    if (service.is_str() && service.as_str() == "n") {
        label += "-niecz.";
    }
    return text_or_none(label);
}

Value utility_device(const GMLObject& obj, const std::string& type) {
    const std::string kind = text_field_str(obj, "rodzaj_urzadzenia");
    const std::string network = GmlFileImporter::_get_gesut_network_code(obj);
    // The device code is decided first and can end the function; the kind letter matters only for
    // codes not handled by the returns below.
    const std::string code = GmlFileImporter::_get_gesut_device_code(obj);
    if (code == "SUPK") {
        return Value();
    }
    if (code == "SUNU") {
        // This code keeps a visible label even without a network code, with "x" in its place.
        return Value(network.empty() ? std::string("x") : network);
    }
    if (code == "SUPW") {
        // Unlike the case above, a missing network code here means no label.
        return text_or_none(network);
    }
    if (code == "SULL") {
        return Value("KT");
    }
    if (code == "SUET" || code == "SUTW" || code == "SUWS" || code == "SUWG") {
        return Value();
    }
    if (kind == "u" || kind == "s" || kind == "t" || kind == "w") {
        // An empty network code gives an empty text here, which generate_labels takes as no label.
        return Value(network);
    }
    // From here on a kind letter counts only together with its own network: "r" gives "H" for
    // water lines and nothing for gas.
    if (kind == "r" && contains(type, "Wodociag")) {
        return Value("H");
    }
    if (kind == "m" && contains(type, "Kanalizac")) {
        return Value("kl");
    }
    if (kind == "n" && contains(type, "Gazow")) {
        return Value("zg");
    }
    return Value();
}

Value utility_height(const GMLObject& obj) {
    // The top height is preferred. One that is present but does not read lets the bottom height be
    // tried: "abc" and 101.234 give "101.23".
    for (const char* name : {"rzedna_gory", "rzedna_dna"}) {
        const Value height = field_or(obj, name);
        if (!height.is_none()) {
            if (auto text = rounded_height(height, 2)) {
                return Value(*text);
            }
        }
    }
    return Value();
}

Value surface_label(const char* prefix, const std::string& surface) {
    namespace fct = kal::host::feature_code_tables;
    // The module is looked up when a surface label is needed, so objects of other kinds do not
    // depend on its being registered.
    const auto api = kal::plugin::Registry::instance().require<fct::Api>(fct::MODULE_NAME);
    return Value(api->bdot500_nawierzchnia_label(prefix, surface));
}

/// The BDOT500 rules; nothing when none decides (the height rule without a height).
std::optional<Value> bdot_object(const GMLObject& obj, const std::string& type) {
    if (contains(type, "Rzedna")) {
        const Value height = field_or(obj, "rzedna");
        if (!height.is_none()) {
            const Value kind = field_or(obj, "rodzaj_rzednej", "n");
            // Kind "n", also assumed when the field is missing, gets one decimal and other kinds
            // two: 101.26 is written "101.3" or "101.26".
            const int decimals = kind.is_str() && kind.as_str() == "n" ? 1 : 2;
            try {
                const double value = real_reading(height);
                if (!std::isfinite(value)) {
                    // An infinite or not-a-number height gives no label, whereas a text that does
                    // not parse is shown as it stands below.
                    return Value();
                }
                return Value(kal::py::fixed(_geo_round(Value(value), decimals), decimals));
            } catch (const kal::ValueError&) {
                // A height that is not a number is shown as its text, unrounded.
                return Value(text_of(height));
            } catch (const kal::TypeError&) {
                // As above: shown as its text.
                return Value(text_of(height));
            }
        }
    }
    if (contains(type, "BudynekNiewykazany")) {
        const std::string kind = text_field_str(obj, "rodzaj_kst");
        const Value above = field_or(obj, "liczba_kondygnacji_nadziemnych");
        const Value below = field_or(obj, "liczba_kondygnacji_podziemnych");
        if (!kind.empty()) {
            // Storeys above ground win over those below: kind "m" gives "m2" with two above, "m-1"
            // with only one below, and "m" with neither.
            if (positive_count(above)) {
                return Value(kind + text_of(above));
            }
            if (positive_count(below)) {
                return Value(kind + "-" + text_of(below));
            }
            return Value(kind);
        }
        // Without a kind the storey counts are not used; only status "b" still produces a label.
        return text_field_str(obj, "status") == "b" ? Value("b") : Value();
    }
    if (contains(type, "Budowle")) {
        return lookup(kStructures, text_field_str(obj, "rodzaj_budowli"));
    }
    if (contains(type, "Komunikacja")) {
        const std::string kind = text_field_str(obj, "rodzaj_obiektu");
        const std::string surface = text_field_str(obj, "rodzaj_nawierzchni");
        // Kinds "j", "c" and "u" take their text from the surface table of the other module; the
        // remaining kinds use the fixed table.
        if (kind == "j") {
            return surface_label("j.", surface);
        }
        if (kind == "c") {
            return surface_label("ch.", surface);
        }
        if (kind == "u") {
            const Value label = surface_label("", surface);
            // With no prefix the result can be empty, and it is turned into none so that it reads
            // as no label.
            return empty(label) ? Value() : label;
        }
        return lookup(kTransport, kind);
    }
    if (contains(type, "ObiektTrwale")) {
        return lookup(kPermanentObjects, text_field_str(obj, "rodzaj_obiektu"));
    }
    if (contains(type, "Zagospodarowanie")) {
        return text_field_str(obj, "rodzaj_obiektu") == "i" ? Value("it.") : Value();
    }
    if (contains(type, "Wody")) {
        const std::string kind = text_field_str(obj, "rodzaj_obiektu");
        // Kinds "i" and "l" are settled before the proper name is read, so a name does not replace
        // their text.
        if (kind == "i") {
            return text_or_none(text_field_str(obj, "informacja_dodatkowa"));
        }
        if (kind == "l") {
            return Value("śl");
        }
        const std::string name = text_field_str(obj, "nazwa_wlasna");
        // A proper name outranks the general abbreviations below, so a named water of kind "p"
        // shows its name rather than "w.".
        if (!name.empty()) {
            return Value(name);
        }
        if (kind == "p" || kind == "s") {
            return Value("w.");
        }
        return lookup(kWater, kind);
    }
    if (contains(type, "Sport")) {
        return text_field_str(obj, "rodzaj_obiektu") == "b" ? Value("bas.") : Value();
    }
    // Tells "no rule applied" apart from "a rule applied and gave no label"; generate_label_text
    // maps both to none.
    return std::nullopt;
}

} // namespace

Value field_or(const GMLObject& obj, std::string_view name, Value fallback) {
    std::optional<Value> value = obj.get_field(name);
    // The fallback replaces only a missing field. A field that exists but holds none comes back as
    // none, so callers that care test for it.
    return value ? std::move(*value) : std::move(fallback);
}

// Callers rely on the two error kinds: text that does not parse raises a value error, and a value
// of another type raises a type error. Infinite results are let through, so callers needing a
// finite number check for that.
double real_reading(const Value& value) {
    if (value.is_bool()) {
        return value.as_bool() ? 1.0 : 0.0;
    }
    if (value.is_int() || value.is_float()) {
        return value.as_float();
    }
    if (value.is_str()) {
        return kal::py::py_float(value.as_str());
    }
    throw kal::TypeError("float() argument must be a string or a real number, not '" +
                         kal::py::py_type_name(value) + "'");
}

Value generate_label_text(GmlFileImporter& importer, const GMLObject& obj) {
    // The tests run from special to general and the first match returns, so moving a rule changes
    // which text an object gets.
    const std::string& type = obj.object_type;
    const std::string code = importer._get_gml_code(obj);

    if (type.starts_with("GES_") || type.starts_with("OT_")) {
        const std::string source = kal::py::text_or_empty(field_or(obj, "label_text", ""));
        // Both the flag and a non-empty text are needed; either one missing leads to the warning
        // and the composed text.
        if (kal::py::truthy(field_or(obj, "source_pg_has_etykieta", Value(false))) &&
            !source.empty()) {
            // A lone star on this code returns none at once, without a warning and without trying
            // the composed text.
            if (code == "OTSP" && kal::text::py_strip(source) == "*") {
                return Value();
            }
            return Value(source);
        }
        importer._presentation_warning(obj, "PG_TEXT_FALLBACK");
    }
    // Planned utilities show "proj." and the network code in place of their usual text. Elevation
    // points are excluded so that they still show their height.
    if (type.starts_with("GES_") && type != "GES_Rzedna" &&
        text_of(field_or(obj, "status", "")) == "p") {
        return Value("proj." + GmlFileImporter::_get_gesut_network_code(obj));
    }
    // Comes before the class rules, so an area whose code has a row never reaches the line or
    // device rules.
    if (obj.geometry_type == rf::GeometryType::POLYGON) {
        if (const PolygonLabel* row = gesut_polygon_label(code)) {
            return Value(row->text);
        }
    }
    if (code == "OTBB") {
        return Value();
    }
    if (type.starts_with("OS_") || code.starts_with("OS")) {
        return control_point(obj);
    }
    if (contains(type, "JednostkaEwidencyjna")) {
        return unit_or_district(obj, "id_jednostki_ewid", "nazwa_wlasna");
    }
    if (contains(type, "ObrebEwidencyjny")) {
        return unit_or_district(obj, "numer_obrebu", "nazwa_obrebu");
    }
    if (contains(type, "Dzialka")) {
        return parcel(obj);
    }
    // Blocks are kept out here because the next rule labels them from their storey bounds, not
    // from a storey count.
    if (contains(type, "Budynek") && type.starts_with("EGB_") && !contains(type, "Blok")) {
        return egib_building(obj);
    }
    if (contains(type, "BlokBudynku")) {
        return building_block(obj);
    }
    // Limited to the EGB_ prefix; the OT_ types of that name are answered later by bdot_object
    // from the same table.
    if (contains(type, "ObiektTrwale") && type.starts_with("EGB_")) {
        return lookup(kPermanentObjects, text_field_str(obj, "rodzaj_obiektu"));
    }
    // This register shows the stored structure code itself, while OT_ structures translate theirs
    // through kStructures.
    if (type == "EGB_Budowle") {
        const Value kind = field_or(obj, "rodzaj_budowli", "");
        return empty(kind) ? Value() : Value(text_of(kind));
    }
    if (contains(type, "PunktGraniczny")) {
        return boundary_point(obj);
    }
    if (contains(type, "AdresNieruchomosci")) {
        const Value number = field_or(obj, "numer_porzadkowy", "");
        return empty(number) ? Value() : Value(text_of(number));
    }
    if (contains(type, "Kontur")) {
        return contour(obj);
    }
    if (type.starts_with("GES_Przewod")) {
        return utility_line(obj, type);
    }
    // The prefix is needed because words such as "Inne" could also occur in type names of other
    // registers.
    if ((contains(type, "Urzadzeni") || contains(type, "Towarzysz") || contains(type, "Inne")) &&
        type.starts_with("GES_")) {
        return utility_device(obj, type);
    }
    if (type == "GES_Rzedna") {
        return utility_height(obj);
    }
    // What remains without the OT_ prefix has no rule, so it gets no label.
    if (!type.starts_with("OT_")) {
        return Value();
    }
    return bdot_object(obj, type).value_or(Value());
}

} // namespace kal::sketchboard::feature_bridge::detail
