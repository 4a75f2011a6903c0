// The conversion of one register object into drawing entities: the style
// look-ups, the dispatch by geometry kind and the finishing steps that give
// every entity its code, geometry word, attribute map and decoration link.

#include "sketchboard/feature_bridge/detail/conversion.hpp"

#include <string>
#include <string_view>
#include <vector>

#include "common/core/plugin.hpp"
#include "common/value/py.hpp"
#include "host/fill_void_cleanup/fill_void_cleanup.hpp"
#include "host/map_ratio/map_ratio.hpp"
#include "sketchboard/feature_bridge/detail/codes.hpp"
#include "sketchboard/feature_bridge/detail/decorations.hpp"
#include "sketchboard/feature_bridge/feature_bridge.hpp"

namespace kal::sketchboard::feature_bridge {

namespace rf = kal::host::register_features;

namespace {

bool is_line(const DxfEntity& entity) {
    return entity.entity_type == "LINE" || entity.entity_type == "LWPOLYLINE";
}

// Members of a multi-part curve carry the decoration flag yet are drawn as lines of the object, so
// the line rules in the finishing steps must reach them as well.
bool main_line_or_member(const DxfEntity& entity) {
    return !entity.is_decoration || entity.technical_role == "gml_multicurve_member";
}

kal::Value version_context(const rf::GMLObject& obj) {
    return kal::Value::map({{"start_wersja_obiekt", obj.start_wersja_obiekt},
                            {"wersja_id", obj.wersja_id},
                            {"start_obiekt", obj.start_obiekt},
                            {"koniec_wersja_obiekt", obj.koniec_wersja_obiekt},
                            {"koniec_obiekt", obj.koniec_obiekt}});
}

// An unset type compares unequal to all three values and gives an empty word; the finishing loop
// then leaves gml_geometry as the converter set it.
std::string_view geometry_word(const std::optional<rf::GeometryType>& type) {
    if (type == rf::GeometryType::POINT) {
        return "point";
    }
    if (type == rf::GeometryType::CURVE) {
        return "line";
    }
    if (type == rf::GeometryType::POLYGON) {
        return "polygon";
    }
    return {};
}

// The order matters: part_object copies the first five keys from the part and must not reach the
// last. That one, the list of parts, is stripped from the copy and not put back, so
// _convert_object sees a single surface and the recursion ends. A new key that parts carry
// themselves belongs before it, with the count in part_object raised.
constexpr std::string_view kPartKeys[] = {"_gml_exterior_segments",  "_gml_exterior_segment_type",
                                          "_gml_exterior_arc_num",   "_gml_interior_segments",
                                          "_gml_surface_patch_type", "_gml_surface_parts"};

bool is_part_key(std::string_view key) {
    for (std::string_view part_key : kPartKeys) {
        if (key == part_key) {
            return true;
        }
    }
    return false;
}

/// A copy of the object standing for one surface part: the part's outline
/// and holes, and the object's attributes without its part keys, then the
/// part's wrapper and the part's own ring keys.  Throws TypeError for a part
/// that is no map.
rf::GMLObject part_object(const rf::GMLObject& obj, const kal::Value& part) {
    if (!part.is_map()) {
        throw kal::TypeError("czesc powierzchni nie jest slownikiem: " + kal::py::py_repr(part));
    }
    rf::GMLObject copy(obj);
    copy.coordinates.clear();
    // The pair is stored with its members exchanged, so x = 3, y = 7 goes in as (7, 3). The holes
    // below must use the same order, or they would fall outside their outline.
    for (const auto& [x, y] : detail::swapped_pairs(part.get_or("coordinates"))) {
        copy.coordinates.emplace_back(y, x);
    }
    // The rings copied from the whole object are cleared even when the part has no holes of its
    // own; otherwise the part would inherit holes that belong to its neighbours.
    copy.interior_rings.clear();
    const kal::Value holes = part.get_or("interior_rings");
    if (kal::py::truthy(holes) && holes.is_sequence()) {
        for (const kal::Value& ring : holes) {
            rf::CoordinateList coords;
            for (const auto& [x, y] : detail::swapped_pairs(ring)) {
                coords.emplace_back(y, x);
            }
            copy.interior_rings.push_back(std::move(coords));
        }
    }
    kal::Value part_attrs = kal::Value::map();
    for (const auto& [key, value] : detail::attribute_map(obj).as_map()) {
        if (!is_part_key(key)) {
            part_attrs.set(key, value);
        }
    }
    const kal::Value wrapper = part.get_or("wrapper");
    // Set after the copying loop, so the part's wrapper replaces the one taken over from the whole
    // object.
    part_attrs.set("_gml_polygon_wrapper",
                   kal::py::truthy(wrapper) ? wrapper : kal::Value("Polygon"));
    for (std::size_t k = 0; k < 5; ++k) {
        // A key that the part lacks stays absent. The whole object's value was filtered out above
        // and would describe another outline.
        if (const kal::Value* value = part.find(kPartKeys[k])) {
            part_attrs.set(std::string(kPartKeys[k]), *value);
        }
    }
    copy.attributes = std::move(part_attrs);
    return copy;
}

} // namespace

// Runs in a fixed order: style and geometry, converter by geometry type, finishing, overhead axes,
// links to the main entity, cleanup of patterns in holes, further surface parts. It calls itself
// for objects of several parts, once for each part drawn.
EntityList GmlFileImporter::_convert_object(const GMLObject& obj, const ColorTable& gesut_colors,
                                            const ColorTable& bdot_colors,
                                            const ColorTable& egib_colors,
                                            const WidthTable& line_widths_mm) {
    const kal::Value& attrs = detail::attribute_map(obj);
    const kal::Value parts = attrs.get_or("_gml_surface_parts");
    // A list with one part isn't split: the object is then drawn from its own geometry. Two parts
    // or more take the early return for OT_ and GES_ types and the loop at the end for EGB_ types;
    // other types are drawn without regard to the list.
    const bool several_parts = kal::py::truthy(parts) && parts.is_sequence() && parts.size() >= 2;
    if (several_parts &&
        (obj.object_type.starts_with("OT_") || obj.object_type.starts_with("GES_"))) {
        return _convert_surface_parts(obj, parts, gesut_colors, bdot_colors, egib_colors,
                                      line_widths_mm);
    }

    detail::ObjectStyle style;
    style.layer = _get_layer_name(obj);
    style.color = _get_aci_color(obj, gesut_colors, bdot_colors, egib_colors);
    style.lineweight = _get_lineweight(obj, line_widths_mm);
    style.linetype = _get_linetype(obj);
    style.gml_code = std::as_const(*this)._get_gml_code(obj);
    // A reference into style, not a copy, so it would follow any later change to style.gml_code.
    const std::string& code = style.gml_code;

    const DrawingGeometry geometry = _prepare_drawing_geometry(obj);

    EntityList entities;
    if (obj.geometry_type == rf::GeometryType::POINT) {
        // A point object without usable coordinates yields no entities; the steps below then run
        // over an empty list.
        if (!geometry.points.empty()) {
            detail::append(entities,
                           _convert_point_to_symbol(obj, geometry.points.front(), style.layer,
                                                    style.color, gesut_colors));
        }
    } else if (obj.geometry_type == rf::GeometryType::CURVE) {
        entities = detail::convert_curve(*this, obj, style, geometry);
    } else if (obj.geometry_type == rf::GeometryType::POLYGON) {
        if (detail::field_is(obj, "gml_geom_wrapper", "MultiPoint")) {
            entities = detail::convert_multipoint(*this, obj, style, geometry.points, gesut_colors);
        } else {
            entities = detail::convert_polygon(*this, obj, style, geometry);
        }
        const detail::DecorationServices& decorations = detail::decoration_services();
        // The ticks are added before the finishing loop so that they get the code, geometry word
        // and attributes like the outline they belong to.
        if (obj.is_a("OT_Skarpa")) {
            detail::append(entities, decorations.convert_skarpa_ticks(*this, obj, style.layer));
        }
        if (obj.is_a("OT_Wody") && obj.offers_compute_ticks()) {
            detail::append(entities,
                           decorations.convert_wody_ticks(*this, obj, style.layer, style.color));
        }
    }

    // Finishing.
    const kal::Value collected = _collect_all_attributes(obj);
    const std::string_view word = geometry_word(obj.geometry_type);
    // Both conditions must hold: a listed code without a dimension value is finished as an
    // ordinary object, and the map ratio module isn't asked for its key.
    const bool dimensioned =
        GESUT_DIMENSION_EDGE_CODES.contains(code) && _get_gesut_dimension_mm(obj).has_value();
    std::string mline_key;
    if (dimensioned) {
        namespace mr = kal::host::map_ratio;
        mline_key =
            kal::plugin::require_module<mr::Api>(mr::MODULE_NAME)->NATIVE_MLINE_SCALE_FACTOR_KEY;
    }
    const bool versioned = code == "SUEP" || code == "SUTP" || code == "SUPP";
    const bool forced_continuous =
        code == "OTOO" || code == "OTKB" || code == "OTKL" || code == "OTKT" || code == "OTSW";
    for (const EntityPtr& entity : entities) {
        if (!code.empty()) {
            entity->gml_code = code;
        }
        if (!word.empty()) {
            entity->gml_geometry = std::string(word);
        }
        // This replaces the entity's whole map, so the settings and removals for single entities
        // have to come after it.
        entity->gml_attributes = collected;
        if (dimensioned) {
            entity->gml_attributes.set(mline_key, _symbol_factor());
        }
        // The axis keeps the object's line style in its attributes, apart from the linetype and
        // lineweight it is drawn with.
        if (entity->is_gesut_dimension_axis) {
            entity->gml_attributes.set("_cad_dimension_lineweight", style.lineweight);
            entity->gml_attributes.set("_cad_dimension_linetype", style.linetype);
        }
        if (versioned) {
            entity->gml_attributes.set("_cad_source_version_context", version_context(obj));
        }
        if (entity->is_decoration) {
            entity->gml_attributes.erase("interior_rings");
        }
        // The dash components are emptied together with the name, so no pattern is left behind
        // under a continuous linetype. Ticks and other plain decorations keep their own.
        if (forced_continuous && is_line(*entity) && main_line_or_member(*entity)) {
            entity->linetype = "CONTINUOUS";
            entity->linetype_components = kal::Value::list();
        }
    }

    if (code == "SUEP" || code == "SUTP") {
        // The walk goes over a copy because append grows entities, which could invalidate the
        // iterators or bring the new entities into the walk. These come after the finishing loop
        // and keep the code and attributes that prepare_overhead_axis gave them, but they are in
        // time for the linking below.
        const EntityList walked = entities;
        for (const EntityPtr& entity : walked) {
            if (is_line(*entity) && main_line_or_member(*entity) &&
                !entity->is_gesut_dimension_axis) {
                detail::append(entities, detail::decoration_services().prepare_overhead_axis(
                                             *this, *entity, obj));
            }
        }
    }

    // The first entity that isn't a decoration stands for the object. If there is none, nothing is
    // linked and the source XML attributes stay where they are.
    EntityPtr main_entity;
    for (const EntityPtr& entity : entities) {
        if (!entity->is_decoration) {
            main_entity = entity;
            break;
        }
    }
    if (main_entity) {
        for (const EntityPtr& entity : entities) {
            if (entity->is_decoration) {
                entity->decoration_of = main_entity;
                // The source XML is taken off the decorations, so it stays with the main geometry
                // and isn't repeated on each tick or stroke.
                entity->gml_attributes.erase(rf::SOURCE_FEATURE_XML_ATTR);
                entity->gml_attributes.erase(rf::SOURCE_PRESENTATION_XMLS_ATTR);
            }
        }
    }

    namespace fv = kal::host::fill_void_cleanup;
    // Works on this object's own entities. Further surface parts join the list later, having gone
    // through the same step in their own _convert_object call.
    kal::plugin::require_module<fv::Api>(fv::MODULE_NAME)
        ->remove_surface_patterns_in_holes(entities, std::nullopt);

    // An EGiB object keeps its own geometry as the main entity (the export
    // and the check of an edited multi-part object read that one); its
    // further surface parts are drawn beside it as members, so that the
    // surveyor sees the whole object.
    if (several_parts && main_entity && obj.object_type.starts_with("EGB_")) {
        // Starts at 1 because the object's own geometry, drawn above, stands for the first part.
        // With three parts, parts 1 and 2 are added here.
        for (std::size_t number = 1; number < parts.size(); ++number) {
            const kal::Value& part = parts.at(number);
            // Tested here because part_object throws TypeError for such a part, which would lose
            // the entities already made.
            if (!part.is_map()) {
                // Not drawable; the object itself is drawn already.
                continue;
            }
            const EntityList part_entities = _convert_object(
                part_object(obj, part), gesut_colors, bdot_colors, egib_colors, line_widths_mm);
            for (const EntityPtr& entity : part_entities) {
                if (!entity->is_decoration) {
                    entity->technical_role = "gml_multisurface_member";
                    entity->is_decoration = true;
                }
                // The inner call linked the part's decorations to the part's own main entity,
                // which has just become a decoration itself. Linking them again keeps all of them
                // on the one main entity of the object.
                entity->decoration_of = main_entity;
                entity->gml_attributes.erase(rf::SOURCE_FEATURE_XML_ATTR);
                entity->gml_attributes.erase(rf::SOURCE_PRESENTATION_XMLS_ATTR);
                entities.push_back(entity);
            }
        }
    }
    return entities;
}

// Draws the parts as separate pieces and joins them under one main entity. With three plain
// polygons the first becomes the main entity and the other two its members. A part that is no map
// throws out of the whole conversion.
EntityList GmlFileImporter::_convert_surface_parts(const GMLObject& obj, const kal::Value& parts,
                                                   const ColorTable& gesut_colors,
                                                   const ColorTable& bdot_colors,
                                                   const ColorTable& egib_colors,
                                                   const WidthTable& line_widths_mm) {
    EntityList result;
    EntityPtr main_entity;
    std::size_t number = 0;
    for (const kal::Value& part : parts) {
        const GMLObject piece = part_object(obj, part);
        const EntityList part_entities =
            _convert_object(piece, gesut_colors, bdot_colors, egib_colors, line_widths_mm);
        // The main entity comes from the first part that yields something other than a decoration,
        // which need not be the first in the list. It takes the attributes collected from the
        // whole object in place of those of its piece.
        if (!main_entity) {
            for (const EntityPtr& entity : part_entities) {
                if (!entity->is_decoration) {
                    main_entity = entity;
                    main_entity->gml_attributes = _collect_all_attributes(obj);
                    break;
                }
            }
        }
        for (const EntityPtr& entity : part_entities) {
            // Entities of the first part stay as they are. The comparison with main_entity matters
            // when the first part gave only decorations: the main entity then comes from a later
            // part and mustn't be turned into a member of itself.
            if (number != 0 && !entity->is_decoration && entity != main_entity) {
                entity->technical_role = "gml_multisurface_member";
                entity->is_decoration = true;
            }
            // Runs after the demotion above, so new members are linked too, and the decorations of
            // a later piece move from that piece's main entity to the common one.
            if (entity->is_decoration && main_entity) {
                entity->decoration_of = main_entity;
            }
            result.push_back(entity);
        }
        ++number;
    }
    return result;
}

} // namespace kal::sketchboard::feature_bridge
