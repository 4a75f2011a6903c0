// The "geometria" element of an exported feature, written in the form in
// which the register wrote the object when it was read: the layout keys the
// readers left in `attributes` decide multi-part surfaces, curve members,
// segment and arc structure and the wrapping element; where none decides,
// the class and the register's element prefix do.

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/core/errors.hpp"
#include "common/value/py.hpp"
#include "sketchboard/schema_writer/detail/internal.hpp"
#include "sketchboard/schema_writer/shared_with_delta_publisher.hpp"

namespace kal::sketchboard::schema_writer::detail {

namespace {

using kal::host::register_features::GeometryType;
using kal::xml::Element;

// A text shorter than `lead` is simply unequal, since substr cuts at the end of the text and does
// not throw.
bool starts_with(std::string_view text, std::string_view lead) {
    return text.substr(0, lead.size()) == lead;
}

// For these classes build_geometry_element goes by the parts list alone and never compares the
// object with its source geometry.
bool is_multipart_class(const std::string& object_type) {
    return starts_with(object_type, "OT_") || starts_with(object_type, "GES_");
}

// These classes get a MultiSurface around a single polygon too, unless the layout asks for a
// Surface.
bool is_multi_surface_class(const std::string& object_type) {
    return object_type == "OT_BudynekNiewykazanyWEGIB" || object_type == "EGB_Budynek" ||
           object_type == "EGB_ObrebEwidencyjny" || object_type == "EGB_JednostkaEwidencyjna";
}

bool is_multi_curve_class(const std::string& object_type) { return object_type == "OT_Ogrodzenia"; }

// Under these prefixes a line without further layout keys becomes a Curve with segments; under
// others it becomes a plain LineString.
bool is_curve_prefix(std::string_view prefix) {
    return prefix == "ot" || prefix == "ot2021" || prefix == "ges" || prefix == "ges2021";
}

/// The text of a layout key, "" when it is not given.
std::string layout_text(const GMLObject& obj, std::string_view key) {
    const kal::Value* value = given_attribute(obj, key);
    return value ? kal::py::py_str(*value) : std::string();
}

/// The list under a layout key; an empty list when it is not given.
kal::Value layout_list(const GMLObject& obj, std::string_view key) {
    // A value that is not a sequence is treated like a missing key, so the callers need only ask
    // whether the list is empty.
    const kal::Value* value = given_attribute(obj, key);
    return value && value->is_sequence() ? *value : kal::Value::list();
}

// The dimension is asked for here when the posList should state it itself; the plain LineString
// passes false, having asked for it on the geometry element.
Element append_pos_list(const Element& parent, const std::string& text, bool with_dimension) {
    const Element pos_list = append_child(parent, "gml", "posList");
    if (with_dimension) {
        pos_list.set("srsDimension", "2");
    }
    pos_list.set_text(text);
    return pos_list;
}

// --- the three roads -----------------------------------------------------------------

Element write_multipart_surface(const GMLObject& obj, std::string_view ns_prefix,
                                std::string_view srs_name, const kal::Value& parts) {
    // Each part is put into a copy of the object, written by build_geometry_element as if it were
    // a whole geometry, and its polygon placed under one common MultiSurface. The copy no longer
    // has the parts list, so the recursion goes one level deep.
    const Element geometria = new_root_element(ns_prefix, "geometria");
    const Element multi = append_child(geometria, "gml", "MultiSurface");
    set_geometry_attributes(multi, obj, srs_name, true, true, true);

    // Keys that describe the whole object. Left in the copy, the parts list would start the
    // recursion again, and the segments of one outline would be written for every part.
    static const char* const dropped_keys[] = {
        "_gml_surface_parts",         "_gml_curve_members",    "_gml_exterior_segments",
        "_gml_exterior_segment_type", "_gml_exterior_arc_num", "_gml_interior_segments",
        "_gml_surface_patch_type",
    };
    // The layout that a part may bring itself; it is taken from the part's own map after the
    // object's keys were dropped.
    static const char* const carried_keys[] = {
        "_gml_exterior_segments", "_gml_exterior_segment_type", "_gml_exterior_arc_num",
        "_gml_interior_segments", "_gml_surface_patch_type",
    };

    for (const auto& part : parts.elements()) {
        // A malformed part stops the export; skipping it would silently lose a piece of the
        // surface.
        if (!part.is_map()) {
            throw kal::TypeError("Czesc powierzchni wieloczesciowej nie jest slownikiem: " +
                                 kal::py::py_repr(part));
        }
        const kal::Value& coordinates = part["coordinates"]; // KeyError when missing
        // A deep copy, so that replacing positions, rings and attributes leaves the exported
        // object as it was, while class and change type stay available to the writers.
        const GMLObjectPtr part_obj = obj.clone_deep();
        part_obj->coordinates.clear();
        for (const auto& p : points_from_value_strict(coordinates)) {
            part_obj->coordinates.push_back(p);
        }
        // Cleared before the part is looked at: a part without rings must not inherit the holes of
        // the whole object.
        part_obj->interior_rings.clear();
        if (const kal::Value* rings = part.find("interior_rings");
            rings && kal::py::truthy(*rings) && rings->is_sequence()) {
            for (const auto& ring : rings->elements()) {
                const auto points = points_from_value_strict(ring);
                part_obj->interior_rings.emplace_back(points.begin(), points.end());
            }
        }
        kal::Value attributes = kal::Value::map();
        if (const kal::Value* own = attributes_of(obj)) {
            for (const auto& [key, value] : own->as_map()) {
                // The source snapshot goes as well, since it shows the whole geometry and not this
                // part. The lambda names its own reference because C++17 does not let it capture
                // the structured binding directly.
                const bool dropped =
                    key == source_feature_xml_attr() ||
                    std::any_of(std::begin(dropped_keys), std::end(dropped_keys),
                                [&attribute = key](const char* name) { return attribute == name; });
                if (!dropped) {
                    attributes.set(key, value);
                }
            }
        }
        // Set for every part, also as the default "Polygon", because the object's own wrapper key
        // is not among the dropped ones and would otherwise decide the form of each part.
        const kal::Value* wrapper = part.find("wrapper");
        attributes.set("_gml_polygon_wrapper",
                       wrapper && kal::py::truthy(*wrapper) ? *wrapper : kal::Value("Polygon"));
        for (const char* key : carried_keys) {
            if (const kal::Value* value = part.find(key)) {
                attributes.set(key, *value);
            }
        }
        part_obj->attributes = std::move(attributes);

        const Element part_geometria = build_geometry_element(*part_obj, ns_prefix, srs_name);
        const auto children = part_geometria.element_children();
        // A part with fewer than three positions ends up here: write_polygon returns a bare
        // geometria for it.
        if (children.empty()) {
            throw kal::IndexError("Czesc powierzchni wieloczesciowej nie ma geometrii: " +
                                  egib_obj_label(obj));
        }
        Element taken = children.front();
        // Classes that always get a MultiSurface, such as EGB_Budynek, wrap even a single part.
        // The polygon is taken out of MultiSurface and surfaceMember, or the result would hold one
        // MultiSurface inside another. A Polygon or Surface is used as it is.
        if (taken.local_name() == "MultiSurface") {
            const auto member = taken.element_children();
            const auto polygon =
                member.empty() ? std::vector<Element>{} : member.front().element_children();
            if (polygon.empty()) {
                throw kal::IndexError("Czesc powierzchni wieloczesciowej nie ma wielokata: " +
                                      egib_obj_label(obj));
            }
            taken = polygon.front();
        }
        const Element surface_member = append_child(multi, "gml", "surfaceMember");
        kal::xml::append(surface_member, taken);
    }
    return geometria;
}

// Only the first position is written. Without positions the result is an empty geometria, not an
// error.
Element write_point(const GMLObject& obj, std::string_view ns_prefix, std::string_view srs_name) {
    const Element geometria = new_root_element(ns_prefix, "geometria");
    if (obj.coordinates.empty()) {
        return geometria;
    }
    const Element point = append_child(geometria, "gml", "Point");
    set_geometry_attributes(point, obj, srs_name, true, true, true);
    const Element pos = append_child(point, "gml", "pos");
    pos.set_text(coords_to_pos_list({obj.coordinates.front()}, geometry_coordinate_precision(obj)));
    return geometria;
}

// The layout keys, the class and the prefix choose one of several forms, and the order of the
// branches is the order of precedence. Fewer than two positions make no line and give an empty
// geometria.
Element write_curve(const GMLObject& obj, std::string_view ns_prefix, std::string_view srs_name) {
    const Element geometria = new_root_element(ns_prefix, "geometria");
    if (obj.coordinates.size() < 2) {
        return geometria;
    }
    const std::vector<Point> coords(obj.coordinates.begin(), obj.coordinates.end());
    const std::string line_text = coords_to_pos_list(coords, geometry_coordinate_precision(obj));
    const kal::Value segments = layout_list(obj, "_gml_curve_segments");
    const kal::Value members = layout_list(obj, "_gml_curve_members");
    const bool arc = layout_text(obj, "_gml_curve_segment_type") == "ArcString";
    const std::string wrapper = layout_text(obj, "_gml_curve_wrapper");
    const std::string member_type = layout_text(obj, "_gml_curve_member_type");
    // `multi` and `curve` can both be true, for example for OT_Ogrodzenia under "ot". The branches
    // therefore test `multi` first, and the Curve goes inside the MultiCurve.
    const bool multi = is_multi_curve_class(obj.object_type) || wrapper == "MultiCurve";
    const bool curve = is_curve_prefix(ns_prefix) || wrapper == "Curve";

    // Each call adds a new MultiCurve to geometria, so it may be called only in the branch that is
    // finally taken.
    const auto multi_member = [&](bool with_dimension) {
        const Element multi_curve = append_child(geometria, "gml", "MultiCurve");
        set_geometry_attributes(multi_curve, obj, srs_name, true, true, with_dimension);
        return append_child(multi_curve, "gml", "curveMember");
    };
    const auto plain_curve = [&](const Element& parent) {
        const Element c = append_child(parent, "gml", "Curve");
        set_geometry_attributes(c, obj, srs_name, true, true, false);
        const Element segs = append_child(c, "gml", "segments");
        const Element segment = append_child(segs, "gml", "LineStringSegment");
        append_pos_list(segment, line_text, true);
    };

    // Recorded members come first because they describe several curves, while the object's
    // positions form one line. When the helper returns false, the branches below choose a form for
    // that single line.
    if (!members.empty() && multi && append_multicurve_members(geometria, obj, members, srs_name)) {
        return geometria;
    }
    // A recorded LineString outranks segments and arcs, except where a Curve is required without a
    // MultiCurve. Under "ot" with no MultiCurve, segments or arc, such a line falls through to the
    // plain Curve.
    if (member_type == "LineString" && multi) {
        append_linestring(multi_member(true), obj, coords, srs_name, false);
    } else if (member_type == "LineString" && !curve) {
        append_linestring(geometria, obj, coords, srs_name, true);
    } else if (!segments.empty() && multi) {
        // Recorded segments need a Curve to hold them. Under a prefix such as "egb" without a
        // wrapper key they are passed over, and the line becomes an ArcString curve or a
        // LineString.
        append_segmented_curve(multi_member(false), obj, segments, srs_name);
    } else if (!segments.empty() && curve) {
        append_segmented_curve(geometria, obj, segments, srs_name);
    } else if (arc && multi) {
        append_arcstring_curve(multi_member(false), obj, coords, srs_name, "_gml_curve_arc_num");
    } else if (arc) {
        // An arc gets its curve whatever the prefix, since a LineString can hold only straight
        // pieces.
        append_arcstring_curve(geometria, obj, coords, srs_name, "_gml_curve_arc_num");
    } else if (multi) {
        plain_curve(multi_member(false));
    } else if (curve) {
        plain_curve(geometria);
    } else {
        const Element line = append_child(geometria, "gml", "LineString");
        set_geometry_attributes(line, obj, srs_name, true, true, true);
        append_pos_list(line, line_text, false);
    }
    return geometria;
}

// Every position becomes a Point in a pointMember of its own. The wrapper and each Point get their
// attributes from the same object.
Element write_multipoint(const GMLObject& obj, std::string_view ns_prefix,
                         std::string_view srs_name) {
    const Element geometria = new_root_element(ns_prefix, "geometria");
    if (obj.coordinates.empty()) {
        return geometria;
    }
    const int precision = geometry_coordinate_precision(obj);
    const Element multi = append_child(geometria, "gml", "MultiPoint");
    set_geometry_attributes(multi, obj, srs_name, true, true, true);
    for (const auto& position : obj.coordinates) {
        const Element member = append_child(multi, "gml", "pointMember");
        const Element point = append_child(member, "gml", "Point");
        set_geometry_attributes(point, obj, srs_name, true, true, true);
        append_child(point, "gml", "pos").set_text(coords_to_pos_list({position}, precision));
    }
    return geometria;
}

// First the container is chosen, then the exterior is added, then the interiors; GML expects the
// exterior before the interiors. Fewer than three positions give an empty geometria.
Element write_polygon(const GMLObject& obj, std::string_view ns_prefix, std::string_view srs_name) {
    const Element geometria = new_root_element(ns_prefix, "geometria");
    if (obj.coordinates.size() < 3) {
        return geometria;
    }
    const int precision = geometry_coordinate_precision(obj);
    const std::vector<Point> exterior = egib_contour_export_coordinates(obj);
    const std::string exterior_text = coords_to_pos_list(exterior, precision, true);
    const kal::Value exterior_segments = layout_list(obj, "_gml_exterior_segments");
    const kal::Value interior_segments = layout_list(obj, "_gml_interior_segments");
    const bool exterior_arc = layout_text(obj, "_gml_exterior_segment_type") == "ArcString";
    const bool surface = layout_text(obj, "_gml_polygon_wrapper") == "Surface";

    Element container = geometria;
    // The recorded Surface wins over the class: an EGB_Budynek with that wrapper is written as
    // Surface, not as MultiSurface. The attributes go on the Surface, because a PolygonPatch is
    // not a geometry of its own in GML.
    if (surface) {
        const Element surface_el = append_child(geometria, "gml", "Surface");
        set_geometry_attributes(surface_el, obj, srs_name, true, true, true);
        const Element patches = append_child(surface_el, "gml", "patches");
        container = append_child(patches, "gml", "PolygonPatch");
    } else if (is_multi_surface_class(obj.object_type)) {
        const Element multi = append_child(geometria, "gml", "MultiSurface");
        set_geometry_attributes(multi, obj, srs_name, true, true, true);
        const Element member = append_child(multi, "gml", "surfaceMember");
        container = append_child(member, "gml", "Polygon");
        set_geometry_attributes(container, obj, srs_name, true, true, true);
    } else {
        container = append_child(geometria, "gml", "Polygon");
        set_geometry_attributes(container, obj, srs_name, true, true, true);
    }

    // Recorded segments are the most exact description and come first, then a single ArcString,
    // then a LinearRing of straight lines.
    if (!exterior_segments.empty()) {
        append_segmented_polygon_exterior(container, obj, exterior_segments, srs_name);
    } else if (exterior_arc) {
        // The arc is built from the object's positions as they stand; the contour prepared above
        // serves only the LinearRing.
        const std::vector<Point> own(obj.coordinates.begin(), obj.coordinates.end());
        append_arcstring_polygon_exterior(container, obj, own, srs_name);
    } else {
        const Element side = append_child(container, "gml", "exterior");
        const Element ring = append_child(side, "gml", "LinearRing");
        append_pos_list(ring, exterior_text, true);
    }

    for (std::size_t i = 0; i < obj.interior_rings.size(); ++i) {
        const auto& ring_points = obj.interior_rings[i];
        if (ring_points.size() < 3) {
            continue; // the index still counts the ring
        }
        // Entry i describes ring i. If ring 0 has two points and is skipped, ring 1 still takes
        // entry 1; counting only the written rings would give it the layout of its neighbour.
        const kal::Value* entry = i < interior_segments.size() ? &interior_segments.at(i) : nullptr;
        if (entry && entry->is_sequence() && !entry->empty()) {
            append_segmented_polygon_interior(container, obj, *entry, srs_name);
            continue;
        }
        std::vector<Point> closed(ring_points.begin(), ring_points.end());
        // A LinearRing must end where it starts: A, B, C is written as A, B, C, A, while a ring
        // already closed is left alone. The test is exact equality of the two points.
        if (closed.front() != closed.back()) {
            closed.push_back(closed.front());
        }
        const Element side = append_child(container, "gml", "interior");
        const Element ring = append_child(side, "gml", "LinearRing");
        append_pos_list(ring, coords_to_pos_list(closed, precision, true), true);
    }
    return geometria;
}

// Chooses the writer by geometry type alone, without looking at parts or the source snapshot. An
// object without a type gets an empty geometria.
Element write_general(const GMLObject& obj, std::string_view ns_prefix, std::string_view srs_name) {
    if (!obj.geometry_type) {
        return new_root_element(ns_prefix, "geometria");
    }
    switch (*obj.geometry_type) {
    case GeometryType::POINT:
        return write_point(obj, ns_prefix, srs_name);
    case GeometryType::CURVE:
        return write_curve(obj, ns_prefix, srs_name);
    case GeometryType::POLYGON: {
        // An object of polygon type may really be a set of points. This mark is read from a field,
        // unlike the layout keys, which are attributes.
        const auto wrapper = obj.get_field("gml_geom_wrapper");
        if (wrapper && wrapper->is_str() && wrapper->as_str() == "MultiPoint") {
            return write_multipoint(obj, ns_prefix, srs_name);
        }
        return write_polygon(obj, ns_prefix, srs_name);
    }
    }
    return new_root_element(ns_prefix, "geometria");
}

// Brings the positions into the value form in which the source coordinates are held, so that
// coordinates_match can compare the two.
kal::Value own_coordinates_value(const GMLObject& obj) {
    return points_to_value(std::vector<Point>(obj.coordinates.begin(), obj.coordinates.end()));
}

// No ring is left out here, not even one too short to be written, so that the comparison sees the
// rings as the object has them.
kal::Value own_rings_value(const GMLObject& obj) {
    kal::ValueList rings;
    for (const auto& ring : obj.interior_rings) {
        rings.push_back(points_to_value(std::vector<Point>(ring.begin(), ring.end())));
    }
    return kal::Value::list(std::move(rings));
}

} // namespace

} // namespace kal::sketchboard::schema_writer::detail

namespace kal::sketchboard::schema_writer::shared {

// Decides between the source geometry, the recorded parts and the object's own positions. For
// classes other than OT_ and GES_, the positions are compared with the primary part of the source,
// to tell an untouched geometry from an edited one before anything is written.
Element build_geometry_element(const GMLObject& obj, std::string_view ns_prefix,
                               std::string_view srs_name) {
    namespace_of(ns_prefix); // an unknown prefix fails before anything is written
    const bool multipart_class = is_multipart_class(obj.object_type);
    if (multipart_class) {
        const kal::Value* parts = given_attribute(obj, "_gml_surface_parts");
        // The parts count only for a polygon. A line or a point with such a list is written from
        // its own positions.
        if (parts && parts->is_sequence() && obj.geometry_type == GeometryType::POLYGON) {
            return write_multipart_surface(obj, ns_prefix, srs_name, *parts);
        }
        return write_general(obj, ns_prefix, srs_name);
    }

    // Empty when no multi-part source is known; the object's own positions then are the whole
    // geometry.
    const kal::Value primary = source_multipart_primary_coordinates(obj);
    if (primary.empty()) {
        return write_general(obj, ns_prefix, srs_name);
    }
    const kal::Value primary_rings = source_multipart_primary_interior_rings(obj);
    // Outline and rings must both agree. An edited hole alone makes the geometry differ, and
    // copying the source would then discard the edit.
    if (coordinates_match(own_coordinates_value(obj), primary) &&
        rings_match(own_rings_value(obj), primary_rings)) {
        if (auto copy = clone_source_geometry_element(obj)) {
            return *copy;
        }
        // Without a usable snapshot the parts read from the source still
        // hold the whole geometry: the object's own positions are only the
        // first of them.
        const kal::Value* parts = given_attribute(obj, "_gml_surface_parts");
        // A single part adds nothing to the object's own positions, so only two or more take the
        // multi-part road.
        if (parts && parts->is_sequence() && parts->size() > 1 &&
            obj.geometry_type == GeometryType::POLYGON) {
            return write_multipart_surface(obj, ns_prefix, srs_name, *parts);
        }
        return write_general(obj, ns_prefix, srs_name);
    }
    // Reached when the geometry differs from the source. If the source has two parts, the object's
    // positions cover one of them, and writing them would drop the other, so the export stops. New
    // and historical objects are exempt and written from their own positions.
    if (source_geometry_part_count(obj) > 1 && obj.change_type != "new" &&
        obj.change_type != "historical") {
        throw kal::ValueError(
            "EGIB: " + (obj.object_type.empty() ? std::string("obiekt") : obj.object_type) + " (" +
            egib_obj_label(obj) +
            ") ma zrodlowa geometrie wieloczesciowa. Edycja geometrii wymaga jawnej obslugi "
            "wszystkich czesci; eksport zostal zatrzymany, aby nie utracic pozostalych czesci.");
    }
    return write_general(obj, ns_prefix, srs_name);
}

} // namespace kal::sketchboard::schema_writer::shared
