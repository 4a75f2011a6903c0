// Bulge geometry of polylines with circular arcs.

#include "host/arc_vertices/arc_vertices.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"

namespace kal::host::arc_vertices {

namespace {

constexpr double k_pi = 3.14159265358979323846;
constexpr double k_two_pi = 2.0 * k_pi;

/// x mod 2 pi in [0, 2 pi).
double positive_angle(double angle) {
    // `fmod` keeps the sign of its input, so -pi/2 stays -pi/2 here and becomes 3 pi/2 below.
    double result = std::fmod(angle, k_two_pi);
    if (result < 0.0) {
        result += k_two_pi;
    }
    return result;
}

// The tolerance applies to each coordinate by itself. It decides both whether two records join and
// whether a ring repeats its first vertex.
bool same_point(const Point& a, const Point& b) {
    return std::abs(a.first - b.first) <= 1e-9 && std::abs(a.second - b.second) <= 1e-9;
}

/// The signed sweeps of the two halves of the arc through three points, or
/// nothing when they are collinear.
std::optional<std::pair<double, double>> three_point_sweeps(const Point& p0, const Point& p1,
                                                            const Point& p2) {
    // Relative to the first point, so that large grid coordinates keep their precision.
    const double bx = p1.first - p0.first;
    const double by = p1.second - p0.second;
    const double cx = p2.first - p0.first;
    const double cy = p2.second - p0.second;
    // The sign tells the turn: positive when the three points run counter-clockwise.
    const double cross = bx * cy - by * cx;
    const double scale = std::max({std::abs(bx), std::abs(by), std::abs(cx), std::abs(cy)});
    // The limit grows with the square of the extent, as the cross product does, so the test for
    // collinear points does not depend on the size of the arc. A zero extent means that all three
    // points coincide.
    if (scale == 0.0 || std::abs(cross) <= 1e-12 * scale * scale) {
        return std::nullopt;
    }
    const double d = 2.0 * cross;
    const double b2 = bx * bx + by * by;
    const double c2 = cx * cx + cy * cy;
    // (ux, uy) is the centre of the circle through the three points, relative to the first one.
    // That point is the origin here, so its direction from the centre is (-ux, -uy).
    const double ux = (cy * b2 - by * c2) / d;
    const double uy = (bx * c2 - cx * b2) / d;
    const double a0 = std::atan2(-uy, -ux);
    const double a1 = std::atan2(by - uy, bx - ux);
    const double a2 = std::atan2(cy - uy, cx - ux);
    // Each half is measured in the direction of travel, so it stays right where the angle jumps
    // from pi to -pi. For (1, 0), (0, 1), (-1, 0) both halves are pi/2; travelled backwards, both
    // are -pi/2.
    if (cross > 0.0) {
        return std::make_pair(positive_angle(a1 - a0), positive_angle(a2 - a1));
    }
    return std::make_pair(-positive_angle(a0 - a1), -positive_angle(a1 - a2));
}

// Exactly two numbers are accepted. A coordinate with a third value throws like a malformed one,
// and the error ends the whole conversion instead of skipping the point.
Point point_from(const kal::Value& value) {
    if (!value.is_sequence() || value.size() != 2 || !value.at(0).is_number() ||
        !value.at(1).is_number()) {
        throw ValueError("Wspolrzedna segmentu luku nie jest para liczb");
    }
    return {value.at(0).as_float(), value.at(1).as_float()};
}

class Standin final : public Api {
public:
    std::pair<std::vector<Point>, std::vector<double>>
    gml_segmented_polyline_points_and_bulges(const kal::Value& segment_maps) const override {
        // The qualified name is needed: unqualified, the call would find this member itself and
        // recurse.
        return arc_vertices::gml_segmented_polyline_points_and_bulges(segment_maps);
    }
    PolylineArcPath make_path(const std::vector<Point>& points,
                              const std::vector<double>& bulges) const override {
        return PolylineArcPath(points, bulges);
    }
};

} // namespace

// A bulge is the tangent of a quarter of the sweep, positive for counter-clockwise. From (1, 0) to
// (-1, 0) with bulge 1 the sweep is pi, the radius 2 / (2 * 1) = 1 and the centre (0, 0). An empty
// answer means that callers treat the segment as straight.
std::optional<Arc> arc_center_and_angles(const Point& start, const Point& end, double bulge) {
    const double dx = end.first - start.first;
    const double dy = end.second - start.second;
    const double chord = std::hypot(dx, dy);
    // These cases would divide by a zero chord or by the sine of a zero half sweep; an infinite
    // bulge would stand for a full turn, which no chord determines.
    if (bulge == 0.0 || !std::isfinite(bulge) || chord == 0.0) {
        return std::nullopt;
    }
    const double sweep = 4.0 * std::atan(bulge);
    const double half = sweep / 2.0;
    const double radius = chord / (2.0 * std::abs(std::sin(half)));
    // The centre lies on the chord's perpendicular bisector, to the left of
    // the chord for a counter-clockwise arc of less than half a turn.
    const double h = (chord / 2.0) / std::tan(half);
    // `h` carries a sign: it turns negative for a clockwise arc of less than half a turn and for a
    // counter-clockwise one of more, which moves the centre to the right of the chord.
    const double cx = (start.first + end.first) / 2.0 - dy / chord * h;
    const double cy = (start.second + end.second) / 2.0 + dx / chord * h;
    const double start_angle = std::atan2(start.second - cy, start.first - cx);
    return Arc{cx, cy, radius, sweep, start_angle};
}

// The start is left out of the answer and the end is included, so the results of consecutive
// segments can be appended without doubling vertices.
std::vector<Point> bulge_segment_points(const Point& start, const Point& end, double bulge,
                                        double angle_step) {
    const auto arc = arc_center_and_angles(start, end, bulge);
    // The negated comparison also catches a NaN step.
    if (!arc || !(angle_step > 0.0) || !std::isfinite(angle_step)) {
        return {end};
    }
    // The small allowance keeps a step that divides the sweep exactly from
    // adding a chord through rounding.
    const double wanted = std::ceil(std::abs(arc->sweep) / angle_step - 1e-9);
    // The cap is applied before the conversion to an integer, so a minute step can neither
    // overflow it nor ask for unbounded memory. A sweep of pi with a step of pi/4 gives 4 chords:
    // three computed points and the end.
    const std::size_t chords = wanted < 1.0 ? 1 : static_cast<std::size_t>(std::min(wanted, 1e7));
    std::vector<Point> points;
    points.reserve(chords);
    for (std::size_t k = 1; k < chords; ++k) {
        const double angle =
            arc->start_angle + arc->sweep * static_cast<double>(k) / static_cast<double>(chords);
        points.emplace_back(arc->c1 + arc->radius * std::cos(angle),
                            arc->c2 + arc->radius * std::sin(angle));
    }
    // The given end is used rather than a computed one, so rounding leaves no gap to the next
    // segment.
    points.push_back(end);
    return points;
}

// Entry i belongs to the segment that leaves vertex i, so the last entry stays 0. Arcs share their
// end points: vertices 0, 1, 2 make the first and 2, 3, 4 the next. With an even count the last
// vertex is reached by a straight segment, as are collinear triples.
std::vector<double> arcstring_bulges(const std::vector<Point>& points) {
    std::vector<double> bulges(points.size(), 0.0);
    for (std::size_t i = 0; i + 2 < points.size(); i += 2) {
        const auto sweeps = three_point_sweeps(points[i], points[i + 1], points[i + 2]);
        if (sweeps) {
            // A quarter circle gives tan(pi/8), about 0.4142.
            bulges[i] = std::tan(sweeps->first / 4.0);
            bulges[i + 1] = std::tan(sweeps->second / 4.0);
        }
    }
    return bulges;
}

std::pair<std::vector<Point>, std::vector<double>>
gml_segmented_polyline_points_and_bulges(const kal::Value& segment_maps) {
    std::vector<Point> points;
    std::vector<double> bulges;
    if (!segment_maps.is_sequence()) {
        return {points, bulges};
    }
    for (const auto& record : segment_maps.elements()) {
        if (!record.is_map()) {
            continue;
        }
        const kal::Value* coords = record.find("coords");
        // The second key is tried also when the first one is present but empty or no sequence. A
        // record with neither is skipped, so `own` has at least one point and `front()` below is
        // valid.
        if (coords == nullptr || !coords->is_sequence() || coords->empty()) {
            coords = record.find("coordinates");
        }
        if (coords == nullptr || !coords->is_sequence() || coords->empty()) {
            continue;
        }
        std::vector<Point> own;
        own.reserve(coords->size());
        for (const auto& item : coords->elements()) {
            own.push_back(point_from(item));
        }
        const kal::Value* type = record.find("type");
        const bool arc = type != nullptr && type->is_str() &&
                         (type->as_str() == "ArcString" || type->as_str() == "Arc");
        std::vector<double> own_bulges =
            arc ? arcstring_bulges(own) : std::vector<double>(own.size(), 0.0);
        std::size_t first = 0;
        // A record that starts where the last one ended shares that vertex. The vertex is not
        // repeated, but its bulge must be taken over, since it now describes the new record's
        // first segment; the old value was 0, as nothing left that vertex before. Records that do
        // not touch keep both vertices and are linked by a straight segment.
        if (!points.empty() && same_point(points.back(), own.front())) {
            bulges.back() = own_bulges.front();
            first = 1;
        }
        for (std::size_t i = first; i < own.size(); ++i) {
            points.push_back(own[i]);
            bulges.push_back(own_bulges[i]);
        }
    }
    return {points, bulges};
}

// Each segment stores the length that precedes it as its offset, which lets a distance along the
// path be matched to a segment. Segments of no length are kept, so segment i still starts at
// vertex i.
PolylineArcPath::PolylineArcPath(const std::vector<Point>& points,
                                 const std::vector<double>& bulges) {
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        PathSegment segment;
        segment.start = points[i];
        segment.end = points[i + 1];
        segment.arc =
            arc_center_and_angles(points[i], points[i + 1], i < bulges.size() ? bulges[i] : 0.0);
        segment.length = segment.arc ? segment.arc->radius * std::abs(segment.arc->sweep)
                                     : std::hypot(points[i + 1].first - points[i].first,
                                                  points[i + 1].second - points[i].second);
        segment.offset = m_length;
        m_length += segment.length;
        m_segments.push_back(segment);
    }
}

std::pair<Point, Point> PolylineArcPath::point_tangent(double s) const {
    if (m_segments.empty() || m_length <= 0.0) {
        throw ValueError("Polilinia nie ma dlugosci");
    }
    const double at = std::clamp(s, 0.0, m_length);
    const PathSegment* segment = &m_segments.back();
    for (const auto& candidate : m_segments) {
        // A distance exactly on a vertex belongs to the segment that ends there, so the tangent at
        // a corner is the incoming one. With lengths 10 and 5, s = 10 gives the end of the first.
        // Segments of no length are passed over, as they have no direction.
        if (candidate.length > 0.0 && at <= candidate.offset + candidate.length) {
            segment = &candidate;
            break;
        }
    }
    return point_on(*segment, at);
}

// Gives the same answer as the overload without a cursor, but starts the search at the segment
// found last, so queries at nearby distances take few steps in either direction. The cursor
// affects the effort, not the result.
std::pair<Point, Point> PolylineArcPath::point_tangent(double s, PathCursor& cursor) const {
    if (m_segments.empty() || m_length <= 0.0) {
        throw ValueError("Polilinia nie ma dlugosci");
    }
    const double at = std::clamp(s, 0.0, m_length);
    const std::size_t n = m_segments.size();
    const auto end_of = [this](std::size_t j) {
        return m_segments[j].offset + m_segments[j].length;
    };
    // The segments that end at or after `at` are a tail of the list (their
    // ends never fall); the answer is the first of them with a length.
    std::size_t j = std::min(cursor.segment, n - 1);
    // Going back as far as the ends allow is what makes the find the first match, also when the
    // cursor stands too far along. The loop after it handles a cursor that stands too early.
    while (j > 0 && at <= end_of(j - 1)) {
        --j;
    }
    while (j < n && at > end_of(j)) {
        ++j;
    }
    // With a doubled first vertex, lengths 0 and 10, a query at 0 stops on the first segment and
    // has to move on to the second.
    while (j < n && !(m_segments[j].length > 0.0)) {
        ++j;
    }
    if (j >= n) {
        j = n - 1;
    }
    cursor.segment = j;
    return point_on(m_segments[j], at);
}

std::pair<Point, Point> PolylineArcPath::point_on(const PathSegment& given, double at) const {
    const PathSegment* segment = &given;
    const double local = segment->length > 0.0 ? (at - segment->offset) / segment->length : 0.0;
    if (segment->arc) {
        const Arc& arc = *segment->arc;
        // An arc's length grows evenly with its angle, so the fraction of the length is also the
        // fraction of the sweep.
        const double angle = arc.start_angle + arc.sweep * local;
        // The tangent is perpendicular to the radius and points in the direction of travel: at
        // angle 0 it is (0, 1) counter-clockwise and (0, -1) clockwise.
        const double direction = arc.sweep > 0.0 ? 1.0 : -1.0;
        return {{arc.c1 + arc.radius * std::cos(angle), arc.c2 + arc.radius * std::sin(angle)},
                {-std::sin(angle) * direction, std::cos(angle) * direction}};
    }
    const double dx = segment->end.first - segment->start.first;
    const double dy = segment->end.second - segment->start.second;
    const double len = std::hypot(dx, dy);
    const Point tangent = len > 0.0 ? Point{dx / len, dy / len} : Point{0.0, 0.0};
    return {{segment->start.first + dx * local, segment->start.second + dy * local}, tangent};
}

void register_standin() {
    kal::plugin::Registry::instance().provide<Api>(MODULE_NAME, std::make_shared<Standin>());
}

} // namespace kal::host::arc_vertices

namespace kal::host::arc_vertices {

// Replaces arcs by chords that bulge from the arc by about `max_sagitta` at most, and keeps the
// given vertices. A closed polyline does not repeat its first point at the end; a caller that
// needs a ring has to close it.
std::vector<Point> expanded_polyline_points(const std::vector<Point>& points,
                                            const std::vector<double>& bulges, bool closed,
                                            double max_sagitta) {
    if (!(max_sagitta > 0.0)) {
        throw kal::ValueError("Nieprawidlowa strzalka luku: " + std::to_string(max_sagitta));
    }
    std::vector<Point> out;
    if (points.empty()) {
        return out;
    }
    const std::size_t count = points.size();
    // The early return above is needed here: with no points, `count - 1` would wrap round to a
    // huge unsigned number.
    const std::size_t segments = closed ? count : count - 1;
    out.push_back(points.front());
    for (std::size_t i = 0; i < segments; ++i) {
        const Point& start = points[i];
        const bool wraps = i + 1 == count;
        const Point& end = wraps ? points.front() : points[i + 1];
        const double bulge = i < bulges.size() ? bulges[i] : 0.0;
        if (const std::optional<Arc> arc = arc_center_and_angles(start, end, bulge)) {
            // A chord over the angle a departs from its arc by r * (1 - cos(a / 2)), solved here
            // for a. With radius 10 and a sagitta of 5 the ratio is 0.5 and the step 2 pi/3, so a
            // half circle gets ceil(1.5) = 2 pieces and one point between its ends.
            const double ratio = 1.0 - max_sagitta / arc->radius;
            const double step =
                ratio <= -1.0 ? std::numbers::pi : 2.0 * std::acos(std::max(-1.0, ratio));
            const auto pieces =
                static_cast<std::size_t>(std::max(1.0, std::ceil(std::abs(arc->sweep) / step)));
            for (std::size_t k = 1; k < pieces; ++k) {
                const double angle = arc->start_angle + arc->sweep * static_cast<double>(k) /
                                                            static_cast<double>(pieces);
                out.emplace_back(arc->c1 + arc->radius * std::cos(angle),
                                 arc->c2 + arc->radius * std::sin(angle));
            }
        }
        // The closing segment adds its inner arc points but not its end, which is already the
        // first point of the result.
        if (!wraps) {
            out.push_back(end);
        }
    }
    return out;
}

} // namespace kal::host::arc_vertices

namespace kal::host::arc_vertices {

// After the trim the bulge of the last kept vertex describes the segment back to the first. Five
// points of a square that repeats its first corner become four points and four bulges.
std::pair<std::vector<Point>, std::vector<double>>
trim_closed_duplicate_with_bulges(const std::vector<Point>& points,
                                  const std::vector<double>& bulges) {
    std::vector<Point> trimmed = points;
    if (trimmed.size() >= 2 && same_point(trimmed.front(), trimmed.back())) {
        trimmed.pop_back();
    }
    std::vector<double> cut = bulges;
    // The resize drops the bulge of the removed vertex and pads a short list with straight
    // segments, so both results have the same length even when nothing was trimmed.
    cut.resize(trimmed.size(), 0.0);
    return {std::move(trimmed), std::move(cut)};
}

} // namespace kal::host::arc_vertices
