// The GESUT device reader.  Beside the register values it decides the
// geometry kind from the form of the geometry, gathers the device's
// network-kind codes, and leaves in `attributes` the references that the
// linking steps after all passes resolve (elevation points, and for a manhole
// the chamber or well it belongs to).

#include <string>
#include <string_view>
#include <vector>

#include "common/text/text.hpp"
#include "sketchboard/drawing_loader/detail/attributes.hpp"
#include "sketchboard/drawing_loader/detail/bdot500_gesut_readers.hpp"
#include "sketchboard/drawing_loader/detail/bindings.hpp"
#include "sketchboard/drawing_loader/detail/element_access.hpp"
#include "sketchboard/drawing_loader/detail/geometry.hpp"
#include "sketchboard/drawing_loader/detail/gesut_links.hpp"
#include "sketchboard/drawing_loader/detail/reader_support.hpp"
#include "sketchboard/drawing_loader/detail/tables.hpp"

namespace kal::sketchboard::drawing_loader::detail {

namespace {

void read_device_geometry(GMLObject& obj, const xml::Element& geometry) {
    // An area first, whether a multipoint stands beside it or not.  A surface
    // of polygon patches holds no gml:Polygon, but it is an area all the same
    // and the polygon reader reads it; taken as a curve it would lose its
    // holes and its areal form on export.
    if (has_gml_descendant(geometry, {"Polygon", "Surface"})) {
        obj.coordinates = parse_polygon(geometry, &obj);
        obj.geometry_type = GeometryType::POLYGON;
        return;
    }
    if (const auto multipoint = geometry.find(".//gml:MultiPoint", namespaces_nsmap())) {
        // A multipoint none of whose points reads leaves the geometry alone;
        // it does not fall back to the line or point readings.
        set_multipoint_geometry(obj, *multipoint);
        return;
    }
    if (CoordinateList line = parse_curve(geometry, &obj); !line.empty()) {
        obj.coordinates = std::move(line);
        obj.geometry_type = GeometryType::CURVE;
        return;
    }
    if (const auto point = parse_point(geometry, 2, &obj)) {
        obj.coordinates = CoordinateList{*point};
        obj.geometry_type = GeometryType::POINT;
    }
}

// Each network kind once, in document order, as its lower-case initial.
std::vector<std::string> network_codes(const xml::Element& elem) {
    std::vector<std::string> codes;
    for (const auto& kind : elem.findall(".//ges:rodzajSieci", namespaces_nsmap())) {
        const auto text = kind.text();
        if (!text || text->empty()) {
            continue;
        }
        std::string code = text::first_code_point(text::lower(text::py_strip(*text)));
        if (code.empty()) {
            continue;
        }
        bool known = false;
        for (const auto& seen : codes) {
            known = known || seen == code;
        }
        if (!known) {
            codes.push_back(std::move(code));
        }
    }
    return codes;
}

void set_integer_twice(GMLObject& obj, std::string_view name, const xml::Element& elem,
                       std::string_view path) {
    if (const auto number = gesut_dimension_at(elem, path)) {
        obj.set_field(name, *number);
        obj.attributes.set(std::string(name), *number);
    }
}

} // namespace

void import_urzadzenie(RORIZUImporter& importer, const xml::Element& elem, std::string_view cls) {
    guard_feature(importer, "Blad importu urzadzenia: ", elem, [&] {
        const GMLObjectPtr obj = make_record(cls);
        parse_common_gesut_attrs(elem, *obj);
        if (const auto geometry = gesut_geometry(elem)) {
            read_device_geometry(*obj, *geometry);
        }
        obj->set_field("ksztalt_urzadzenia",
                       text_or_none(get_text(elem, ".//ges:ksztaltUrzadzenia")));
        // An empty kind stays without value: the presentation code fills it later.
        obj->set_field("rodzaj_urzadzenia",
                       text_or_none(get_text(elem, ".//ges:rodzajUrzadzenia")));

        const std::vector<std::string> codes = network_codes(elem);
        if (!codes.empty()) {
            obj->set_field("rodzaj_sieci", Value(codes.front()));
            obj->attributes.set("rodzaj_sieci", Value(codes.front()));
            obj->attributes.set("_rodzaje_sieci", texts_to_value(codes));
        }
        set_integer_twice(*obj, "srednica", elem, ".//ges:srednica");
        // The register's horizontal dimension is held as the cross dimension.
        set_integer_twice(*obj, "wymiar_poprzeczny", elem, ".//ges:wymiarPoziomy");
        set_integer_twice(*obj, "wymiar_pionowy", elem, ".//ges:wymiarPionowy");
        obj->attributes.set("_rzedna_refs", texts_to_value(extract_gesut_rzedna_refs(elem)));

        const auto [reference, relation] = extract_gesut_wlaz_parent_ref(elem);
        if (!reference.empty()) {
            const std::string local_id = extract_local_id_from_ref(reference);
            obj->attributes.set("linked_wlaz_parent_ref", Value(reference));
            obj->attributes.set("linked_wlaz_parent_relation", Value(relation));
            if (!local_id.empty()) {
                obj->attributes.set("linked_wlaz_parent_local_id", Value(local_id));
                if (relation == "wlazKomora") {
                    obj->attributes.set("wlaz_komora_local_id", Value(local_id));
                }
            }
        }
        append_record(importer, obj);
    });
}

} // namespace kal::sketchboard::drawing_loader::detail
