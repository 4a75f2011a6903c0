// Inner outlines of building-related areas: the outline moved inwards by a
// fixed inset, in the code's own line type.

#include <array>
#include <string>

#include "sketchboard/feature_bridge/detail/areas.hpp"
#include "sketchboard/feature_bridge/detail/codes.hpp"
#include "sketchboard/feature_bridge/detail/decorations.hpp"

namespace kal::sketchboard::feature_bridge::detail::areas {

namespace {

// Draws the inner outline of an area from a table keyed by object code. The row found gives line
// type, weight and an inset at 1:500, which the importer scales before the outline is offset; each
// usable ring becomes a closed polyline.
constexpr std::array<InnerOutlineStyle, 7> kInnerOutlines = {{
    {"OTBB", "GM_DASH_04", 18, 0.5},
    {"OTBT", "CONTINUOUS", 18, 0.5},
    {"OTBW", "GM_DASH_04", 18, 0.5},
    {"OTBI", "DOT", 18, 0.5},
    {"EGBT", "CONTINUOUS", 18, 0.5},
    {"EGBW", "GM_DASH_04", 18, 0.5},
    {"EGBI", "DOT", 18, 0.5},
}};

} // namespace

const InnerOutlineStyle* inner_outline_style(std::string_view code) {
    for (const InnerOutlineStyle& row : kInnerOutlines) {
        if (code == row.code) {
            // Points into the static table, so it stays valid and the caller must not free it.
            return &row;
        }
    }
    return nullptr;
}

EntityList generate_inner_lines(const GmlFileImporter& importer, const std::string& code,
                                const Points& points, const std::string& layer, int color) {
    EntityList lines;
    const InnerOutlineStyle* style = inner_outline_style(code);
    if (style == nullptr) {
        return lines;
    }
    const double inset = importer._scale_500(style->inset_500);
    // A narrow area can split into several rings when moved inwards, and each gets its own
    // polyline; none at all leaves the list empty.
    for (const Points& ring : offset_polygon_inward_rings(points, inset)) {
        // Fewer than three points enclose no area.
        if (ring.size() < 3) {
            continue;
        }
        EntityPtr line = new_entity("LWPOLYLINE", layer, color);
        line->points = ring;
        line->is_closed = true;
        line->lineweight = style->lineweight;
        line->linetype = style->linetype;
        lines.push_back(line);
    }
    return lines;
}

EntityPtr generate_inner_line(const GmlFileImporter& importer, const std::string& code,
                              const Points& points, const std::string& layer, int color) {
    EntityList lines = generate_inner_lines(importer, code, points, layer, color);
    // Null covers both a code without a row and an area with no usable ring; further rings of a
    // split area are dropped.
    return lines.empty() ? nullptr : lines.front();
}

} // namespace kal::sketchboard::feature_bridge::detail::areas
