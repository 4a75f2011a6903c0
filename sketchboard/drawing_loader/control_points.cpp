// The control-point pass.  Unlike the other registers, control points are
// not found by prefixed paths: one walk of the document takes every element
// of any version of the control-point schema whose name is a point class,
// and the point's values are read by local name whatever namespace the
// producer wrote them in.

#include <cstddef>
#include <string>
#include <string_view>

#include "common/core/console.hpp"
#include "sketchboard/drawing_loader/detail/attributes.hpp"
#include "sketchboard/drawing_loader/detail/bindings.hpp"
#include "sketchboard/drawing_loader/detail/element_access.hpp"
#include "sketchboard/drawing_loader/detail/geometry.hpp"
#include "sketchboard/drawing_loader/detail/import_scratch.hpp"
#include "sketchboard/drawing_loader/detail/reader_passes.hpp"
#include "sketchboard/drawing_loader/detail/reader_support.hpp"
#include "sketchboard/drawing_loader/detail/tables.hpp"

namespace kal::sketchboard::drawing_loader::detail {

namespace {

constexpr std::string_view kPointClasses[] = {
    "OS_PunktOsnowyPoziomej",     "OS_PunktOsnowyWysokosciowej", "OS_PunktOsnowyGrawimetrycznej",
    "OS_PunktOsnowyMagnetycznej", "OS_OgolnyPunktOsnowy",
};

bool is_listed_class(std::string_view local) {
    for (const auto name : kPointClasses) {
        if (local == name) {
            return true;
        }
    }
    return false;
}

bool is_point_element(std::string_view local) {
    if (local == "PrezentacjaGraficzna" || local == "Etykieta") {
        return false;
    }
    return is_listed_class(local) ||
           (local.starts_with("OS_") && local.find("PunktOsnowy") != std::string_view::npos);
}

bool is_control_point_namespace(std::string_view uri) {
    return uri == OS_NS || uri.find("osnowaGeodezyjna") != std::string_view::npos;
}

void read_control_point(RORIZUImporter& importer, const xml::Element& elem,
                        const std::string& local) {
    // A point class the register model does not name is read as a general
    // point; its object type still names the element.
    const GMLObjectPtr obj = make_record(is_listed_class(local) ? local : "OS_OgolnyPunktOsnowy");
    obj->object_type = local;
    parse_common_prpog_attrs(elem, *obj);
    if (const auto geometry = find_first_by_local_name(elem, "geometria")) {
        if (const auto point = parse_point(geometry)) {
            obj->coordinates = CoordinateList{*point};
            obj->geometry_type = GeometryType::POINT;
        }
    }
    std::string code =
        get_text_by_local_names(elem, NameSet{"kodObiektu", "kodKartograficzny", "kodKarto"});
    if (code.empty()) {
        code = infer_prpog_code(local, record_field_text(*obj, "klasa_osn"));
    }
    set_control_point_code(*obj, code);
    append_record(importer, obj);
}

// The import of the control points, as a table of one row: every point element of a
// control-point namespace, in document order, the root included (a file may
// be one control point).
std::size_t prpog_row_of(const xml::Element& elem) {
    if (!is_control_point_namespace(elem.namespace_uri_view())) {
        return NO_ROW;
    }
    return is_point_element(elem.local_name_view()) ? 0 : NO_ROW;
}

void read_prpog_element(RORIZUImporter& importer, const xml::Element& elem, std::size_t /*row*/) {
    const std::string local = elem.local_name();
    if (guard_feature(importer, "Blad importu PRPOG " + local + ": ", elem,
                      [&] { read_control_point(importer, elem, local); })) {
        ++importer.scratch().control_points_read;
    }
}

void finish_prpog(RORIZUImporter& importer) {
    const std::size_t count = importer.scratch().control_points_read;
    importer.scratch().control_points_read = 0;
    if (count > 0) {
        console::progress("[ROR IZU] Zaimportowano PRPOG: " + std::to_string(count) +
                          " punktow osnowy");
    }
}

const ReaderPassTable kPrpogTable{1, &prpog_row_of, &read_prpog_element, &finish_prpog, true};
const ReaderPassRegistration registration(ReaderPass::prpog, kPrpogTable);

} // namespace

} // namespace kal::sketchboard::drawing_loader::detail
