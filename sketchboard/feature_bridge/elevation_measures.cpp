// The measures of elevation labels: the text of one height, the estimated
// width of a line, the centre of the first line of a justified block, and
// the bar with its leader to the point a label refers to.

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "common/core/errors.hpp"
#include "common/text/text.hpp"
#include "common/value/numbers.hpp"
#include "sketchboard/delta_publisher/shared_with_feature_bridge.hpp"
#include "sketchboard/feature_bridge/detail/labels.hpp"
#include "sketchboard/feature_bridge/feature_bridge.hpp"

namespace kal::sketchboard::feature_bridge::detail {

namespace {

/// Heights of more whole digits than this are not rounded to two decimals.
constexpr double kLargestHeight = 1e26;

} // namespace

std::optional<std::string> format_rzedna_label_value(const std::optional<kal::Value>& value) {
    if (!value || value->is_none()) {
        return std::nullopt;
    }
    try {
        const double number = real_reading(*value);
        if (!std::isfinite(number) || std::fabs(number) >= kLargestHeight) {
            return std::nullopt;
        }
        return kal::py::fixed(_geo_round(kal::Value(number), 2), 2);
    } catch (const kal::ValueError&) {
        // A height that is not a number has no label value.
        return std::nullopt;
    } catch (const kal::TypeError&) {
        // As above: no label value.
        return std::nullopt;
    }
}

double estimate_rzedna_text_width(const std::optional<std::string>& text) {
    const std::string t = text ? kal::text::py_strip(*text) : std::string();
    if (t.empty()) {
        return 2.5;
    }
    if (t.size() == 6 && t[3] == '.') {
        bool digits = true;
        for (std::size_t i = 0; i < t.size(); ++i) {
            if (i != 3 && (t[i] < '0' || t[i] > '9')) {
                digits = false;
            }
        }
        if (digits) {
            return 2.5;
        }
    }
    return std::max(1.8, 0.42 * static_cast<double>(kal::text::code_point_len(t)));
}

std::pair<double, double>
adjust_rzedna_top_center_by_just(double x_anchor, double y_anchor, const kal::Value& just,
                                 double max_width, double text_height, std::int64_t line_count,
                                 double center_spacing, double rotation_deg) {
    return kal::sketchboard::delta_publisher::adjust_rzedna_top_center_by_just(
        x_anchor, y_anchor, just, max_width, text_height, line_count, center_spacing, rotation_deg);
}

ServiceEntityList build_reference_leader(const std::pair<double, double>& bar_left,
                                         const std::pair<double, double>& bar_right,
                                         const std::optional<std::pair<double, double>>& target,
                                         const std::string& layer, int color,
                                         const std::string& gml_code) {
    auto leader = std::make_shared<kal::host::sheet_items::DxfEntity>();
    leader->entity_type = "LWPOLYLINE";
    leader->layer = layer;
    leader->color = color;
    if (!target) {
        leader->points = {bar_left, bar_right};
    } else {
        const auto squared = [&](const std::pair<double, double>& p) {
            const double dx = p.first - target->first;
            const double dy = p.second - target->second;
            return dx * dx + dy * dy;
        };
        const bool left_nearer = squared(bar_left) <= squared(bar_right);
        const auto& nearer = left_nearer ? bar_left : bar_right;
        const auto& far = left_nearer ? bar_right : bar_left;
        leader->points = {far, nearer};
        if (std::sqrt(squared(nearer)) >= 0.01) {
            leader->points.push_back(*target);
        }
    }
    leader->is_closed = false;
    leader->lineweight = 18;
    leader->linetype = "CONTINUOUS";
    leader->is_decoration = true;
    if (!gml_code.empty()) {
        leader->gml_code = gml_code;
    }
    return {leader};
}

} // namespace kal::sketchboard::feature_bridge::detail
