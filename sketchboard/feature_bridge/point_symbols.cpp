// Point symbols of register objects: block references with their geometry
// expanded, circles and plain points; the symbol rotation of a graphic
// presentation; the symbol block and colour of utility devices.

#include <cmath>
#include <numbers>
#include <string>

#include "common/core/plugin.hpp"
#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "host/control_point_glyphs/control_point_glyphs.hpp"
#include "host/level_specs/level_specs.hpp"
#include "host/symbol_catalog/symbol_catalog.hpp"
#include "host/utility_glyphs/utility_glyphs.hpp"
#include "sketchboard/feature_bridge/detail/codes.hpp"
#include "sketchboard/feature_bridge/detail/decorations.hpp"
#include "sketchboard/feature_bridge/feature_bridge.hpp"

namespace kal::sketchboard::feature_bridge {

namespace rf = kal::host::register_features;
namespace sc = kal::host::symbol_catalog;
namespace ug = kal::host::utility_glyphs;
namespace cg = kal::host::control_point_glyphs;

namespace {

using detail::new_entity;

// A null result means the registry has no block of that name; callers test for it and draw
// something else.
std::shared_ptr<const sc::BlockDef> registry_block(const std::string& name) {
    return kal::plugin::require_module<sc::Api>(sc::MODULE_NAME)->get(name);
}

// Both functions are checked as soon as the module is bound, so a module lacking either one is
// reported here and not halfway through building a symbol.
std::shared_ptr<ug::Api> utility_glyphs() {
    auto api = kal::plugin::require_module<ug::Api>(ug::MODULE_NAME);
    kal::plugin::require_function(api->get_gesut_block_name, "get_gesut_block_name",
                                  ug::MODULE_NAME);
    kal::plugin::require_function(api->get_gesut_symbol_children, "get_gesut_symbol_children",
                                  ug::MODULE_NAME);
    return api;
}

} // namespace

// An empty result means that no usable rotation was given, which differs from a given rotation of
// 0: the SUKK device below looks for a nearby edge only in the first case.
std::optional<double> GmlFileImporter::_get_pg_symbol_rotation_deg(const GMLObject& obj) {
    const kal::Value* value = detail::attribute_map(obj).find("symbol_rotation");
    if (!value) {
        return std::nullopt;
    }
    const auto radians = kal::py::float_or_none(*value);
    // A value that is not a number, or is infinite or NaN, counts as no rotation, so it cannot
    // spread into the insert's angle.
    if (!radians || !std::isfinite(*radians)) {
        return std::nullopt;
    }
    // Radians become degrees with the sense of turning reversed: 1.5708 gives about -90.
    return -(*radians * 180.0 / std::numbers::pi);
}

// Builds an INSERT that carries its own expanded geometry. The position, scale and rotation sit on
// the insert alone, while the children stay in the block's local coordinates around (0, 0). Moving
// a child to the drawing point as well would apply the position twice.
EntityPtr GmlFileImporter::_block_to_insert(const sc::BlockDef& block_def, const PointXY& dxf_point,
                                            const std::string& layer, int color_aci,
                                            double block_rotation) const {
    const double factor = _symbol_factor();
    EntityPtr insert = new_entity("INSERT", layer, color_aci);
    insert->points = {dxf_point};
    insert->block_name = block_def.name;
    insert->block_scale_x = factor;
    insert->block_scale_y = factor;
    insert->block_rotation = block_rotation;
    for (const sc::BlockPolyline& polyline : block_def.get_polylines_map_units()) {
        // An empty polyline would become a child without points, so it is left out.
        if (polyline.vertices.empty()) {
            continue;
        }
        EntityPtr child = new_entity("LWPOLYLINE", layer, color_aci);
        child->points.assign(polyline.vertices.begin(), polyline.vertices.end());
        child->is_closed = polyline.closed;
        child->linetype = "CONTINUOUS";
        insert->children.push_back(child);
    }
    if (block_def.has_filled_dot) {
        const double radius = block_def.get_dot_radius_map_units();
        // A block may be flagged as having a dot and still give it no size; such a dot is not
        // drawn.
        if (radius > 0.0) {
            EntityPtr dot = new_entity("CIRCLE", layer, color_aci);
            dot->points = {{0.0, 0.0}};
            dot->radius = radius;
            dot->fill_color = color_aci;
            dot->linetype = "CONTINUOUS";
            insert->children.push_back(dot);
        }
    }
    if (block_def.circle_radius > 0.0) {
        EntityPtr circle = new_entity("CIRCLE", layer, color_aci);
        circle->points = {{0.0, 0.0}};
        // The dot radius and the polylines arrive already in map units, but this radius is raw and
        // needs the block's own scale: 0.5 with an insert_scale of 0.4 gives 0.2.
        circle->radius = block_def.circle_radius * block_def.insert_scale;
        circle->linetype = "CONTINUOUS";
        insert->children.push_back(circle);
    }
    return insert;
}

// Picks the symbol by the first matching branch, so the order of the tests decides for an object
// that fits more than one. Most branches try a block and fall back to a circle; an object that
// fits no branch becomes a plain POINT. Each path returns exactly one entity, with any symbol
// geometry held as its children.
EntityList GmlFileImporter::_convert_point_to_symbol(const GMLObject& obj, const PointXY& dxf_point,
                                                     const std::string& layer, int color_aci,
                                                     const ColorTable& gesut_colors) {
    const std::string& type = obj.object_type;
    const std::optional<double> presentation_rotation = _get_pg_symbol_rotation_deg(obj);
    const double rotation = presentation_rotation.value_or(0.0);
    // The radius is given for the 1:500 scale and converted by _scale_500. Without a fill argument
    // fill_color is not touched, so the circle keeps the default of new_entity.
    const auto circle = [&](double radius_500, int color, std::optional<int> fill = std::nullopt) {
        EntityPtr entity = new_entity("CIRCLE", layer, color);
        entity->points = {dxf_point};
        entity->radius = _scale_500(radius_500);
        if (fill) {
            entity->fill_color = *fill;
        }
        return EntityList{entity};
    };
    // The fallback is a callable, so its entity is built only when the registry has no such block.
    // The presentation rotation reaches the block but has no effect on a fallback circle.
    const auto block_or = [&](const std::string& name, int color,
                              const auto& fallback) -> EntityList {
        if (const auto block = registry_block(name)) {
            return {_block_to_insert(*block, dxf_point, layer, color, rotation)};
        }
        return fallback();
    };
    // For symbols whose children come ready from a glyph module and not from the registry. The
    // scale is the same factor that _block_to_insert uses, so both kinds of insert come out at a
    // matching size.
    const auto direct_insert = [&](const std::string& name, int color, double block_rotation,
                                   EntityList children) {
        EntityPtr insert = new_entity("INSERT", layer, color);
        insert->points = {dxf_point};
        insert->block_name = name;
        insert->block_scale_x = _symbol_factor();
        insert->block_scale_y = insert->block_scale_x;
        insert->block_rotation = block_rotation;
        insert->children = std::move(children);
        return EntityList{insert};
    };

    // The cast makes the call choose the const overload of _get_gml_code.
    const std::string code = std::as_const(*this)._get_gml_code(obj);
    // Either the type or the code is enough to enter this branch. The code may therefore be empty
    // here, and it is then taken from kod_obiektu and at last set to OSPF, so the glyph module is
    // not asked about an empty code.
    if (type.starts_with("OS_") || code.starts_with("OS")) {
        std::string point_code = code;
        if (point_code.empty()) {
            point_code = kal::py::text_or_empty(detail::field_or_none(obj, "kod_obiektu"));
        }
        if (point_code.empty()) {
            point_code = "OSPF";
        }
        const auto glyphs = kal::plugin::require_module<cg::Api>(cg::MODULE_NAME);
        kal::plugin::require_function(glyphs->get_prpog_block_name, "get_prpog_block_name",
                                      cg::MODULE_NAME);
        kal::plugin::require_function(glyphs->get_prpog_symbol_children,
                                      "get_prpog_symbol_children", cg::MODULE_NAME);
        const std::string name = glyphs->get_prpog_block_name(point_code);
        EntityList children = glyphs->get_prpog_symbol_children(point_code, 7, layer);
        // Both a name and some geometry are needed: an insert with no children would have nothing
        // to show, so the filled circle takes over.
        if (!name.empty() && !children.empty()) {
            return direct_insert(name, 7, rotation, std::move(children));
        }
        return circle(0.2, 7, 7);
    }
    if (obj.is_a("OT_ZagospodarowanieTerenu")) {
        // A missing field and an empty one differ. With no rodzaj_obiektu field the kind is "l"
        // and SPDLP is tried; with the field present but not text, the kind matches no letter and
        // the circle in colour 96 is drawn.
        const kal::Value kind = obj.has_field("rodzaj_obiektu")
                                    ? detail::field_or_none(obj, "rodzaj_obiektu")
                                    : kal::Value("l");
        // The control character stands for a non-text value. It equals none of the letters tested
        // below, so such an object reaches the final fallback.
        const std::string k = kind.is_str() ? kind.as_str() : std::string("\x01");
        if (k == "i") {
            return block_or("OTZI", 7, [&] { return circle(0.15, 7, 7); });
        }
        const auto fallback = [&] { return circle(0.15, 96); };
        if (k == "g") {
            return block_or("SPDIP", 96, fallback);
        }
        if (k == "l") {
            return block_or("SPDLP", 96, fallback);
        }
        if (k == "k") {
            return block_or("OTZK", 96, fallback);
        }
        return fallback();
    }
    if (obj.is_a("OT_Budowle") || obj.is_a("EGB_Budowle")) {
        const std::string structure = detail::structure_code(obj);
        if (structure == "OTDD") {
            return circle(0.25, 7);
        }
        // The structure code doubles as the block name, so a newly registered block of that name
        // is picked up without a change here. OTDD is taken out before this and drawn as a circle
        // in any case.
        return block_or(structure, 7, [&] { return circle(0.2, 7); });
    }
    if (obj.is_a("OT_ObiektTrwaleZwiazanyZBudynkami") ||
        obj.is_a("EGB_ObiektTrwaleZwiazanyZBudynkiem")) {
        return circle(detail::field_is(obj, "rodzaj_obiektu", "o") ? 0.25 : 0.15, 7);
    }
    if (obj.is_a("OT_Wody")) {
        return block_or("OTWI", color_aci, [&] { return circle(0.2, color_aci); });
    }
    if (detail::contains(type, "PunktGraniczny")) {
        const kal::Value stb = detail::field_or_none(obj, "stb");
        // Only the text values "3" to "6" count; a number 3 or a missing value takes the small
        // filled circle of radius 0.1 instead of the one of radius 0.25.
        const bool stable = stb.is_str() && (stb.as_str() == "3" || stb.as_str() == "4" ||
                                             stb.as_str() == "5" || stb.as_str() == "6");
        return stable ? circle(0.25, 7, 257) : circle(0.1, 7, 7);
    }
    if (obj.is_a("OT_Rzedna")) {
        return block_or(detail::field_is(obj, "rodzaj_rzednej", "s") ? "OTRS" : "OTRN", 7,
                        [&] { return circle(0.05, 7); });
    }
    if (obj.is_a("GES_Rzedna")) {
        return circle(0.05, _get_label_color(obj, gesut_colors));
    }
    if (obj.is_a("GES_Urzadzenie")) {
        const std::string device_code = _get_gesut_device_code(obj);
        const int device_color = _get_gesut_device_color(obj, gesut_colors);
        // The glyph module is bound before the device code is looked at, so it is needed even for
        // a device that ends as a plain circle.
        const auto glyphs = utility_glyphs();
        const std::string name =
            device_code.empty() ? std::string() : glyphs->get_gesut_block_name(device_code);
        kal::Value shape = detail::field_or_none(obj, "ksztalt_urzadzenia");
        // None is tested before the value is turned into text. A blank shape counts as missing
        // too, and the free attributes are then searched under the snake case name first and the
        // camel case name second.
        if (shape.is_none() || kal::text::py_strip(kal::py::py_str(shape)).empty()) {
            const kal::Value& free = detail::attribute_map(obj);
            const kal::Value snake = free.get_or("ksztalt_urzadzenia");
            shape = kal::py::truthy(snake) ? snake : free.get_or("ksztaltUrzadzenia");
        }
        kal::Value symbol_attrs = kal::Value::map();
        if (!shape.is_none()) {
            const std::string trimmed = kal::text::py_strip(kal::py::py_str(shape));
            if (!trimmed.empty()) {
                // Trimmed and lowered, so " ABC " is passed on as "abc". With no shape the
                // attribute map stays empty and holds no blank entry.
                symbol_attrs.set("ksztalt_urzadzenia", kal::text::lower(trimmed));
            }
        }
        double device_rotation = rotation;
        // Only a SUKK without its own rotation is turned to the nearest edge with one of these
        // codes. That angle is in radians and is converted without the sign change that a
        // presentation rotation gets.
        if (device_code == "SUKK" && !presentation_rotation) {
            device_rotation = _find_nearest_edge_angle(dxf_point.first, dxf_point.second,
                                                       {"OTKJ", "OTKK", "OTKU", "OTKC"}) *
                              180.0 / std::numbers::pi;
        }
        if (name.empty()) {
            return circle(0.3, device_color);
        }
        // SUPW skips the registry even if a block of its name exists, so its geometry is built by
        // the glyph module, which receives the shape attribute and the drawing scale. Other
        // devices get there only when the registry has no block for them.
        if (device_code != "SUPW") {
            if (const auto block = registry_block(name)) {
                return {_block_to_insert(*block, dxf_point, layer, device_color, device_rotation)};
            }
        }
        return direct_insert(name, device_color, device_rotation,
                             glyphs->get_gesut_symbol_children(device_code, device_color, layer,
                                                               symbol_attrs, drawing_scale));
    }
    EntityPtr point = new_entity("POINT", layer, color_aci);
    point->points = {dxf_point};
    return {point};
}

// Empty both for an object without a device code and for a code without a block name. The glyph
// module is not needed in the first case.
std::optional<std::string> GmlFileImporter::_get_gesut_device_block(const GMLObject& obj) const {
    const std::string code = _get_gesut_device_code(obj);
    if (code.empty()) {
        return std::nullopt;
    }
    const std::string name = utility_glyphs()->get_gesut_block_name(code);
    return name.empty() ? std::nullopt : std::optional<std::string>(name);
}

// The colour is looked up in steps: for SUPK the network colour first, then the layer definition
// of the device code, then the network colour for any device, and 7 when nothing matches.
int GmlFileImporter::_get_gesut_device_color(const GMLObject& obj,
                                             const ColorTable& gesut_colors) const {
    const std::string code = _get_gesut_device_code(obj);
    // SUPK follows its network, so the network table comes before the layer definition. If the
    // network has no entry, it goes on like any other device.
    if (code == "SUPK") {
        const auto it = gesut_colors.find(_get_gesut_network_code(obj));
        if (it != gesut_colors.end()) {
            return _rgb_to_aci(it->second);
        }
    }
    if (!code.empty()) {
        namespace ls = kal::host::level_specs;
        const auto levels = kal::plugin::require_module<ls::Api>(ls::MODULE_NAME);
        kal::plugin::require_function(levels->get_layer_def, "get_layer_def", ls::MODULE_NAME);
        if (const auto def = levels->get_layer_def(code)) {
            return def->color;
        }
    }
    const auto it = gesut_colors.find(_get_gesut_network_code(obj));
    return it == gesut_colors.end() ? 7 : _rgb_to_aci(it->second);
}

} // namespace kal::sketchboard::feature_bridge
