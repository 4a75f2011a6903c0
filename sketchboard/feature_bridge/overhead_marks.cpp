// The class marks of overhead lines: arrows and chevrons placed from both
// ends of every segment towards its middle, and groups of chevrons with
// rings between them along the line's direction.

#include "sketchboard/feature_bridge/detail/overhead_marks.hpp"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "sketchboard/feature_bridge/detail/codes.hpp"
#include "sketchboard/feature_bridge/detail/decorations.hpp"

namespace kal::sketchboard::feature_bridge::detail {

namespace {

/// The register's class words stand for their letters.
std::string class_letter(const std::string& value) {
    // The comparison is exact, so the caller has to lower the case first.
    if (value == "najwyzsze") {
        return "ww";
    }
    if (value == "wysokie") {
        return "w";
    }
    if (value == "srednie") {
        return "s";
    }
    // Letters such as "w" pass through unchanged, and so does unknown text, which
    // overhead_line_class() turns into "n".
    return value;
}

// The layout of marks along one segment: the distance from a segment end to the first group, the
// step between groups, and each mark's offset within its group with its kind. The marks must be
// non-empty and in ascending offset, because the last offset is read as the length of the group.
struct Pattern {
    double first = 0.0;
    double spacing = 0.0;
    std::vector<std::pair<double, const char*>> marks;
};

Pattern pattern_of(const GmlFileImporter& importer, const std::string& line_class) {
    const auto scaled = [&](double value) {
        return value == 0.0 ? 0.0 : importer._scale_500(value);
    };
    if (line_class == "tele") {
        // The two half chevrons sit on opposite sides of the line, one scaled unit apart.
        return {scaled(7.5), scaled(10.0), {{0.0, "chevron_top"}, {scaled(1.0), "chevron_bottom"}}};
    }
    if (line_class == "ww") {
        return {scaled(10.0), scaled(20.0), {{0.0, "hollow"}, {scaled(2.0), "hollow"}}};
    }
    if (line_class == "w") {
        return {scaled(7.5), scaled(15.0), {{0.0, "hollow"}}};
    }
    if (line_class == "s") {
        return {scaled(6.0), scaled(12.0), {{0.0, "chevron"}, {scaled(1.0), "chevron"}}};
    }
    // Class "n" and anything not matched above get single chevrons at the closest spacing.
    return {scaled(5.0), scaled(10.0), {{0.0, "chevron"}}};
}

// Builds one stroke of a mark. The decoration flag, role and owner are not set here;
// prepare_overhead_axis() sets them on the finished list.
EntityPtr mark_line(const std::string& layer, int color, const PointXY& a, const PointXY& b) {
    EntityPtr l = new_entity("LINE", layer, color);
    l->points = {a, b};
    l->lineweight = 18;
    return l;
}

} // namespace

// Reduces a source to "tele", "ww", "w", "s" or "n". Telecommunication wins over any voltage
// found, and a null source gives "n".
std::string overhead_line_class(const OverheadClassSource* source) {
    std::string value = "n";
    bool tele = false;
    if (source != nullptr) {
        tele = source->gml_code == "SUTP" || contains(source->object_type, "Telekomunikac");
        std::string found;
        // An attribute map decides alone: if it holds no voltage, typ_przewodu is not consulted
        // and the class stays "n".
        if (source->gml_attributes.is_map()) {
            found = voltage_of_map(source->gml_attributes);
        } else if (source->typ_przewodu) {
            found = kal::py::text_or_empty(*source->typ_przewodu);
            // When typ_przewodu is present but its text is empty, the voltage is searched for in
            // the rendered text of all fields.
            if (found.empty()) {
                std::string rendered;
                render_values(source->fields, rendered);
                found = voltage_from_words(rendered);
            }
        }
        if (!found.empty()) {
            value = found;
        }
    }
    if (tele) {
        return "tele";
    }
    // For example "Srednie" becomes "srednie", then "s". Text outside the three known letters ends
    // as "n".
    value = class_letter(kal::text::lower(value));
    return value == "ww" || value == "w" || value == "s" ? value : "n";
}

// Treats each segment on its own and places groups from both of its ends, pointing towards the
// middle. The result is empty for fewer than two points or when the estimated number of marks is
// refused.
EntityList generate_overhead_arrows(const GmlFileImporter& importer, const Points& points,
                                    const std::string& layer, int color_aci,
                                    const OverheadClassSource* obj) {
    EntityList out;
    if (points.size() < 2) {
        return out;
    }
    const Pattern pattern = pattern_of(importer, overhead_line_class(obj));
    const double f = pattern.first;
    const double p = pattern.spacing;
    const double g = pattern.marks.back().first;
    // The estimate comes before anything is built: a length of 1000 with spacing 10 and 2 marks
    // per group counts as 200. A refusal gives no marks at all rather than a part of them.
    if (!importer._marks_within_bound(marked_length(points) / p *
                                      static_cast<double>(pattern.marks.size()))) {
        return out;
    }
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const auto [x1, y1] = points[i];
        const auto [x2, y2] = points[i + 1];
        const double dx = x2 - x1;
        const double dy = y2 - y1;
        const double length = std::sqrt(dx * dx + dy * dy);
        // Repeated or nearly equal points have no usable direction, and skipping them avoids
        // dividing by zero.
        if (length < 0.01) {
            continue;
        }
        const double ux = dx / length;
        const double uy = dy / length;
        const double nx = -uy;
        const double ny = ux;
        const double h = length / 2.0;
        // The apex lies on the line and the wings lie len behind it, half to either side. The
        // normal is the segment's own in both passes, so "chevron_top" stays on the same side of
        // the line even when the direction is reversed.
        const auto draw_arrow = [&](double base_x, double base_y, double dir_x, double dir_y,
                                    const std::string& kind) {
            const bool own_row = kind == "chevron" || kind == "hollow";
            const double half = importer._scale_500(own_row ? (kind == "hollow" ? 1.0 : 0.5) : 0.5);
            const double len = importer._scale_500(own_row ? (kind == "hollow" ? 3.0 : 1.5) : 1.0);
            const PointXY apex{base_x, base_y};
            const double bx = base_x - len * dir_x;
            const double by = base_y - len * dir_y;
            const PointXY wing_plus{bx + half * nx, by + half * ny};
            const PointXY wing_minus{bx - half * nx, by - half * ny};
            if (kind == "chevron_top") {
                out.push_back(mark_line(layer, color_aci, wing_plus, apex));
                return;
            }
            if (kind == "chevron_bottom") {
                out.push_back(mark_line(layer, color_aci, wing_minus, apex));
                return;
            }
            out.push_back(mark_line(layer, color_aci, wing_plus, apex));
            out.push_back(mark_line(layer, color_aci, wing_minus, apex));
            if (kind == "hollow") {
                // The notch lies on the line at 0.7 of the length behind the apex, so the two
                // extra strokes close the arrowhead with an indented back.
                const PointXY notch{base_x - 0.7 * len * dir_x, base_y - 0.7 * len * dir_y};
                out.push_back(mark_line(layer, color_aci, wing_plus, notch));
                out.push_back(mark_line(layer, color_aci, wing_minus, notch));
            }
        };
        bool crossed = false;
        for (double pos = f; pos <= h; pos += p) {
            // True when the last mark of the group would pass the middle. The first group is drawn
            // even then, so that a short segment still gets a mark; later groups are dropped.
            const bool beyond = pos + g > h;
            if (beyond && pos != f) {
                break;
            }
            for (const auto& [offset, kind] : pattern.marks) {
                const double t = pos + offset;
                if (t < length) {
                    draw_arrow(x1 + t * ux, y1 + t * uy, ux, uy, kind);
                }
            }
            if (beyond) {
                // Tells the second pass that a group already reaches over the middle. With tele
                // distances taken unscaled, a segment of 16 has its middle at 8 and marks at 7.5
                // and 8.5, so nothing is added from the far end.
                crossed = true;
            }
        }
        // The same walk from the far end with the direction reversed. On a tele segment of 40,
        // unscaled, each end gets groups at 7.5 and 17.5.
        for (double pos = f; pos <= h; pos += p) {
            const bool beyond = pos + g > h;
            if (beyond && (crossed || pos != f)) {
                break;
            }
            for (const auto& [offset, kind] : pattern.marks) {
                const double t = pos + offset;
                if (t < length) {
                    draw_arrow(x2 - t * ux, y2 - t * uy, -ux, -uy, kind);
                }
            }
        }
    }
    return out;
}

// Places groups in one direction only, starting anew at the beginning of each segment. Only SUEP
// lines are graded by typ_przewodu; other codes get single chevrons without rings.
EntityList generate_overhead_chevrons(const GmlFileImporter& importer, const Points& points,
                                      const std::string& layer, int color_aci,
                                      const std::string& gml_code,
                                      const std::string& typ_przewodu) {
    EntityList out;
    if (points.size() < 2) {
        return out;
    }
    // The unit for all distances below, so the whole pattern scales together.
    const double s = importer._scale_500(0.5);
    const bool suep = gml_code == "SUEP";
    const std::string line_class =
        suep ? kal::text::lower(kal::text::py_strip(typ_przewodu)) : std::string();
    int count = 1;
    double span = 0.0;
    double spacing = 20.0 * s;
    double size = 0.0;
    if (suep) {
        // Stays in force for a SUEP line of unrecognised class: single chevrons, closer together
        // than the default, and no ring because size remains 0.
        spacing = 10.0 * s;
        if (line_class == "s" || line_class == "srednie") {
            count = 2;
            span = 12.0 * s;
            spacing = 24.0 * s;
            size = 2.0;
        } else if (line_class == "w" || line_class == "wysokie") {
            count = 2;
            span = 15.0 * s;
            spacing = 30.0 * s;
            size = 4.0;
        } else if (line_class == "ww" || line_class == "najwyzsze") {
            count = 3;
            span = 20.0 * s;
            spacing = 40.0 * s;
            size = 4.0;
        }
    }
    const double radius = size / 2.0 * s;
    std::vector<double> offsets;
    // Handled apart because the even division below would divide by zero for a single mark. Three
    // marks over a span of 20 get offsets 0, 10 and 20.
    if (count == 1) {
        offsets = {0.0};
    } else {
        for (int i = 0; i < count; ++i) {
            offsets.push_back(i * span / (count - 1));
        }
    }
    // The middle of the gap between two groups: with span 12 and spacing 24 the ring sits 18 after
    // the group's start.
    const double circle_at = span + (spacing - span) / 2.0;
    // The extra one per group accounts for the ring.
    if (!importer._marks_within_bound(marked_length(points) / spacing *
                                      static_cast<double>(count + 1))) {
        return out;
    }
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const auto [x1, y1] = points[i];
        const double dx = points[i + 1].first - x1;
        const double dy = points[i + 1].second - y1;
        const double length = std::sqrt(dx * dx + dy * dy);
        if (length < 0.01) {
            continue;
        }
        const double ux = dx / length;
        const double uy = dy / length;
        const double nx = -uy;
        const double ny = ux;
        // A group is placed only if its whole span fits. For class "s" and a length of 40 units,
        // the group at 12 ends at 24 and is drawn, while the next, at 36, would end at 48 and is
        // left out.
        for (double pos = suep ? spacing / 2.0 : 15.0 * s; pos + span <= length; pos += spacing) {
            for (const double offset : offsets) {
                const double t = pos + offset;
                if (t > length) {
                    break;
                }
                const double cx = x1 + t * ux;
                const double cy = y1 + t * uy;
                // The tip lies one unit ahead of the mark's position and the wings one unit behind
                // it, 1.5 units to each side, so a chevron is 2 units long and 3 wide.
                const PointXY tip{cx + s * ux, cy + s * uy};
                const double ex = cx - s * ux;
                const double ey = cy - s * uy;
                out.push_back(
                    mark_line(layer, color_aci, {ex + 1.5 * s * nx, ey + 1.5 * s * ny}, tip));
                out.push_back(
                    mark_line(layer, color_aci, {ex - 1.5 * s * nx, ey - 1.5 * s * ny}, tip));
            }
            if (radius > 0.0) {
                const double t = pos + circle_at;
                // The group may fit while its ring does not; a ring centred at or past the
                // segment's end is left out.
                if (t < length) {
                    EntityPtr ring = new_entity("CIRCLE", layer, color_aci);
                    ring->points = {{x1 + t * ux, y1 + t * uy}};
                    ring->radius = radius;
                    ring->lineweight = 18;
                    ring->fill_color = -1;
                    out.push_back(ring);
                }
            }
        }
    }
    return out;
}

} // namespace kal::sketchboard::feature_bridge::detail
