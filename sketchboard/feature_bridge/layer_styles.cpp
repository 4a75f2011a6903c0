// Layers, colours, line weights and line types of the entities of one
// register object, the RGB-to-colour-index translation and the line types of
// overhead lines.

#include <array>
#include <limits>
#include <string>
#include <string_view>

#include "common/core/plugin.hpp"
#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "host/level_specs/level_specs.hpp"
#include "host/sheet_items/sheet_items.hpp"
#include "host/topo_symbology/topo_symbology.hpp"
#include "sketchboard/feature_bridge/detail/codes.hpp"
#include "sketchboard/feature_bridge/detail/overhead_marks.hpp"
#include "sketchboard/feature_bridge/feature_bridge.hpp"

namespace kal::sketchboard::feature_bridge {

namespace rf = kal::host::register_features;

namespace {

using detail::contains;

std::shared_ptr<kal::host::level_specs::Api> level_specs() {
    namespace ls = kal::host::level_specs;
    auto api = kal::plugin::require_module<ls::Api>(ls::MODULE_NAME);
    kal::plugin::require_function(api->get_layer_name, "get_layer_name", ls::MODULE_NAME);
    kal::plugin::require_function(api->get_layer_def, "get_layer_def", ls::MODULE_NAME);
    return api;
}

std::shared_ptr<kal::host::topo_symbology::Api> topo_style() {
    ensure_loaded();
    namespace ts = kal::host::topo_symbology;
    return kal::plugin::require_module<ts::Api>(ts::MODULE_NAME);
}

bool field_equals(const rf::GMLObject& obj, std::string_view name, std::string_view fallback,
                  std::string_view expected) {
    const kal::Value value = detail::field_or_none(obj, name);
    if (value.is_none()) {
        return fallback == expected;
    }
    return detail::is_text(value, expected);
}

bool is_planned_pipe(const rf::GMLObject& obj) {
    return obj.object_type.starts_with("GES_Przewod") && field_equals(obj, "status", "i", "p");
}

std::string network_pipe_layer(std::string_view letter) {
    static constexpr std::string_view letters = "wkegctsx";
    return letters.find(letter) != std::string_view::npos && letter.size() == 1
               ? "SU" + kal::text::ascii_upper(letter) + "P"
               : std::string("SUNP");
}

std::string network_device_prefix(std::string_view letter) {
    static constexpr std::string_view letters = "wkegctsx";
    return letters.find(letter) != std::string_view::npos && letter.size() == 1
               ? "SU" + kal::text::ascii_upper(letter)
               : std::string("SUN");
}

/// The RGB colour of the object's network in the map, or nothing.
const Rgb* network_colour(const GmlFileImporter& importer, const rf::GMLObject& obj,
                          const ColorTable& colors) {
    const auto it = colors.find(importer._get_gesut_network_code(obj));
    return it == colors.end() ? nullptr : &it->second;
}

} // namespace

namespace detail {

/// Every value of a map (or list), lower-cased, one after another; keys are
/// left out so that a field name never stands for a voltage.
void render_values(const kal::Value& value, std::string& out) {
    if (value.is_map()) {
        for (const auto& [key, item] : value.as_map()) {
            render_values(item, out);
        }
        return;
    }
    if (value.is_sequence()) {
        for (const kal::Value& item : value) {
            render_values(item, out);
        }
        return;
    }
    out += kal::text::lower(kal::py::py_str(value));
    out += '\n';
}

std::string voltage_from_words(const std::string& rendered) {
    if (contains(rendered, "najwyzsz")) {
        return "ww";
    }
    if (contains(rendered, "wysoki")) {
        return "w";
    }
    if (contains(rendered, "sredni")) {
        return "s";
    }
    return {};
}

std::string voltage_of_map(const kal::Value& attrs) {
    if (!attrs.is_map()) {
        return {};
    }
    std::string value = kal::py::text_or_empty(attrs.get_or("typPrzewodu"));
    if (value.empty()) {
        value = kal::py::text_or_empty(attrs.get_or("typ_przewodu"));
    }
    if (value.empty()) {
        std::string rendered;
        render_values(attrs, rendered);
        value = voltage_from_words(rendered);
    }
    return value;
}

} // namespace detail

namespace {

using detail::render_values;
using detail::voltage_from_words;
using detail::voltage_of_map;

std::string normalised_code(const std::string& code) {
    return kal::text::upper(kal::text::py_strip(code));
}

std::string power_linetype(const std::string& voltage) {
    const std::string key = kal::text::py_strip(kal::text::lower(voltage));
    if (key == "ww") {
        return "GM_POWER_EHV";
    }
    if (key == "w") {
        return "GM_POWER_HV";
    }
    if (key == "s") {
        return "GM_POWER_MV";
    }
    return "GM_POWER_LV";
}

} // namespace

std::string GmlFileImporter::_get_layer_name(const GMLObject& obj) const {
    const std::string code = _get_gml_code(obj);
    if (!code.empty()) {
        if (is_planned_pipe(obj)) {
            return code + "_Projektowany";
        }
        return level_specs()->get_layer_name(code);
    }
    const std::string obj_type = obj.object_type.empty() ? std::string("unknown") : obj.object_type;
    if (obj_type.starts_with("GES_")) {
        if (contains(obj_type, "Przewod")) {
            std::string layer = network_pipe_layer(_get_gesut_rodzaj_code(obj_type));
            if (field_equals(obj, "status", "i", "p")) {
                layer += "_Projektowany";
            }
            return layer;
        }
        if (contains(obj_type, "Urzadzeni") || contains(obj_type, "Towarzysz") ||
            contains(obj_type, "Inne")) {
            const std::string device = _get_gesut_device_code(obj);
            if (!device.empty()) {
                return device;
            }
            std::string kind = detail::field_text(obj, "rodzaj_urzadzenia");
            if (kind.empty()) {
                kind = "u";
            }
            return network_device_prefix(_get_gesut_rodzaj_code(obj_type)) + kal::text::upper(kind);
        }
        if (contains(obj_type, "Rzedna")) {
            return "GES_Rzedna";
        }
    }
    if (obj_type.starts_with("EGB_")) {
        static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> words = {{
            {"Dzialka", "EGDE"},
            {"Budynek", "EGBU"},
            {"BlokBudynku", "EGBN"},
            {"ObiektTrwale", "EGBT"},
            {"PunktGraniczny", "EGPG"},
            {"KonturUzytku", "EGUG"},
            {"KonturKlasyfikacyjny", "EGKK"},
            {"Klasouzytek", "EGKK"},
            {"ObrebEwidencyjny", "EGOE"},
            {"JednostkaEwidencyjna", "EGJE"},
        }};
        for (const auto& [word, layer] : words) {
            if (contains(obj_type, word)) {
                return std::string(layer);
            }
        }
    }
    return "GML_" +
           (obj.namespace_ ? std::string(rf::value(*obj.namespace_)) : std::string("None"));
}

int GmlFileImporter::_get_aci_color(const GMLObject& obj, const ColorTable& gesut_colors,
                                    const ColorTable&, const ColorTable&) const {
    const std::string code = _get_gml_code(obj);
    if (!code.empty()) {
        if (code == "SUPK") {
            if (const Rgb* rgb = network_colour(*this, obj, gesut_colors)) {
                return _rgb_to_aci(*rgb);
            }
        }
        if (const auto def = level_specs()->get_layer_def(code)) {
            return def->color;
        }
        return topo_style()->get_dxf_color_aci(code);
    }
    if (obj.object_type.starts_with("GES_")) {
        if (const Rgb* rgb = network_colour(*this, obj, gesut_colors)) {
            return _rgb_to_aci(*rgb);
        }
    }
    return 7;
}

int GmlFileImporter::_rgb_to_aci(const Rgb& rgb) {
    if (const int* exact = rgb_to_aci_entry(rgb)) {
        return *exact;
    }
    namespace si = kal::host::sheet_items;
    kal::plugin::require_module<si::Module>(si::MODULE_NAME)->require("ACI_TO_RGB");
    int best = 7;
    long long best_distance = 999999;
    for (const si::AciEntry& entry : si::ACI_TO_RGB) {
        const long long dr = rgb[0] - entry.rgb[0];
        const long long dg = rgb[1] - entry.rgb[1];
        const long long db = rgb[2] - entry.rgb[2];
        const long long distance = dr * dr + dg * dg + db * db;
        if (distance < best_distance) {
            best_distance = distance;
            best = entry.index;
        }
    }
    return best;
}

int GmlFileImporter::_get_lineweight(const GMLObject& obj, const WidthTable&) const {
    const std::string code = _get_gml_code(obj);
    if (!code.empty()) {
        if (const auto def = level_specs()->get_layer_def(code)) {
            return def->lineweight;
        }
        return topo_style()->get_dxf_lineweight(code);
    }
    const std::string& obj_type = obj.object_type;
    if (contains(obj_type, "Dzialka") || contains(obj_type, "Kontur")) {
        return 18;
    }
    if (contains(obj_type, "Budynek") && obj_type.starts_with("EGB")) {
        return 50;
    }
    return 18;
}

std::string GmlFileImporter::_get_linetype(const GMLObject& obj) const {
    if (obj.object_type.starts_with("GES_Przewod") && field_equals(obj, "status", "", "p")) {
        return "GM_PIPE_PLANNED";
    }
    const std::string code = _get_gml_code(obj);
    if (!code.empty()) {
        if (const auto def = level_specs()->get_layer_def(code)) {
            return def->linetype;
        }
        return topo_style()->get_dxf_linetype(code);
    }
    if (obj.object_type.starts_with("GES_Przewod")) {
        if (field_equals(obj, "przebieg", "p", "n")) {
            return "DASHED";
        }
        if (field_equals(obj, "przebieg", "p", "z")) {
            return "DASHDOT";
        }
    }
    return "CONTINUOUS";
}

std::string GmlFileImporter::_resolve_suep_linetype(const std::string& code,
                                                    const kal::Value& gml_attributes) const {
    const std::string normal = normalised_code(code);
    if (normal == "SUTP") {
        return "GM_TELECOM_OH";
    }
    if (normal != "SUEP") {
        return {};
    }
    return power_linetype(voltage_of_map(gml_attributes));
}

std::string GmlFileImporter::_get_suep_linetype(const DxfEntity& entity,
                                                const std::string& gml_code) const {
    return _resolve_suep_linetype(gml_code, kal::py::truthy(entity.gml_attributes)
                                                ? entity.gml_attributes
                                                : kal::Value::map());
}

std::string GmlFileImporter::_get_suep_linetype(const GMLObject& obj,
                                                const std::string& gml_code) const {
    const std::string normal = normalised_code(gml_code);
    if (normal != "SUEP") {
        return _resolve_suep_linetype(normal, kal::Value());
    }
    const kal::Value own_map = detail::field_or_none(obj, "gml_attributes");
    if (kal::py::truthy(own_map)) {
        return _resolve_suep_linetype(normal, own_map);
    }
    std::string voltage;
    if (obj.has_field("typ_przewodu")) {
        voltage = detail::field_text(obj, "typ_przewodu");
        if (voltage.empty()) {
            std::string rendered;
            for (const auto& [name, value] : obj.fields()) {
                render_values(value, rendered);
            }
            render_values(detail::attribute_map(obj), rendered);
            voltage = voltage_from_words(rendered);
        }
    }
    return power_linetype(voltage);
}

} // namespace kal::sketchboard::feature_bridge
