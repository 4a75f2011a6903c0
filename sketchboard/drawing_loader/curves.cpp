// Curves: gml:segments sequences of straight runs and arcs, line strings,
// arc strings, composite curves and multi-curves.  Beside the joined coordinate list the reader
// records how the source wrote each line (keys beginning "_gml_curve"), so
// that an unchanged line can be written back in the same form.  Arcs are kept
// as their written points; nothing is densified.

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sketchboard/drawing_loader/detail/geometry.hpp"
#include "sketchboard/drawing_loader/detail/tables.hpp"

namespace kal::sketchboard::drawing_loader::detail {

namespace {

// Only these three kinds are read as segments. Any other child of gml:segments gives neither
// points nor a record, and the runs on either side of it are then joined directly. The namespace
// is not tested here.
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
    // The search looks only below the element, so the element's own name has to be tested first.
    // Its own name may stand in any namespace or in none, while a descendant must be a gml
    // element.
    return elem.find(".//gml:" + std::string(name), namespaces_nsmap()).has_value();
}

// Callers may pass either the geometry itself or a property around it. A ".//" path never matches
// the element it starts from, hence the test of the element's own name.
std::optional<xml::Element> self_or_first(const xml::Element& elem, std::string_view local,
                                          std::string_view path) {
    if (elem.local_name_view() == local) {
        return elem;
    }
    return elem.find(path, namespaces_nsmap());
}

// `found` separates a list that is missing or has no text from one whose text gave no pair. For
// the text "5" the result is empty but `found` is true, so a caller can tell that the source did
// write a list. A value that is not a number leaves as the CoordinateTextError of parse_coords.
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

// The geometry of a gml:curveMember property: its first gml child that is a
// line string, a curve or a composite curve.
std::optional<xml::Element> member_geometry(const xml::Element& member) {
    // Children are tried in document order and the first match wins, so a second geometry in the
    // same member is not read. A member without a match gives nullopt, and read_member_curves
    // passes over it.
    for (const auto& child : member.element_children()) {
        if (child.namespace_uri_view() != GML_NS) {
            continue;
        }
        const std::string_view name = child.local_name_view();
        if (name == "LineString" || name == "Curve" || name == "CompositeCurve") {
            return child;
        }
    }
    return std::nullopt;
}

// A gml:LineString: its own position list when that has text, else its single positions.
CoordinateList read_line_string(const xml::Element& line, Decimals decimals) {
    bool listed = false;
    CoordinateList points = read_non_empty_pos_list(line, "gml:posList", decimals, listed);
    // The choice rests on `listed`, not on the number of points: a list with text is final even
    // when it holds no complete pair. The single positions are read only when there was no such
    // text.
    if (!listed) {
        points = parse_pos_elements(line, decimals);
    }
    return points;
}

// Gives a line string the same four keys as the records of parse_curve_segment_data, so both kinds
// can stand in one list and summarise_segment_type can read "type" from each.
Value straight_segment_record(const CoordinateList& points) {
    return Value::map({
        {"type", Value("LineStringSegment")},
        {"coords", coords_to_value(points)},
        {"numArc", Value("")},
        {"interpolation", Value("")},
    });
}

} // namespace

// Collects the pieces in document order, depth first. `points` is the joined line, while each
// record keeps its piece whole: the lines A-B and B-C give the points A, B, C and two records of
// two points each. `has_curve` turns true only when a gml:Curve gave points, so a composite of
// line strings alone has records but leaves it false.
MemberCurves read_member_curves(const xml::Element& holder, Decimals decimals) {
    MemberCurves whole;
    // Composite curves nest; they are walked with a stack of member lists
    // rather than by recursion, so a deep nesting cannot exhaust the stack.
    struct Level {
        std::vector<xml::Element> members;
        std::size_t next = 0;
    };
    std::vector<Level> pending;
    pending.push_back({holder.findall("gml:curveMember", namespaces_nsmap())});
    while (!pending.empty()) {
        if (pending.back().next == pending.back().members.size()) {
            pending.pop_back();
            continue;
        }
        // The index moves on before the member is handled, so the walk resumes at the next sibling
        // once a nested level is popped. The member is copied because the push_back below may
        // reallocate `pending` and would leave a reference into it dangling.
        const xml::Element member = pending.back().members[pending.back().next++];
        const auto geometry = member_geometry(member);
        if (!geometry) {
            continue;
        }
        const std::string_view kind = geometry->local_name_view();
        if (kind == "CompositeCurve") {
            // The nested level goes on top and is finished before the rest of this one. For
            // members 1, (2, 3), 4 the pieces come out as 1, 2, 3, 4, which the joining of shared
            // end points relies on.
            pending.push_back({geometry->findall("gml:curveMember", namespaces_nsmap())});
            continue;
        }
        if (kind == "LineString") {
            const CoordinateList points = read_line_string(*geometry, decimals);
            if (!points.empty()) {
                whole.records.push_back(straight_segment_record(points));
                join_segment_coords(whole.points, points);
            }
            continue;
        }
        auto [points, records] = parse_curve_segment_data(*geometry, decimals);
        if (points.empty()) {
            continue;
        }
        whole.has_curve = true;
        for (auto& record : records) {
            whole.records.push_back(std::move(record));
        }
        join_segment_coords(whole.points, points);
    }
    return whole;
}

// Returns the joined line and one record for each segment that gave points. Both are empty or
// neither is, so callers may test either one. A missing curve, or one without gml:segments, gives
// two empty lists.
std::pair<CoordinateList, ValueList>
parse_curve_segment_data(const std::optional<xml::Element>& curve_elem, Decimals decimals) {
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
        CoordinateList points =
            read_non_empty_pos_list(segment, ".//gml:posList", decimals, listed);
        // Unlike a line string, a segment falls back to its single positions whenever the list
        // gave no points, including a list whose text holds only one number.
        if (points.empty()) {
            points = parse_pos_elements(segment, decimals);
        }
        if (points.empty()) {
            continue;
        }
        // Only the joined line drops a repeated vertex. Segments (0,0) (1,0) and (1,0) (1,1) join
        // to three points, while each record keeps its own two, so the segments can still be told
        // apart.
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

// Names a whole line by its most arc-like part: ArcString before Arc before LineStringSegment. A
// straight run followed by an Arc is therefore "Arc", and an empty list counts as straight.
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
        // The type must be worked out before the records are moved into the attribute. When there
        // are no records, both attributes stay as they were.
        const std::string type = summarise_segment_type(records);
        obj->attributes.set(std::string(attr_prefix) + "_segments",
                            Value::list(std::move(records)));
        obj->attributes.set(std::string(attr_prefix) + "_segment_type", Value(type));
    }
    return joined;
}

CoordinateList parse_curve(const xml::Element& elem, GMLObject* obj, Decimals decimals) {
    // This must run before any coordinate is read. For the BDOT500 and GESUT types it records the
    // decimals found in the source and returns nullopt, which makes the readers below keep the
    // values unrounded.
    decimals = source_domain_geometry_precision(elem, obj, decimals);
    if (obj != nullptr) {
        // The outer form is tested first because it contains the inner ones: a MultiCurve of line
        // strings would also pass the LineString test.
        if (has_gml(elem, "MultiCurve")) {
            obj->attributes.set("_gml_curve_wrapper", Value("MultiCurve"));
        } else if (has_gml(elem, "Curve")) {
            obj->attributes.set("_gml_curve_wrapper", Value("Curve"));
        } else if (has_gml(elem, "LineString")) {
            obj->attributes.set("_gml_curve_wrapper", Value("LineString"));
        }
        // A first answer from the element names alone. The branches below overwrite the segment
        // type once records are read, so a line that also holds an ArcString ends as "ArcString".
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
            const auto composite = member.find("gml:CompositeCurve", namespaces_nsmap());
            if (line) {
                const CoordinateList points = read_line_string(*line, decimals);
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
            } else if (composite) {
                // A composite member goes back as one curve of all its pieces.
                MemberCurves whole = read_member_curves(*composite, decimals);
                // The pieces that were line strings are already LineStringSegment records here, so
                // the "segments" of this member cover straight and curved parts alike.
                if (!whole.points.empty()) {
                    members.push_back(Value::map({
                        {"type", Value("Curve")},
                        {"segments", Value::list(std::move(whole.records))},
                        {"coords", coords_to_value(whole.points)},
                    }));
                    join_segment_coords(result, whole.points);
                }
            }
        }
        // When no member gave points, nothing is stored and the more general readers below get
        // their turn.
        if (!members.empty()) {
            // Read before the list is moved into the attribute, since `members` can no longer be
            // relied on after that.
            const bool single_line =
                members.size() == 1 && members[0]["type"].as_str() == "LineString";
            obj->attributes.set("_gml_curve_members", Value::list(std::move(members)));
            if (single_line) {
                obj->attributes.set("_gml_curve_member_type", Value("LineString"));
            }
            return result;
        }
    }

    if (!multi) {
        // Has to come before the plain Curve branch, which would take just the first gml:Curve
        // inside the composite and lose the other pieces.
        if (const auto composite = self_or_first(elem, "CompositeCurve", ".//gml:CompositeCurve")) {
            MemberCurves whole = read_member_curves(*composite, decimals);
            if (!whole.points.empty()) {
                // A composite made of line strings alone returns its joined points without storing
                // segment records.
                if (obj != nullptr && whole.has_curve) {
                    const std::string type = summarise_segment_type(whole.records);
                    obj->attributes.set("_gml_curve_segments",
                                        Value::list(std::move(whole.records)));
                    obj->attributes.set("_gml_curve_segment_type", Value(type));
                }
                return whole.points;
            }
        }
    }

    const auto curve = self_or_first(elem, "Curve", ".//gml:Curve");
    CoordinateList single = parse_curve_segments(curve, obj, "_gml_curve", decimals);
    if (!single.empty()) {
        return single;
    }

    // Reached only when the curve above gave no points, for example when an ArcString does not
    // stand directly in gml:segments. It gives no record list, so numArc is kept in an attribute
    // of its own.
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
    CoordinateList listed_points =
        read_non_empty_pos_list(elem, ".//gml:posList", decimals, listed);
    // A list with text ends the search here, even if it holds no complete pair.
    if (listed) {
        return listed_points;
    }

    // The last resort is single positions. parse_pos_elements takes every gml:pos at any depth
    // below the holder, so the narrowest holder is tried first to keep positions from elsewhere
    // out of the line.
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
