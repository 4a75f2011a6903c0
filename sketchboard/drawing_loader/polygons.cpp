// Areal geometry: gml:Polygon, gml:Surface with a gml:PolygonPatch, and
// gml:MultiSurface members, with rings written as position lists, single
// positions, curves of segments or arc strings.  Rings are kept as written:
// nothing closes an open ring or changes its orientation.  The layout keys
// ("_gml_polygon_wrapper", "_gml_exterior_*", ...) let the exporter write an
// unchanged polygon back in the form it came in.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/register_features/register_features.hpp"
#include "sketchboard/drawing_loader/internal.hpp"

namespace kal::sketchboard::drawing_loader::detail {

namespace {

std::optional<xml::Element> self_or_first(const xml::Element& elem, std::string_view local,
                                          std::string_view path) {
    if (elem.local_name_view() == local) {
        return elem;
    }
    return elem.find(path, namespaces_nsmap());
}

std::vector<xml::Element> surface_members(const xml::Element& multi) {
    std::vector<xml::Element> members;
    const auto is_member_geometry = [](const xml::Element& node) {
        const std::string_view name = node.local_name_view();
        return name == "Polygon" || name == "Surface";
    };
    for (const auto& child : multi.children()) {
        const std::string_view name = child.local_name_view();
        if (name == "surfaceMember") {
            for (const auto& geometry : child.children()) {
                if (is_member_geometry(geometry)) {
                    members.push_back(geometry);
                    break;
                }
            }
        } else if (name == "surfaceMembers") {
            for (const auto& geometry : child.children()) {
                if (is_member_geometry(geometry)) {
                    members.push_back(geometry);
                }
            }
        }
    }
    return members;
}

Value rings_to_value(const std::vector<CoordinateList>& rings) {
    ValueList items;
    items.reserve(rings.size());
    for (const auto& ring : rings) {
        items.push_back(coords_to_value(ring));
    }
    return Value::list(std::move(items));
}

// A position-list text of a ring element, or of the holder when the ring has none.
std::optional<std::string> ring_pos_list_text(const std::optional<xml::Element>& ring,
                                              const xml::Element& holder,
                                              std::string_view holder_path) {
    std::optional<xml::Element> list;
    if (ring) {
        list = ring->find(".//gml:posList", namespaces_nsmap());
    }
    if (!list) {
        list = holder.find(holder_path, namespaces_nsmap());
    }
    if (!list) {
        return std::nullopt;
    }
    return list->text();
}

} // namespace

CoordinateList parse_polygon(const xml::Element& elem, GMLObject* obj, Decimals decimals) {
    decimals = source_domain_geometry_precision(elem, obj, decimals);

    if (obj != nullptr) {
        if (const auto multi = self_or_first(elem, "MultiSurface", ".//gml:MultiSurface")) {
            ValueList parts;
            std::optional<CoordinateList> first_exterior;
            std::vector<CoordinateList> first_interiors;
            for (const auto& member : surface_members(*multi)) {
                GMLObject part_obj;
                CoordinateList exterior = parse_polygon(member, &part_obj, decimals);
                if (exterior.empty()) {
                    continue;
                }
                ValueMap part;
                part.set("coordinates", coords_to_value(exterior));
                part.set("interior_rings", rings_to_value(part_obj.interior_rings));
                const Value* wrapper = part_obj.attributes.find("_gml_polygon_wrapper");
                part.set("wrapper", wrapper != nullptr ? *wrapper : Value("Polygon"));
                for (const char* key : {"_gml_exterior_segments", "_gml_exterior_segment_type",
                                        "_gml_exterior_arc_num", "_gml_interior_segments",
                                        "_gml_surface_patch_type"}) {
                    if (const Value* value = part_obj.attributes.find(key)) {
                        part.set(key, *value);
                    }
                }
                if (!first_exterior) {
                    first_exterior = exterior;
                    first_interiors = part_obj.interior_rings;
                }
                parts.push_back(Value(std::move(part)));
            }
            if (first_exterior) {
                obj->attributes.set("_gml_polygon_wrapper", Value("MultiSurface"));
                obj->attributes.set("_gml_surface_parts", Value::list(std::move(parts)));
                obj->interior_rings = first_interiors;
                return *first_exterior;
            }
        }

        if (const auto surface = self_or_first(elem, "Surface", ".//gml:Surface")) {
            obj->attributes.set("_gml_polygon_wrapper", Value("Surface"));
            if (elem.find(".//gml:PolygonPatch", namespaces_nsmap())) {
                obj->attributes.set("_gml_surface_patch_type", Value("PolygonPatch"));
            }
        } else if (self_or_first(elem, "Polygon", ".//gml:Polygon")) {
            obj->attributes.set("_gml_polygon_wrapper", Value("Polygon"));
        }
    }

    CoordinateList exterior;
    if (const auto curve = elem.find(".//gml:exterior//gml:Curve", namespaces_nsmap())) {
        exterior = parse_curve_segments(curve, obj, "_gml_exterior", decimals);
    }
    if (exterior.empty()) {
        if (const auto arc = elem.find(".//gml:exterior//gml:ArcString", namespaces_nsmap())) {
            const auto list = arc->find(".//gml:posList", namespaces_nsmap());
            const auto text = list ? list->text() : std::nullopt;
            if (text && !text->empty()) {
                exterior = parse_coords(*text, decimals);
                if (obj != nullptr) {
                    obj->attributes.set("_gml_exterior_segment_type", Value("ArcString"));
                    obj->attributes.set("_gml_exterior_arc_num",
                                        Value(arc->get("numArc").value_or(std::string())));
                }
            }
        }
    }
    if (exterior.empty()) {
        const auto ring = elem.find(".//gml:exterior//gml:LinearRing", namespaces_nsmap());
        const auto text = ring_pos_list_text(ring, elem, ".//gml:exterior//gml:posList");
        if (text && !text->empty()) {
            exterior = parse_coords(*text, decimals);
        } else if (ring) {
            exterior = parse_pos_elements(ring, decimals);
        }
    }

    if (obj == nullptr) {
        return exterior;
    }

    ValueList noted;
    bool any_segments = false;
    for (const auto& interior : elem.findall(".//gml:interior", namespaces_nsmap())) {
        if (const auto curve = interior.find(".//gml:Curve", namespaces_nsmap())) {
            auto [points, records] = parse_curve_segment_data(curve, decimals);
            if (points.empty()) {
                continue;
            }
            obj->interior_rings.push_back(std::move(points));
            if (records.empty()) {
                noted.push_back(Value());
            } else {
                any_segments = true;
                noted.push_back(Value::list(std::move(records)));
            }
            continue;
        }
        const auto ring = interior.find(".//gml:LinearRing", namespaces_nsmap());
        const auto text = ring_pos_list_text(ring, interior, ".//gml:posList");
        CoordinateList points;
        if (text && !text->empty()) {
            points = parse_coords(*text, decimals);
        } else {
            points = parse_pos_elements(ring ? ring : std::optional<xml::Element>(interior), decimals);
        }
        if (points.empty()) {
            continue;
        }
        obj->interior_rings.push_back(std::move(points));
        noted.push_back(Value());
    }
    if (any_segments) {
        obj->attributes.set("_gml_interior_segments", Value::list(std::move(noted)));
    }
    return exterior;
}

} // namespace kal::sketchboard::drawing_loader::detail
