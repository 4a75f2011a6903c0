// Point sets drawn as area-typed objects: an open axis through the points
// and one symbol per point; for utility devices point circles, links
// between pole circles and one device symbol at the centre.

#include <cmath>
#include <string>

#include "common/core/plugin.hpp"
#include "common/value/py.hpp"
#include "host/utility_glyphs/utility_glyphs.hpp"
#include "sketchboard/feature_bridge/detail/codes.hpp"
#include "sketchboard/feature_bridge/detail/conversion.hpp"
#include "sketchboard/feature_bridge/detail/decorations.hpp"
#include "sketchboard/feature_bridge/feature_bridge.hpp"

namespace kal::sketchboard::feature_bridge::detail {

namespace ug = kal::host::utility_glyphs;

// Turns a point set into an axis polyline followed by its symbols, collected in one list in the
// order they are added. Objects other than GES_Urzadzenie take their symbols from the importer's
// point conversion and return early. Utility devices get a circle at each point, links between the
// circles for SUPP, and one INSERT at the mean point if their code has a block name. Circles and
// links share one radius, so a link ends on the circle's edge. An empty point set yields just an
// axis without points.
EntityList convert_multipoint(GmlFileImporter& importer, const GMLObject& obj,
                              const ObjectStyle& style, const std::vector<PointXY>& points,
                              const ColorTable& gesut_colors) {
    EntityList entities;
    EntityPtr axis = new_entity("LWPOLYLINE", style.layer, style.color);
    axis->points = points;
    axis->is_closed = false;
    axis->lineweight = 0;
    axis->technical_role = "gml_multipoint_axis";
    entities.push_back(axis);

    if (!obj.is_a("GES_Urzadzenie")) {
        for (const PointXY& point : points) {
            for (const EntityPtr& symbol : importer._convert_point_to_symbol(
                     obj, point, style.layer, style.color, gesut_colors)) {
                // The flag and the role are set here on whatever the importer returned, so that
                // these symbols can be told apart from the axis.
                mark_decoration(*symbol);
                symbol->technical_role = "gml_multipoint_symbol";
                entities.push_back(symbol);
            }
        }
        return entities;
    }

    // Required only on the device path, so other objects convert without the glyph module.
    const auto glyphs = kal::plugin::require_module<ug::Api>(ug::MODULE_NAME);
    kal::plugin::require_function(glyphs->get_gesut_block_name, "get_gesut_block_name",
                                  ug::MODULE_NAME);
    kal::plugin::require_function(glyphs->get_gesut_symbol_children, "get_gesut_symbol_children",
                                  ug::MODULE_NAME);
    const std::string device_code = importer._get_gesut_device_code(obj);
    const int device_color = importer._get_gesut_device_color(obj, gesut_colors);
    // Without a device code the glyph module is not asked, and the empty block name later
    // suppresses the INSERT. The circles are drawn either way.
    const std::string block_name =
        device_code.empty() ? std::string() : glyphs->get_gesut_block_name(device_code);
    const double r = importer._scale_500(0.25);

    for (const PointXY& point : points) {
        EntityPtr circle = new_entity("CIRCLE", style.layer, device_color);
        circle->points = {point};
        circle->radius = r;
        circle->lineweight = 18;
        circle->is_decoration = true;
        circle->technical_role = "gml_multipoint_symbol";
        if (device_code == "SUEM") {
            circle->fill_color = 7;
            circle->fill_opaque = true;
        }
        entities.push_back(circle);
    }

    if (device_code == "SUPP" && points.size() > 1) {
        for (std::size_t i = 0; i < points.size(); ++i) {
            // Starting at i + 1 visits each pair once and never pairs a point with itself: 4 poles
            // give up to 6 links.
            for (std::size_t j = i + 1; j < points.size(); ++j) {
                const auto [xi, yi] = points[i];
                const auto [xj, yj] = points[j];
                const double d = std::hypot(xj - xi, yj - yi);
                // Circles that touch or overlap leave no gap to draw a link in. Coincident points
                // stop here too, before the division by d.
                if (d <= 2.0 * r) {
                    continue;
                }
                const double ux = (xj - xi) / d;
                const double uy = (yj - yi) / d;
                EntityPtr link = new_entity("LINE", style.layer, 7);
                // Both ends are pulled in by the radius: with r = 1 and poles at x = 0 and x = 10,
                // the link runs from 1 to 9.
                link->points = {{xi + ux * r, yi + uy * r}, {xj - ux * r, yj - uy * r}};
                link->lineweight = 18;
                link->linetype = "GM_SUPP_LINK";
                link->is_decoration = true;
                entities.push_back(link);
            }
        }
    }

    // The test for points also protects the division by their number below.
    if (!points.empty() && !block_name.empty()) {
        double sum_x = 0.0;
        double sum_y = 0.0;
        for (const auto& [x, y] : points) {
            sum_x += x;
            sum_y += y;
        }
        // A plain mean of the points: (0,0), (4,0) and (8,6) give (4,2).
        const PointXY centre{sum_x / static_cast<double>(points.size()),
                             sum_y / static_cast<double>(points.size())};
        // An absent field is passed on as empty text, while a present one goes through
        // field_or_none.
        const kal::Value shape = obj.has_field("ksztalt_urzadzenia")
                                     ? field_or_none(obj, "ksztalt_urzadzenia")
                                     : kal::Value("");
        EntityList children = glyphs->get_gesut_symbol_children(
            device_code, device_color, style.layer,
            kal::Value::map({{"ksztalt_urzadzenia", shape}}), importer.drawing_scale);
        if (device_code == "SUEO" || device_code == "SUEM") {
            // For these two codes the circles among the symbol's children give way to one small
            // filled dot, which joins the top-level list instead of the children.
            std::erase_if(children,
                          [](const EntityPtr& child) { return child->entity_type == "CIRCLE"; });
            EntityPtr dot = new_entity("CIRCLE", style.layer, device_color);
            dot->points = {centre};
            dot->radius = importer._scale_500(0.045);
            dot->lineweight = 18;
            dot->is_decoration = true;
            dot->technical_role = "gml_multipoint_symbol";
            dot->fill_color = device_color;
            dot->fill_opaque = true;
            entities.push_back(dot);
        }
        EntityPtr symbol = new_entity("INSERT", style.layer, device_color);
        symbol->points = {centre};
        symbol->block_name = block_name;
        symbol->block_scale_x = importer._symbol_factor();
        // Both axes take the same factor, so the symbol keeps its proportions.
        symbol->block_scale_y = symbol->block_scale_x;
        const auto rotation = GmlFileImporter::_get_pg_symbol_rotation_deg(obj);
        // No rotation and a rotation of zero, negative zero included, both end up as plain 0.0.
        symbol->block_rotation = rotation && *rotation != 0.0 ? *rotation : 0.0;
        symbol->children = std::move(children);
        symbol->is_decoration = true;
        symbol->technical_role = "gml_multipoint_symbol";
        entities.push_back(symbol);
    }
    return entities;
}

} // namespace kal::sketchboard::feature_bridge::detail
