/*
 * Places symbols along the axis of an overhead line, one in the middle of each span, and derives
 * the linetype an axis stands for. Poles close enough to the axis are projected onto it and become
 * stations, distances along the path, which together with the two ends bound the spans. A layout
 * takes its settings by value when it is made, so a change to the registered Api's settings
 * reaches only layouts created afterwards.
 */
#include "host/aerial_line_arrangement/aerial_line_arrangement.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/core/plugin.hpp"
#include "common/text/text.hpp"
#include "host/aerial_line_stations/aerial_line_stations.hpp"

namespace kal::host::aerial_line_arrangement {

namespace {

namespace als = kal::host::aerial_line_stations;

/// The text trimmed of white space at both ends, its ASCII letters in one case.
std::string trimmed_case(const std::string& text, bool upper) {
    const std::string trimmed = kal::text::py_strip(text);
    return upper ? kal::text::ascii_upper(trimmed) : kal::text::ascii_lower(trimmed);
}

/// The attribute's text, lower case and trimmed ("" unless it is a text).
std::string attribute_word(const Value& attributes, const char* key) {
    // Attributes that are no map, a missing key and a value that is no text all end as "", so
    // callers need just one test.
    const Value* value = attributes.is_map() ? attributes.find(key) : nullptr;
    return value != nullptr && value->is_str() ? trimmed_case(value->as_str(), false)
                                               : std::string();
}

/// The bounds of a path widened by a margin.
struct Reach {
    double min_x = 0.0;
    double min_y = 0.0;
    double max_x = 0.0;
    double max_y = 0.0;

    bool holds(const stock_glyphs::Point& point) const {
        return point.first >= min_x && point.first <= max_x && point.second >= min_y &&
               point.second <= max_y;
    }
};

// The box starts inverted, so the first point sets all four bounds. Infinities and NaN are tested
// explicitly because std::min and std::max, called in this order, would pass over a NaN unnoticed.
Reach reach_of(const std::vector<als::Point>& points, double margin) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    Reach reach{inf, inf, -inf, -inf};
    for (const als::Point& point : points) {
        if (!std::isfinite(point.first) || !std::isfinite(point.second)) {
            return {-inf, -inf, inf, inf}; // no bounds to trust: every pole is measured
        }
        reach.min_x = std::min(reach.min_x, point.first);
        reach.min_y = std::min(reach.min_y, point.second);
        reach.max_x = std::max(reach.max_x, point.first);
        reach.max_y = std::max(reach.max_y, point.second);
    }
    // The rounding of a measured distance grows with the coordinates.
    margin += 1e-9 * std::max({std::abs(reach.min_x), std::abs(reach.min_y), std::abs(reach.max_x),
                               std::abs(reach.max_y)});
    reach.min_x -= margin;
    reach.min_y -= margin;
    reach.max_x += margin;
    reach.max_y += margin;
    return reach;
}

} // namespace

OverheadSpanLayout::OverheadSpanLayout(int drawing_scale, Settings settings)
    : m_drawing_scale(drawing_scale), m_settings(settings) {}

// The axis's own linetype wins if it is a known overhead one; otherwise the code and attributes
// decide. SUEP with przebieg "n" and typPrzewodu "s" gives LINIA_NAPOWIETRZNA, with "n"
// LINIA_NAPOWIETRZNA_NN. An empty result means that no overhead linetype could be derived.
std::string
OverheadSpanLayout::_overhead_source_linetype(const sheet_items::DxfEntity& axis) const {
    const std::string own = trimmed_case(axis.linetype, true);
    if (als::OVERHEAD_NATIVE_LINETYPES().contains(own)) {
        return own;
    }
    const std::string code = trimmed_case(axis.gml_code, true);
    if ((code != "SUEP" && code != "SUTP") ||
        attribute_word(axis.gml_attributes, "przebieg") != "n") {
        return {};
    }
    if (code == "SUTP") {
        return "LINIA_NAPOWIETRZNA_NN";
    }
    std::string voltage = attribute_word(axis.gml_attributes, "typPrzewodu");
    // The second spelling is read only when the first is missing, blank or not a text.
    if (voltage.empty()) {
        voltage = attribute_word(axis.gml_attributes, "typ_przewodu");
    }
    if (voltage == "n" || voltage == "niskie") {
        return "LINIA_NAPOWIETRZNA_NN";
    }
    if (voltage == "s" || voltage == "w" || voltage == "ww" || voltage == "srednie" ||
        voltage == "wysokie" || voltage == "najwyzsze") {
        return "LINIA_NAPOWIETRZNA";
    }
    return {};
}

// No value at all differs from a pair with no shapes: the latter is still an answer, marked
// COMPACT.
AxisShapes
OverheadSpanLayout::build_axis_shapes(const sheet_items::DxfEntity& axis,
                                      const std::vector<sheet_items::EntityPtr>& poles) const {
    if (m_settings.answer_without_pair) {
        return std::nullopt;
    }
    // cumulative[i] is the distance along the path to points[i], so its last entry is the whole
    // length.
    const auto [points, cumulative] = als::polyline_station_data(als::entity_path_points(axis));
    Shapes shapes;
    if (m_settings.full_span_symbol && points.size() >= 2) {
        // The ends count as stations, so an axis without poles gets one symbol at its middle. A
        // path 100 long with a pole at 40 has stations 0, 40 and 100, and symbols at 20 and 70.
        std::vector<double> stations{0.0, cumulative.back()};
        // A pole outside the axis's bounds widened by twice the tolerance
        // (and more than any rounding of the distance) stands off the axis.
        const Reach reach = reach_of(points, 2.0 * als::OVERHEAD_POLE_TOLERANCE);
        for (const sheet_items::EntityPtr& pole : poles) {
            // A cheap test on the pole's first point that spares the projection for poles far
            // away; the measured distance below still decides.
            if (!pole || pole->points.empty() || !reach.holds(pole->points.front())) {
                continue;
            }
            const auto projected =
                als::project_point_to_polyline_station(pole->points.front(), points, cumulative);
            if (projected && projected->first <= als::OVERHEAD_POLE_TOLERANCE) {
                stations.push_back(projected->second);
            }
        }
        // The loop below needs ascending stations, both for the gaps and for its segment cursor.
        stations = als::unique_stations(std::move(stations));
        // 1.5 at scale 1:500, 3.0 at 1:1000.
        const double size = 1.5 * static_cast<double>(m_drawing_scale) / 500.0;
        std::size_t i = 0;
        for (std::size_t k = 0; k + 1 < stations.size(); ++k) {
            if (stations[k + 1] - stations[k] <= als::OVERHEAD_STATION_TOLERANCE) {
                continue;
            }
            // The middles ascend: the segment cursor only moves on.
            const double middle = (stations[k] + stations[k + 1]) / 2.0;
            // The bound stops i at the last segment, so points[i + 1] stays valid. A middle
            // exactly on a vertex belongs to the segment before it.
            while (i + 2 < points.size() && cumulative[i + 1] < middle) {
                ++i;
            }
            const double dx = points[i + 1].first - points[i].first;
            const double dy = points[i + 1].second - points[i].second;
            const double length = cumulative[i + 1] - cumulative[i];
            // A segment from 30 to 50 with its middle at 35 gives t = 0.25. A segment of no length
            // would divide by zero, so it takes its start point and the direction (1, 0).
            const double t = length > 0.0 ? (middle - cumulative[i]) / length : 0.0;
            stock_glyphs::BuiltinShape shape;
            shape.kind = "span_symbol";
            shape.anchor = {points[i].first + t * dx, points[i].second + t * dy};
            shape.direction = length > 0.0 ? stock_glyphs::Point{dx / length, dy / length}
                                           : stock_glyphs::Point{1.0, 0.0};
            shape.size = size;
            shape.layer = axis.layer;
            shape.color = axis.color;
            shape.lineweight = 18;
            shapes.push_back(shape);
        }
    }
    // Also reached when the full-span setting is off or the path has fewer than two points.
    if (shapes.empty()) {
        return std::pair{Shapes{}, std::string(COMPACT)};
    }
    return std::pair{std::move(shapes), std::string(FULL_SPAN_SYMBOL)};
}

std::shared_ptr<Api> register_standin() {
    auto api = std::make_shared<Api>();
    // The factory is stored in the Api itself; a shared pointer captured there would keep the
    // object alive forever. If the Api is gone, the factory falls back to default settings.
    std::weak_ptr<Api> weak = api;
    api->OverheadSpanLayout = [weak](int drawing_scale) {
        const auto self = weak.lock();
        return std::make_shared<aerial_line_arrangement::OverheadSpanLayout>(
            drawing_scale, self ? self->settings : Settings{});
    };
    kal::plugin::Registry::instance().provide<Api>(MODULE_NAME, api);
    return api;
}

} // namespace kal::host::aerial_line_arrangement
