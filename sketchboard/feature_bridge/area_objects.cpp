// Area objects: the closed outline with its style overrides, inner
// outlines, the direction arrow, fills, fence decorations, fill and sport
// symbols and the decorations of single structure codes.

#include <cmath>
#include <numbers>
#include <string>

#include "sketchboard/feature_bridge/detail/codes.hpp"
#include "sketchboard/feature_bridge/detail/conversion.hpp"
#include "sketchboard/feature_bridge/detail/decorations.hpp"
#include "sketchboard/feature_bridge/feature_bridge.hpp"

namespace kal::sketchboard::feature_bridge::detail {

namespace {

// Turns one area object into a list of entities: the outline first, then its decorations in a
// fixed order. Stair codes use the direction line to steer their treads, while other codes draw it
// as an arrow. Decorations enter through two helpers, one of which also writes the area's code on
// them. The outline is held by a shared pointer, so branches near the end still change it after it
// has been added. OTDN areas take a short path of their own and return early.
bool is_stair_code(const std::string& code) {
    return code == "OTBS" || code == "OTKS" || code == "EGBS";
}

/// Appends the entities with the code written and marked as decorations.
void append_coded(EntityList& out, const EntityList& more, const std::string& code) {
    for (const EntityPtr& entity : more) {
        entity->gml_code = code;
        mark_decoration(*entity);
        out.push_back(entity);
    }
}

// Leaves gml_code as the generator set it, unlike append_coded.
void append_marked(EntityList& out, const EntityList& more) {
    for (const EntityPtr& entity : more) {
        mark_decoration(*entity);
        out.push_back(entity);
    }
}

} // namespace

EntityList convert_polygon(GmlFileImporter& importer, const GMLObject& obj,
                           const ObjectStyle& style,
                           const GmlFileImporter::DrawingGeometry& geometry) {
    EntityList entities;
    const Points& points = geometry.points;
    // An area needs three points; with fewer, not even an outline is made.
    if (points.size() < 3) {
        return entities;
    }
    const std::string& code = style.gml_code;
    const DecorationServices& decorations = decoration_services();
    const kal::Value direction_value = field_or_none(obj, "polilinia_kierunkowa");

    EntityPtr outline = new_entity("LWPOLYLINE", style.layer, style.color);
    outline->points = points;
    outline->bulges = geometry.area_bulges;
    outline->is_closed = true;
    outline->fill_color = -1;
    if (code == "OTDN") {
        // An unusable direction line leaves the hatches to the area's own axis.
        outline->lineweight = 18;
        entities.push_back(outline);
        // A missing direction line is replaced by an empty list, so the conversion is handed a
        // list in that case too. The hatches then find their axis from the ring.
        const Points direction =
            direction_ne_to_dxf(direction_value.is_none() ? kal::Value::list() : direction_value);
        append(entities, decorations.generate_otdn_polygon_hatches(importer, points, style.layer,
                                                                   style.color, direction));
        // Returning here means OTDN gets no inner lines, arrow, fills or symbols, and its
        // direction line never goes through the stricter reading below.
        return entities;
    }
    // Every item of the direction line must be a pair.
    const Points direction_pairs = swapped_pairs(direction_value);
    // Two points are the least that define a direction, and the arrow head below reads the last
    // two without a further check.
    const bool has_direction = direction_pairs.size() >= 2;
    outline->lineweight = style.lineweight;
    outline->linetype = style.linetype;
    // SUEA ignores the colour, lineweight and linetype of the style for its outline; its
    // decorations still use the style's colour.
    if (code == "SUEA") {
        outline->color = 7;
        outline->lineweight = 18;
        outline->linetype = "Continuous";
    }
    // The outline goes in before any decoration, so it is the first entity of the result.
    entities.push_back(outline);

    append_coded(entities,
                 decorations.generate_inner_lines(importer, code, points, style.layer, style.color),
                 code);

    if (has_direction && !is_stair_code(code)) {
        EntityPtr arrow = new_entity("LWPOLYLINE", style.layer, style.color);
        arrow->points = direction_pairs;
        arrow->is_closed = false;
        arrow->lineweight = 18;
        append_coded(entities, {arrow}, code);
        // The head follows the last segment only, so bends earlier in the line do not affect it.
        const auto [ex, ey] = direction_pairs.back();
        const auto [px, py] = direction_pairs[direction_pairs.size() - 2];
        const double dx = ex - px;
        const double dy = ey - py;
        const double length = std::sqrt(dx * dx + dy * dy);
        // When the last two points coincide there is no direction to normalise, so the shaft is
        // kept without barbs.
        if (length > 0.000001) {
            const double ux = dx / length;
            const double uy = dy / length;
            const double barb = importer._scale_500(0.4);
            const double a = 25.0 * std::numbers::pi / 180.0;
            // Each barb runs back from the tip, turned 25 degrees to one side of the last segment.
            // For a tip at (10, 0) reached along +x with a barb of 1, the ends are about (9.09,
            // -0.42) and (9.09, 0.42).
            const PointXY first{ex - barb * (ux * std::cos(a) - uy * std::sin(a)),
                                ey - barb * (uy * std::cos(a) + ux * std::sin(a))};
            const PointXY second{ex - barb * (ux * std::cos(a) + uy * std::sin(a)),
                                 ey - barb * (uy * std::cos(a) - ux * std::sin(a))};
            for (const PointXY& end : {first, second}) {
                EntityPtr line = new_entity("LINE", style.layer, style.color);
                line->points = {{ex, ey}, end};
                line->lineweight = 18;
                append_coded(entities, {line}, code);
            }
        }
    }

    if (is_stair_code(code)) {
        // A stair without a usable direction line gets no treads from this function.
        if (has_direction) {
            append_coded(entities,
                         decorations.generate_stair_fill_directed(importer, points, direction_pairs,
                                                                  style.layer, style.color),
                         code);
        }
    } else {
        append_coded(
            entities,
            decorations.generate_line_fill(importer, code, points, style.layer, style.color), code);
    }

    if (code == "OTOO") {
        // The ring's bulges are passed along with the points, as the outline carries them too.
        append_coded(entities,
                     decorations.bdot_linear_decorations(importer, code, points, style.layer,
                                                         style.color, geometry.area_bulges, true),
                     code);
    }
    // This service takes the object instead of the code, because it looks the code up itself.
    append_marked(entities, decorations.generate_fill_symbols(importer, obj, points, style.layer,
                                                              style.color));
    if (code == "OTSP" || code == "OTSZ") {
        append_marked(entities, decorations.generate_sport_fill_circles(importer, code, points,
                                                                        style.layer, style.color));
    }
    if (code == "OTDA") {
        // Changes the outline already in the list, so this linetype replaces the one from the
        // style. The code branches that follow work the same way and exclude one another.
        outline->linetype = "GM_DASH_09";
        append_marked(entities, decorations.generate_otda_squares(importer, points, style.layer,
                                                                  style.color));
    } else if (code == "OTDK") {
        outline->lineweight = 35;
        append_marked(entities,
                      decorations.generate_otdk_inner(importer, points, style.layer, style.color));
    } else if (code == "OTDO") {
        // OTDO fills the outline itself in the style's colour and adds no further entity in this
        // branch.
        outline->fill_color = style.color;
        outline->fill_opaque = true;
    } else if (code == "OTDP") {
        outline->lineweight = 25;
        append_marked(entities, decorations.generate_otdp_polygon_deco(importer, points,
                                                                       style.layer, style.color));
    } else if (code == "OTDT") {
        outline->lineweight = 25;
        append_marked(entities, decorations.generate_otdt_polygon_deco(importer, points,
                                                                       style.layer, style.color));
    }
    return entities;
}

} // namespace kal::sketchboard::feature_bridge::detail
