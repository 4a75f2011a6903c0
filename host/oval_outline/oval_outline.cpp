// Chord outlines of ellipses.

#include "host/oval_outline/oval_outline.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "common/core/plugin.hpp"

namespace kal::host::oval_outline {

namespace {
constexpr double k_two_pi = 6.283185307179586;
constexpr std::size_t k_max_chords = 8192;
} // namespace

std::vector<Point> ellipse_polyline(const kal::host::sheet_items::DxfEntity& entity,
                                    double max_error) {
    const auto [cx, cy] = entity.ellipse_center;
    const auto [mx, my] = entity.ellipse_major_axis;
    const double major = std::hypot(mx, my);
    // The sign of the ratio is dropped, so the curve runs counter-clockwise from the major axis.
    const double ratio = std::abs(entity.ellipse_ratio);
    // The negated comparison also catches a NaN length.
    if (!(major > 0.0) || !std::isfinite(major) || !std::isfinite(ratio)) {
        return {entity.ellipse_center};
    }
    double start = entity.ellipse_start_param;
    double end = entity.ellipse_end_param;
    // fmod keeps the sign of the difference: from 5.5 to 0.5 it gives -5, which becomes about
    // 1.283 after a full turn is added.
    double span = std::fmod(end - start, k_two_pi);
    if (span < 0.0) {
        span += k_two_pi;
    }
    // Equal parameters, or 0 and two pi, leave no span and mean the whole ellipse.
    if (span <= 1e-12) {
        span = k_two_pi;
    }
    // The largest curvature radius of an ellipse is a^2/b (or b^2/a for a
    // ratio above 1); a chord angle fitting that circle keeps the error.
    const double minor = major * ratio;
    const double big = std::max(major, minor);
    // The floor keeps the division below defined for a ratio of 0.
    const double small = std::max(std::min(major, minor), 1e-12);
    const double radius = big * big / small;
    const double tolerance = std::max(max_error, 1e-9);
    std::size_t chords = k_max_chords;
    if (tolerance < radius) {
        // With semi-axes 4 and 2 and an error of 0.0001, radius is 8, step about 0.01 and
        // param_step about 0.005, so a full ellipse gets 1257 chords.
        const double step = 2.0 * std::acos(1.0 - tolerance / radius);
        // The parameter step is at most the angle step scaled by the axis ratio.
        const double param_step = step * small / big;
        // A step that rounds to zero leaves the chord count at its cap.
        if (param_step > 0.0) {
            chords =
                static_cast<std::size_t>(std::clamp(std::ceil(span / param_step), 4.0, 8192.0));
        }
    } else {
        chords = 4;
    }
    const double ux = mx / major;
    const double uy = my / major;
    std::vector<Point> points;
    points.reserve(chords + 1);
    for (std::size_t i = 0; i <= chords; ++i) {
        // Computed afresh from i, so rounding does not build up along the curve.
        const double t = start + span * static_cast<double>(i) / static_cast<double>(chords);
        const double a = major * std::cos(t);
        const double b = minor * std::sin(t);
        points.emplace_back(cx + a * ux - b * uy, cy + a * uy + b * ux);
    }
    return points;
}

std::shared_ptr<Api> register_standin() {
    auto api = std::make_shared<Api>();
    kal::plugin::Registry::instance().provide<Api>(MODULE_NAME, api);
    return api;
}

} // namespace kal::host::oval_outline
