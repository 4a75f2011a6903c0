// The presentation of a BDOT500 line drawn or edited in the drawing: the
// further member lines as stored at import, and the marks or band along the
// entity's line and along every member.

#include "sketchboard/feature_bridge/detail/linear_regeneration.hpp"

#include <string>
#include <utility>
#include <vector>

#include "common/core/plugin.hpp"
#include "host/arc_vertices/arc_vertices.hpp"
#include "sketchboard/feature_bridge/detail/bands.hpp"
#include "sketchboard/feature_bridge/detail/codes.hpp"
#include "sketchboard/feature_bridge/detail/conversion.hpp"
#include "sketchboard/feature_bridge/detail/decorations.hpp"
#include "sketchboard/feature_bridge/detail/linear_marks.hpp"
#include "sketchboard/feature_bridge/detail/overhead_axis.hpp"

namespace kal::sketchboard::feature_bridge::detail {

namespace {

namespace av = kal::host::arc_vertices;

// Rebuilds what surrounds a drawn line from its present geometry and stored attributes.
// entity_curve_parts lists the curves, the entity's own first, and curve_member_part turns the
// stored form of the others into points and bulges. regenerate_bdot_linear settles the entity's
// style, then walks that list, adding a line for each further curve and a band or marks along
// every curve. It changes the entity in place and returns only new entities. The style must be
// settled before the walk, because member lines copy it.
bool is_continuous_code(const std::string& code) {
    return code == "OTOO" || code == "OTKB" || code == "OTKL" || code == "OTKT" || code == "OTSW";
}

// Sends segment coordinates through the same swapped_pairs as plain coordinates, so both stored
// forms of a member end in the same axis order. The result is a list of tuples because it goes
// back into a segment map.
kal::Value swapped_coords(const kal::Value& coords) {
    kal::Value out = kal::Value::list();
    for (const auto& [x, y] : swapped_pairs(coords)) {
        out.push_back(kal::Value::tuple({x, y}));
    }
    return out;
}

} // namespace

// Reads one stored member. Segments, which can describe arcs, win over plain coords; a value that
// is not a map, or a map with neither entry, gives an empty part.
std::pair<Points, Bulges> curve_member_part(const kal::Value& member) {
    std::pair<Points, Bulges> part;
    const kal::Value* coords = member.is_map() ? member.find("coords") : nullptr;
    if (coords != nullptr && !coords->is_none()) {
        part.first = swapped_pairs(*coords);
    }
    const kal::Value* segments = member.is_map() ? member.find("segments") : nullptr;
    // An empty segments list does not count, so points already read from coords are kept in that
    // case.
    if (segments != nullptr && segments->is_sequence() && segments->size() > 0) {
        kal::Value maps = kal::Value::list();
        for (const kal::Value& segment : *segments) {
            kal::Value copy = segment;
            if (copy.is_map()) {
                const kal::Value* own = copy.find("coords");
                // A segment map without usable coords gets an empty list, so the key is present in
                // each map handed on. Segments that are not maps pass through unchanged.
                copy.set("coords", own != nullptr && !own->is_none() ? swapped_coords(*own)
                                                                     : kal::Value::list());
            }
            maps.push_back(std::move(copy));
        }
        auto [points, bulges] = kal::plugin::require_module<av::Api>(av::MODULE_NAME)
                                    ->gml_segmented_polyline_points_and_bulges(maps);
        // Replaces points and bulges together, since the bulges belong to the vertices built from
        // the segments and not to those from coords.
        part = {std::move(points), std::move(bulges)};
    }
    return part;
}

std::vector<std::pair<Points, Bulges>> entity_curve_parts(const DxfEntity& entity,
                                                          const kal::Value& attributes,
                                                          std::size_t min_member_points) {
    // The entity's present geometry is the first part whatever its size, so callers can treat
    // index 0 as the entity itself.
    std::vector<std::pair<Points, Bulges>> parts = {{entity.points, entity.bulges}};
    const kal::Value* members =
        attributes.is_map() ? attributes.find("_gml_curve_members") : nullptr;
    if (members != nullptr && members->is_sequence()) {
        // Starts at 1 because the entity's own line stands in for stored member 0, which keeps an
        // edited shape from being replaced by the imported one. Three stored members give at most
        // three parts.
        for (std::size_t k = 1; k < members->size(); ++k) {
            auto part = curve_member_part(members->at(k));
            if (part.first.size() >= min_member_points) {
                parts.push_back(std::move(part));
            }
        }
    }
    return parts;
}

EntityList regenerate_bdot_linear(const GmlFileImporter& importer, DxfEntity& entity) {
    const bool own_map = entity.gml_attributes.is_map() && entity.gml_attributes.size() > 0;
    kal::Value detached = kal::Value::map();
    kal::Value& attributes = own_map ? entity.gml_attributes : detached;

    const std::vector<std::pair<Points, Bulges>> parts = entity_curve_parts(entity, attributes);
    const std::string code = entity.gml_code;
    // Done before the loop because member lines copy entity.linetype. The dash components are
    // emptied along with it, so no old pattern is left beside the continuous type.
    if (is_continuous_code(code)) {
        entity.linetype = "CONTINUOUS";
        entity.linetype_components = kal::Value::list();
        attributes.set("_cad_linear_decorations_managed", true);
    }
    const bool band = GmlFileImporter::BDOT_BAND_CODES.contains(code);
    // A band is drawn by its generated symbol, so the axis weight is set to 0 here, and member
    // lines then take the same 0.
    if (band) {
        entity.lineweight = 0;
    }
    EntityList result;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        const auto& [points, bulges] = parts[k];
        // Part 0 is the entity, which is already in the drawing, so it gets marks but no second
        // line.
        if (k >= 1) {
            EntityPtr member = new_entity("LWPOLYLINE", entity.layer, entity.color);
            member->points = points;
            member->bulges = bulges;
            member->lineweight = entity.lineweight;
            member->linetype = entity.linetype;
            member->technical_role = "gml_multicurve_member";
            result.push_back(member);
        }
        // Band codes go to the band generator and the rest to the mark dispatch, which returns an
        // empty list for a code without an entry.
        append(result,
               band ? generate_band_decorations(importer, code, points, entity.layer, entity.color,
                                                entity.is_closed, false, bulges)
                    : bdot_linear_decorations(importer, code, points, entity.layer, entity.color,
                                              bulges, entity.is_closed));
    }
    // Taken after the style block, so the new entities also carry the managed flag where it was
    // set; interior_rings is left out of what they receive.
    kal::Value copy = attributes;
    copy.erase("interior_rings");
    for (const EntityPtr& e : result) {
        e->is_decoration = true;
        e->gml_code = code;
        e->gml_attributes = copy;
    }
    return result;
}

} // namespace kal::sketchboard::feature_bridge::detail
