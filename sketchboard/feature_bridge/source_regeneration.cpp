// Multi-part sources: the register object of an edited entity rebuilt from
// its attribute map and outline (a multipoint, or several surfaces whose
// first one was edited) and converted again; its entities come back as
// decorations of the edited entity.

#include <string>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "host/feature_code_tables/feature_code_tables.hpp"
#include "sketchboard/feature_bridge/detail/codes.hpp"
#include "sketchboard/feature_bridge/detail/conversion.hpp"

namespace kal::sketchboard::feature_bridge {

namespace {

namespace rf = kal::host::register_features;

/// Drawing points as register pairs (northing first).
kal::Value register_pairs(const std::vector<PointXY>& points) {
    kal::ValueList pairs;
    for (const auto& [x, y] : points) {
        pairs.push_back(kal::Value::tuple({y, x}));
    }
    return kal::Value::list(std::move(pairs));
}

} // namespace

// Works in three steps: find the register class for the object code, fill a new object from the
// attribute map and the edited outline, and convert it like an imported one. Of the converted
// entities, the first that is no decoration is left out and the rest are returned. The entity
// itself is only read.
EntityList GmlFileImporter::_regenerate_source_multipart(const DxfEntity& entity) {
    namespace fct = kal::host::feature_code_tables;
    const auto tables = kal::plugin::require_module<fct::Api>(fct::MODULE_NAME);
    const auto& code_to_type = tables->CODE_TO_OBJECT_TYPE();
    const auto found = code_to_type.find(entity.gml_code);
    const std::string class_name = found == code_to_type.end() ? std::string() : found->second;
    const auto features = kal::plugin::require_module<rf::Module>(rf::MODULE_NAME);
    // An unknown code, or a class that the module does not have, gives an empty list and no error.
    if (class_name.empty() || !features->has(class_name)) {
        return {};
    }
    GMLObjectPtr obj;
    try {
        obj = GMLObject::make(class_name);
    } catch (const kal::ValueError&) {
        // A name of the module that is no register class.
        return {};
    }
    // Values copy on write: what is set here never reaches the entity.
    obj->attributes = entity.gml_attributes.is_map() ? entity.gml_attributes : kal::Value::map();
    for (const auto& [key, value] : obj->attributes.as_map()) {
        // Keys with a leading underscore and undeclared names stay in the attribute map only; the
        // others also become fields of the object.
        if (!key.starts_with("_") && obj->is_declared_field(key)) {
            obj->set_field(key, value);
        }
    }
    obj->coordinates.clear();
    for (const auto& [x, y] : entity.points) {
        // Drawing points hold x first and the register object holds northing first, so (20, 10) is
        // stored as (10, 20).
        obj->coordinates.emplace_back(y, x);
    }
    obj->geometry_type = rf::GeometryType::POLYGON;

    if (detail::is_text(obj->attributes.get_or("_cad_source_geometry_wrapper"), "MultiPoint")) {
        obj->set_field("gml_geom_wrapper", "MultiPoint");
    } else {
        // Enrichment comes here only with a MultiPoint mark or with several parts, so this guards
        // direct calls for an entity that has neither.
        if (!obj->attributes.contains("_gml_surface_parts")) {
            throw kal::KeyError("Brak części powierzchni (_gml_surface_parts) obiektu " +
                                entity.gml_code);
        }
        kal::Value parts = obj->attributes.get_or("_gml_surface_parts");
        if (parts.is_sequence() && !parts.empty() && parts.at(0).is_map()) {
            kal::ValueList items(parts.begin(), parts.end());
            // Only the first part takes the edited outline; the other parts keep their stored
            // geometry.
            kal::Value first = items.front();
            first.set("coordinates", register_pairs(entity.points));
            kal::ValueList holes;
            const kal::Value rings = obj->attributes.get_or("interior_rings", kal::Value::list());
            if (rings.is_sequence()) {
                for (const kal::Value& ring : rings) {
                    std::vector<PointXY> hole;
                    if (ring.is_sequence()) {
                        for (const kal::Value& point : ring) {
                            // Points that are no number pair are left out, and a ring that is no
                            // sequence becomes an empty hole, so the number of holes matches the
                            // number of rings.
                            if (const auto pair = detail::number_pair(point)) {
                                hole.push_back(*pair);
                            }
                        }
                    }
                    holes.push_back(register_pairs(hole));
                }
            }
            first.set("interior_rings", kal::Value::list(std::move(holes)));
            // The part was changed as a copy, so it has to go back into the list, and the list
            // into the attributes, before the conversion reads them.
            items.front() = first;
            obj->attributes.set("_gml_surface_parts", kal::Value::list(std::move(items)));
        }
    }

    const std::size_t refused = refused_mark_runs();
    const EntityList converted = _convert_object(*obj, {}, {}, {}, {});
    if (refused_mark_runs() != refused) {
        _presentation_warning(*obj, DECORATION_MARKS_OVER_LIMIT);
    }
    EntityList result;
    bool main_skipped = false;
    for (const EntityPtr& made : converted) {
        // The edited entity already stands for the first main entity, which would otherwise be
        // drawn twice. From a decoration, outline A and outline B, the decoration and B remain.
        if (!main_skipped && !made->is_decoration) {
            main_skipped = true;
            continue;
        }
        made->is_decoration = true;
        made->gml_code = entity.gml_code;
        // Layer and colour of the edited entity replace those chosen by the conversion, so the
        // parts match what the user sees.
        made->layer = entity.layer;
        made->color = entity.color;
        result.push_back(made);
    }
    return result;
}

} // namespace kal::sketchboard::feature_bridge
