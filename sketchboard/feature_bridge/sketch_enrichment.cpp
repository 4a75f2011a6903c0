// Sketch enrichment: the presentation of an entity that the user drew,
// edited or clipped, re-created from its object code with the operations the
// conversion uses (decorations, labels of utility polygons, regenerated
// lines and parts, a few style fields of the entity itself).

#include <algorithm>
#include <cctype>
#include <exception>
#include <optional>
#include <string>

#include "common/core/plugin.hpp"
#include "common/value/py.hpp"
#include "host/fill_void_cleanup/fill_void_cleanup.hpp"
#include "host/map_ratio/map_ratio.hpp"
#include "sketchboard/feature_bridge/detail/area_marks.hpp"
#include "sketchboard/feature_bridge/detail/codes.hpp"
#include "sketchboard/feature_bridge/detail/conversion.hpp"
#include "sketchboard/feature_bridge/detail/decorations.hpp"
#include "sketchboard/feature_bridge/detail/sketch_services.hpp"
#include "sketchboard/feature_bridge/detail/sketched_areas.hpp"

namespace kal::sketchboard::feature_bridge {

namespace {

using detail::Points;
using detail::vertex_mean;

// Rebuilds the decorations and labels of one drawn entity and adjusts a few of its own style
// fields. enrich_sketched_entity takes a snapshot, lets _enrich_sketched_impl choose the branch by
// object code, closedness and attributes, then links the results to the entity and runs the hole
// cleanup over them. Closed shapes that no earlier branch has claimed end in
// sketched_area_decorations. The entity is changed in place along the way, so an exception puts
// the snapshot back before it travels on. Marks refused for their number show up only as a change
// of the importer's counter.
std::string lower_ascii(std::string text) {
    // The parameter is unsigned char because tolower is undefined for negative values, which bytes
    // of non-ASCII text can be where char is signed.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

/// The text of an attribute, or `fallback` when it is missing, none or empty.
std::string attr_text(const kal::Value& attrs, std::string_view key, const std::string& fallback) {
    const kal::Value value = attrs.get_or(key);
    if (value.is_none() || (value.is_str() && value.as_str().empty())) {
        return fallback;
    }
    // A value that is not a text, such as a number, comes back as its printed form, so callers can
    // compare texts throughout.
    return kal::py::py_str(value);
}

bool is_stair_code(const std::string& code) {
    return code == "OTBS" || code == "OTKS" || code == "EGBS";
}

// The entities are shared, not copied: the code and the decoration flag are written into the
// objects that the generator returned. The list must hold no null pointers.
void stamp_into(EntityList& out, const EntityList& more, const std::string& code) {
    for (const EntityPtr& entity : more) {
        entity->gml_code = code;
        entity->is_decoration = true;
        out.push_back(entity);
    }
}

/// The stairs' direction line in drawing axes: empty as soon as one item is
/// not a pair of numbers (or numeric texts).
Points stair_direction(const kal::Value& attrs) {
    Points points;
    const kal::Value direction = attrs.get_or("polilinia_kierunkowa", kal::Value::list());
    if (!direction.is_sequence()) {
        return points;
    }
    for (const kal::Value& item : direction) {
        if (!item.is_sequence() || item.size() < 2) {
            // One bad item discards the points gathered so far, since a line with a gap would
            // point the wrong way. The caller then sees fewer than two points and draws no
            // directed fill.
            return {};
        }
        const auto north = kal::py::float_or_none(item.at(0));
        const auto east = kal::py::float_or_none(item.at(1));
        if (!north || !east) {
            return {};
        }
        // Items hold northing first, while drawing points hold x, the easting, first: the item
        // (10, 20) becomes the point (20, 10).
        points.emplace_back(*east, *north);
    }
    return points;
}

/// The style fields and attribute map of an entity, put back when an
/// enrichment fails.
struct StyleSnapshot {
    // The snapshot covers the fields listed here and no others. An enrichment step that starts to
    // change another field of the entity needs it added here and in restore, or a failure would
    // leave that change behind.
    explicit StyleSnapshot(const DxfEntity& e)
        : lineweight(e.lineweight), linetype(e.linetype),
          linetype_components(e.linetype_components), color(e.color), fill_color(e.fill_color),
          fill_opaque(e.fill_opaque), is_gesut_dimension_axis(e.is_gesut_dimension_axis),
          gml_attributes(e.gml_attributes) {}
    void restore(DxfEntity& e) const {
        e.lineweight = lineweight;
        e.linetype = linetype;
        e.linetype_components = linetype_components;
        e.color = color;
        e.fill_color = fill_color;
        e.fill_opaque = fill_opaque;
        e.is_gesut_dimension_axis = is_gesut_dimension_axis;
        e.gml_attributes = gml_attributes;
    }
    int lineweight;
    std::string linetype;
    kal::Value linetype_components;
    int color;
    int fill_color;
    bool fill_opaque;
    bool is_gesut_dimension_axis;
    kal::Value gml_attributes;
};

} // namespace

namespace detail {

// Adds the area decorations in a fixed order: inner lines, line fill, fill symbols, then the
// extras of single codes. Some codes also change the outline's own style through entity, which is
// why the caller keeps a snapshot. The colour parameter is used for the decorations, even if
// entity.color has changed in the meantime.
EntityList sketched_area_decorations(GmlFileImporter& importer, DxfEntity& entity,
                                     const Points& points, const std::string& layer, int color,
                                     const kal::Value& attrs) {
    const auto& sketch = sketch_decoration_services();
    const auto& decorations = decoration_services();
    const std::string code = entity.gml_code;
    EntityList result;
    stamp_into(result, decorations.generate_inner_lines(importer, code, points, layer, color),
               code);
    // Stairs get a fill only along a direction line of at least two points; without one they get
    // none, as the general line fill is kept for other codes.
    if (is_stair_code(code)) {
        const Points direction = stair_direction(attrs);
        if (direction.size() >= 2) {
            stamp_into(
                result,
                decorations.generate_stair_fill_directed(importer, points, direction, layer, color),
                code);
        }
    } else {
        stamp_into(result, decorations.generate_line_fill(importer, code, points, layer, color),
                   code);
    }
    stamp_into(result, sketch.generate_fill_symbols_by_code(importer, code, points, layer, color),
               code);
    if (code == "OTDA") {
        entity.linetype = "GM_DASH_09";
        stamp_into(result, decorations.generate_otda_squares(importer, points, layer, color), code);
    } else if (code == "OTDK") {
        entity.lineweight = 35;
        stamp_into(result, decorations.generate_otdk_inner(importer, points, layer, color), code);
    } else if (code == "OTDO") {
        // This code adds no entities of its own here: the outline is filled with its own colour
        // instead.
        entity.fill_color = entity.color;
        entity.fill_opaque = true;
    } else if (code == "OTDP") {
        entity.lineweight = 25;
        stamp_into(result, decorations.generate_otdp_polygon_deco(importer, points, layer, color),
                   code);
    } else if (code == "OTDT") {
        entity.lineweight = 25;
        stamp_into(result, decorations.generate_otdt_polygon_deco(importer, points, layer, color),
                   code);
    } else if (code == "OTDN") {
        entity.lineweight = 18;
        const Points direction =
            direction_ne_to_dxf(attrs.get_or("polilinia_kierunkowa", kal::Value::list()));
        stamp_into(
            result,
            decorations.generate_otdn_polygon_hatches(importer, points, layer, color, direction),
            code);
    }
    return result;
}

} // namespace detail

EntityList GmlFileImporter::enrich_sketched_entity(const EntityPtr& entity) {
    if (!entity) {
        return {};
    }
    // Values copy on write, so the copies taken here stay as they are.
    const StyleSnapshot before(*entity);
    const std::size_t refused = m_refused_mark_runs;
    try {
        EntityList result = _enrich_sketched_impl(*entity);
        // The counter runs on across entities, so only its change tells whether this enrichment
        // had marks refused. However many runs were refused, one warning is recorded.
        if (m_refused_mark_runs != refused) {
            _presentation_warning(entity->gml_local_id, DECORATION_MARKS_OVER_LIMIT);
        }
        const std::string status = entity->gml_status;
        for (const EntityPtr& made : result) {
            made->decoration_of = entity;
            // A status set by a generator wins; the entity's status only fills a gap.
            if (!status.empty() && made->gml_status.empty()) {
                made->gml_status = status;
            }
        }
        namespace fvc = kal::host::fill_void_cleanup;
        const auto cleanup = kal::plugin::require_module<fvc::Api>(fvc::MODULE_NAME);
        kal::plugin::require_function(cleanup->remove_surface_patterns_in_holes,
                                      "remove_surface_patterns_in_holes", fvc::MODULE_NAME);
        // The cleanup gets the complete list of new entities, so it has to come after the
        // generators. It still lies inside the try block, and a failure here also puts the
        // entity's style back.
        cleanup->remove_surface_patterns_in_holes(result, EntityList{entity});
        return result;
    } catch (...) {
        // The new entities are dropped with the exception; the caller gets the entity with its
        // earlier style and no partial result.
        before.restore(*entity);
        throw;
    }
}

// The order of the branches matters, as most of them return: a code that fits several is handled
// by the first that matches. Codes and shapes that fit none give an empty list.
EntityList GmlFileImporter::_enrich_sketched_impl(DxfEntity& entity) {
    EntityList result;
    const std::string code = entity.gml_code;
    if (code.empty() || (entity.entity_type != "LINE" && entity.entity_type != "LWPOLYLINE")) {
        return result;
    }
    // Points, layer and colour are copied before any branch changes the entity. The SUEA branch,
    // for instance, sets the entity's colour to 7, yet its later area decorations still use the
    // colour read here.
    const Points points = entity.points;
    const std::string layer = entity.layer;
    const int color = entity.color;
    kal::Value attrs = entity.gml_attributes.is_map() && !entity.gml_attributes.empty()
                           ? entity.gml_attributes
                           : kal::Value::map();
    const auto& sketch = detail::sketch_decoration_services();

    // Multi-part sources.
    const kal::Value parts = attrs.get_or("_gml_surface_parts");
    // The MultiPoint mark is enough for any code, whereas surface parts count only for codes
    // starting with OT and only from two parts on. A single part goes on as an ordinary shape.
    if (detail::is_text(attrs.get_or("_cad_source_geometry_wrapper"), "MultiPoint") ||
        (code.starts_with("OT") && parts.is_sequence() && parts.size() > 1)) {
        return _regenerate_source_multipart(entity);
    }
    // Linear topographic objects.
    if ((BDOT_LINEAR_DECORATION_CODES.contains(code) || BDOT_BAND_CODES.contains(code)) &&
        (!entity.is_closed || code == "OTOO" || entity.gml_geometry == "line")) {
        return sketch.regenerate_bdot_linear(*this, entity);
    }
    // Pipes with a dimension.
    bool dimensioned = false;
    if (GESUT_DIMENSION_EDGE_CODES.contains(code) && _get_gesut_dimension_mm(attrs)) {
        namespace mr = kal::host::map_ratio;
        const auto ratio = kal::plugin::require_module<mr::Api>(mr::MODULE_NAME);
        // The factor is set in the local copy first, and the copy is then stored in the entity,
        // because the profile step reads the entity and not attrs.
        attrs.set(ratio->NATIVE_MLINE_SCALE_FACTOR_KEY, _symbol_factor());
        entity.gml_attributes = attrs;
        dimensioned = true;
    }
    // A missing course counts as "p" and a missing status as empty, so an entity without these
    // attributes never takes the overhead path.
    const std::string course = lower_ascii(attr_text(attrs, "przebieg", "p"));
    const std::string status = lower_ascii(attr_text(attrs, "status", ""));
    // Lines with a profile.
    if (!entity.is_closed && (code == "SUKL" || entity.is_gesut_dimension_axis ||
                              attrs.contains("_cad_dimension_lineweight") || dimensioned)) {
        detail::append(result, sketch.regenerate_linear_profile(*this, entity));
        // Usually the profile is the whole result. An open SUEP with course "n" and a status other
        // than "p" goes on, keeps the profile and gets the overhead axis added below; SUKL always
        // stops here.
        if (code == "SUKL" || !(code.ends_with("P") && course == "n" && status != "p")) {
            return result;
        }
    }
    if (code == "OTRU" || code == "OTRK" || code == "OTWG" || code == "OTWW") {
        return result;
    }
    // Gates drawn as areas.
    if (code == "OTOB" || code == "OTOF") {
        stamp_into(result,
                   code == "OTOB" ? sketch.generate_gate_arcs(*this, points, layer, color)
                                  : sketch.generate_wicket_arc(*this, points, layer, color),
                   code);
        return result;
    }
    // Overhead lines (the status lower-cased as for the profile above).
    if (!entity.is_closed && (code == "SUEP" || code == "SUTP")) {
        if (course == "n" && status != "p") {
            detail::append(result, sketch.prepare_overhead_axis(*this, entity));
            return result;
        }
    }
    // Labels of utility polygons.
    const bool managed = kal::py::truthy(attrs.get_or("_cad_polygon_label_managed"));
    const bool labelled_shape = entity.is_closed && !points.empty() && !managed;
    // SUWR is settled here even with status "p", when it gets no label at all, and does not fall
    // through to the label table.
    if (labelled_shape && code == "SUWR") {
        if (status != "p") {
            EntityPtr label = detail::new_entity("TEXT", layer, color);
            label->text_content = "H";
            label->points = {vertex_mean(points)};
            label->text_height = _scale_label_500(0.75);
            label->text_valign = "middle";
            stamp_into(result, {label}, code);
        }
    } else if (labelled_shape && code != "SUEA") {
        if (const PolygonLabel* row = gesut_polygon_label(code)) {
            std::string text = row->text;
            // With status "p" the table's text does not apply: codes in the automatic set get a
            // computed text, the others an empty one and therefore no label.
            if (status == "p") {
                text = GESUT_SKETCHED_AUTO_LABEL_CODES.contains(code)
                           ? _projected_gesut_label(code, attrs)
                           : "";
            }
            if (!text.empty()) {
                EntityPtr label = detail::new_entity("TEXT", layer, color);
                label->text_content = text;
                label->points = {vertex_mean(points)};
                label->text_height = _scale_label_500(row->height_500);
                label->text_valign = "middle";
                stamp_into(result, {label}, code);
            }
        }
    } else if (labelled_shape && code == "SUEA") {
        entity.color = 7;
        entity.lineweight = 18;
        const PolygonLabel* row = gesut_polygon_label("SUEA");
        const double h = _scale_label_500(row != nullptr ? row->height_500 : 0.75);
        const PointXY mean = vertex_mean(points);
        EntityPtr label = detail::new_entity("TEXT", layer, 7);
        label->text_content = status == "p" ? _projected_gesut_label(code, attrs) : "T";
        // No vertical alignment is set here, so the insertion point is moved instead, by 0.3 of
        // the text height on both axes. A height of 2 around the mean (10, 10) puts it at (9.4,
        // 9.4).
        label->points = {{mean.first - 0.3 * h, mean.second - 0.3 * h}};
        label->text_height = h;
        label->lineweight = 18;
        stamp_into(result, {label}, code);
    }
    // Open lines end here with what they have gathered; the area decorations need a closed
    // outline.
    if (!entity.is_closed) {
        return result;
    }
    detail::append(result,
                   detail::sketched_area_decorations(*this, entity, points, layer, color, attrs));
    return result;
}

} // namespace kal::sketchboard::feature_bridge
