// Areal geometry: gml:Polygon, gml:Surface with gml:PolygonPatch patches,
// and gml:MultiSurface members, with rings written as position lists, single
// positions, rings of curve members (curves of segments, line strings,
// composite curves) or arc strings.  Every patch of a surface and every
// member of a multi-surface is kept as a part with its own holes.  Rings are kept as written:
// nothing closes an open ring or changes its orientation.  The layout keys
// ("_gml_polygon_wrapper", "_gml_exterior_*", ...) let the exporter write an
// unchanged polygon back in the form it came in.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/register_features/register_features.hpp"
#include "sketchboard/drawing_loader/detail/geometry.hpp"
#include "sketchboard/drawing_loader/detail/tables.hpp"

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

// The part record of one member or patch that read as `exterior` into `part_obj`.
Value part_record(const CoordinateList& exterior, const GMLObject& part_obj,
                  const std::optional<Value>& wrapper_override = std::nullopt) {
    ValueMap part;
    part.set("coordinates", coords_to_value(exterior));
    part.set("interior_rings", rings_to_value(part_obj.interior_rings));
    const Value* wrapper = part_obj.attributes.find("_gml_polygon_wrapper");
    if (wrapper_override) {
        part.set("wrapper", *wrapper_override);
    } else {
        part.set("wrapper", wrapper != nullptr ? *wrapper : Value("Polygon"));
    }
    for (const char* key :
         {"_gml_exterior_segments", "_gml_exterior_segment_type", "_gml_exterior_arc_num",
          "_gml_interior_segments", "_gml_surface_patch_type"}) {
        if (const Value* value = part_obj.attributes.find(key)) {
            part.set(key, *value);
        }
    }
    return Value(std::move(part));
}

// Parts read so far, with the outline and holes of the first one, which the
// object itself carries.
struct Parts {
    ValueList records;
    std::optional<CoordinateList> first_exterior;
    std::vector<CoordinateList> first_interiors;

    void add(Value record, const CoordinateList& exterior,
             const std::vector<CoordinateList>& interiors) {
        if (!first_exterior) {
            first_exterior = exterior;
            first_interiors = interiors;
        }
        records.push_back(std::move(record));
    }
};

// A ring written as a gml:Ring of curve members, read whole.  Empty points
// when the holder (a gml:exterior or gml:interior) has no such ring.
MemberCurves read_curve_ring(const xml::Element& side, Decimals decimals) {
    const auto ring = side.find(".//gml:Ring", namespaces_nsmap());
    if (!ring) {
        return {};
    }
    return read_member_curves(*ring, decimals);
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

// The members of a multi-surface as parts; the outline of the first, which
// the object carries, or nothing when no member reads.
std::optional<CoordinateList> read_multi_surface_parts(const xml::Element& multi, GMLObject& obj,
                                                       Decimals decimals) {
    Parts parts;
    for (const auto& member : surface_members(multi)) {
        GMLObject part_obj;
        CoordinateList exterior = parse_polygon(member, &part_obj, decimals);
        if (exterior.empty()) {
            continue;
        }
        // A member surface of several patches contributes each patch.
        const Value* patches = part_obj.attributes.find("_gml_surface_parts");
        if (patches != nullptr) {
            for (const auto& patch : patches->elements()) {
                parts.add(patch, exterior, part_obj.interior_rings);
            }
            continue;
        }
        parts.add(part_record(exterior, part_obj), exterior, part_obj.interior_rings);
    }
    if (!parts.first_exterior) {
        return std::nullopt;
    }
    obj.attributes.set("_gml_polygon_wrapper", Value("MultiSurface"));
    obj.attributes.set("_gml_surface_parts", Value::list(std::move(parts.records)));
    obj.interior_rings = parts.first_interiors;
    return *parts.first_exterior;
}

// The patches of a surface of several patches as parts, each with its own
// holes, as the members of a multi-surface are kept; the outline of the
// first, or nothing when the surface has one patch or none reads.
std::optional<CoordinateList> read_surface_patch_parts(const xml::Element& surface, GMLObject& obj,
                                                       Decimals decimals) {
    const auto patches = surface.findall("gml:patches/gml:PolygonPatch", namespaces_nsmap());
    if (patches.size() <= 1) {
        return std::nullopt;
    }
    Parts parts;
    for (const auto& patch : patches) {
        GMLObject part_obj;
        CoordinateList exterior = parse_polygon(patch, &part_obj, decimals);
        if (exterior.empty()) {
            continue;
        }
        part_obj.attributes.set("_gml_surface_patch_type", Value("PolygonPatch"));
        parts.add(part_record(exterior, part_obj, Value("Surface")), exterior,
                  part_obj.interior_rings);
    }
    if (!parts.first_exterior) {
        return std::nullopt;
    }
    obj.attributes.set("_gml_surface_parts", Value::list(std::move(parts.records)));
    obj.interior_rings = parts.first_interiors;
    return *parts.first_exterior;
}

// Notes the wrapper the polygon came in and reads a geometry of several
// parts whole; the outline of its first part, or nothing for a geometry of
// one part.
std::optional<CoordinateList> read_wrapper_and_parts(const xml::Element& elem, GMLObject& obj,
                                                     Decimals decimals) {
    if (const auto multi = self_or_first(elem, "MultiSurface", ".//gml:MultiSurface")) {
        if (auto first = read_multi_surface_parts(*multi, obj, decimals)) {
            return first;
        }
    }
    if (const auto surface = self_or_first(elem, "Surface", ".//gml:Surface")) {
        obj.attributes.set("_gml_polygon_wrapper", Value("Surface"));
        if (elem.find(".//gml:PolygonPatch", namespaces_nsmap())) {
            obj.attributes.set("_gml_surface_patch_type", Value("PolygonPatch"));
        }
        return read_surface_patch_parts(*surface, obj, decimals);
    }
    if (self_or_first(elem, "Polygon", ".//gml:Polygon")) {
        obj.attributes.set("_gml_polygon_wrapper", Value("Polygon"));
    }
    return std::nullopt;
}

// The outer ring: a ring of curve members, a curve of segments, an arc
// string, or a linear ring of a position list or single positions, the first
// that reads.
CoordinateList read_exterior(const xml::Element& elem, GMLObject* obj, Decimals decimals) {
    CoordinateList exterior;
    if (const auto side = elem.find(".//gml:exterior", namespaces_nsmap())) {
        MemberCurves whole = read_curve_ring(*side, decimals);
        exterior = std::move(whole.points);
        if (obj != nullptr && !exterior.empty() && whole.has_curve) {
            const std::string type = summarise_segment_type(whole.records);
            obj->attributes.set("_gml_exterior_segments", Value::list(std::move(whole.records)));
            obj->attributes.set("_gml_exterior_segment_type", Value(type));
        }
    }
    if (exterior.empty()) {
        if (const auto curve = elem.find(".//gml:exterior//gml:Curve", namespaces_nsmap())) {
            exterior = parse_curve_segments(curve, obj, "_gml_exterior", decimals);
        }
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
    return exterior;
}

// The holes, each read as the outer ring is; the curve segments of the
// holes are noted when any hole has them.
void read_interiors(const xml::Element& elem, GMLObject& obj, Decimals decimals) {
    ValueList noted;
    bool any_segments = false;
    for (const auto& interior : elem.findall(".//gml:interior", namespaces_nsmap())) {
        if (MemberCurves whole = read_curve_ring(interior, decimals); !whole.points.empty()) {
            obj.interior_rings.push_back(std::move(whole.points));
            if (whole.has_curve) {
                any_segments = true;
                noted.push_back(Value::list(std::move(whole.records)));
            } else {
                noted.push_back(Value());
            }
            continue;
        }
        if (const auto curve = interior.find(".//gml:Curve", namespaces_nsmap())) {
            auto [points, records] = parse_curve_segment_data(curve, decimals);
            if (points.empty()) {
                continue;
            }
            obj.interior_rings.push_back(std::move(points));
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
            points =
                parse_pos_elements(ring ? ring : std::optional<xml::Element>(interior), decimals);
        }
        if (points.empty()) {
            continue;
        }
        obj.interior_rings.push_back(std::move(points));
        noted.push_back(Value());
    }
    if (any_segments) {
        obj.attributes.set("_gml_interior_segments", Value::list(std::move(noted)));
    }
}

} // namespace

CoordinateList parse_polygon(const xml::Element& elem, GMLObject* obj, Decimals decimals) {
    decimals = source_domain_geometry_precision(elem, obj, decimals);
    if (obj != nullptr) {
        if (auto first = read_wrapper_and_parts(elem, *obj, decimals)) {
            return std::move(*first);
        }
    }
    CoordinateList exterior = read_exterior(elem, obj, decimals);
    if (obj == nullptr) {
        return exterior;
    }
    read_interiors(elem, *obj, decimals);
    return exterior;
}

} // namespace kal::sketchboard::drawing_loader::detail
