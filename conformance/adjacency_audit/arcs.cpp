/*
 * Turns GML curve geometry into plain point sequences, replacing circular arcs with short chords.
 * A ring is split into its outermost curve members, each resolved through composite curves,
 * segments or bare arcs, with raw positions as the fallback; a ring without members is read as one
 * curve. Arc control points go three at a time through a circle fit and an angular sweep. Nothing
 * is kept between calls, and pieces are stitched by exact coordinate equality, so arc end points
 * must pass through unchanged.
 */
#include <cmath>
#include <numbers>

#include "conformance/adjacency_audit/adjacency_audit.hpp"
#include "conformance/shape_readers/shape_readers.hpp"

namespace kal::conformance::adjacency_audit {

namespace {

using kal::conformance::shape_readers::NS_GML;
using kal::conformance::shape_readers::parse_pos_list;

constexpr double TAU = 2.0 * std::numbers::pi;
// Serves two tests: the doubled cross product below which three points have no usable circle, and
// the smallest radius accepted for an arc.
constexpr double COLLINEAR = 1e-12;
// Two degrees in radians, the widest angle one chord may span except where the minimum step count
// or the cap decides.
constexpr double MAX_STEP = 2.0 * std::numbers::pi / 180.0;

bool is_gml(const kal::xml::Element& node, std::string_view local) {
    return node.local_name_view() == local && node.namespace_uri_view() == NS_GML;
}

std::optional<kal::xml::Element> first_below(const kal::xml::Element& container,
                                             std::string_view local) {
    std::optional<kal::xml::Element> found;
    container.walk(
        [&](const kal::xml::Element& node) {
            if (is_gml(node, local)) {
                found = node;
                return false;
            }
            return true;
        },
        false);
    return found;
}

// Joins `more` to `sequence`, holding a shared end point once.
void join(Coords& sequence, const Coords& more) {
    // The comparison is exact, with no tolerance, and looks only at the seam. Repeats inside
    // either sequence stay, unlike in append_distinct.
    const bool shared = !sequence.empty() && !more.empty() && sequence.back() == more.front();
    sequence.insert(sequence.end(), more.begin() + (shared ? 1 : 0), more.end());
}

// Appends the points, each one unless it equals the one before it.
void append_distinct(Coords& sequence, const Coords& more) {
    for (const auto& p : more) {
        if (sequence.empty() || sequence.back() != p) {
            sequence.push_back(p);
        }
    }
}

Coords arc_string_positions(const kal::xml::Element& arc_string) {
    Coords coords = coords_from_position_container(arc_string);
    // Arcs share end points, so n arcs need 2n + 1 points. With 4 points densify_arc_string would
    // build one arc from the first three and silently drop the fourth, hence the exception. Two
    // points or fewer pass and come back undensified.
    if (arc_string.local_name_view() == "ArcString" && coords.size() >= 4 &&
        coords.size() % 2 == 0) {
        throw MalformedGeometryError("Lancuch lukow (ArcString) o parzystej liczbie punktow (" +
                                     std::to_string(coords.size()) + ") nie tworzy pelnych lukow");
    }
    return densify_arc_string(coords);
}

// Every position below `element` in document order: all pairs of each
// posList, the first pair of each pos.
Coords all_positions(const kal::xml::Element& element) {
    Coords coords;
    element.walk(
        [&](const kal::xml::Element& node) {
            if (is_gml(node, "posList")) {
                append_distinct(coords, parse_pos_list(node));
            } else if (is_gml(node, "pos")) {
                const auto pairs = parse_pos_list(node);
                if (!pairs.empty()) {
                    append_distinct(coords, {pairs.front()});
                }
            }
            return true;
        },
        false);
    return coords;
}

Coords segments_coords(const kal::xml::Element& segments) {
    Coords sequence;
    for (const auto& child : segments.element_children()) {
        const auto local = child.local_name_view();
        // Arcs are densified while other segments contribute their positions as written; join then
        // removes the point where one segment ends and the next begins.
        join(sequence, local == "Arc" || local == "ArcString"
                           ? arc_string_positions(child)
                           : coords_from_position_container(child));
    }
    return sequence;
}

// The positions of the first segments below `curve`, else of its first
// arc string or arc; empty when neither holds a position.
Coords curve_coords(const kal::xml::Element& curve) {
    if (const auto segments = first_below(curve, "segments")) {
        Coords coords = segments_coords(*segments);
        // Segments without positions do not end the search; the arc lookup below still gets its
        // chance.
        if (!coords.empty()) {
            return coords;
        }
    }
    auto arc = first_below(curve, "ArcString");
    if (!arc) {
        arc = first_below(curve, "Arc");
    }
    if (arc) {
        return arc_string_positions(*arc);
    }
    return {};
}

// The curve members below `container`, outermost only, in document order.
std::vector<kal::xml::Element> curve_members(const kal::xml::Element& container) {
    std::vector<kal::xml::Element> members;
    container.walk(
        [&](const kal::xml::Element& node) {
            if (is_gml(node, "curveMember")) {
                for (const auto& taken : members) {
                    // Climbs from the candidate towards the container. Meeting a member already
                    // taken means this one is nested, and its points will come through that outer
                    // member, so adding it would count them twice. This relies on the walk
                    // reaching ancestors before descendants.
                    for (auto up = node.parent(); up && !(*up == container); up = up->parent()) {
                        if (*up == taken) {
                            return true;
                        }
                    }
                }
                members.push_back(node);
            }
            return true;
        },
        false);
    return members;
}

// The positions of one curve member: the members of a composite curve
// joined in order, else the member's curve, else every position below it.
Coords member_coords(const kal::xml::Element& member) {
    for (const auto& child : member.element_children()) {
        // Children in other namespaces are passed over; the first GML child alone decides whether
        // this is a composite curve.
        if (child.namespace_uri_view() != NS_GML) {
            continue;
        }
        if (child.local_name_view() == "CompositeCurve") {
            Coords sequence;
            for (const auto& inner : curve_members(child)) {
                // Recursion handles composites nested inside composites. The result is returned
                // even when empty, without trying the fallbacks below.
                append_distinct(sequence, member_coords(inner));
            }
            return sequence;
        }
        break;
    }
    Coords coords = curve_coords(member);
    return coords.empty() ? all_positions(member) : coords;
}

} // namespace

Coords coords_from_position_container(const kal::xml::Element& container) {
    if (const auto pos_list = first_below(container, "posList")) {
        const std::string text = pos_list->text_or_empty();
        // A posList holding only whitespace counts as absent, so the individual pos elements are
        // read instead. A posList with text wins over them.
        if (text.find_first_not_of(" \t\n\r\f\v") != std::string::npos) {
            return parse_pos_list(text,
                                  kal::conformance::shape_readers::position_dimension(*pos_list));
        }
    }
    Coords coords;
    container.walk(
        [&](const kal::xml::Element& node) {
            if (is_gml(node, "pos")) {
                const auto pairs = parse_pos_list(node);
                if (!pairs.empty()) {
                    // Consecutive equal positions are kept here, unlike in all_positions.
                    coords.push_back(pairs.front());
                }
            }
            return true;
        },
        false);
    return coords;
}

Coords coords_from_ring(const kal::xml::Element& container) {
    const auto members = curve_members(container);
    if (!members.empty()) {
        Coords sequence;
        for (const auto& member : members) {
            append_distinct(sequence, member_coords(member));
        }
        return sequence;
    }
    Coords coords = curve_coords(container);
    return coords.empty() ? coords_from_position_container(container) : coords;
}

// Works relative to a, then shifts the centre back. For (1,0), (0,1), (-1,0): b becomes (-1,1), c
// becomes (-2,0), d = 4, nb = 2, nq = 4, giving the centre (0,0). Coincident points make d zero
// and yield nullopt, just as collinear ones do.
std::optional<Point> circle_center_from_three_points(const Point& a, const Point& b,
                                                     const Point& c) {
    const double ax = a.first;
    const double ay = a.second;
    const double bx = b.first - ax;
    const double by = b.second - ay;
    const double qx = c.first - ax;
    const double qy = c.second - ay;
    const double d = 2.0 * (bx * qy - by * qx);
    if (std::fabs(d) < COLLINEAR) {
        return std::nullopt;
    }
    const double nb = bx * bx + by * by;
    const double nq = qx * qx + qy * qy;
    return Point{ax + (qy * nb - by * nq) / d, ay + (bx * nq - qx * nb) / d};
}

// Returns the sweep in (0, TAU] for a non-negative sign and in [-TAU, 0) otherwise. From 170 to
// -170 degrees the raw difference is -340; a positive sign turns it into 20, a negative one leaves
// it. Equal angles give a full turn, not zero.
double signed_arc_delta(double start_angle, double end_angle, double sign) {
    double delta = end_angle - start_angle;
    // An infinite delta would never leave the loops below, since adding TAU does not change it.
    if (!std::isfinite(delta)) {
        return delta;
    }
    if (sign >= 0) {
        while (delta <= 0) {
            delta += TAU;
        }
    } else {
        while (delta >= 0) {
            delta -= TAU;
        }
    }
    return delta;
}

Coords densify_arc_triplet(const Point& start, const Point& midpoint, const Point& end) {
    const auto centre = circle_center_from_three_points(start, midpoint, end);
    if (!centre) {
        return {start, midpoint, end};
    }
    const auto [cx, cy] = *centre;
    // Cross product of the two legs: positive means the path turns counter-clockwise at the
    // midpoint. This picks which of the two arcs between start and end is meant.
    const double turn = (midpoint.first - start.first) * (end.second - midpoint.second) -
                        (midpoint.second - start.second) * (end.first - midpoint.first);
    const double sign = turn > 0 ? 1.0 : -1.0;
    const double a0 = std::atan2(start.second - cy, start.first - cx);
    const double a1 = std::atan2(end.second - cy, end.first - cx);
    const double delta = signed_arc_delta(a0, a1, sign);
    const double radius = std::hypot(start.first - cx, start.second - cy);
    // Written as negated comparisons so that NaN also fails them and the three input points are
    // returned as they are.
    if (!(radius > COLLINEAR) || !(std::fabs(delta) < TAU)) {
        return {start, midpoint, end};
    }
    double raw_steps = std::ceil(std::fabs(delta) / MAX_STEP);
    raw_steps = std::min(raw_steps, 720.0);
    // At least two steps, so even a tiny arc keeps one interior point. A 45 degree sweep gives
    // ceil(22.5) = 23 steps and 24 points.
    const int steps = std::max(static_cast<int>(raw_steps), 2);
    Coords result;
    result.reserve(static_cast<std::size_t>(steps) + 1);
    // The given start and end are stored rather than recomputed, because rounding would break the
    // exact match that join needs. The midpoint only fixes the circle and direction and is not
    // inserted itself.
    result.push_back(start);
    for (int i = 1; i < steps; ++i) {
        const double angle = a0 + delta * i / steps;
        result.emplace_back(cx + std::cos(angle) * radius, cy + std::sin(angle) * radius);
    }
    result.push_back(end);
    return result;
}

Coords densify_arc_string(const Coords& coords) {
    if (coords.size() < 3) {
        return coords;
    }
    Coords sequence;
    // Advances by two because each arc starts at the previous arc's end: five points give arcs
    // 0-1-2 and 2-3-4, and join keeps point 2 once.
    for (std::size_t i = 0; i + 2 < coords.size(); i += 2) {
        join(sequence, densify_arc_triplet(coords[i], coords[i + 1], coords[i + 2]));
    }
    return sequence;
}

} // namespace kal::conformance::adjacency_audit
