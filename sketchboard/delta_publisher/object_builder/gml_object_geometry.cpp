// The conversion steps that give a register object its geometry, precision
// and presentation: geometry kind and coordinates in register axes,
// multipoints, holes, multi-part members and arc segments, the directional
// polyline and slope tops, the label values and the label text that stands
// for the object, and what the carry-forward of a modified object needs.

#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/value/py.hpp"
#include "host/coordinate_rounding/coordinate_rounding.hpp"
#include "host/feature_code_tables/feature_code_tables.hpp"
#include "host/multipart_marks/multipart_marks.hpp"
#include "host/polygon_holes/polygon_holes.hpp"
#include "sketchboard/delta_publisher/change_analysis/detail/change_analysis.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"
#include "sketchboard/delta_publisher/label_matching/detail/label_matching.hpp"
#include "sketchboard/delta_publisher/object_builder/detail/object_builder.hpp"

namespace kal::sketchboard::delta_publisher::detail {

namespace {

namespace ph = kal::host::polygon_holes;

// Any other word, an empty one included, is rejected, which lets derive_geometry fall through to
// its next source for the kind.
bool is_kind(const std::string& kind) {
    return kind == "point" || kind == "line" || kind == "polygon";
}

// Searching backwards from position 0 can match only at the start, so this is a prefix test:
// "OT_Skarpa" passes, "EGB_ObiektTrwaleZwiazanyZBudynkiem" does not.
bool is_formal_class(const std::string& object_type) {
    return object_type.rfind("OT_", 0) == 0 || object_type.rfind("GES_", 0) == 0;
}

// The order of the pair is the caller's business: callers that hold drawing points pass (y, x) to
// get register order.
Value pair_value(double a, double b) { return Value::tuple({Value(a), Value(b)}); }

Value coordinates_value(const kal::host::register_features::CoordinateList& coords) {
    ValueList items;
    items.reserve(coords.size());
    for (const auto& [a, b] : coords) {
        items.push_back(pair_value(a, b));
    }
    return Value::list(std::move(items));
}

/// The rings of a stored holes value in drawing axes; none for a value the
/// holes module cannot read.
std::vector<ph::Ring> stored_rings(const Value* value) {
    // A missing value and an explicit null both mean no holes, and neither needs the holes module.
    if (!value || value->is_none()) {
        return {};
    }
    // The lookup stands outside the try block, so an error it raises reaches the caller; only a
    // failure to read the value itself is turned into an empty result.
    const auto holes = kal::plugin::require_module<ph::Api>(ph::MODULE_NAME);
    try {
        return holes->normalize_rings_xy(*value);
    } catch (const kal::Error&) {
        return {};
    }
}

// Without a point the field is left untouched rather than cleared.
bool set_if_given(GMLObject& obj, const char* name, const std::optional<Point>& point) {
    if (!point) {
        return false;
    }
    obj.set_field(name, pair_value(point->first, point->second));
    return true;
}

} // namespace

// Settles geometry_type, multipoint, the cleaned working_points and the register coordinates in
// the shared Conversion. The apply_* steps below branch on these, so this has to run before them.
void derive_geometry(Conversion& c) {
    const auto& code_tables = *bound().code_tables;
    const auto& kinds = code_tables.CODE_TO_GEOMETRY();
    const auto found = kinds.find(c.lookup_code);
    std::string kind = found == kinds.end() ? std::string("point") : found->second;
    // Codes that may be drawn in more than one geometry ignore the table's kind. The compound
    // symbol's geometry wins, then the kind noted on the entity, then the shape: closed with 3
    // points gives a polygon, open with 2 a line, while a single point or a closed outline of 2
    // points gives a point.
    if (code_tables.MULTI_GEOMETRY_CODES().count(c.lookup_code) != 0) {
        namespace mm = kal::host::multipart_marks;
        const auto marks = kal::plugin::require_module<mm::Api>(mm::MODULE_NAME);
        const std::string compound = marks->compound_symbol_geometry(*c.ent);
        const std::size_t n = c.working_points.size();
        if (is_kind(compound)) {
            kind = compound;
        } else if (is_kind(c.ent->gml_geometry)) {
            kind = c.ent->gml_geometry;
        } else if (c.ent->is_closed && n >= 3) {
            kind = "polygon";
        } else if (n >= 2 && !c.ent->is_closed) {
            kind = "line";
        } else {
            kind = "point";
        }
    }
    // Any word other than "line" or "polygon" ends up as POINT, including an unexpected one from
    // the code table.
    c.geometry_type = kind == "line"      ? GeometryType::CURVE
                      : kind == "polygon" ? GeometryType::POLYGON
                                          : GeometryType::POINT;
    // A multipoint travels as POLYGON with the multipoint flag set, so later code that handles
    // real areas must test the flag as well as the type.
    const Value* wrapper = c.copy.find("_cad_source_geometry_wrapper");
    c.multipoint = wrapper && wrapper->is_str() && wrapper->as_str() == "MultiPoint";
    if (c.multipoint) {
        c.geometry_type = GeometryType::POLYGON;
    }
    // The points of a multipoint are separate positions, not an outline: dropping near duplicates
    // or repeating the first point would change the set.
    const bool ring = c.geometry_type == GeometryType::POLYGON && !c.multipoint;
    // Duplicates within 0.001 are removed in working_points itself, before the coordinates are
    // built, so later steps see the same cleaned outline.
    if (ring) {
        c.working_points = remove_consecutive_duplicate_points(c.working_points, 0.001);
    }
    c.coordinates.clear();
    c.coordinates.reserve(c.working_points.size() + 1);
    // Drawing points are (x, y) and register coordinates put y first: (10, 20) becomes (20, 10).
    for (const auto& [x, y] : c.working_points) {
        c.coordinates.emplace_back(y, x);
    }
    // Closes the ring by repeating its first point: A, B, C becomes A, B, C, A. An outline that
    // already ends on its first point gets no second copy, and one with fewer than 3 points stays
    // open.
    if (ring && c.coordinates.size() > 2 && c.coordinates.front() != c.coordinates.back()) {
        c.coordinates.push_back(c.coordinates.front());
    }
}

// Picks the number of decimals in rising priority: first a value worked out from the geometry,
// then, for OT_ and GES_ classes, the one recorded in the source attributes.
void apply_wrapper_and_precision(const Conversion& c, GMLObject& obj) {
    if (c.multipoint) {
        obj.set_field("gml_geom_wrapper", Value("MultiPoint"));
    }
    const auto& rounding = *bound().rounding;
    Value decimals;
    // Historical objects have their precision inferred from the coordinates, with the hole rings
    // passed along so that they count as well as the outline; other statuses ask the entity.
    if (c.status == "historical") {
        std::vector<kal::host::coordinate_rounding::PointList> extra;
        for (auto& ring : stored_rings(c.copy.find("interior_rings"))) {
            extra.push_back(std::move(ring));
        }
        decimals = Value(static_cast<std::int64_t>(rounding.infer_coordinate_decimals(
            c.working_points, extra, rounding.IMPORTED_CONTOUR_MIN_DECIMALS)));
    } else {
        decimals = Value(static_cast<std::int64_t>(rounding.geometry_decimals_for_entity(*c.ent)));
    }
    if (is_formal_class(c.object_type)) {
        const Value* source =
            map_or_empty(c.attrs_source).find(rounding.SOURCE_GEOMETRY_DECIMALS_ATTR);
        if (source && !source->is_none()) {
            // Such objects keep the precision of the register file.
            decimals = *source;
        }
    }
    obj.set_field("geometry_coordinate_decimals", decimals);
}

// Works in a fixed order: holes first, because the part update below copies obj.interior_rings,
// then stored parts or arc segments, and last the directional polyline.
void apply_rings_parts_and_direction(const Conversion& c, GMLObject& obj) {
    if (c.geometry_type == GeometryType::POLYGON) {
        const auto holes = kal::plugin::require_module<ph::Api>(ph::MODULE_NAME);
        const auto rings =
            holes->dxf_xy_rings_to_gml_ne(stored_rings(c.copy.find("interior_rings")));
        // With no readable holes, the object's interior_rings stay as they were.
        if (!rings.empty()) {
            obj.interior_rings.assign(rings.begin(), rings.end());
        }
    }
    Value parts;
    // Stored parts are looked up for formal classes only, and surface parts take precedence over
    // curve members. For other classes parts stays null, so the object is treated as having a
    // single part.
    if (is_formal_class(c.object_type)) {
        const Value& attrs = obj.attributes;
        const Value surface = attrs.is_map() ? attrs.get_or("_gml_surface_parts") : Value();
        parts = kal::py::truthy(surface)
                    ? surface
                    : (attrs.is_map() ? attrs.get_or("_gml_curve_members") : Value());
    }
    const bool has_parts = kal::py::truthy(parts);
    // When source_points is set, stored parts are left as they are, and the segment rebuild below
    // is skipped too because it requires has_parts to be false.
    if (has_parts && !c.options->source_points) {
        // The drawing shows the first part (or the outline member) only.
        Value attrs = obj.attributes;
        const Value segments = segments_from_current_polyline(
            c.working_points, c.ent->bulges, c.geometry_type == GeometryType::POLYGON);
        const Value surface = attrs.get_or("_gml_surface_parts");
        if (kal::py::truthy(surface) && surface.is_sequence() &&
            c.geometry_type == GeometryType::POLYGON) {
            // Only element 0 is replaced; the remaining parts keep their stored geometry, since
            // the drawn outline says nothing about them.
            Value edited = surface;
            Value first = map_or_empty(edited.at(0));
            first.set("coordinates", coordinates_value(obj.coordinates));
            ValueList rings;
            for (const auto& ring : obj.interior_rings) {
                rings.push_back(coordinates_value(ring));
            }
            first.set("interior_rings", Value::list(std::move(rings)));
            // The stored arc description belongs to the previous outline and would contradict the
            // new coordinates, so it is dropped before any fresh one is set.
            for (const char* key : {"_gml_exterior_segments", "_gml_exterior_segment_type",
                                    "_gml_exterior_arc_num"}) {
                first.erase(key);
            }
            // A part without bulges is described by its coordinates alone.
            if (has_nonzero_bulges(*c.ent)) {
                first.set("_gml_exterior_segments", segments);
            }
            edited.at_mutable(0) = std::move(first);
            // The attribute map and the object field get the same list, so a reader of either sees
            // the edited part.
            attrs.set("_gml_surface_parts", edited);
            obj.set_field("_gml_surface_parts", edited);
        }
        const Value members = attrs.get_or("_gml_curve_members");
        if (kal::py::truthy(members) && members.is_sequence() &&
            c.geometry_type == GeometryType::CURVE) {
            // Without a recorded index the outline is taken to be the first member.
            std::int64_t index = 0;
            if (const Value* at = attrs.find("_gml_multicurve_outline_member_index");
                at && !at->is_none()) {
                index = kal::py::py_int(*at);
            }
            Value edited = members;
            // An index outside the list changes nothing: with 3 members, 2 replaces the last one,
            // while 3 or -1 leaves them all alone.
            if (index >= 0 && static_cast<std::size_t>(index) < edited.size()) {
                // The member is replaced whole, so stored keys other than these three are lost.
                // Unlike a surface part, it receives segments even when there are no bulges.
                edited.at_mutable(static_cast<std::size_t>(index)) =
                    Value::map({{"type", Value("Curve")},
                                {"coords", coordinates_value(obj.coordinates)},
                                {"segments", segments}});
                attrs.set("_gml_curve_members", edited);
                obj.set_field("_gml_curve_members", edited);
            }
        }
        obj.attributes = std::move(attrs);
    } else if (!c.multipoint && !has_parts &&
               should_rebuild_geometry_segments(*c.ent, c.status, c.geometry_type,
                                                c.options->source_points, c.working_points,
                                                c.copy)) {
        // Reached only by a single-part object that is not a multipoint, and only if the entity,
        // status and points call for new segments.
        refresh_geometry_segments_from_entity(obj, *c.ent, c.geometry_type, c.working_points);
    }

    const PointList polyline = normalize_polyline_ne(c.copy.get_or("polilinia_kierunkowa"));
    static const KeySet directed_classes = {"OT_Komunikacja", "OT_Budowle",
                                            "OT_ObiektTrwaleZwiazanyZBudynkami",
                                            "EGB_ObiektTrwaleZwiazanyZBudynkiem"};
    static const KeySet directed_codes = {"OTBS", "OTKS", "EGBS"};
    // Either the class or the code is enough, so an object of another class with code OTKS still
    // gets its line. An empty polyline writes nothing.
    if (!polyline.empty() && (directed_classes.count(c.object_type) != 0 ||
                              directed_codes.count(c.ent->gml_code) != 0)) {
        ValueList items;
        for (const auto& [n, e] : polyline) {
            items.push_back(pair_value(n, e));
        }
        const Value value = Value::list(std::move(items));
        obj.set_field("polilinia_kierunkowa", value);
        obj.attributes.set("polilinia_kierunkowa", value);
    }
}

// Has to run before apply_label_entity, which uses the stored label_position for matching and
// stored_justification when deriving a justification, and may then overwrite these fields from the
// drawn label.
void apply_stored_label_values(Conversion& c, GMLObject& obj) {
    set_if_given(obj, "label_position", normalize_label_point_ne(c.copy.get_or("label_position")));
    set_if_given(obj, "label_reference_position",
                 normalize_label_point_ne(c.copy.get_or("label_reference_position")));
    // The field holds the stored rotation as the attribute does (both in the
    // drawing's sense, which the writer turns into katObrotu), so that a
    // reader of either gets one rotation.
    const Value rotation = c.copy.get_or("label_rotation");
    if (!kal::py::is_null_or_empty_text(rotation)) {
        // Text that does not convert to a number is skipped, leaving the field unset by this step.
        if (const auto number = to_real(rotation)) {
            obj.set_field("label_rotation", Value(*number));
        }
    }
    c.stored_justification = coerce_label_justification(c.copy.get_or("label_justification"));
    if (c.stored_justification) {
        obj.set_field("label_justification", Value(*c.stored_justification));
    }
}

// Each end of the slope top is handled on its own, so one missing or unreadable point does not
// hold back the other.
void apply_slope_tops(const Conversion& c, GMLObject& obj) {
    if (c.object_type != "OT_Skarpa" && c.object_type != "OT_Wody") {
        return;
    }
    for (const char* key : {"poczatek_gory_skarpy", "koniec_gory_skarpy"}) {
        const Value value = c.copy.get_or(key);
        if (!kal::py::truthy(value)) {
            continue;
        }
        if (const auto xy = normalize_xy_point(value)) {
            // The normalised point is in drawing order, so its halves are swapped into register
            // order.
            obj.set_field(key, pair_value(xy->second, xy->first));
        }
    }
}

// Takes the label already matched by the caller if it has points, otherwise searches
// label_entities unless that is switched off. A matched label without points is still recorded by
// serial and source id when the search finds nothing, but its values are not copied.
void apply_label_entity(const Conversion& c, GMLObject& obj, EntityList& label_entities) {
    const EntityToGmlOptions& options = *c.options;
    EntityPtr in_force = options.matched_label_entity;
    const auto copy_values = [&](const Entity& label) {
        const auto anchor = label_entity_point_ne(label);
        // A label without an anchor writes a null position, replacing the stored one.
        const Value position = anchor ? pair_value(anchor->first, anchor->second) : Value();
        obj.set_field("label_position", position);
        obj.attributes.set("label_position", position);
        obj.set_field("label_text", Value(label_text_value(label)));
        // Degrees become radians with the sign reversed: 90 gives about -1.5708.
        const Value rotation(-(label.text_rotation * std::numbers::pi / 180.0));
        obj.set_field("label_rotation", rotation);
        obj.attributes.set("label_rotation", rotation);
        const Value justification(
            label_justification_from_label_entity(label, c.stored_justification));
        obj.set_field("label_justification", justification);
        obj.attributes.set("label_justification", justification);
    };
    if (in_force && !in_force->points.empty()) {
        copy_values(*in_force);
    } else if (!options.skip_label_auto_match && !label_entities.empty()) {
        // The expected text is built from the object as it stands, so fields it depends on must be
        // set before this step.
        const std::string expected = get_expected_label_text(obj);
        const Value stored = obj.get_field("label_position").value_or(Value());
        const EntityPtr candidate = match_current_label_entity(
            c.ent, label_entities, c.working_points, c.geometry_type, stored, expected);
        if (candidate) {
            copy_values(*candidate);
            // A used label leaves the shared list so that no later object can claim it. The loop
            // must stop after erase, which invalidates the iterator.
            for (auto it = label_entities.begin(); it != label_entities.end(); ++it) {
                if (*it == candidate) {
                    label_entities.erase(it);
                    break;
                }
            }
            in_force = candidate;
        }
    }
    if (in_force) {
        // Which drawn label the object holds, for the run's accounting.
        obj.set_field("_drawn_label_serial", Value(static_cast<std::int64_t>(in_force->serial())));
        const Value source_label =
            map_or_empty(in_force->gml_attributes).get_or("_source_label_id");
        // A label with no source id stores an empty string, not null.
        obj.set_field(
            "matched_source_label_id",
            Value(source_label.is_none() ? std::string() : strip(kal::py::py_str(source_label))));
        if (c.object_type == "GES_Rzedna" &&
            kal::py::truthy(obj.get_field("label_text").value_or(Value()))) {
            apply_ges_rzedna_pair_label(obj, *in_force, c.copy);
        }
    }
    // Whether a default applies is decided by the stored copy, not by what obj holds at this
    // point.
    if (obj.namespace_ == GMLNamespace::EGIB && c.status == "new") {
        // The defaults go to the attribute map too: the writer reads it first.
        if (kal::py::is_null_or_empty_text(c.copy.get_or("label_justification"))) {
            obj.set_field("label_justification", Value(1));
            obj.attributes.set("label_justification", Value(1));
        }
        if (kal::py::is_null_or_empty_text(c.copy.get_or("label_rotation"))) {
            obj.set_field("label_rotation", Value(0.0));
            obj.attributes.set("label_rotation", Value(0.0));
        }
    }
}

// Objects of any other status get none of these fields.
void apply_carry_forward_inputs(const Conversion& c, GMLObject& obj) {
    if (c.status != "modified") {
        return;
    }
    const bool contour = tables().EGIB_CONTOUR_OBJECT_TYPES.count(c.object_type) != 0;
    if (c.options->build_baseline) {
        // The names of the source attributes are handed to the baseline builder along with the
        // entity.
        KeySet keys;
        for (const auto& [key, value] : map_or_empty(c.attrs_source).as_map()) {
            keys.insert(key);
        }
        obj.set_field("_carry_baseline", object_value(build_carry_baseline(
                                             c.ent, c.default_przestrzen, c.timestamp,
                                             c.options->source_points, c.status, &keys)));
        if (contour) {
            obj.set_field("_carry_geometry_changed",
                          Value(contour_geometry_changed(*c.ent, c.working_points, c.copy)));
        }
    }
    // Contour objects get their source vertices even when no baseline is requested; the list is
    // empty if the entity has no original points.
    if (contour) {
        ValueList vertices;
        for (const auto& [x, y] : c.ent->gml_original_points) {
            vertices.push_back(pair_value(y, x));
        }
        obj.set_field("_source_vertices", Value::list(std::move(vertices)));
    }
}

// Compares the outline first and then the holes, pair by pair in stored order. With no source
// outline there is nothing to compare against, so the answer is false.
bool contour_geometry_changed(const Entity& ent, const PointList& current_points,
                              const Value& current_attrs) {
    const PointList& source = ent.gml_original_points;
    if (source.empty()) {
        return false;
    }
    // Rings are opened and stripped of near duplicates first, so A, B, C, A equals A, B, C. Points
    // are then compared by position: a ring that starts at another vertex, runs the other way or
    // has an added vertex counts as changed.
    const auto same_ring = [](const PointList& a, const PointList& b) {
        const PointList left = remove_consecutive_duplicate_points(open_ring_points(a), 0.001);
        const PointList right = remove_consecutive_duplicate_points(open_ring_points(b), 0.001);
        if (left.size() != right.size()) {
            return false;
        }
        for (std::size_t i = 0; i < left.size(); ++i) {
            if (!same_point_xy(left[i], right[i], CONTOUR_SOURCE_GEOMETRY_TOLERANCE)) {
                return false;
            }
        }
        return true;
    };
    if (!same_ring(current_points, source)) {
        return true;
    }
    // Both sides go through the same reader, so the holes are compared in drawing axes like the
    // outline.
    const auto current_holes = stored_rings(map_or_empty(current_attrs).find("interior_rings"));
    const auto source_holes =
        stored_rings(map_or_empty(ent.gml_original_attributes).find("interior_rings"));
    if (current_holes.size() != source_holes.size()) {
        return true;
    }
    for (std::size_t i = 0; i < current_holes.size(); ++i) {
        if (!same_ring(current_holes[i], source_holes[i])) {
            return true;
        }
    }
    return false;
}

} // namespace kal::sketchboard::delta_publisher::detail
