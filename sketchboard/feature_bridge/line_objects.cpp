// Line objects: the line itself or its true-width form, band symbols, the
// linear decorations of the code, and the further members of a line made of
// several curves.

#include <string>

#include "sketchboard/feature_bridge/detail/codes.hpp"
#include "sketchboard/feature_bridge/detail/conversion.hpp"
#include "sketchboard/feature_bridge/detail/decorations.hpp"
#include "sketchboard/feature_bridge/feature_bridge.hpp"

namespace kal::sketchboard::feature_bridge::detail {

namespace {

// Turns the geometry of one line object into a flat list of entities, led by the main line.
// convert_curve splits the codes in two: band codes get a zero-weight centre polyline plus the
// symbol from band_symbol, while other codes are offered to the importer's true-width conversion
// and fall back to a polyline in the object's own style. Marks follow the main line and the
// further curves come last. What is made for a further curve points back to the leading entity
// through decoration_of, so that entity must be chosen before the members are walked.
bool is_band_code(const std::string& code) {
    return code == "OTDN" || code == "OTKR" || code == "OTWM" || code == "OTKY" || code == "SUKL";
}

// Sets geometry, layer and colour of an open polyline; lineweight and linetype are left to the
// caller, because band centres and styled lines need different values.
EntityPtr polyline(const ObjectStyle& style, const Points& points, const Bulges& bulges) {
    EntityPtr line = new_entity("LWPOLYLINE", style.layer, style.color);
    line->points = points;
    line->bulges = bulges;
    line->is_closed = false;
    return line;
}

// Picks the band generator by code. The SUKL entities are marked as decorations here; those of the
// other band codes are returned just as generate_band_decorations makes them.
EntityList band_symbol(GmlFileImporter& importer, const ObjectStyle& style, const Points& points,
                       const Bulges& bulges) {
    const DecorationServices& decorations = decoration_services();
    if (style.gml_code == "SUKL") {
        EntityList sukl = decorations.generate_sukl_decoration(importer, points, style.layer,
                                                               style.color, false, bulges);
        for (const EntityPtr& entity : sukl) {
            mark_decoration(*entity);
        }
        return sukl;
    }
    // The first false says the line is open: regenerate_bdot_linear passes entity.is_closed in the
    // same place.
    return decorations.generate_band_decorations(importer, style.gml_code, points, style.layer,
                                                 style.color, false, false, bulges);
}

} // namespace

EntityList convert_curve(GmlFileImporter& importer, const GMLObject& obj, const ObjectStyle& style,
                         const GmlFileImporter::DrawingGeometry& geometry) {
    EntityList entities;
    const Points& points = geometry.points;
    // A main curve of fewer than two points gives an empty list, and its members are not converted
    // either.
    if (points.size() < 2) {
        return entities;
    }
    const std::string& code = style.gml_code;
    const DecorationServices& decorations = decoration_services();
    const bool band = is_band_code(code);
    // Both branches below assign it before the member loop hands it out as decoration_of.
    EntityPtr first;
    if (band) {
        EntityPtr centre = polyline(style, points, geometry.line_bulges);
        centre->lineweight = 0;
        entities.push_back(centre);
        first = centre;
        append(entities, band_symbol(importer, style, points, geometry.line_bulges));
    } else {
        const EntityList true_width = importer._convert_gesut_dimensioned_curve(
            code, points, style.layer, style.color, style.lineweight, style.linetype, obj,
            geometry.line_bulges);
        // An empty result means no true-width form was made, so the plain polyline takes its
        // place; otherwise the front entity becomes the one the members refer to.
        if (!true_width.empty()) {
            append(entities, true_width);
            first = true_width.front();
        } else {
            EntityPtr line = polyline(style, points, geometry.line_bulges);
            line->lineweight = style.lineweight;
            line->linetype = style.linetype;
            entities.push_back(line);
            first = line;
        }
        const bool fence = code == "OTOO" || code == "OTOB" || code == "OTOF";
        const bool other =
            code == "OTKZ" || code == "OTKB" || code == "OTKL" || code == "OTSW" || code == "OTKT";
        // This test stands outside the true-width choice, so marks are added to either form and
        // laid along the original points.
        if (fence || other) {
            for (const EntityPtr& entity :
                 decorations.bdot_linear_decorations(importer, code, points, style.layer,
                                                     style.color, geometry.line_bulges, false)) {
                // Marks of the fence codes also take the object's code; for the other group
                // gml_code stays as the generator left it.
                if (fence) {
                    entity->gml_code = code;
                }
                mark_decoration(*entity);
                entities.push_back(entity);
            }
        }
    }

    // Members repeat the choice made for the main curve, but first is not reassigned here, so the
    // whole object keeps one leading entity.
    for (const auto& [member_points, member_bulges] : geometry.members) {
        if (band) {
            EntityPtr member = polyline(style, member_points, member_bulges);
            member->lineweight = 0;
            member->linetype = style.linetype;
            member->is_decoration = true;
            member->decoration_of = first;
            member->technical_role = "gml_multicurve_member";
            member->gml_code = code;
            entities.push_back(member);
            for (const EntityPtr& entity :
                 band_symbol(importer, style, member_points, member_bulges)) {
                mark_decoration(*entity);
                entity->decoration_of = first;
                entities.push_back(entity);
            }
            continue;
        }
        const EntityList true_width = importer._convert_gesut_dimensioned_curve(
            code, member_points, style.layer, style.color, style.lineweight, style.linetype, obj,
            member_bulges);
        if (!true_width.empty()) {
            // The front entity stands for the member's line and gets the member role; the rest of
            // its true-width form is tied to first without that role.
            true_width.front()->technical_role = "gml_multicurve_member";
            for (const EntityPtr& entity : true_width) {
                mark_decoration(*entity);
                entity->decoration_of = first;
                entities.push_back(entity);
            }
            continue;
        }
        EntityPtr member = polyline(style, member_points, member_bulges);
        member->lineweight = style.lineweight;
        member->linetype = style.linetype;
        member->is_decoration = true;
        member->decoration_of = first;
        member->technical_role = "gml_multicurve_member";
        member->gml_code = code;
        entities.push_back(member);
        if (GmlFileImporter::BDOT_LINEAR_DECORATION_CODES.contains(code)) {
            for (const EntityPtr& entity :
                 decorations.bdot_linear_decorations(importer, code, member_points, style.layer,
                                                     style.color, member_bulges, false)) {
                entity->gml_code = code;
                mark_decoration(*entity);
                entity->decoration_of = first;
                entities.push_back(entity);
            }
        }
    }
    return entities;
}

} // namespace kal::sketchboard::feature_bridge::detail
