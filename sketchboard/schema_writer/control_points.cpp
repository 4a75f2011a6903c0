// Features of the geodetic control base (register PRPOG): identifier, point
// number and name, dates, geometry and descriptive codes; no life cycle, no
// source attribute, no relations.

#include <string>
#include <string_view>
#include <utility>

#include "common/core/errors.hpp"
#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "sketchboard/schema_writer/detail/internal.hpp"
#include "sketchboard/schema_writer/relations.hpp"

namespace kal::sketchboard::schema_writer::detail {

namespace {

using KeyElement = std::pair<const char*, const char*>;

// Pairs of object key and element name. The order of the rows is the order of the elements in the
// output.
constexpr KeyElement kBeforeGeometry[] = {
    {"nr_pkt", "nrPkt"},
    {"nazwa_pkt", "nazwaPkt"},
    {"data_ostatniej_akt", "dataOstatniejAkt"},
    {"wazny_od", "waznyOd"},
};

// Kept apart from the first table because the geometry element has to be written between the two
// groups.
constexpr KeyElement kAfterGeometry[] = {
    {"met_fi_la", "metFiLa"},    {"stan_pkt", "stanPkt"},   {"typ_pkt", "typPkt"},
    {"typ_stab", "typStab"},     {"typ_zab", "typZab"},     {"wys_pkt", "wysPkt"},
    {"rodzaj_pkt", "rodzajPkt"}, {"klasa_osn", "klasaOsn"},
};

// A value that is not truthy gives no element at all, rather than an empty one.
void append_if_set(const kal::xml::Element& feature, std::string_view ns_prefix,
                   const char* element, const kal::Value& value) {
    if (kal::py::truthy(value)) {
        append_child(feature, ns_prefix, element).set_text(kal::py::py_str(value));
    }
}

} // namespace

// Returns the featureMember element with the finished feature inside. The namespace is checked
// before any element is created, so a refused object leaves nothing half built.
kal::xml::Element build_prpog_feature_element(const GMLObject& obj, std::string_view ns_prefix,
                                              std::string_view srs_name) {
    const std::string space = kal::text::py_strip(obj.przestrzen_nazw);
    // Compared in upper case, so a placeholder such as "PL.xxxx.1" is refused like "PL.XXXX.1". A
    // namespace of blanks only is empty after stripping and is refused too.
    if (space.empty() || kal::text::upper(space).find(".XXXX.") != std::string::npos) {
        throw kal::ValueError("PRPOG: brak potwierdzonej przestrzeni nazw IIP dla " + obj.gml_id +
                              ".");
    }
    const auto member = new_root_element("gml", "featureMember", {ns_prefix, "bt"});
    const auto feature = kal::xml::make_child(member, ns(ns_prefix, obj.object_type));
    feature.set(ns("gml", "id"), obj.gml_id);

    const auto id_iip = append_child(feature, ns_prefix, "idIIP");
    const auto identifier = append_child(id_iip, "bt", "BT_Identyfikator");
    append_child(identifier, "bt", "lokalnyId")
        .set_text(normalize_local_id_for_export(obj, ns_prefix));
    append_child(identifier, "bt", "przestrzenNazw").set_text(space);
    // The version is optional: without one the element is left out, while the two identifier parts
    // above are written in every case.
    if (!obj.wersja_id.empty()) {
        append_child(identifier, "bt", "wersjaId").set_text(obj.wersja_id);
    }

    for (const auto& [key, element] : kBeforeGeometry) {
        kal::Value value = get_obj_attr_value(obj, key);
        // The key is a C string; without the string_view the comparison would be between pointers
        // and not between texts.
        if (std::string_view(key) == "nr_pkt") {
            const auto field = field_value(obj, "numer_punktu");
            const kal::Value* entry = attribute(obj, "numer_punktu");
            // The point number may be stored in three places, tried in this order: the object's
            // own value, the field and the attribute entry. A missing one takes part as an empty
            // value, and the first that is not empty is written.
            value = kal::Value(pick_first_non_empty(
                {value, field ? *field : kal::Value(), entry ? *entry : kal::Value()}));
        }
        append_if_set(feature, ns_prefix, element, value);
    }
    kal::xml::append(feature, build_geometry_element(obj, ns_prefix, srs_name));
    for (const auto& [key, element] : kAfterGeometry) {
        append_if_set(feature, ns_prefix, element, get_obj_attr_value(obj, key));
    }
    return member;
}

} // namespace kal::sketchboard::schema_writer::detail
