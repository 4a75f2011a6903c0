// Text heights and colours of the labels of register objects.

#include <string>
#include <string_view>

#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "sketchboard/feature_bridge/detail/codes.hpp"
#include "sketchboard/feature_bridge/feature_bridge.hpp"

namespace kal::sketchboard::feature_bridge {

namespace rf = kal::host::register_features;

namespace {

using detail::contains;

// The first matching rule wins, so the order of the tests matters. The result is a base height
// that _get_text_height still has to scale.
double height_500(const GmlFileImporter& importer, const rf::GMLObject& obj) {
    const std::string& t = obj.object_type;
    if (obj.geometry_type == rf::GeometryType::POLYGON) {
        // A row in the label table takes precedence over all rules by type name. A polygon without
        // a row goes on to them.
        if (const PolygonLabel* row = gesut_polygon_label(importer._get_gml_code(obj))) {
            return row->height_500;
        }
    }
    if (t.starts_with("OT_")) {
        if (contains(t, "BlokBudynku")) {
            return 1.0;
        }
        if (contains(t, "Wody")) {
            const std::string code = importer._get_gml_code(obj);
            return code == "OTWP" || code == "OTWS" ? 1.25 : 0.75;
        }
        return 0.75;
    }
    if (contains(t, "JednostkaEwidencyjna") || contains(t, "ObrebEwidencyjny")) {
        return 1.75;
    }
    // "Budynek" and "BlokBudynku" count only for EGB types, while the other words match under any
    // prefix that gets this far.
    if (contains(t, "Dzialka") || (contains(t, "Budynek") && t.starts_with("EGB")) ||
        (contains(t, "BlokBudynku") && t.starts_with("EGB")) || contains(t, "AdresNieruchomosci") ||
        contains(t, "Kontur")) {
        return 1.0;
    }
    if (contains(t, "PunktGraniczny") || contains(t, "Przewod") || contains(t, "Urzadzeni") ||
        (contains(t, "Rzedna") && t.starts_with("GES")) || t.starts_with("OS_")) {
        return 0.75;
    }
    return 0.35;
}

/// The network letters a utility spot height belongs to, as a list.
kal::ValueList parent_network_codes(const rf::GMLObject& obj) {
    // The object's own field comes first; an empty or absent value falls back to the attribute of
    // the same name.
    kal::Value codes = detail::field_or_none(obj, "linked_parent_network_codes");
    if (!kal::py::truthy(codes)) {
        codes =
            detail::attribute_map(obj).get_or("linked_parent_network_codes", kal::Value::list());
    }
    // A string becomes one entry and is not split into letters: "we" gives a list holding "we". A
    // value that is neither text nor a sequence gives an empty list.
    if (codes.is_str()) {
        return codes.as_str().empty() ? kal::ValueList{} : kal::ValueList{codes};
    }
    if (codes.is_sequence()) {
        return codes.elements();
    }
    return {};
}

} // namespace

double GmlFileImporter::_get_text_height(const GMLObject& obj) const {
    return _scale_label_500(height_500(*this, obj));
}

// Returns a colour index, with 7 whenever no rule or network colour applies.
int GmlFileImporter::_get_label_color(const GMLObject& obj, const ColorTable& gesut_colors) const {
    const std::string& t = obj.object_type;
    if (t.starts_with("OT_")) {
        if (contains(t, "Wody")) {
            const std::string code = _get_gml_code(obj);
            return code == "OTWP" || code == "OTWS" ? 141 : 7;
        }
        if (contains(t, "Zagospodarowanie")) {
            const std::string code = _get_gml_code(obj);
            return code == "OTZL" || code == "OTZG" ? 96 : 7;
        }
        return 7;
    }
    // Both contour tests have to precede the "EGB_" test, which would otherwise give such types 7.
    if (contains(t, "KonturKlasyfikacyjny")) {
        return 3;
    }
    if (contains(t, "KonturUzytku")) {
        return 94;
    }
    if (t.starts_with("EGB_") || contains(t, "PunktGraniczny")) {
        return 7;
    }
    // A spot height takes the colour of the first parent network found in the table. An entry "
    // Woda" is looked up as "w", and an unknown letter moves on to the next entry.
    if (t == "GES_Rzedna") {
        for (const kal::Value& entry : parent_network_codes(obj)) {
            const std::string letter = kal::text::first_code_point(
                kal::text::lower(kal::text::py_strip(kal::py::py_str(entry))));
            const auto it = gesut_colors.find(letter);
            if (it != gesut_colors.end()) {
                return _rgb_to_aci(it->second);
            }
        }
        return 7;
    }
    if (t.starts_with("GES_")) {
        const std::string code = _get_gml_code(obj);
        if (code == "SUPW" || code == "SUPB" || code == "SULL" || code == "SUTW") {
            return 7;
        }
        // SUEA is fixed at 7 only as a polygon; its other geometries take the network colour
        // below.
        if (code == "SUEA" && obj.geometry_type == rf::GeometryType::POLYGON) {
            return 7;
        }
        const auto it = gesut_colors.find(_get_gesut_network_code(obj));
        return it == gesut_colors.end() ? 7 : _rgb_to_aci(it->second);
    }
    return 7;
}

} // namespace kal::sketchboard::feature_bridge
