// Presentation codes, label texts and the graphic presentation
// (PrezentacjaGraficzna) generated behind a newly built feature.

#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/text/text.hpp"
#include "common/text/utf8.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "host/feature_code_tables/feature_code_tables.hpp"
#include "sketchboard/schema_writer/detail/internal.hpp"
#include "sketchboard/schema_writer/shared_with_delta_publisher.hpp"

namespace kal::sketchboard::schema_writer::detail {

namespace {

using kal::xml::Element;

// Turns an object's fields and attributes into presentation codes, label texts and angle texts,
// and assembles them with its geometry into a featureMember that holds one PrezentacjaGraficzna.
// The entry build_generated_presentation_member chooses between a labelled presentation, a bare
// one and none, lets build_prezentacja_graficzna build it, and then settles its identifiers. Two
// parts of the export state are shared: pg_counter numbers the label points, and
// export_used_gml_ids holds the identifiers already given out. Code that calls
// build_prezentacja_graficzna directly gets a presentation whose own id and label point ids are
// neither made unique nor recorded.
struct KindRule {
    const char* object_type;
    // Names the value that supplies the last character of the code; it is looked up as a field
    // first and as an attribute second.
    const char* kind; // nullptr: the whole code is fixed
    // With a null kind this is the complete code; otherwise one character is appended to it.
    const char* prefix;
};

// Scanned from the top by get_kod_obiektu, with the object type compared whole. OTR and OTB each
// serve two types, so the code alone does not tell the type.
constexpr KindRule kKindRules[] = {
    {"OT_Komunikacja", "rodzaj_obiektu", "OTK"},
    {"OT_Budowle", "rodzaj_budowli", "OTD"},
    {"OT_Ogrodzenia", "rodzaj_ogrodzenia", "OTO"},
    {"OT_SportIRekreacja", "rodzaj_obiektu", "OTS"},
    {"OT_ZagospodarowanieTerenu", "rodzaj_obiektu", "OTZ"},
    {"OT_Wody", "rodzaj_obiektu", "OTW"},
    {"OT_Skarpa", "rodzaj_skarpy", "OTR"},
    {"OT_Rzedna", "rodzaj_rzednej", "OTR"},
    {"OT_BudynekNiewykazanyWEGIB", nullptr, "OTBU"},
    {"OT_BlokBudynku", "rodzaj_bloku", "OTB"},
    {"OT_ObiektTrwaleZwiazanyZBudynkami", "rodzaj_obiektu", "OTB"},
};

/// The last character (code point) of a UTF-8 text.
std::string last_character(const std::string& text) {
    // Steps back over UTF-8 continuation bytes, whose top two bits are 10, until a lead byte is
    // met. For a text ending in the bytes C5 82, 82 is passed over and C5 stops the loop, so both
    // bytes are returned. An empty text gives an empty text.
    std::size_t start = text.size();
    while (start > 0) {
        --start;
        if ((static_cast<unsigned char>(text[start]) & 0xC0) != 0x80) {
            break;
        }
    }
    return text.substr(start);
}

/// A finite float from a number or numeric text; nothing otherwise.
std::optional<double> finite_number(const kal::Value& value) {
    const auto number = kal::py::float_or_none(value);
    // NaN and the infinities are refused here because the result is later written out as text.
    if (!number || !std::isfinite(*number)) {
        return std::nullopt;
    }
    return number;
}

// A null pointer counts as not given, so the result of attribute() can be passed in without a test
// of its own.
bool given_and_not_empty(const kal::Value* value) {
    return value && !kal::py::is_null_or_empty_text(*value);
}

std::string point_text(const Point& point) {
    return policy_format_coordinate(point.first, 2) + " " +
           policy_format_coordinate(point.second, 2);
}

// The id is written as received. Its "geom." beginning is what build_generated_presentation_member
// later searches for to make it unique.
void append_label_point(const Element& parent, const std::string& id, std::string_view srs_name,
                        const Point& point) {
    const Element gml_point = append_child(parent, "gml", "Point");
    gml_point.set(ns("gml", "id"), id);
    gml_point.set("srsName", srs_name);
    gml_point.set("srsDimension", "2");
    append_child(gml_point, "gml", "pos").set_text(point_text(point));
}

// A field that does not normalize to a point does not end the search: the attribute of the same
// name is tried next.
std::optional<Point> label_point(const GMLObject& obj, std::string_view name) {
    if (const auto field = field_value(obj, name)) {
        if (auto point = normalize_label_point(*field)) {
            return point;
        }
    }
    if (const kal::Value* attr = attribute(obj, name)) {
        return normalize_label_point(*attr);
    }
    return std::nullopt;
}

std::string justification_text(const GMLObject& obj) {
    // The attribute goes before the field here, the reverse of label_point, and it returns before
    // the EGB_ rule below, so an attribute of 5 stays "5" for EGB_ objects too.
    if (const kal::Value* attr = attribute(obj, "label_justification"); given_and_not_empty(attr)) {
        return kal::py::py_str(*attr);
    }
    kal::Value value = field_value_or_none(obj, "label_justification");
    // Applies to a numeric 5 read from the field. For an EGB_ object the number 5 becomes "1",
    // while the text "5" and a missing value both give "5".
    if (obj.object_type.rfind("EGB_", 0) == 0 && value.is_number() && value == kal::Value(5)) {
        value = kal::Value(1);
    }
    if (kal::py::is_null_or_empty_text(value)) {
        return "5";
    }
    return kal::py::py_str(value);
}

std::string rotation_text(const GMLObject& obj) {
    kal::Value value;
    if (const kal::Value* attr = attribute(obj, "label_rotation"); given_and_not_empty(attr)) {
        value = *attr;
    } else {
        value = field_value_or_none(obj, "label_rotation");
    }
    // The stored label rotation turns the other way from katObrotu.
    const auto number = finite_number(value);
    // Missing, unreadable, non-finite and zero rotations all end as "0".
    if (!number || *number == 0.0) {
        return format_kat_obrotu(kal::Value(0));
    }
    // A stored quarter turn of about 1.571 is negated to -1.571, which format_kat_obrotu then
    // brings into the first turn as about 4.712.
    return format_kat_obrotu(kal::Value(-*number));
}

std::string label_text_for(const GMLObject& obj, std::string_view ns_prefix, bool include_label) {
    // Returning before the lookup keeps a bare presentation free of gml:name as well, since the
    // caller writes that element from this text.
    if (!include_label) {
        return "";
    }
    std::string text = prezentacja_label_text(obj, obj.gml_code);
    // An empty text skips the tables, so the plugin has to be registered only once there is an
    // ot2021 label to normalize.
    if (ns_prefix == "ot2021" && !text.empty()) {
        const std::string surface =
            pick_first_non_empty({field_value_or_none(obj, "rodzaj_nawierzchni"),
                                  attribute_or_none(obj, "rodzaj_nawierzchni"),
                                  attribute_or_none(obj, "rodzajNawierzchni")});
        // Bound at each such call: the host may install its tables late.
        const auto tables =
            kal::plugin::Registry::instance().require<kal::host::feature_code_tables::Api>(
                kal::host::feature_code_tables::MODULE_NAME);
        text = tables->normalize_bdot500_nawierzchnia_text(obj.gml_code, text, surface);
    }
    return text;
}

} // namespace

} // namespace kal::sketchboard::schema_writer::detail

namespace kal::sketchboard::schema_writer::shared {

// Gives an angle in radians as text, reduced to the range from 0 up to but not including a full
// turn. None and values closer to zero than tiny become "0"; a value that is neither number nor
// text throws TypeError.
std::string format_kat_obrotu(const kal::Value& value) {
    constexpr double tiny = 1e-10;
    constexpr double full_turn = 2.0 * 3.14159265358979323846;
    if (value.is_none()) {
        return "0";
    }
    // Numbers are tested before the reduction because a value such as -5e-11 would otherwise wrap
    // to almost a full turn instead of giving "0".
    if (value.is_number() && (value == kal::Value(0) || std::fabs(value.as_float()) < tiny)) {
        return "0";
    }
    double angle = 0.0;
    if (value.is_number()) {
        angle = value.as_float();
    } else if (value.is_str()) {
        angle = kal::py::py_float(value.as_str());
    } else {
        throw kal::TypeError("Kat obrotu nie jest liczba: " + kal::py::py_repr(value));
    }
    // The floor remainder takes the sign of the divisor, so negative angles come out positive:
    // 7.854 gives about 1.571, and -1.571 gives about 4.712.
    double reduced = kal::py::floor_mod(angle, full_turn);
    if (reduced >= full_turn) {
        reduced = 0.0; // a tiny negative angle rounds up to a full turn
    }
    // Written as a negated comparison so that NaN, which fails every comparison, also lands on "0"
    // together with remainders below tiny.
    if (!(reduced >= tiny)) {
        return "0";
    }
    std::string text = kal::py::py_repr_float(reduced);
    const auto exponent = text.find('e');
    if (exponent != std::string::npos) {
        // Small angles are printed with an exponent, and its letter is written in upper case:
        // 5e-05 becomes 5E-05.
        text[exponent] = 'E';
    }
    return text;
}

// For OS_ types the code is the first non-empty of gml_code and the kod_obiektu values; for the
// types in kKindRules it is built from prefix and kind. An empty result means that no code can be
// derived, which is not an error.
std::optional<std::string> get_kod_obiektu(const GMLObject& obj) {
    if (obj.object_type.rfind("OS_", 0) == 0) {
        const std::string code =
            pick_first_non_empty({kal::Value(obj.gml_code), field_value_or_none(obj, "kod_obiektu"),
                                  attribute_or_none(obj, "kod_obiektu")});
        if (code.empty()) {
            return std::nullopt;
        }
        return kal::text::upper(code);
    }
    for (const auto& rule : kKindRules) {
        if (obj.object_type != rule.object_type) {
            continue;
        }
        if (!rule.kind) {
            return std::string(rule.prefix);
        }
        kal::Value kind = field_value_or_none(obj, rule.kind);
        // The attribute is consulted when the field is none. A field holding an empty text does
        // not fall back to it and yields no code.
        if (kind.is_none()) {
            const kal::Value* attr = attribute(obj, rule.kind);
            kind = attr ? *attr : kal::Value("");
        }
        if (!kal::py::truthy(kind)) {
            return std::nullopt;
        }
        // For OT_Wody a kind of "abc" gives "OTW" plus "c", upper-cased to "OTWC"; a numeric kind
        // 12 contributes its last digit and gives "OTW2".
        return kal::text::upper(std::string(rule.prefix) + last_character(kal::py::py_str(kind)));
    }
    return std::nullopt;
}

// Fields go before attributes, and label_text before text_content.
// should_export_generated_presentation relies on this same text, so a name added here also widens
// what gets exported.
std::string explicit_presentation_label_text(const GMLObject& obj) {
    return pick_first_non_empty(
        {field_value_or_none(obj, "label_text"), field_value_or_none(obj, "text_content"),
         attribute_or_none(obj, "label_text"), attribute_or_none(obj, "text_content"),
         attribute_or_none(obj, "tekst")});
}

// An explicit text wins over anything derived. For the two contour kinds either the object type or
// kod is enough to select the rule, and other objects without explicit text get an empty label.
std::string prezentacja_label_text(const GMLObject& obj, std::string_view kod) {
    std::string text = explicit_presentation_label_text(obj);
    if (!text.empty()) {
        return text;
    }
    if (obj.object_type == "EGB_KonturUzytkuGruntowego" || kod == "EGUG") {
        return pick_first_non_empty({field_value_or_none(obj, "ofu"), attribute_or_none(obj, "ofu"),
                                     attribute_or_none(obj, "OFU"), field_value_or_none(obj, "ozu"),
                                     attribute_or_none(obj, "ozu"), attribute_or_none(obj, "OZU")});
    }
    if (obj.object_type == "EGB_KonturKlasyfikacyjny" || kod == "EGKK") {
        const std::string ozu =
            pick_first_non_empty({field_value_or_none(obj, "ozu"), attribute_or_none(obj, "ozu"),
                                  attribute_or_none(obj, "OZU")});
        const std::string ozk =
            pick_first_non_empty({field_value_or_none(obj, "ozk"), attribute_or_none(obj, "ozk"),
                                  attribute_or_none(obj, "OZK")});
        // Both parts are joined without a separator: ozu "R" and ozk "IVa" give "RIVa". With ozk
        // missing the label is ozu alone; with ozu missing it is ofu, and ozk is not shown by
        // itself.
        if (!ozu.empty() && !ozk.empty()) {
            return ozu + ozk;
        }
        return pick_first_non_empty({kal::Value(ozu), field_value_or_none(obj, "ofu"),
                                     attribute_or_none(obj, "ofu"), attribute_or_none(obj, "OFU")});
    }
    return "";
}

bool should_export_generated_presentation(const GMLObject& obj) {
    const kal::Value* flag = attribute(obj, "_cad_explicit_presentation");
    // A truthy flag forces the presentation even when the object has no explicit text.
    if (flag && kal::py::truthy(*flag)) {
        return true;
    }
    return !explicit_presentation_label_text(obj).empty();
}

// Holds when the prefix is among the listed registers, the object is new, and it carries neither
// source feature XML nor source presentation XML.
bool requires_bare_generated_presentation(const GMLObject& obj, std::string_view ns_prefix) {
    bool always_presented = false;
    for (const auto& prefix : ALWAYS_PRESENTED_NEW_OBJECT_PREFIXES()) {
        always_presented = always_presented || prefix == ns_prefix;
    }
    if (!always_presented || obj.change_type != "new") {
        return false;
    }
    if (given_attribute(obj, source_feature_xml_attr())) {
        return false;
    }
    return given_attribute(obj, source_presentation_xmls_attr()) == nullptr;
}

// Children are appended in the order that child_order in preserved_presentations.cpp ranks them,
// so a change of order here has to be made there too.
Element build_prezentacja_graficzna(const GMLObject& obj, std::string_view ns_prefix,
                                    std::string_view srs_name, bool include_label) {
    ExportState& state = export_state();
    // Advanced on each call, whether or not a label point follows, so the numbers in label point
    // ids may have gaps.
    state.pg_counter += 1;
    const std::string counter = std::to_string(state.pg_counter);

    // The register's prefix is declared on the member so that the feature
    // and its children take it rather than a generated one.
    const Element member = new_root_element("gml", "featureMember", {ns_prefix, "xlink"});
    const Element presentation =
        kal::xml::make_child(member, ns(ns_prefix, "PrezentacjaGraficzna"));
    presentation.set(ns("gml", "id"), "PrezentacjaGraficzna." + obj.gml_id);

    const std::string label = label_text_for(obj, ns_prefix, include_label);
    // These two registers carry the label text in gml:name; for egb it goes into tekst inside the
    // label further down.
    if ((ns_prefix == "ot2021" || ns_prefix == "ges2021") && !label.empty()) {
        append_child(presentation, "gml", "name").set_text(label);
    }

    std::string code = obj.gml_code;
    // The derived code is a fallback, used when the object brings no gml_code of its own.
    if (code.empty()) {
        code = get_kod_obiektu(obj).value_or("");
    }
    if (obj.object_type == "EGB_PunktGraniczny") {
        const std::string identifier = boundary_point_identifier(obj);
        // Tests for a leading B in either case, so both "B12" and "b12" select this code, which
        // replaces whatever was chosen above.
        if (kal::text::upper(identifier).rfind("B", 0) == 0) {
            code = "EGPG(B)";
        }
    }
    if (!code.empty()) {
        append_child(presentation, ns_prefix, "kodObiektu").set_text(code);
    }

    kal::xml::append(presentation, build_geometry_element(obj, ns_prefix, srs_name));

    // Read from the attribute alone and written without the sign change that rotation_text makes
    // for labels. A value that is no finite number leaves the element out, while zero writes "0".
    if (const kal::Value* rotation = attribute(obj, "symbol_rotation")) {
        if (const auto number = finite_number(*rotation)) {
            append_child(presentation, ns_prefix, "katObrotu")
                .set_text(format_kat_obrotu(kal::Value(*number)));
        }
    }
    append_child(presentation, ns_prefix, "parametrPrzeskalowania").set_text("1");

    if (include_label) {
        // Without a usable position no etykieta is written at all, even if there is a label text;
        // gml:name does not depend on this.
        if (const auto position = label_point(obj, "label_position")) {
            const Element etykieta = append_child(presentation, ns_prefix, "etykieta");
            const Element label_el = append_child(etykieta, ns_prefix, "Etykieta");
            const Element geometria = append_child(label_el, ns_prefix, "geometria");
            // With counter 7 the label point gets "geom.7.label" and the reference point below
            // "geom.7.odnosnik", so the two ids of one presentation differ.
            append_label_point(geometria, "geom." + counter + ".label", srs_name, *position);
            append_child(label_el, ns_prefix, "justyfikacja").set_text(justification_text(obj));
            append_child(label_el, ns_prefix, "katObrotu").set_text(rotation_text(obj));
            if (const auto reference = label_point(obj, "label_reference_position")) {
                const Element odnosnik = append_child(label_el, ns_prefix, "odnosnik");
                append_label_point(odnosnik, "geom." + counter + ".odnosnik", srs_name, *reference);
            }
            append_child(label_el, ns_prefix, "parametrPrzeskalowania").set_text("1");
            if (ns_prefix == "egb") {
                if (!label.empty()) {
                    append_child(label_el, ns_prefix, "tekst").set_text(label);
                }
                const std::string attribute_name =
                    pick_first_non_empty({attribute_or_none(obj, "nazwaAtrybutu")});
                if (!attribute_name.empty()) {
                    append_child(label_el, ns_prefix, "nazwaAtrybutu").set_text(attribute_name);
                }
            }
        }
    }

    const Element shown = append_child(presentation, ns_prefix, "obiektPrzedstawiany");
    shown.set(ns("xlink", "href"), obj.gml_id);
    return member;
}

Element build_prezentacja_graficzna_symbol(const GMLObject& obj, std::string_view ns_prefix,
                                           std::string_view srs_name) {
    return build_prezentacja_graficzna(obj, ns_prefix, srs_name, true);
}

// Each floating-point step rounds, so dividing first could change the last digits of the result.
double degrees_to_radians(double degrees) {
    // In this order: the product first, then the division.
    return degrees * 3.14159265358979323846 / 180.0;
}

std::optional<Element> build_generated_presentation_member(const GMLObject& obj,
                                                           std::string_view ns_prefix,
                                                           std::string_view srs_name) {
    std::optional<Element> member;
    // The labelled form has priority: an object that meets both conditions gets its label, and the
    // bare form is used for what remains.
    if (should_export_generated_presentation(obj)) {
        member = build_prezentacja_graficzna(obj, ns_prefix, srs_name, true);
    } else if (requires_bare_generated_presentation(obj, ns_prefix)) {
        member = build_prezentacja_graficzna(obj, ns_prefix, srs_name, false);
    } else {
        return std::nullopt;
    }
    // The presentation is written, so its identifiers take part in the
    // export's uniqueness like every other written id: one that a kept source
    // presentation (or anything else) already holds gets the first free
    // suffix instead of a duplicate gml:id in the file.  Geometry ids are
    // unique already; the presentation's own id and its label points are not.
    const std::string id_name = ns("gml", "id");
    auto& used = export_state().export_used_gml_ids;
    const Element presentation = member->element_children().front();
    // The presentation's own id is settled first, then the label points in document order.
    // Geometry ids start with "geom_", not "geom.", so the prefix test passes them by.
    std::vector<Element> named = {presentation};
    for (const auto& element : presentation.iter_descendants()) {
        const auto id = element.get(id_name);
        if (id && id->rfind("geom.", 0) == 0) {
            named.push_back(element);
        }
    }
    for (const auto& element : named) {
        const auto id = element.get(id_name);
        if (!id || id->empty()) {
            continue;
        }
        // The free id has to be found before the insert below; recorded first, it would collide
        // with itself and gain a suffix. The insert then lets the next round see it.
        const std::string unique = make_unique_gml_id(*id);
        if (unique != *id) {
            element.set(id_name, unique);
        }
        used.insert(unique);
    }
    return member;
}

} // namespace kal::sketchboard::schema_writer::shared
