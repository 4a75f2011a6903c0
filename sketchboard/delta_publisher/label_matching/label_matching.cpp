// Matching drawing texts to the register objects they label: whether a text
// may stand for an object, its export position and rotation, its parent
// link, the match info of an object, the score of a text as its label, the
// single-object search and the one-to-one pre-assignment of a batch.

#include "sketchboard/delta_publisher/label_matching/detail/label_matching.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/text/re.hpp"
#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "host/feature_code_tables/feature_code_tables.hpp"
#include "host/multipart_marks/multipart_marks.hpp"
#include "sketchboard/delta_publisher/change_analysis/detail/change_analysis.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"

namespace kal::sketchboard::delta_publisher::detail {

namespace {

// Decides which drawing text labels which register object. An object is first turned into match
// info (points, geometry type, expected text, heights); a text must then pass an eligibility test
// by link or by text and position, and the eligible pairs are ranked by a four-part score where
// smaller is better. The batch search runs twice over label pools kept by code, first for objects
// whose expected text is found, then for the rest with the labels left over. The single-object
// search uses the same score but ranks linked labels ahead of unlinked ones. Export links and
// rotation are worked out separately from the matching.
std::string trimmed(const Value& value) { return kal::py::trimmed_text(value); }

// A missing key and a blank value both read as empty text, so callers need only one test for "no
// link".
std::string attr_text(const Entity& ent, std::string_view key) {
    const Value* value = map_or_empty(ent.gml_attributes).find(key);
    return value == nullptr ? std::string() : trimmed(*value);
}

// Takes off all trailing dots, so "12.." becomes "12" and a text of dots alone becomes empty.
std::string rstrip_dots(std::string text) {
    while (!text.empty() && text.back() == '.') {
        text.pop_back();
    }
    return text;
}

bool is_text_entity(const Entity& ent) {
    return ent.entity_type == "TEXT" || ent.entity_type == "MTEXT";
}

double sq(double value) { return value * value; }

/// Every run of whole "_"-separated parts of `reference` (empty parts kept),
/// each once: the texts that occur in it bounded by "_" or its ends.
std::vector<std::string> bounded_runs(const std::string& reference) {
    // Each start is the position after a "_", besides 0. For "A_B_C" the starts are 0, 2 and 4,
    // and the runs are A, A_B, A_B_C, B, B_C and C.
    std::vector<std::size_t> starts{0};
    for (std::size_t i = 0; i < reference.size(); ++i) {
        if (reference[i] == '_') {
            starts.push_back(i + 1);
        }
    }
    std::vector<std::string> runs;
    for (std::size_t a = 0; a < starts.size(); ++a) {
        for (std::size_t b = a; b < starts.size(); ++b) {
            // A run ends just before the "_" that precedes the next part, or at the end of the
            // text. In "A_B_C" with a=0 and b=1 the end is 4-1=3, which gives "A_B".
            const std::size_t end = b + 1 < starts.size() ? starts[b + 1] - 1 : reference.size();
            // An empty part taken alone has no length and is skipped; within a longer run it
            // stays, so "A__B" also yields "A_" and "_B".
            if (end > starts[a]) {
                runs.push_back(reference.substr(starts[a], end - starts[a]));
            }
        }
    }
    std::sort(runs.begin(), runs.end());
    runs.erase(std::unique(runs.begin(), runs.end()), runs.end());
    return runs;
}

/// The score elements shared by the batch and the single-object search.
LabelMatchScore score_elements(const PointList& src_pts, GeometryType geom_type,
                               const std::optional<Point>& stored_label_ne,
                               const std::string& expected, const Entity& lbl,
                               bool exact_text_only) {
    // Both the label and src_pts must have at least one point: the first is read here and the
    // count of the other is a divisor below. The callers see to both.
    const auto [lx, ly] = lbl.points.front();
    double cx = 0.0;
    double cy = 0.0;
    for (const auto& [x, y] : src_pts) {
        cx += x;
        cy += y;
    }
    cx /= static_cast<double>(src_pts.size());
    cy /= static_cast<double>(src_pts.size());
    const double centroid_distance = sq(lx - cx) + sq(ly - cy);
    // The stored position is held as north, east, while points are x, y with x as the east value,
    // hence the crossed members. Without a stored position this part is 0 for every label and
    // decides nothing.
    const double stored_distance =
        stored_label_ne ? sq(lx - stored_label_ne->second) + sq(ly - stored_label_ne->first) : 0.0;
    // Text counts as a penalty and not as a bar: a label with another text stays in the race but
    // ranks behind one that matches. It stays 0 when the caller has already filtered by text or
    // when no text is expected.
    double penalty = 0.0;
    if (!exact_text_only && !strip(expected).empty()) {
        penalty = rstrip_dots(label_text_value(lbl)) == rstrip_dots(expected) ? 0.0 : 1.0;
    }
    // Being inside is a yes or no, so two labels in the same polygon are told apart by their
    // distance to the centroid. The boundary test lets in a label within 0.05 of the edge that the
    // inside test may miss.
    if (geom_type == GeometryType::POLYGON && src_pts.size() >= 3) {
        const bool inside = point_in_polygon_simple(lx, ly, src_pts);
        const bool on_boundary = point_on_polygon_boundary({lx, ly}, src_pts, 0.05).has_value();
        return {penalty, inside || on_boundary ? 0.0 : 1.0, centroid_distance, stored_distance};
    }
    if (geom_type == GeometryType::CURVE && src_pts.size() >= 2) {
        return {penalty, point_to_path_distance_sq({lx, ly}, src_pts, false), centroid_distance,
                stored_distance};
    }
    // Points end up here, as do polygons and curves with too few points. The stored position goes
    // ahead of the centroid here, the other way round from the two cases above.
    const double first = sq(lx - src_pts.front().first) + sq(ly - src_pts.front().second);
    return {penalty, first, stored_distance, centroid_distance};
}

// --- the candidate search of the greedy step ----------------------------------------------

/// Where a label of the group may be eligible: by its links, or, unlinked,
/// by position.  A superset of the labels the eligibility test accepts.
class LabelIndex {
public:
    // Files each label under the first link it has, in the same order as
    // label_can_represent_exported_entity tests them: parent id, parent reference, own id, then
    // position. The two orders must stay alike, or an eligible label would be missing from the
    // candidates. Labels must not be null, and the list must keep its order while the positions
    // are in use.
    explicit LabelIndex(const EntityList& labels) {
        for (std::uint32_t j = 0; j < labels.size(); ++j) {
            const Entity& lbl = *labels[j];
            const std::string parent = attr_text(lbl, "label_parent_local_id");
            if (!parent.empty()) {
                m_by_parent[parent].push_back(j);
                continue;
            }
            const std::string reference = attr_text(lbl, "label_parent_gml_id");
            if (!reference.empty()) {
                // Every bounded run becomes a key, so one lookup by local id finds the same labels
                // as local_id_occurs_in_reference would find by scanning.
                for (const auto& run : bounded_runs(reference)) {
                    m_by_reference_run[run].push_back(j);
                }
                continue;
            }
            const std::string own = strip(lbl.gml_local_id);
            if (!own.empty()) {
                m_by_own_id[own].push_back(j);
                continue;
            }
            // An unlinked label without a point can be left out, since the position test refuses
            // it anyway.
            if (lbl.points.empty()) {
                continue;
            }
            const auto [x, y] = lbl.points.front();
            // An infinite or NaN coordinate has no grid cell, so such labels are kept aside and
            // offered to each object that may take unlinked ones; the eligibility test then
            // decides.
            if (!std::isfinite(x) || !std::isfinite(y)) {
                m_unplaced.push_back(j);
                continue;
            }
            m_grid[cell_key(cell(x), cell(y))].push_back(j);
        }
    }

    /// Label positions (indices into the group's list), ascending, each once.
    std::vector<std::uint32_t> candidates(const LabelMatchInfo& info) const {
        // Collects labels by the object's local id from the three link maps, then unlinked ones
        // from the grid cells around the object. Too many candidates cost only time, while a
        // missing one would change the outcome.
        std::vector<std::uint32_t> out;
        const auto add = [&out](const auto& map, const std::string& key) {
            if (const auto it = map.find(key); it != map.end()) {
                out.insert(out.end(), it->second.begin(), it->second.end());
            }
        };
        const std::string local_id = strip(info.ent->gml_local_id);
        if (!local_id.empty()) {
            add(m_by_parent, local_id);
            add(m_by_reference_run, local_id);
            add(m_by_own_id, local_id);
        }
        // Unlinked labels stand within 5 m of the object (inside or on the
        // boundary of a polygon lies within its box).
        if ((!strip(info.expected_label_text).empty() || !info.heights.empty()) &&
            !info.src_pts.empty()) {
            double min_x = std::numeric_limits<double>::infinity();
            double min_y = min_x;
            double max_x = -min_x;
            double max_y = -min_x;
            // Tells whether the position test measures against the whole shape or only against its
            // first point, and must follow the same point counts as
            // unlinked_label_matches_current_object.
            const bool whole =
                (info.geom_type == GeometryType::POLYGON && info.src_pts.size() >= 3) ||
                (info.geom_type == GeometryType::CURVE && info.src_pts.size() >= 2);
            const std::size_t count = whole ? info.src_pts.size() : 1;
            for (std::size_t i = 0; i < count; ++i) {
                const auto [x, y] = info.src_pts[i];
                min_x = std::min(min_x, x);
                min_y = std::min(min_y, y);
                max_x = std::max(max_x, x);
                max_y = std::max(max_y, y);
            }
            // The small addition keeps a label lying exactly at the limit from being lost to
            // rounding.
            const double margin = 5.0 + 1e-6;
            const bool finite = std::isfinite(min_x) && std::isfinite(min_y) &&
                                std::isfinite(max_x) && std::isfinite(max_y);
            // For points with x from 103 to 118 the box runs from just under 98 to just over 123,
            // which is cells 9 to 12.
            const std::int64_t x0 = finite ? cell(min_x - margin) : 0;
            const std::int64_t x1 = finite ? cell(max_x + margin) : 0;
            const std::int64_t y0 = finite ? cell(min_y - margin) : 0;
            const std::int64_t y1 = finite ? cell(max_y + margin) : 0;
            // When the box spans far more cells than the grid has filled, walking the filled cells
            // is the shorter way. A shape without finite bounds has no box and takes the same
            // path. Labels that lie far off are refused later by the eligibility test.
            if (!finite ||
                (x1 - x0 + 1) * (y1 - y0 + 1) > static_cast<std::int64_t>(m_grid.size()) + 16) {
                for (const auto& [key, members] : m_grid) {
                    out.insert(out.end(), members.begin(), members.end());
                }
            } else {
                for (std::int64_t cx = x0; cx <= x1; ++cx) {
                    for (std::int64_t cy = y0; cy <= y1; ++cy) {
                        if (const auto it = m_grid.find(cell_key(cx, cy)); it != m_grid.end()) {
                            out.insert(out.end(), it->second.begin(), it->second.end());
                        }
                    }
                }
            }
            out.insert(out.end(), m_unplaced.begin(), m_unplaced.end());
        }
        // Two cells that share a key would bring in the same labels twice, so repeats are removed
        // after sorting.
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return out;
    }

private:
    static constexpr double CELL = 10.0;
    // Floor keeps cells equally wide across zero: 3 falls in cell 0 and -3 in cell -1, where plain
    // truncation would put both in 0. The clamp keeps the conversion to an integer within range;
    // NaN must be sorted out by the caller.
    static std::int64_t cell(double value) {
        const double scaled = std::floor(value / CELL);
        constexpr double limit = 1e15;
        return static_cast<std::int64_t>(std::clamp(scaled, -limit, limit));
    }
    // Negative cells wrap in the unsigned conversion, which is well defined. Different cells may
    // share a key, which only adds candidates and never hides one.
    static std::uint64_t cell_key(std::int64_t x, std::int64_t y) {
        return (static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ULL) ^
               static_cast<std::uint64_t>(y);
    }

    // Each label is in just one of these five containers, or in none if it has neither link nor
    // point; in the reference map it stands under several keys.
    std::unordered_map<std::string, std::vector<std::uint32_t>> m_by_parent;
    std::unordered_map<std::string, std::vector<std::uint32_t>> m_by_reference_run;
    std::unordered_map<std::string, std::vector<std::uint32_t>> m_by_own_id;
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> m_grid;
    std::vector<std::uint32_t> m_unplaced;
};

} // namespace

// Packs the code and expected text into the map form that label_text_matches_expected takes.
Value LabelMatchInfo::text_probe() const {
    return Value::map({{"code", Value(code)}, {"expected_label_text", Value(expected_label_text)}});
}

bool local_id_occurs_in_reference(std::string_view reference, std::string_view local_id) {
    if (local_id.empty()) {
        return false;
    }
    // The search goes on one character after each hit, because the first hit may be part of a
    // longer number. In "A_123_12" the id "12" is first found at 2, where "3" follows it, and then
    // at 6, where it is bounded on both sides.
    for (std::size_t pos = reference.find(local_id); pos != std::string_view::npos;
         pos = reference.find(local_id, pos + 1)) {
        const std::size_t end = pos + local_id.size();
        const bool left = pos == 0 || reference[pos - 1] == '_';
        const bool right = end == reference.size() || reference[end] == '_';
        if (left && right) {
            return true;
        }
    }
    return false;
}

// Compares as text, at the precision the label is written in, and not as numbers. The whole label
// must be a plain number, so a unit or a prefix rules it out.
bool label_reads_as_height(const Entity& lbl, const std::vector<double>& heights) {
    std::string text = label_text_value(lbl);
    std::replace(text.begin(), text.end(), ',', '.');
    static const kal::re::Regex number(R"(-?[0-9]+(\.[0-9]+)?)");
    if (heights.empty() || !number.fullmatch(text)) {
        return false;
    }
    // The label "101,5" becomes "101.5" with one decimal; a height of 101.47 written with one
    // decimal is also "101.5", so they match. Against "101.50" the same height gives "101.47" and
    // does not.
    const auto dot = text.find('.');
    const int decimals = dot == std::string::npos ? 0 : static_cast<int>(text.size() - dot - 1);
    for (const double height : heights) {
        if (std::isfinite(height) && kal::py::fixed(height, decimals) == text) {
            return true;
        }
    }
    return false;
}

// Needs both a fitting text and a fitting place. The heights are consulted only if the object has
// no expected text; with neither of them no label can pass.
bool unlinked_label_matches_current_object(const LabelMatchInfo& info, const Entity& lbl) {
    if (strip(info.expected_label_text).empty()) {
        if (!label_reads_as_height(lbl, info.heights)) {
            return false;
        }
    } else if (!label_text_matches_expected(info.text_probe(), lbl)) {
        return false;
    }
    if (lbl.points.empty() || info.src_pts.empty()) {
        return false;
    }
    const Point point = lbl.points.front();
    if (info.geom_type == GeometryType::POLYGON && info.src_pts.size() > 2) {
        return point_in_polygon_simple(point.first, point.second, info.src_pts) ||
               point_on_polygon_boundary(point, info.src_pts, 0.05).has_value();
    }
    if (info.geom_type == GeometryType::CURVE && info.src_pts.size() >= 2) {
        // The distance is squared, so 25 stands for 5 m, the reach that the margin in LabelIndex
        // relies on. Raising it here without raising the margin would lose labels in large groups.
        return point_to_path_distance_sq(point, info.src_pts, false) <= 25.0;
    }
    // A point object, or a shape with too few points, is measured from its first point alone.
    return sq(point.first - info.src_pts.front().first) +
               sq(point.second - info.src_pts.front().second) <=
           25.0;
}

// The strongest link present decides alone, with no fall back to a weaker one. A label whose
// parent id names another object is refused even when its own id equals this object's id or it
// stands right on it.
bool label_can_represent_exported_entity(const LabelMatchInfo& info, const Entity& lbl) {
    if (!info.ent) {
        return false;
    }
    const std::string local_id = strip(info.ent->gml_local_id);
    const std::string parent = attr_text(lbl, "label_parent_local_id");
    if (!parent.empty()) {
        return !local_id.empty() && parent == local_id;
    }
    const std::string reference = attr_text(lbl, "label_parent_gml_id");
    if (!reference.empty()) {
        // A lokalnyId may hold "_" itself; it links only as whole parts of the
        // reference, never inside a namespace or a longer identifier part.
        return local_id_occurs_in_reference(reference, local_id);
    }
    const std::string own = strip(lbl.gml_local_id);
    if (!own.empty()) {
        return !local_id.empty() && own == local_id;
    }
    // A new object takes an unlinked label of the point-number layer, or one
    // drawn in this work with it (a text with its number inside it), never a
    // register label of another layer.
    if (base_entity_status_for_export(*info.ent) == "new" &&
        kal::text::upper(strip(lbl.layer)) != "TXT_PUNKTY" && strip(lbl.gml_status) != "new") {
        return false;
    }
    return unlinked_label_matches_current_object(info, lbl);
}

// Turns degrees into radians and reverses the sense of rotation, so 90 becomes about -1.571. A
// value is always present in the result.
std::optional<double> label_entity_rotation_internal(const Entity& label_entity) {
    const double degrees = label_entity.text_rotation;
    return -(degrees * M_PI / 180.0);
}

std::string entity_parent_gml_id_for_label(const Entity& ent) {
    const std::string local_id = strip(ent.gml_local_id);
    const std::string version = strip(ent.gml_version_id);
    const std::string ns = strip(ent.gml_przestrzen_nazw);
    if (local_id.empty() || version.empty()) {
        return "";
    }
    // A version that begins with "PL." and contains the local id is taken as the complete
    // reference already.
    if (version.starts_with("PL.") && version.find(local_id) != std::string::npos) {
        return version;
    }
    if (!ns.empty()) {
        // Colons become dashes: namespace N, id 7 and version T10:20:30 give N_7_T10-20-30.
        // Without a namespace no reference can be built and the result is empty.
        std::string dashed = version;
        std::replace(dashed.begin(), dashed.end(), ':', '-');
        return ns + "_" + local_id + "_" + dashed;
    }
    return "";
}

// Fills in only the link keys that are absent; a key that is there stays, even with a blank value.
// An object without a local id leaves the label unchanged.
void ensure_label_parent_link(const Entity& ent, Entity& label_entity) {
    const std::string local_id = strip(ent.gml_local_id);
    if (local_id.empty()) {
        return;
    }
    // Works on a copy that replaces the attributes at the end, so attributes that were not a map
    // become one.
    Value attrs = map_or_empty(label_entity.gml_attributes);
    if (attrs.find("label_parent_local_id") == nullptr) {
        attrs.set("label_parent_local_id", Value(local_id));
    }
    const std::string parent_gml_id = entity_parent_gml_id_for_label(ent);
    if (!parent_gml_id.empty() && attrs.find("label_parent_gml_id") == nullptr) {
        attrs.set("label_parent_gml_id", Value(parent_gml_id));
    }
    const std::string version = strip(ent.gml_version_id);
    // A version beginning with "PL." is not a bare version, so it is not stored under this key.
    if (!version.empty() && !version.starts_with("PL.") &&
        attrs.find("label_parent_version_id") == nullptr) {
        attrs.set("label_parent_version_id", Value(version));
    }
    label_entity.gml_attributes = std::move(attrs);
}

// Gathers all that matching needs to know about one object, by building a provisional register
// object and asking for its label text. Gives nothing for texts, decorations, objects without code
// or points, and codes that have no object type. Points and attributes passed by the caller take
// the place of the entity's own.
std::optional<LabelMatchInfo>
prepare_label_match_info(const EntityPtr& ent, const std::optional<PointList>& source_points,
                         const std::optional<Value>& source_attrs) {
    if (!ent || ent->gml_code.empty() || ent->is_decoration || is_text_entity(*ent)) {
        return std::nullopt;
    }
    PointList src_pts;
    if (source_points) {
        src_pts = *source_points;
    } else {
        const auto marks =
            kal::plugin::Registry::instance().require<kal::host::multipart_marks::Api>(
                kal::host::multipart_marks::MODULE_NAME);
        // A compound symbol is matched by its formal points; the drawn points serve only when
        // there are none.
        src_pts = marks->compound_symbol_formal_points(*ent);
        if (src_pts.empty()) {
            src_pts = ent->points;
        }
    }
    if (src_pts.empty()) {
        return std::nullopt;
    }
    // The tables are read under SURZ for this code, while info.code further down keeps the
    // entity's own code, which is what label pools are keyed by.
    const std::string lookup_code =
        ent->gml_code == "GES_Rzedna" ? std::string("SURZ") : ent->gml_code;
    const auto& code_tables = *bound().code_tables;
    const auto find = [&lookup_code](const auto& table) -> std::string {
        const auto it = table.find(lookup_code);
        return it == table.end() ? std::string() : it->second;
    };
    const std::string object_type = find(code_tables.CODE_TO_OBJECT_TYPE());
    if (object_type.empty()) {
        return std::nullopt;
    }
    Value attrs = copy_export_attrs(source_attrs ? *source_attrs : ent->gml_attributes);

    // Stays in force when the baza of the code is not in the table.
    GMLNamespace ns = GMLNamespace::BDOT500;
    const std::string baza = find(code_tables.CODE_TO_BAZA());
    for (const auto& [key, member] : tables().BAZA_TO_NS) {
        if (key == baza) {
            ns = member;
            break;
        }
    }
    std::string word = find(code_tables.CODE_TO_GEOMETRY());
    if (word.empty()) {
        word = "point";
    }
    // Codes that allow several geometries take the word stored on the entity, and failing that the
    // drawn shape: closed with at least 3 points is a polygon, open with at least 2 a line, the
    // rest a point. A closed shape of two points thus counts as a point.
    if (code_tables.MULTI_GEOMETRY_CODES().contains(lookup_code)) {
        if (ent->gml_geometry == "point" || ent->gml_geometry == "line" ||
            ent->gml_geometry == "polygon") {
            word = ent->gml_geometry;
        } else if (ent->is_closed && src_pts.size() > 2) {
            word = "polygon";
        } else if (src_pts.size() > 1 && !ent->is_closed) {
            word = "line";
        } else {
            word = "point";
        }
    }
    const GeometryType geom_type = word == "line"      ? GeometryType::CURVE
                                   : word == "polygon" ? GeometryType::POLYGON
                                                       : GeometryType::POINT;
    kal::host::register_features::CoordinateList coordinates;
    coordinates.reserve(src_pts.size());
    // Register coordinates go north first, so x and y change places.
    for (const auto& [x, y] : src_pts) {
        coordinates.emplace_back(y, x);
    }
    GMLObject provisional(object_type, ns, geom_type, std::move(coordinates), ent->gml_code);
    Value object_attrs = Value::map();
    for (const auto& [key, value] : attrs.as_map()) {
        // The rings are kept out of both the attribute map and the fields of the provisional
        // object.
        if (key == "interior_rings") {
            continue;
        }
        object_attrs.set(key, value);
    }
    provisional.attributes = object_attrs;
    for (const auto& [key, value] : object_attrs.as_map()) {
        // The identity, geometry and life cycle of the provisional object are
        // its typed members; an attribute of such a name stays in the map.
        if (!GMLObject::is_core_field(key)) {
            provisional.set_field(key, value);
        }
    }
    LabelMatchInfo info;
    info.ent = ent;
    info.code = ent->gml_code;
    // Moved only now, because the geometry choice and the coordinates above still read the local
    // list.
    info.src_pts = std::move(src_pts);
    info.geom_type = geom_type;
    info.stored_label_ne = normalize_label_point_ne(attrs.get_or("label_position"));
    // Must come after the attributes and fields are set, as the text is made from the provisional
    // object.
    info.expected_label_text = get_expected_label_text(provisional);
    if (object_type == "GES_Rzedna") {
        for (const char* key : {"rzedna", "rzedna_gory", "rzednaGory", "rzedna_dolu", "rzednaDolu",
                                "rzedna_dna", "rzednaDna"}) {
            // Keeps each value that reads as a number, so an object with both an upper and a lower
            // height can be matched by a label showing either.
            if (const auto height = to_real(object_attrs.get_or(key))) {
                info.heights.push_back(*height);
            }
        }
    }
    return info;
}

// An empty result means the pair is not eligible, which is different from a poor score.
std::optional<LabelMatchScore> compute_label_match_score(const LabelMatchInfo& info,
                                                         const Entity& lbl, bool exact_text_only) {
    if (!label_can_represent_exported_entity(info, lbl)) {
        return std::nullopt;
    }
    // For this code the text must match even when the label is linked to the object by id.
    if (info.code == "EGPG" && !label_text_matches_expected(info.text_probe(), lbl)) {
        return std::nullopt;
    }
    // Only a linked label can get this far without a point, since the position test refuses
    // unlinked ones. The batch search drops such labels before it forms its pools.
    if (lbl.points.empty()) {
        throw kal::ValueError("etykieta bez punktu wstawienia");
    }
    return score_elements(info.src_pts, info.geom_type, info.stored_label_ne,
                          info.expected_label_text, lbl, exact_text_only);
}

// Looks for the best label of one object without regard to what other objects may claim, so two
// calls can return the same label. The entity must not be null; an object without a local id gets
// no label.
EntityPtr match_current_label_entity(const EntityPtr& ent, const EntityList& label_entities,
                                     const PointList& src_pts, GeometryType geom_type,
                                     const Value& stored_label_ne,
                                     const std::string& expected_label_text) {
    const std::string code = ent->gml_code;
    EntityList candidates;
    for (const auto& lbl : label_entities) {
        if (lbl && !lbl->points.empty() && label_candidate_code(*lbl) == code) {
            candidates.push_back(lbl);
        }
    }
    if (candidates.empty()) {
        return nullptr;
    }
    const std::string local_id = strip(ent->gml_local_id);
    if (local_id.empty()) {
        return nullptr;
    }
    EntityList linked;
    EntityList same_id;
    EntityList unlinked;
    for (const auto& lbl : candidates) {
        const std::string parent = attr_text(*lbl, "label_parent_local_id");
        const std::string reference = attr_text(*lbl, "label_parent_gml_id");
        const std::string own = strip(lbl->gml_local_id);
        // A label that names another parent is dropped at once. One whose reference does not name
        // this object can still count by its own id, but not as unlinked.
        if (!parent.empty()) {
            if (parent == local_id) {
                linked.push_back(lbl);
            }
        } else if (!reference.empty() && local_id_occurs_in_reference(reference, local_id)) {
            linked.push_back(lbl);
        } else if (own == local_id) {
            same_id.push_back(lbl);
        } else if (reference.empty() && own.empty()) {
            unlinked.push_back(lbl);
        }
    }
    // The heights are left empty, so an object without an expected text takes no unlinked label
    // here.
    LabelMatchInfo probe;
    probe.ent = ent;
    probe.code = code;
    probe.src_pts = src_pts;
    probe.geom_type = geom_type;
    probe.expected_label_text = expected_label_text;
    EntityList pool;
    // A weaker group is looked at only when the stronger one is empty. One linked label therefore
    // beats any number of nearer unlinked ones, whatever its distance or text.
    if (!linked.empty()) {
        pool = std::move(linked);
    } else if (!same_id.empty()) {
        pool = std::move(same_id);
    } else {
        for (const auto& lbl : unlinked) {
            if (unlinked_label_matches_current_object(probe, *lbl)) {
                pool.push_back(lbl);
            }
        }
    }
    // The score divides by the number of points, so an object without points must stop here.
    if (pool.empty() || src_pts.empty()) {
        return nullptr;
    }
    std::optional<Point> stored;
    if (!stored_label_ne.is_none()) {
        stored = normalize_label_point_ne(stored_label_ne);
    }
    const bool strict = code == "EGPG";
    const Value text_probe = probe.text_probe();
    EntityPtr best;
    LabelMatchScore best_score{};
    for (const auto& lbl : pool) {
        if (strict && !label_text_matches_expected(text_probe, *lbl)) {
            continue;
        }
        const LabelMatchScore score =
            score_elements(src_pts, geom_type, stored, expected_label_text, *lbl, false);
        // Only a strictly smaller score replaces the best, so on a tie the earlier label in the
        // list stays.
        if (!best || score < best_score) {
            best = lbl;
            best_score = score;
        }
    }
    return best;
}

// Gives each object at most one label and each label to at most one object. Objects for which no
// eligible label remains are absent from the result.
LabelAssignment assign_label_group_greedy(const std::vector<const LabelMatchInfo*>& infos,
                                          const EntityList& labels, bool exact_text_only) {
    LabelAssignment result;
    if (infos.empty() || labels.empty()) {
        return result;
    }
    // Scores never change between steps, so every pair is scored once and the
    // pairs are taken in the order (score, object order, label order): the
    // smallest remaining pair first, ties to the earlier object, then label.
    struct Pair {
        LabelMatchScore score;
        std::uint32_t info;
        std::uint32_t label;
    };
    std::vector<Pair> pairs;
    // Up to 256 pairs, such as 16 objects by 16 labels, all are tested directly; above that the
    // index narrows them. Both ways end in the same pairs, because the index leaves out only
    // labels that the eligibility test would refuse.
    const bool small = infos.size() * labels.size() <= 256;
    std::optional<LabelIndex> index;
    if (!small) {
        index.emplace(labels);
    }
    std::vector<std::uint32_t> everything;
    if (small) {
        for (std::uint32_t j = 0; j < labels.size(); ++j) {
            everything.push_back(j);
        }
    }
    for (std::uint32_t i = 0; i < infos.size(); ++i) {
        const LabelMatchInfo& info = *infos[i];
        const auto offered = small ? everything : index->candidates(info);
        for (const std::uint32_t j : offered) {
            if (const auto score = compute_label_match_score(info, *labels[j], exact_text_only)) {
                pairs.push_back({*score, i, j});
            }
        }
    }
    std::sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) {
        return std::tie(a.score, a.info, a.label) < std::tie(b.score, b.info, b.label);
    });
    std::vector<bool> info_taken(infos.size(), false);
    std::vector<bool> label_taken(labels.size(), false);
    // This is greedy and does not minimise the total. If A scores 1 with label 1 and 2 with label
    // 2, while B scores 1.5 and 9, then A takes label 1 and B is left with label 2.
    for (const Pair& pair : pairs) {
        if (info_taken[pair.info] || label_taken[pair.label]) {
            continue;
        }
        info_taken[pair.info] = true;
        label_taken[pair.label] = true;
        // The key is a bare pointer, so the result is of use only while the caller keeps the
        // objects alive.
        result.emplace(infos[pair.info]->ent.get(), labels[pair.label]);
    }
    return result;
}

// Prepares the objects, forms the label pools, then assigns in two passes. Exact texts go first so
// that a nearby object without a matching text cannot take a label that another object is named
// by.
LabelAssignment preassign_current_label_entities(const std::vector<LabelMatchItem>& items,
                                                 const EntityList& label_entities) {
    LabelAssignment result;
    std::vector<LabelMatchInfo> infos;
    // The list must be complete before the passes begin, since the groups below hold pointers to
    // its elements.
    infos.reserve(items.size());
    for (const auto& item : items) {
        if (auto info = prepare_label_match_info(item.ent, item.source_points, item.source_attrs)) {
            infos.push_back(std::move(*info));
        }
    }
    if (infos.empty()) {
        return result;
    }

    // Label pools by code, with the texts that find a pool's labels for an
    // expected text (equal, equal without trailing dots, last token).
    struct Pool {
        EntityList labels;
        // Runs parallel to labels. The first pass marks what it hands out, and the second pass
        // offers only the rest.
        std::vector<bool> used;
        std::unordered_map<std::string, std::vector<std::uint32_t>> by_text;
        std::unordered_map<std::string, std::vector<std::uint32_t>> by_undotted;
        std::unordered_map<std::string, std::vector<std::uint32_t>> by_last_token;
    };
    std::vector<std::string> pool_order;
    std::unordered_map<std::string, Pool> pools;
    for (const auto& lbl : label_entities) {
        if (!lbl || !is_text_entity(*lbl) || lbl->points.empty()) {
            continue;
        }
        const std::string code = label_candidate_code(*lbl);
        if (code.empty()) {
            continue;
        }
        auto [it, added] = pools.try_emplace(code);
        if (added) {
            pool_order.push_back(code);
        }
        Pool& pool = it->second;
        const auto j = static_cast<std::uint32_t>(pool.labels.size());
        pool.labels.push_back(lbl);
        pool.used.push_back(false);
        const std::string text = label_text_value(*lbl);
        // A label without text stays in the pool for the second pass but cannot be found by text.
        if (!text.empty()) {
            pool.by_text[text].push_back(j);
            pool.by_undotted[rstrip_dots(text)].push_back(j);
            pool.by_last_token[last_identifier_token(Value(text))].push_back(j);
        }
    }

    // First pass: objects whose expected text some label carries, grouped by
    // code and text; only geometry decides within a group.
    std::vector<std::pair<std::string, std::string>> group_order;
    std::map<std::pair<std::string, std::string>, std::vector<const LabelMatchInfo*>> groups;
    for (const auto& info : infos) {
        const std::string text = strip(info.expected_label_text);
        if (text.empty()) {
            continue;
        }
        auto key = std::make_pair(info.code, text);
        auto [it, added] = groups.try_emplace(key);
        if (added) {
            group_order.push_back(key);
        }
        it->second.push_back(&info);
    }
    for (const auto& key : group_order) {
        const auto pool_it = pools.find(key.first);
        if (pool_it == pools.end()) {
            continue;
        }
        Pool& pool = pool_it->second;
        const std::string& text = key.second;
        std::vector<std::uint32_t> found;
        const auto add = [&found](const auto& map, const std::string& k) {
            if (const auto it = map.find(k); it != map.end()) {
                found.insert(found.end(), it->second.begin(), it->second.end());
            }
        };
        // These lookups only collect likely labels cheaply; the test below decides. One label can
        // turn up through several of them, hence the sort and the removal of repeats.
        add(pool.by_text, text);
        add(pool.by_text, last_identifier_token(Value(text)));
        add(pool.by_last_token, text);
        // Texts of a single character are not looked up without their dots.
        if (kal::text::code_point_len(text) >= 2) {
            add(pool.by_undotted, rstrip_dots(text));
        }
        std::sort(found.begin(), found.end());
        found.erase(std::unique(found.begin(), found.end()), found.end());
        const Value probe = Value::map({{"expected_label_text", Value(text)}});
        EntityList offered;
        std::vector<std::uint32_t> offered_positions;
        for (const std::uint32_t j : found) {
            // A label can suit more than one group, for instance when texts differ only in
            // trailing dots, so one taken by an earlier group must be passed over.
            if (!pool.used[j] && label_text_matches_expected(probe, *pool.labels[j])) {
                offered.push_back(pool.labels[j]);
                // Runs parallel to offered and leads back from a place in that list to the label's
                // place in the pool.
                offered_positions.push_back(j);
            }
        }
        if (offered.empty()) {
            continue;
        }
        // The flag drops the text penalty, as all labels offered here already match the text.
        const LabelAssignment assigned = assign_label_group_greedy(groups[key], offered, true);
        std::unordered_set<const Entity*> taken;
        for (const auto& [object, lbl] : assigned) {
            taken.insert(lbl.get());
        }
        for (std::size_t k = 0; k < offered.size(); ++k) {
            if (taken.contains(offered[k].get())) {
                pool.used[offered_positions[k]] = true;
            }
        }
        result.insert(assigned.begin(), assigned.end());
    }

    // Second pass: every object still without a label, by code, against what
    // is left of its code's pool; a matching text ranks first.
    std::vector<std::string> code_order;
    std::unordered_map<std::string, std::vector<const LabelMatchInfo*>> remaining;
    // Takes in objects with no expected text as well as those that lost out in their group or
    // found no label with their text.
    for (const auto& info : infos) {
        if (result.contains(info.ent.get())) {
            continue;
        }
        auto [it, added] = remaining.try_emplace(info.code);
        if (added) {
            code_order.push_back(info.code);
        }
        it->second.push_back(&info);
    }
    for (const auto& code : code_order) {
        const auto pool_it = pools.find(code);
        if (pool_it == pools.end()) {
            continue;
        }
        // Each code comes up once in this loop, so nothing needs to be marked as used any more.
        const Pool& pool = pool_it->second;
        EntityList left;
        for (std::size_t j = 0; j < pool.labels.size(); ++j) {
            if (!pool.used[j]) {
                left.push_back(pool.labels[j]);
            }
        }
        if (left.empty()) {
            continue;
        }
        // The text penalty now counts, so a linked label with an outdated text can still be
        // assigned, but behind one whose text agrees.
        const LabelAssignment assigned = assign_label_group_greedy(remaining[code], left, false);
        result.insert(assigned.begin(), assigned.end());
    }
    return result;
}

} // namespace kal::sketchboard::delta_publisher::detail
