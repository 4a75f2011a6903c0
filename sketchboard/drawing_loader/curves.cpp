// Curves: gml:segments sequences of straight runs and arcs, line strings,
// arc strings and multi-curves.  Beside the joined coordinate list the reader
// records how the source wrote each line (keys beginning "_gml_curve"), so
// that an unchanged line can be written back in the same form.  Arcs are kept
// as their written points; nothing is densified.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sketchboard/drawing_loader/internal.hpp"

namespace kal::sketchboard::drawing_loader::detail {

namespace {

bool is_segment_kind(std::string_view kind) {
    return kind == "LineStringSegment" || kind == "Arc" || kind == "ArcString";
}

// The test `has_gml` of the curve reader: the element itself bears the name,
// or a gml element of that name lies below it.
bool has_gml(const xml::Element& elem, std::string_view name) {
    if (elem.local_name_view() == name && elem.is_element()) {
        const std::string tag = elem.tag();
        if (tag == name || tag.ends_with("}" + std::string(name))) {
            return true;
        }
    }
    return elem.find(".//gml:" + std::string(name), namespaces_nsmap()).has_value();
}

std::optional<xml::Element> self_or_first(const xml::Element& elem, std::string_view local,
                                          std::string_view path) {
    if (elem.local_name_view() == local) {
        return elem;
    }
    return elem.find(path, namespaces_nsmap());
}

CoordinateList read_non_empty_pos_list(const std::optional<xml::Element>& holder,
                                       std::string_view path, Decimals decimals, bool& found) {
    found = false;
    if (!holder) {
        return {};
    }
    const auto list = holder->find(path, namespaces_nsmap());
    if (!list) {
        return {};
    }
    const auto text = list->text();
    if (!text || text->empty()) {
        return {};
    }
    found = true;
    return parse_coords(*text, decimals);
}

} // namespace

std::pair<CoordinateList, ValueList> parse_curve_segment_data(
    const std::optional<xml::Element>& curve_elem, Decimals decimals) {
    CoordinateList joined;
    ValueList records;
    if (!curve_elem) {
        return {joined, records};
    }
    const auto segments = curve_elem->find(".//gml:segments", namespaces_nsmap());
    if (!segments) {
        return {joined, records};
    }
    for (const auto& segment : segments->children()) {
        const std::string_view kind = segment.local_name_view();
        if (!is_segment_kind(kind)) {
            continue;
        }
        bool listed = false;
        CoordinateList points = read_non_empty_pos_list(segment, ".//gml:posList", decimals, listed);
        if (points.empty()) {
            points = parse_pos_elements(segment, decimals);
        }
        if (points.empty()) {
            continue;
        }
        join_segment_coords(joined, points);
        records.push_back(Value::map({
            {"type", Value(kind)},
            {"coords", coords_to_value(points)},
            {"numArc", Value(segment.get("numArc").value_or(std::string()))},
            {"interpolation", Value(segment.get("interpolation").value_or(std::string()))},
        }));
    }
    return {joined, records};
}

std::string summarise_segment_type(const ValueList& records) {
    std::set<std::string> kinds;
    for (const auto& record : records) {
        kinds.insert(record["type"].as_str());
    }
    if (kinds.size() == 1 && kinds.count("LineStringSegment") == 1) {
        return "LineStringSegment";
    }
    if (kinds.count("ArcString") != 0) {
        return "ArcString";
    }
    if (kinds.count("Arc") != 0) {
        return "Arc";
    }
    return "LineStringSegment";
}

CoordinateList parse_curve_segments(const std::optional<xml::Element>& curve_elem, GMLObject* obj,
                                    std::string_view attr_prefix, Decimals decimals) {
    auto [joined, records] = parse_curve_segment_data(curve_elem, decimals);
    if (obj != nullptr && !records.empty()) {
        const std::string type = summarise_segment_type(records);
        obj->attributes.set(std::string(attr_prefix) + "_segments", Value::list(std::move(records)));
        obj->attributes.set(std::string(attr_prefix) + "_segment_type", Value(type));
    }
    return joined;
}

CoordinateList parse_curve(const xml::Element& elem, GMLObject* obj, Decimals decimals) {
    decimals = source_domain_geometry_precision(elem, obj, decimals);
    if (obj != nullptr) {
        if (has_gml(elem, "MultiCurve")) {
            obj->attributes.set("_gml_curve_wrapper", Value("MultiCurve"));
        } else if (has_gml(elem, "Curve")) {
            obj->attributes.set("_gml_curve_wrapper", Value("Curve"));
        } else if (has_gml(elem, "LineString")) {
            obj->attributes.set("_gml_curve_wrapper", Value("LineString"));
        }
        if (has_gml(elem, "LineStringSegment")) {
            obj->attributes.set("_gml_curve_segment_type", Value("LineStringSegment"));
        } else if (has_gml(elem, "LineString")) {
            obj->attributes.set("_gml_curve_member_type", Value("LineString"));
        }
    }

    const auto multi = self_or_first(elem, "MultiCurve", ".//gml:MultiCurve");
    if (multi && obj != nullptr) {
        CoordinateList result;
        ValueList members;
        for (const auto& member : multi->findall("gml:curveMember", namespaces_nsmap())) {
            const auto line = member.find("gml:LineString", namespaces_nsmap());
            const auto curve = member.find("gml:Curve", namespaces_nsmap());
            if (line) {
                bool listed = false;
                CoordinateList points = read_non_empty_pos_list(line, "gml:posList", decimals, listed);
                if (!listed) {
                    points = parse_pos_elements(line, decimals);
                }
                if (!points.empty()) {
                    members.push_back(Value::map({
                        {"type", Value("LineString")},
                        {"coords", coords_to_value(points)},
                    }));
                    join_segment_coords(result, points);
                }
            } else if (curve) {
                auto [points, segment_records] = parse_curve_segment_data(curve, decimals);
                if (!points.empty()) {
                    members.push_back(Value::map({
                        {"type", Value("Curve")},
                        {"segments", Value::list(std::move(segment_records))},
                        {"coords", coords_to_value(points)},
                    }));
                    join_segment_coords(result, points);
                }
            }
        }
        if (!members.empty()) {
            const bool single_line = members.size() == 1 && members[0]["type"].as_str() == "LineString";
            obj->attributes.set("_gml_curve_members", Value::list(std::move(members)));
            if (single_line) {
                obj->attributes.set("_gml_curve_member_type", Value("LineString"));
            }
            return result;
        }
    }

    const auto curve = self_or_first(elem, "Curve", ".//gml:Curve");
    CoordinateList single = parse_curve_segments(curve, obj, "_gml_curve", decimals);
    if (!single.empty()) {
        return single;
    }

    if (const auto arc = elem.find(".//gml:ArcString", namespaces_nsmap())) {
        const auto list = arc->find(".//gml:posList", namespaces_nsmap());
        const auto text = list ? list->text() : std::nullopt;
        if (text && !text->empty()) {
            if (obj != nullptr) {
                obj->attributes.set("_gml_curve_segment_type", Value("ArcString"));
                obj->attributes.set("_gml_curve_arc_num",
                                    Value(arc->get("numArc").value_or(std::string())));
            }
            return parse_coords(*text, decimals);
        }
    }

    bool listed = false;
    CoordinateList listed_points = read_non_empty_pos_list(elem, ".//gml:posList", decimals, listed);
    if (listed) {
        return listed_points;
    }

    std::optional<xml::Element> holder = elem.find(".//gml:LineStringSegment", namespaces_nsmap());
    if (!holder) {
        holder = elem.find(".//gml:segments", namespaces_nsmap());
    }
    if (!holder) {
        holder = elem.find(".//gml:LineString", namespaces_nsmap());
    }
    if (!holder) {
        return {};
    }
    return parse_pos_elements(holder, decimals);
}

} // namespace kal::sketchboard::drawing_loader::detail
