// Chords for the true curves of a drawing: ARC entities and bulged
// polyline segments, within one sagitta limit for the whole module.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <vector>

#include "common/core/errors.hpp"
#include "sketchboard/window_cutter/detail/internal.hpp"
#include "sketchboard/window_cutter/window_cutter.hpp"

namespace kal::sketchboard::window_cutter {

namespace {

// Replaces arcs and bulged segments by points on the curve and measures how far the resulting
// chords stray from it. curve_step_count is the one place that picks the number of chords; the two
// conversions and curve_linearization_error call it with the same radius and span, so the reported
// error matches the chords drawn. Entity angles are in degrees and are turned into radians before
// they reach it. Bulge geometry comes from the host functions behind detail::bound().
constexpr double k_pi = 3.14159265358979323846;
constexpr double k_zero = 1e-12;
constexpr double k_full_circle_deg = 359.999999999;

namespace arcs = kal::host::arc_vertices;

/// Floored modulo: the result takes the sign of the divisor, as in [0, 360).
double floored_mod(double value, double divisor) {
    // fmod keeps the sign of the value: for an arc from 350 to 10 the sweep is -340, fmod leaves
    // -340, and adding the divisor gives the true span of 20.
    const double r = std::fmod(value, divisor);
    return (r != 0.0 && ((r < 0.0) != (divisor < 0.0))) ? r + divisor : r;
}

/// The span (degrees) of an arc running counter-clockwise from `start` to
/// `end`: 360 for a full circle, 0 for an arc of no span.
double arc_span_degrees(double start, double end) {
    const double sweep = end - start;
    double span = floored_mod(sweep, 360.0);
    // Sweeps of 0 and 360 both reduce to 0, so the raw sweep has to tell them apart: 0 to 360 is a
    // full circle, 90 to 90 has no span.
    if (span <= k_zero && std::abs(sweep) >= k_full_circle_deg) {
        span = 360.0;
    }
    return span;
}

double radians(double degrees) { return degrees * k_pi / 180.0; }

} // namespace

bool has_nonzero_bulges(const Entity& entity) {
    return std::any_of(entity.bulges.begin(), entity.bulges.end(),
                       [](double b) { return std::abs(b) > k_zero; });
}

std::size_t curve_step_count(double radius, double span_radians) {
    const double r = std::abs(radius);
    const double span = std::abs(span_radians);
    // The negated comparisons also catch NaN, which would otherwise run through the arithmetic
    // below.
    if (!(r > k_zero) || !(span > k_zero)) {
        return 2;
    }
    double ratio = CURVE_MAX_SAGITTA / r;
    // A sagitta cannot exceed the diameter, so 2 is the largest ratio with a meaning. The step is
    // then a full turn, and the minimum of two steps takes over.
    if (ratio > 2.0) {
        ratio = 2.0;
    }
    const double q = std::clamp(1.0 - ratio, -1.0, 1.0);
    // A chord over the angle a has the sagitta r * (1 - cos(a / 2)), and this solves for the
    // widest a allowed. If the limit were half the radius, q would be 0.5, the step 120 degrees
    // and a full circle 3 steps.
    const double step = 2.0 * std::acos(q);
    if (step <= k_zero) {
        return CURVE_MAX_STEPS;
    }
    const double count = std::ceil(span / step);
    // Checked before the cast, because converting a NaN or a value out of range to an integer is
    // undefined. At the cap the chords can stray further than CURVE_MAX_SAGITTA, which
    // curve_linearization_error then shows.
    if (!(count < static_cast<double>(CURVE_MAX_STEPS))) {
        return CURVE_MAX_STEPS;
    }
    return std::max<std::size_t>(2, static_cast<std::size_t>(count));
}

XYList expanded_polyline_xy(const Entity& entity) {
    const detail::Bindings& host = detail::bound();
    const XYList& vertices = entity.points;
    if (vertices.size() < 2 || !has_nonzero_bulges(entity)) {
        return vertices;
    }
    const bool closed = entity.is_closed;
    const std::size_t count = vertices.size();
    const std::size_t segments = closed ? count : count - 1;
    XYList result{vertices.front()};
    for (std::size_t i = 0; i < segments; ++i) {
        const XY& start = vertices[i];
        const XY& end = vertices[(i + 1) % count];
        // The bulge list may be shorter than the vertex list; segments beyond its end are
        // straight.
        const double bulge = i < entity.bulges.size() ? entity.bulges[i] : 0.0;
        std::vector<XY> piece;
        std::optional<arcs::Arc> arc;
        if (std::abs(bulge) > k_zero) {
            arc = host.arc_center_and_angles(start, end, bulge);
        }
        if (!arc) {
            // The start point is already in the result, so a straight segment, or one for which
            // the host finds no arc, adds just its end.
            piece = {end};
        } else {
            const std::size_t steps = curve_step_count(arc->radius, arc->sweep);
            const double angle_step =
                std::max(std::abs(arc->sweep) / static_cast<double>(steps), k_zero);
            piece = host.bulge_segment_points(start, end, bulge, angle_step);
        }
        if (closed && i + 1 == segments && !piece.empty()) {
            // The last segment of a closed polyline ends at the first vertex, which already opens
            // the result. Dropping it keeps that vertex from appearing twice.
            piece.pop_back();
        }
        result.insert(result.end(), piece.begin(), piece.end());
    }
    return result;
}

std::optional<kal::geom::Geometry> arc_line_geometry(const Entity& entity) {
    if (entity.points.empty() || !(entity.radius > 0.0)) {
        return std::nullopt;
    }
    const XY centre = entity.points.front();
    const double r = entity.radius;
    const double start = entity.start_angle;
    const double span = arc_span_degrees(start, entity.end_angle);
    // An arc of no span becomes a single point, so callers must not assume that they get a line.
    if (span <= k_zero) {
        const double a = radians(start);
        return kal::geom::point(centre.first + r * std::cos(a), centre.second + r * std::sin(a));
    }
    const std::size_t steps = curve_step_count(r, radians(span));
    std::vector<kal::geom::Coord> coords;
    coords.reserve(steps + 1);
    for (std::size_t i = 0; i <= steps; ++i) {
        // The angle is computed from the index, not summed up, so rounding does not build up; at i
        // == steps the fraction is exactly 1 and the last point lies at start + span.
        const double angle =
            radians(start + span * (static_cast<double>(i) / static_cast<double>(steps)));
        coords.push_back({centre.first + r * std::cos(angle), centre.second + r * std::sin(angle)});
    }
    try {
        return kal::geom::line_string(coords);
    } catch (const kal::GeometryError&) {
        // Arc points that make no line string: the arc has no line geometry.
        return std::nullopt;
    }
}

double curve_linearization_error(const Entity& entity) {
    const detail::Bindings& host = detail::bound();
    if (entity.entity_type == "ARC") {
        const double r = entity.radius;
        if (!(r > 0.0)) {
            return 0.0;
        }
        const double span = radians(arc_span_degrees(entity.start_angle, entity.end_angle));
        if (span <= k_zero) {
            return 0.0;
        }
        const auto steps = static_cast<double>(curve_step_count(r, span));
        // The sagitta of one chord: a half circle of radius 10 in 2 steps gives 10 * (1 - cos
        // 45°), about 2.93.
        return r * (1.0 - std::cos(span / steps / 2.0));
    }
    if (entity.entity_type != "LWPOLYLINE" || !has_nonzero_bulges(entity)) {
        return 0.0;
    }
    const XYList& vertices = entity.points;
    const std::size_t count = vertices.size();
    // count is unsigned, so count - 1 would wrap to a huge number for an open polyline without
    // points.
    const std::size_t segments = entity.is_closed ? count : (count == 0 ? 0 : count - 1);
    double error = 0.0;
    for (std::size_t i = 0; i < segments && i < entity.bulges.size(); ++i) {
        const double bulge = entity.bulges[i];
        if (!(std::abs(bulge) > k_zero)) {
            continue;
        }
        const auto arc = host.arc_center_and_angles(vertices[i], vertices[(i + 1) % count], bulge);
        if (!arc) {
            continue;
        }
        const auto steps = static_cast<double>(curve_step_count(arc->radius, arc->sweep));
        // The worst segment decides, as the error describes the whole polyline.
        error = std::max(error, arc->radius * (1.0 - std::cos(std::abs(arc->sweep) / steps / 2.0)));
    }
    return error;
}

} // namespace kal::sketchboard::window_cutter
