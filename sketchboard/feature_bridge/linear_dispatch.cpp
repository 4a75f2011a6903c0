// The dispatch of BDOT500 linear marks by code.  A straight route is given
// to the code's generator as it is; on a route with arcs the marks are made
// on a straightened frame (x along the route, y to its left) and carried
// rigidly onto the arcs, per segment or over the whole route by code.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "common/core/plugin.hpp"
#include "host/arc_vertices/arc_vertices.hpp"
#include "sketchboard/feature_bridge/detail/codes.hpp"
#include "sketchboard/feature_bridge/detail/conversion.hpp"
#include "sketchboard/feature_bridge/detail/linear_marks.hpp"

namespace kal::sketchboard::feature_bridge::detail {

namespace {

namespace av = kal::host::arc_vertices;

using Generator = EntityList (*)(const GmlFileImporter&, const Points&, const std::string&, int);

// Ties a line code to the function that draws its marks and to the way those marks follow a curved
// route. bdot_linear_decorations looks up the row, closes the route if asked, and calls the
// generator directly when there are no bulges. Otherwise the generator sees a two-point line as
// long as the segment or route, and transport_curve_symbols moves the result by an anchor, a
// distance along the route read from the mark or fixed by code. The anchors rely on the point
// order the generators use, so the two must change together.
struct Entry {
    const char* code;
    Generator generator;
    bool per_segment;
};

// Exactly these codes have marks; OTKT's sleepers have no entry.
constexpr Entry DISPATCH[] = {
    {"OTOO", generate_fence_dots, false},     {"OTOB", generate_gate_arcs, false},
    {"OTOF", generate_wicket_arc, false},     {"OTKZ", generate_otkz_beaks, false},
    {"OTKB", generate_barrier_circles, true}, {"OTKL", generate_cableway_squares, true},
    {"OTSW", generate_otsw_ticks, true},
};

const Entry* entry_of(const std::string& code) {
    for (const Entry& e : DISPATCH) {
        if (code == e.code) {
            return &e;
        }
    }
    return nullptr;
}

double first_x(const DxfEntity& symbol) {
    return symbol.points.empty() ? 0.0 : symbol.points.front().first;
}

// A symbol without points gives 0.0, which also avoids a division by zero.
double mean_x(const DxfEntity& symbol) {
    if (symbol.points.empty()) {
        return 0.0;
    }
    double sum = 0.0;
    for (const auto& p : symbol.points) {
        sum += p.first;
    }
    return sum / static_cast<double>(symbol.points.size());
}

Points straight_frame(double length) { return {{0.0, 0.0}, {length, 0.0}}; }

} // namespace

// Changes the symbols in place and returns the same list. A mark is shifted and turned as one
// piece by the route's point and tangent at its anchor, so its shape stays the same where the
// route bends beneath it.
EntityList& transport_curve_symbols(EntityList& symbols, const av::PolylineArcPath& route,
                                    const std::function<double(const DxfEntity&)>& anchor) {
    // The anchors mostly grow along the list, so each segment search starts
    // where the last one ended; the symbols keep their order.
    av::PathCursor cursor;
    for (const EntityPtr& symbol : symbols) {
        const double s = anchor(*symbol);
        const auto [point, tangent] = route.point_tangent(s, cursor);
        const auto [px, py] = point;
        const auto [tx, ty] = tangent;
        for (auto& p : symbol->points) {
            const double x = p.first;
            const double y = p.second;
            // The offset from the anchor is split into along and left parts. With s = 10, route
            // point (100, 50) and tangent (0, 1), a vertex at (12, 1) lands at (99, 52): two units
            // forward and one to the left.
            p = {px + (x - s) * tx - y * ty, py + (x - s) * ty + y * tx};
        }
        // The angles of an arc are held in degrees apart from its points, so they need the
        // tangent's turn as well.
        if (symbol->entity_type == "ARC") {
            const double turn = std::atan2(ty, tx) * 180.0 / std::numbers::pi;
            symbol->start_angle += turn;
            symbol->end_angle += turn;
        }
    }
    return symbols;
}

EntityList bdot_linear_decorations(const GmlFileImporter& importer, const std::string& code,
                                   const Points& points, const std::string& layer, int color,
                                   const Bulges& bulges, bool closed) {
    const Entry* entry = entry_of(code);
    if (entry == nullptr || points.size() < 2) {
        return {};
    }
    Points route = points;
    // Closing adds a real last segment: A, B, C becomes A, B, C, A, and bulges[2] then belongs to
    // the side from C to A.
    if (closed && route.back() != route.front()) {
        route.push_back(route.front());
    }
    const bool has_arcs =
        std::any_of(bulges.begin(), bulges.end(), [](double b) { return b != 0.0; });
    if (!has_arcs) {
        return entry->generator(importer, route, layer, color);
    }
    const auto arcs = kal::plugin::require_module<av::Api>(av::MODULE_NAME);
    // The per-segment codes use generators that restart their spacing at each segment, so the
    // curved form must restart there too; a single path would carry the spacing across vertices.
    if (entry->per_segment) {
        // The first corner of an OTKL square lies half a side ahead of its centre, so anchoring
        // there would push the square off the curve. The mean of the four corners is the centre.
        const bool mean_anchor = code == "OTKL";
        EntityList result;
        for (std::size_t i = 0; i + 1 < route.size(); ++i) {
            const double b = i < bulges.size() ? bulges[i] : 0.0;
            const av::PolylineArcPath segment = arcs->make_path({route[i], route[i + 1]}, {b});
            if (segment.length() <= 0.01) {
                continue;
            }
            EntityList symbols =
                entry->generator(importer, straight_frame(segment.length()), layer, color);
            transport_curve_symbols(symbols, segment, mean_anchor ? mean_x : first_x);
            append(result, symbols);
        }
        return result;
    }
    const av::PolylineArcPath path = arcs->make_path(route, bulges);
    const double length = path.length();
    if (length <= 0.01) {
        return {};
    }
    EntityList symbols = entry->generator(importer, straight_frame(length), layer, color);
    std::function<double(const DxfEntity&)> anchor;
    // Both gate arcs meet at the middle of the route, so one shared anchor at half the length
    // keeps them joined.
    if (code == "OTOB") {
        anchor = [half = length / 2.0](const DxfEntity&) { return half; };
    } else if (code == "OTOF") {
        anchor = [](const DxfEntity&) { return 0.0; };
    } else if (code == "OTKZ") {
        // Both strokes of a beak start at its tip, so the first x is 0 or the full length and the
        // tip stays on the route's end.
        anchor = first_x;
    } else {
        anchor = [](const DxfEntity& s) {
            return s.entity_type == "CIRCLE" ? first_x(s) : mean_x(s);
        };
    }
    transport_curve_symbols(symbols, path, anchor);
    return symbols;
}

} // namespace kal::sketchboard::feature_bridge::detail
