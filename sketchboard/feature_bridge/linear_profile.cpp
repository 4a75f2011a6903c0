// The profile of a utility line drawn or edited in the drawing: a cable
// duct's axis with its band, a pipe of a true-width code drawn at its real
// width (or as a plain line of its recorded style), curve by curve over the
// entity's own line and the further members stored at import.

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "common/core/plugin.hpp"
#include "common/value/py.hpp"
#include "host/topo_symbology/topo_symbology.hpp"
#include "sketchboard/feature_bridge/detail/bands.hpp"
#include "sketchboard/feature_bridge/detail/codes.hpp"
#include "sketchboard/feature_bridge/detail/conversion.hpp"
#include "sketchboard/feature_bridge/detail/overhead_axis.hpp"
#include "sketchboard/feature_bridge/detail/sketch_services.hpp"

namespace kal::sketchboard::feature_bridge::detail {

namespace {

namespace ts = kal::host::topo_symbology;

/// A whole number of a number (truncated) or of a text holding one; 0 for
/// anything else.
int whole_number(const kal::Value& value) {
    // Rejects other kinds before the conversion is tried; a bool is let through and converted like
    // a number.
    if (!value.is_str() && value.kind() != kal::ValueKind::Int &&
        value.kind() != kal::ValueKind::Float && !value.is_bool()) {
        return 0;
    }
    try {
        const std::int64_t number = kal::py::py_int(value);
        // The range is tested while the number is still 64 bits wide, so 3000000000 becomes 0
        // instead of a wrapped int.
        if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max()) {
            return 0;
        }
        return static_cast<int>(number);
    } catch (const kal::Error&) {
        // A value that is not a whole number counts as 0.
        return 0;
    }
}

// Layer, colour and code are not set here; regenerate_linear_profile fills them in for the
// entities it returns.
EntityPtr plain_line(const Points& points, const Bulges& bulges, int lineweight) {
    EntityPtr line = kal::host::sheet_items::make_entity();
    line->entity_type = "LWPOLYLINE";
    line->points = points;
    line->bulges = bulges;
    line->lineweight = lineweight;
    return line;
}

} // namespace

// Settles one lineweight and linetype for the object, then builds the profile of its own line and
// of each stored member in turn. The entity itself is updated to act as the first curve's axis,
// and the returned list holds just the additional entities, all flagged as decorations.
EntityList regenerate_linear_profile(const GmlFileImporter& importer, DxfEntity& entity) {
    // When the entity has no filled attribute map, a separate empty one is used, so the lookups
    // and writes below need no special case.
    const bool own_map = entity.gml_attributes.is_map() && entity.gml_attributes.size() > 0;
    kal::Value detached = kal::Value::map();
    kal::Value& attributes = own_map ? entity.gml_attributes : detached;

    // Members with fewer than two points are dropped here; the entity's own line comes first and
    // is not tested.
    const std::vector<std::pair<Points, Bulges>> curves = entity_curve_parts(entity, attributes, 2);

    const std::string& code = entity.gml_code;
    const auto symbology = kal::plugin::require_module<ts::Api>(ts::MODULE_NAME);
    // The weight is the first positive value among the recorded attribute, the entity and the
    // code's style, with 18 as the last resort. A missing attribute, an entity weight of 0 and a
    // style of 0 thus give 18.
    int lineweight = whole_number(attributes.get_or("_cad_dimension_lineweight"));
    if (lineweight <= 0) {
        lineweight = entity.lineweight;
    }
    if (lineweight <= 0) {
        const int styled = symbology->get_dxf_lineweight(code);
        lineweight = styled != 0 ? styled : 18;
    }
    std::string linetype = map_entry_text(attributes, "_cad_dimension_linetype");
    if (linetype.empty()) {
        linetype = entity.linetype;
    }
    if (linetype.empty()) {
        linetype = symbology->get_dxf_linetype(code);
    }
    if (linetype.empty()) {
        linetype = "CONTINUOUS";
    }

    // Records the settled style while it is still known. The loop below may overwrite
    // entity.lineweight with that of the generated axis, and the next run reads these attributes
    // before the entity's own fields.
    if (GmlFileImporter::GESUT_DIMENSION_EDGE_CODES.contains(code)) {
        attributes.set("_cad_dimension_lineweight", lineweight);
        attributes.set("_cad_dimension_linetype", linetype);
        // Values written to the separate map reach the entity only through this assignment.
        if (!own_map) {
            entity.gml_attributes = attributes;
        }
    }

    // The importer's conversion expects an object record, so the attributes are wrapped in one
    // that is otherwise left at its defaults.
    GMLObject record;
    record.attributes = attributes;
    EntityList result;
    for (std::size_t k = 0; k < curves.size(); ++k) {
        const auto& [points, bulges] = curves[k];
        EntityList made;
        if (code == "SUKL") {
            made.push_back(plain_line(points, bulges, 0));
            append(made, generate_sukl_decoration(importer, points, entity.layer, entity.color,
                                                  false, bulges));
        } else {
            made = importer._convert_gesut_dimensioned_curve(
                code, points, entity.layer, entity.color, lineweight, linetype, record, bulges);
            // The fallback means made holds at least one entity from here on, which the calls to
            // front() below depend on.
            if (made.empty()) {
                EntityPtr line = plain_line(points, bulges, lineweight);
                line->linetype = linetype;
                made.push_back(line);
            }
        }
        // The entity already stands for the first curve's line, so it takes over the weight and
        // axis flag of the generated front, which is then removed to avoid a second copy. For
        // later curves the front stays and is given the member role.
        if (k == 0) {
            entity.lineweight = made.front()->lineweight;
            entity.is_gesut_dimension_axis = made.front()->is_gesut_dimension_axis;
            made.erase(made.begin());
        } else {
            made.front()->technical_role = "gml_multicurve_member";
        }
        for (const EntityPtr& e : made) {
            e->layer = entity.layer;
            e->color = entity.color;
            e->gml_code = code;
            e->gml_attributes = attributes;
            e->is_decoration = true;
            result.push_back(e);
        }
    }
    return result;
}

EntityList SketchDecorationServices::regenerate_linear_profile(GmlFileImporter& importer,
                                                               DxfEntity& entity) const {
    return detail::regenerate_linear_profile(importer, entity);
}

} // namespace kal::sketchboard::feature_bridge::detail
