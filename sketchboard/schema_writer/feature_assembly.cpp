// One register object as the feature element of its register: identifier,
// life cycle, metadata, geometry, attribute children and class relations.
// This is the one place where the order of a written feature's children is
// decided; the register schemas check that order, so it is binding.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/core/errors.hpp"
#include "common/landuse/landuse.hpp"
#include "common/text/text.hpp"
#include "common/value/decimal.hpp"
#include "common/value/py.hpp"
#include "sketchboard/schema_writer/detail/internal.hpp"
#include "sketchboard/schema_writer/relations.hpp"

namespace kal::sketchboard::schema_writer::detail {

namespace {

using kal::xml::Element;
namespace rf = kal::host::register_features;

// Values of `gml_code`, not of `object_type`, for which check_stairs() demands a direction
// polyline.
constexpr const char* kStairCodes[] = {"OTBS", "OTKS"};

// Classes that get a `ksztaltUrzadzenia` element between the geometry and the mapped attributes.
constexpr const char* kDeviceClasses[] = {
    "GES_UrzadzeniaSiecWodociagowa",
    "GES_UrzadzeniaSiecKanalizacyjna",
    "GES_UrzadzeniaSiecElektroenergetyczna",
    "GES_UrzadzeniaSiecGazowa",
    "GES_UrzadzeniaSiecCieplownicza",
    "GES_UrzadzeniaSiecTelekomunikacyjna",
    "GES_UrzadzeniaSiecSpecjalna",
    "GES_UrzadzeniaSiecNiezidentyfikowana",
    "GES_UrzadzeniaTechniczneSieciSpecjalnej",
    "GES_UrzadzenieNiezidentyfikowane",
};

struct ClassKey {
    const char* object_type;
    const char* key;
};

/// Keys written as an empty element when they have no value.
constexpr ClassKey kEmptyElementKeys[] = {
    {"OT_BudynekNiewykazanyWEGIB", "rodzaj_kst"},
    {"OT_BudynekNiewykazanyWEGIB", "status"},
    {"EGB_DzialkaEwidencyjna", "dokladnosc_reprezentacji_pola"},
    {"EGB_Budynek", "id_budynku"},
};

/// The unit attribute of the area values.
struct UnitOfMeasure {
    const char* object_type;
    const char* key;
    const char* uom;
};
constexpr UnitOfMeasure kUnits[] = {
    {"EGB_DzialkaEwidencyjna", "pole_ewidencyjne", "ha"},
    {"EGB_Budynek", "powierzchnia_zabudowy", "m2"},
    {"EGB_Budynek", "laczna_pow_lokali_wyodrebnionych", "m2"},
    {"EGB_Budynek", "laczna_pow_lokali_niewyodrebnionych", "m2"},
    {"EGB_Budynek", "laczna_pow_pomieszczen_przynaleznych", "m2"},
};

/// GESUT values written ahead of the attribute walk, which then skips them.
constexpr const char* kGesutLeadKeys[] = {"status", "eksploatacja", "wladajacy", "idBranzowy"};

// Compares text, not pointers, since `value` is a string_view; this is what lets it search the
// arrays of C strings above.
template <class Range> bool contains(const Range& range, std::string_view value) {
    for (const auto& item : range) {
        if (value == item) {
            return true;
        }
    }
    return false;
}

bool is_empty_element_key(const std::string& object_type, const std::string& key) {
    for (const auto& entry : kEmptyElementKeys) {
        if (object_type == entry.object_type && key == entry.key) {
            return true;
        }
    }
    return false;
}

const char* unit_of(const std::string& object_type, const std::string& key) {
    for (const auto& entry : kUnits) {
        if (object_type == entry.object_type && key == entry.key) {
            return entry.uom;
        }
    }
    return nullptr;
}

// Values under these keys are split by the attribute walk, which writes one element for each part.
bool is_multi_value_key(const std::string& object_type, const std::string& key) {
    return (object_type == "EGB_DzialkaEwidencyjna" || object_type == "EGB_Budynek") &&
           (key == "dokumenty_wlasnosci" || key == "numer_kw");
}

/// Whether the required-value rules refuse this (blank) value: the gap is
/// then one the register's own feature has, or the walk would have failed.
bool is_required_value_gap(const GMLObject& obj, const std::string& key, const kal::Value& value) {
    // Called only for its exception; the returned value is dropped. Errors other than
    // kal::ValueError pass through to the caller.
    try {
        default_egib_attr_value_checked(obj, key, value);
        return false;
    } catch (const kal::ValueError&) {
        return true;
    }
}

// Names the object in error messages; the `gml_id` is preferred and `lokalny_id` stands in when it
// is empty.
std::string identification_text(const GMLObject& obj) {
    return obj.gml_id.empty() ? obj.lokalny_id : obj.gml_id;
}

// The checks that use this let objects with any other change type through, so a gap in data that
// was not edited does not stop the export.
bool new_or_modified(const GMLObject& obj) {
    return obj.change_type == "new" || obj.change_type == "modified";
}

/// The text form of a value: a text as it is, numbers as Python prints them.
std::string text_form(const kal::Value& value) { return kal::py::py_str(value); }

/// A value is set when present and neither empty, zero nor false.
bool is_set(const kal::Value& value) { return kal::py::truthy(value); }

void check_stairs(const GMLObject& obj) {
    if (!new_or_modified(obj) || !contains(kStairCodes, obj.gml_code)) {
        return;
    }
    // Starts as an empty list, so a polyline found nowhere fails the size test below. An unset
    // field falls through to the attribute, unlike in the attribute walk, where an empty text in
    // the field hides it.
    kal::Value polyline = kal::Value::list();
    if (auto field = field_value(obj, "polilinia_kierunkowa"); field && is_set(*field)) {
        polyline = *field;
    } else if (const kal::Value* entry = attribute(obj, "polilinia_kierunkowa");
               entry && is_set(*entry)) {
        polyline = *entry;
    }
    // A direction needs at least two points; a plain text or a single point is refused like a
    // missing value.
    if (!polyline.is_sequence() || polyline.size() < 2) {
        throw kal::ValueError("BDOT500: brak jednoznacznej poliliniaKierunkowa schodow " +
                              identification_text(obj) + ".");
    }
}

void append_text_child(const Element& feature, std::string_view ns_prefix, std::string_view local,
                       const std::string& text) {
    append_child(feature, ns_prefix, local).set_text(text);
}

void append_egib_metadata(const GMLObject& obj, const Element& feature,
                          std::string_view ns_prefix) {
    const kal::Value references =
        get_obj_attr_value(obj, "operat_techniczny2_refs", kal::Value::list());
    // The references may come as a list, a set or one single value; all are brought to one list,
    // so that the loop below handles them alike. A single value that is not set leaves the list
    // empty.
    kal::ValueList listed;
    if (references.is_sequence() || references.is_set()) {
        listed = references.elements();
    } else if (is_set(references)) {
        listed.push_back(references);
    }
    // Blank entries inside the list are passed over, so they leave no relation without a target.
    for (const auto& reference : listed) {
        if (is_set(reference)) {
            append_xlink_relation(feature, ns_prefix, "operatTechniczny2",
                                  kal::Value(text_form(reference)));
        }
    }
    const std::string basis = resolve_podstawa_utworzenia_wersji_href(obj);
    if (!basis.empty()) {
        append_xlink_relation(feature, ns_prefix, "podstawaUtworzeniaWersjiObiektu",
                              kal::Value(basis));
    }
}

void append_source_attribute(const GMLObject& obj, const Element& feature,
                             std::string_view ns_prefix) {
    const kal::Value source = get_obj_attr_value(obj, "zrodlo", kal::Value(""));
    // Trimmed only for the test: a source of nothing but spaces counts as missing. A new or
    // modified object is then refused, while any other object gets its element written, even if
    // empty.
    const std::string stripped =
        source.is_none() ? std::string() : kal::text::py_strip(text_form(source));
    if (stripped.empty() && new_or_modified(obj)) {
        throw kal::ValueError(std::string(ns_prefix) + ": brak wymaganego atrybutu zrodlo dla " +
                              identification_text(obj) +
                              "; eksporter nie wpisze wartosci zastepczej.");
    }
    // Written as given: no substitute is made up, and the text is not trimmed.
    append_text_child(feature, ns_prefix, "zrodlo",
                      source.is_none() ? std::string() : text_form(source));
}

void append_bdot500_metadata(const GMLObject& obj, const Element& feature,
                             std::string_view ns_prefix) {
    // The order of this list is the order of the written elements.
    for (const auto& [key, element] :
         {std::pair<const char*, const char*>{"data_przyjecia_do_zasobu", "dataPrzyjeciaDoZasobu"},
          {"informacja_dodatkowa", "informacjaDodatkowa"},
          {"numer_operatu", "numerOperatu"}}) {
        // Only the record's own fields count here, not its attributes.
        const auto value = field_value(obj, key);
        if (value && is_set(*value)) {
            append_text_child(feature, ns_prefix, element, text_form(*value));
        }
    }
}

void append_gesut_metadata(const GMLObject& obj, const Element& feature,
                           std::string_view ns_prefix) {
    // Zero, false and empty values are left out here, as is_set() rejects them.
    const auto append_if_set = [&](const char* key, const char* element) {
        const kal::Value value = get_obj_attr_value(obj, key);
        if (is_set(value)) {
            append_text_child(feature, ns_prefix, element, text_form(value));
        }
    };
    append_if_set("data_przyjecia_do_zasobu", "dataPrzyjeciaDoZasobu");
    append_if_set("numer_operatu", "numerOperatu");
    // A GES_Rzedna gets just the two elements above from this function. The keys in
    // `kGesutLeadKeys` are skipped by the attribute walk for it as well, so a status on such an
    // object is not written by either.
    if (obj.object_type == "GES_Rzedna") {
        return;
    }
    // These four must match `kGesutLeadKeys`: a key written here but missing there could be
    // written again by the walk, and one listed there but not written here would be lost.
    append_if_set("status", "status");
    append_if_set("eksploatacja", "eksploatacja");
    append_if_set("wladajacy", "wladajacy");
    append_if_set("idBranzowy", "idBranzowy");
    append_if_set("informacja_dodatkowa", "informacjaDodatkowa");
    append_ges_rzedna_refs(feature, obj, ns_prefix);
}

/// A height of a new or modified object (`rzedna`, `rzednaGory`,
/// `rzednaDolu`) that is given but is no finite number below 10^7 m either
/// way is refused, naming the object and the element; a schema would take
/// "NaN" or 10^25 as a number, the register does not.
void refuse_height_that_is_no_number(const GMLObject& obj, std::string_view ns_prefix,
                                     const std::string& key, const std::string& element,
                                     const kal::Value& value) {
    // Objects that are neither new nor modified keep whatever height they carry, and a missing
    // height is not refused here.
    if ((key != "rzedna" && key != "rzedna_gory" && key != "rzedna_dolu") ||
        (obj.change_type != "new" && obj.change_type != "modified") ||
        kal::py::is_null_or_empty_text(value)) {
        return;
    }
    const std::string text = kal::text::py_strip(text_form(value));
    if (text.empty()) {
        return;
    }
    // Gives nothing for a text that is not an acceptable number, which leads to the refusal below.
    // Both comparisons are strict, so a height equal to either limit is refused too.
    const auto height = kal::landuse::register_number(text);
    if (height && *height < kal::dec::Decimal::from_int(kal::landuse::REGISTER_AREA_LIMIT_HA) &&
        *height > kal::dec::Decimal::from_int(-kal::landuse::REGISTER_AREA_LIMIT_HA)) {
        return;
    }
    // The prefix decides the register named in the message; anything but "ges2021" and "egb" is
    // reported as BDOT500.
    throw kal::ValueError(register_number_refusal(
        ns_prefix == "ges2021" ? "GESUT"
        : ns_prefix == "egb"   ? "EGIB"
                               : "BDOT500",
        obj, element, text, "liczbą skończoną o wartości bezwzględnej mniejszej niż 10^7 m"));
}

/// The walk over the class's mapped attributes; places the EGiB geometry
/// that waits for its identifier.
void append_attribute_children(const GMLObject& obj, const Element& feature,
                               std::string_view ns_prefix, const Element& geometry,
                               bool& geometry_placed) {
    const std::string& type = obj.object_type;
    const bool egib = ns_prefix == "egb";
    const bool gesut = ns_prefix == "ges2021";
    // Appends the geometry at most once. The flag belongs to the caller, so
    // build_feature_element() knows after the walk whether it still has to place it.
    const auto place_geometry = [&] {
        if (!geometry_placed) {
            kal::xml::append(feature, geometry);
            geometry_placed = true;
        }
    };
    for (const auto& mapped : mapped_attributes(type)) {
        const std::string& key = mapped.key;
        if (type == "EGB_DzialkaEwidencyjna" && key == "dodatkowe_informacje") {
            continue;
        }
        if (gesut && contains(kGesutLeadKeys, key)) {
            continue;
        }
        kal::Value value;
        // Heights of this class have their own lookup; when it finds nothing the value becomes
        // none and is treated as blank below.
        if (type == "GES_Rzedna") {
            value = resolve_ges_rzedna_value(obj, key).value_or(kal::Value());
        } else {
            // An empty text in the field is a value and hides the attribute.
            value = obj.value_of(key, rf::Fallback::IfAbsentOrNull).value_or(kal::Value());
        }
        // Normalising and defaulting come before the height check and the blank tests, so these
        // judge the value that would be written and not the raw one.
        if (gesut) {
            value = normalize_gesut_attr_value(obj, key, value);
        }
        if (egib) {
            value = default_egib_attr_value(obj, key, value);
        }
        refuse_height_that_is_no_number(obj, ns_prefix, key, mapped.element, value);
        // When the split gives no parts nothing is written, and the `continue` also bypasses the
        // empty-element rule further down.
        if (is_multi_value_key(type, key)) {
            for (const auto& item : split_multivalue_text(value)) {
                append_text_child(feature, ns_prefix, mapped.element, item);
            }
            continue;
        }
        // One stored value can stand for several network codes; each gets its own element, in the
        // order returned.
        if (gesut && key == "rodzaj_sieci") {
            for (const auto& code : get_gesut_network_values(obj, value)) {
                append_text_child(feature, ns_prefix, mapped.element, code);
            }
            continue;
        }
        // Tests the text and not is_set(), so a number 0 is written as "0" here, while the
        // metadata functions would leave it out. The trimming serves the test alone: " 12 " is
        // written with its spaces.
        if (!value.is_none() && !kal::text::py_strip(text_form(value)).empty()) {
            const auto element = append_child(feature, ns_prefix, mapped.element);
            if (const char* uom = unit_of(type, key)) {
                element.set("uom", uom);
            }
            // Formatted only after the blank test, so the formatter is not called for a missing
            // height.
            if (type == "OT_Rzedna" && key == "rzedna") {
                value = format_bdot_rzedna_value(obj, value);
            }
            element.set_text(text_form(value));
            // The geometry of a parcel follows its number and that of a building follows its
            // identifier. Moving this call would change the order of the children.
            if (egib && ((type == "EGB_DzialkaEwidencyjna" && key == "numer_dzialki") ||
                         (type == "EGB_Budynek" && key == "id_budynku"))) {
                place_geometry();
            }
            continue;
        }
        // A modified EGiB object that keeps a gap of its register feature in
        // a required value keeps it in the register's own form: where the
        // register wrote the element empty, the new version does too, so
        // that a required element does not vanish from the feature.
        const bool kept_empty = egib && obj.change_type == "modified" &&
                                is_required_value_gap(obj, key, value) &&
                                source_child_present_and_empty(obj, mapped.element);
        // Reached only with a blank value. Without either reason the element is left out
        // altogether.
        if (is_empty_element_key(type, key) || kept_empty) {
            append_text_child(feature, ns_prefix, mapped.element, "");
            // An empty element marks the geometry's place just as a filled one does. A building
            // gets here whenever its identifier is blank, since that key is in
            // `kEmptyElementKeys`; a parcel number only when `kept_empty` holds.
            if ((type == "EGB_Budynek" && key == "id_budynku") ||
                (type == "EGB_DzialkaEwidencyjna" && key == "numer_dzialki")) {
                place_geometry();
            }
        }
    }
}

} // namespace

void validate_supported_export_class(const GMLObject& obj, std::string_view ns_prefix) {
    // Stops the export of this class before any element is built for it.
    if (ns_prefix == "egb" && obj.object_type == "EGB_Budowle") {
        throw kal::ValueError(
            "EGIB: klasa EGB_Budowle nie istnieje w schemacie EGiB 1.11. Uzyj odpowiedniego "
            "obiektu "
            "OT_Budowle w bazie BDOT500 albo popraw klasyfikacje obiektu przed eksportem.");
    }
}

} // namespace kal::sketchboard::schema_writer::detail

namespace kal::sketchboard::schema_writer::shared {

Element build_feature_element(const GMLObject& obj, std::string_view ns_prefix,
                              std::string_view srs_name) {
    validate_supported_export_class(obj, ns_prefix);

    // The placeholder of an unconfirmed namespace is refused before anything
    // else, so also for objects that would come back from their source copy.
    if (kal::text::upper(kal::text::py_strip(obj.przestrzen_nazw)).find(".XXXX.") !=
        std::string::npos) {
        throw kal::ValueError(std::string(ns_prefix) +
                              ": brak potwierdzonej przestrzeni nazw IIP dla " +
                              identification_text(obj) + ".");
    }
    // A feature restored from its source copy is returned as it is: the stairs, namespace and
    // source checks below do not apply to it, nor are its children put in order here.
    if (auto snapshot = build_source_snapshot_member(obj)) {
        return *snapshot;
    }
    // This prefix has its own builder, but only after the class check, the placeholder check and
    // the source copy have had their turn.
    if (ns_prefix == "os") {
        return build_prpog_feature_element(obj, ns_prefix, srs_name);
    }
    check_stairs(obj);

    // The wrapper element is what the function returns; the feature hangs below it and receives
    // all the children appended from here on.
    const Element member = new_root_element("gml", "featureMember", {ns_prefix, "xlink"});
    const Element feature = kal::xml::make_child(member, ns(ns_prefix, obj.object_type));
    feature.set(ns("gml", "id"), obj.gml_id);

    // A namespace of nothing but spaces counts as missing. Unlike the checks on `zrodlo` and
    // stairs, this one applies whatever the change type.
    const std::string space = kal::text::py_strip(obj.przestrzen_nazw);
    if (space.empty()) {
        throw kal::ValueError(std::string(ns_prefix) + ": brak przestrzeniNazw IIP dla " +
                              identification_text(obj) + ".");
    }
    const Element id_iip = append_child(feature, ns_prefix, "idIIP");
    const Element identifier = append_child(id_iip, ns_prefix, get_iip_type_name(ns_prefix));
    append_text_child(identifier, ns_prefix, "lokalnyId",
                      normalize_local_id_for_export(obj, ns_prefix));
    append_text_child(identifier, ns_prefix, "przestrzenNazw", space);
    // The version identifier is optional and leaves no empty element behind when it is absent.
    if (!obj.wersja_id.empty()) {
        append_text_child(identifier, ns_prefix, "wersjaId", obj.wersja_id);
    }

    // The two start dates are written even when empty, whereas the end dates appear only when they
    // have a value, so an object that is still open has no end elements.
    append_text_child(feature, ns_prefix, "startObiekt", obj.start_obiekt);
    append_text_child(feature, ns_prefix, "startWersjaObiekt", obj.start_wersja_obiekt);
    if (!obj.koniec_wersja_obiekt.empty()) {
        append_text_child(feature, ns_prefix, "koniecWersjaObiekt", obj.koniec_wersja_obiekt);
    }
    if (!obj.koniec_obiekt.empty()) {
        append_text_child(feature, ns_prefix, "koniecObiekt", obj.koniec_obiekt);
    }

    const bool egib = ns_prefix == "egb";
    if (egib) {
        append_egib_metadata(obj, feature, ns_prefix);
    }
    // Only these two registers carry `zrodlo`, and it comes ahead of the other metadata.
    if (ns_prefix == "ot2021" || ns_prefix == "ges2021") {
        append_source_attribute(obj, feature, ns_prefix);
    }
    if (ns_prefix == "ot2021") {
        append_bdot500_metadata(obj, feature, ns_prefix);
    }
    if (ns_prefix == "ges2021") {
        append_gesut_metadata(obj, feature, ns_prefix);
    }

    // Built once here, whatever its final place.
    const Element geometry = build_geometry_element(obj, ns_prefix, srs_name);
    bool geometry_placed = false;
    const std::string& type = obj.object_type;
    // For these three classes the geometry goes after some of the attributes. A parcel or a
    // building has it placed during the walk; an address has no such trigger there and gets it
    // after the walk.
    const bool geometry_waits = egib && (type == "EGB_DzialkaEwidencyjna" ||
                                         type == "EGB_Budynek" || type == "EGB_AdresNieruchomosci");
    if (!geometry_waits) {
        kal::xml::append(feature, geometry);
        geometry_placed = true;
    }
    // Has to come after the geometry was appended above, so that the direction polyline follows it
    // in the feature.
    if (egib && type == "EGB_ObiektTrwaleZwiazanyZBudynkiem") {
        append_polilinia_kierunkowa(obj, feature, ns_prefix, srs_name);
    }
    if (contains(kDeviceClasses, type)) {
        std::optional<kal::Value> shape = field_value(obj, "ksztalt_urzadzenia");
        // The attribute is read only when the field lookup gives nothing at all; a field that is
        // present but blank hides it, and no element is written.
        if (!shape) {
            if (const kal::Value* entry = attribute(obj, "ksztalt_urzadzenia")) {
                shape = *entry;
            }
        }
        if (shape && !shape->is_none() && !kal::text::py_strip(text_form(*shape)).empty()) {
            append_text_child(feature, ns_prefix, "ksztaltUrzadzenia", text_form(*shape));
        }
    }
    // Passes `geometry_placed` by reference; the walk sets it when it puts the waiting geometry
    // in.
    append_attribute_children(obj, feature, ns_prefix, geometry, geometry_placed);
    append_gesut_legacy_wlaz_relation(feature, obj, ns_prefix);
    // Catches a parcel or building whose key element was not written during the walk, so that its
    // geometry is not lost. An address normally arrives here.
    if (!geometry_placed) {
        // An address without a point has no geometria at all.
        const bool empty_address = type == "EGB_AdresNieruchomosci" && geometry.children().empty();
        if (!empty_address) {
            kal::xml::append(feature, geometry);
        }
    }
    // Comes last, so what it appends follows the attributes, the relations and the geometry.
    build_special_elements(obj, feature, ns_prefix, srs_name);
    return member;
}

} // namespace kal::sketchboard::schema_writer::shared
