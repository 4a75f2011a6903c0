// The decluttering of a cut sheet: every label that meets another label or
// the drawn linework is moved by the rule of its object kind (inside its
// parent polygon, along its parent line, around its point, or by one text
// height), and a parcel label without room on the sheet is set outside the
// extent with a leader line.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/geom/index.hpp"
#include "sketchboard/window_cutter/clipping.hpp"
#include "sketchboard/window_cutter/internal.hpp"
#include "sketchboard/window_cutter/tables.hpp"

namespace kal::sketchboard::window_cutter {

namespace {

using kal::geom::Coord;
using kal::geom::Geometry;

constexpr std::pair<double, double> POINT_OFFSETS[] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1},
                                                       {2, 0}, {0, 2}, {-2, 0}, {0, -2}};
constexpr std::pair<double, double> GENERAL_OFFSETS[] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1},
                                                         {1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
constexpr double SLIDE_STATIONS[] = {0.5, 0.35, 0.65, 0.2, 0.8, 0.1, 0.9};
/// Lines not longer than this (m) do not carry labels along them.
constexpr double MIN_SLIDE_LINE_LENGTH = 0.1;
/// A new position closer than this (m) in both axes is no move.
constexpr double MIN_MOVE = 0.01;
/// The grow of the extent before the test whether a parcel crosses it (m).
constexpr double CROSSING_BUFFER = 0.1;
/// Progress is told at every this many colliding labels.
constexpr std::size_t PROGRESS_EVERY = 5;
/// The most grid positions of the search inside a polygon (before the
/// ceiling and the end positions add theirs).
constexpr double GRID_CAP = 4096.0;

bool is_text(const Entity& e) { return e.entity_type == "TEXT" || e.entity_type == "MTEXT"; }

/// Distance from a point to the nearest of the rings' edges.  It bounds the
/// clearance of a footprint that holds the point, so a candidate whose bound
/// is no better than the best found cannot win and is not tested further.
class RingDistance {
public:
    explicit RingDistance(const Geometry& polygon) {
        add(polygon.exterior_ring_coords());
        for (const auto& ring : polygon.interior_rings_coords()) {
            add(ring);
        }
    }

    double operator()(double x, double y) const {
        double best = std::numeric_limits<double>::infinity();
        for (const auto& [a, b] : m_edges) {
            const double dx = b.x - a.x;
            const double dy = b.y - a.y;
            const double length2 = dx * dx + dy * dy;
            double t = length2 > 0.0 ? ((x - a.x) * dx + (y - a.y) * dy) / length2 : 0.0;
            t = std::clamp(t, 0.0, 1.0);
            const double ex = a.x + t * dx - x;
            const double ey = a.y + t * dy - y;
            best = std::min(best, ex * ex + ey * ey);
        }
        return std::sqrt(best);
    }

private:
    void add(const std::vector<Coord>& ring) {
        for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
            m_edges.emplace_back(ring[i], ring[i + 1]);
        }
    }

    std::vector<std::pair<Coord, Coord>> m_edges;
};

/// The labels the decluttering takes up, in drawing order: active texts with
/// text, other than labels of utility lines, that meet a placed label (their
/// own footprints aside) or the linework.
std::vector<EntityPtr> colliding_labels(const std::vector<EntityPtr>& entities, LabelCollisionIndex& index,
                                        GeometryIndex& linework) {
    std::vector<EntityPtr> colliding;
    for (const EntityPtr& label : entities) {
        if (!is_active_for_cartography(label.get()) || !is_text(*label) || label->points.empty() ||
            label->text_content.empty() || is_line_label(*label)) {
            continue;
        }
        const auto [x, y] = label->points.front();
        if (has_any_collision(x, y, label->text_content, label->text_height, label->text_rotation, index,
                              {&linework, label})) {
            colliding.push_back(label);
        }
    }
    return colliding;
}

/// The lines of one object code that labels slide along, in drawing order.
struct CodeLines {
    NearestGeometries lines;
};

class Declutter {
public:
    Declutter(const std::vector<EntityPtr>& entities, const Geometry& extent, LabelCollisionIndex& index,
              const DeclutterLabelsOptions& options)
        : m_entities(entities), m_extent(extent), m_index(index), m_options(options), m_parents(entities) {}

    DeclutterResult run() {
        m_linework.add_from_entities(m_entities, {true});
        const std::vector<EntityPtr> colliding = colliding_labels(m_entities, m_index, m_linework);
        DeclutterResult result;
        if (colliding.empty()) {
            return result;
        }
        index_lines();
        const auto n = static_cast<long long>(colliding.size());
        for (std::size_t i = 0; i < colliding.size(); ++i) {
            if (m_options.progress && i % PROGRESS_EVERY == 0) {
                m_options.progress(static_cast<long long>(i), n);
            }
            resolve(colliding[i], result);
        }
        return result;
    }

private:
    bool collides(double x, double y, const Entity& label, double rotation, const FootprintOwner& ignore = {}) {
        return has_any_collision(x, y, label.text_content, label.text_height, rotation, m_index,
                                 {&m_linework, ignore});
    }

    void index_lines() {
        for (const EntityPtr& e : m_entities) {
            if (!is_active_for_cartography(e.get()) || (e->entity_type != "LINE" && e->entity_type != "LWPOLYLINE") ||
                e->is_decoration || e->gml_code.empty()) {
                continue;
            }
            std::optional<Geometry> line = entity_to_geometry(*e);
            if (line && line->type_id() == kal::geom::GeometryType::LineString &&
                line->length() > MIN_SLIDE_LINE_LENGTH) {
                m_lines[e->gml_code].lines.push_back(std::move(*line));
            }
        }
    }

    void resolve(const EntityPtr& label, DeclutterResult& result) {
        const std::string& code = label->gml_code;
        const std::string& text = label->text_content;
        const double h = label->text_height;
        const double own_rotation = label->text_rotation;
        double r = own_rotation;
        const auto [x, y] = label->points.front();
        std::optional<std::pair<double, double>> moved_to;
        const FootprintOwner owner = label;

        m_index.remove_owner(owner);
        if (!collides(x, y, *label, r) || code.starts_with("GES_Rzedna")) {
            m_index.register_label(x, y, text, h, {r, owner});
            return;
        }
        if (EGIB_SURFACE_CODES().contains(code) || code == "OTBU") {
            moved_to = surface_rule(*label, r, result);
        } else if (MOVABLE_LINE_CODES().contains(code)) {
            moved_to = slide_rule(*label, r);
        } else if (POINT_CODES().contains(code)) {
            moved_to = offsets_rule(*label, POINT_OFFSETS);
            if (!moved_to) {
                moved_to = std::pair{x + h, y + h};
            }
        } else {
            moved_to = offsets_rule(*label, GENERAL_OFFSETS);
        }

        if (moved_to && (std::abs(moved_to->first - x) > MIN_MOVE || std::abs(moved_to->second - y) > MIN_MOVE)) {
            const auto [nx, ny] = *moved_to;
            label->points = {{nx, ny}};
            label->text_rotation = r;
            // The moved label's cached box is stale, and a stored label
            // position follows the insertion point.
            label->invalidate_bbox();
            if (label->gml_attributes.is_map() && label->gml_attributes.find("label_position") != nullptr) {
                label->gml_attributes.set("label_position", kal::Value::list({kal::Value(ny), kal::Value(nx)}));
            }
            m_index.register_label(nx, ny, text, h, {r, owner});
            ++result.moved;
        } else {
            // Not moved: the label is registered as it is drawn.
            m_index.register_label(x, y, text, h, {own_rotation, owner});
        }
    }

    std::optional<std::pair<double, double>> surface_rule(const Entity& label, double& r, DeclutterResult& result) {
        const Geometry* parent = m_parents.find(label);
        if (parent == nullptr) {
            return std::nullopt;
        }
        const std::string& text = label.text_content;
        const double h = label.text_height;
        if (auto inside = find_free_in_polygon_with_geom(*parent, text, h, m_index, &m_linework, {r})) {
            return inside;
        }
        if (label.gml_code != "EGDE" || !crosses_extent(*parent)) {
            return std::nullopt;
        }
        std::optional<std::pair<double, double>> outside;
        try {
            const Geometry part = parent->intersection(m_extent);
            if (part.is_empty()) {
                return std::nullopt;
            }
            const Coord c = part.centroid().coords().at(0);
            outside = find_pos_outside_extent({c.x, c.y}, m_extent, text, h, m_index, {&m_linework});
            if (outside) {
                // Tested unrotated outside the extent, and so underlined by its leader.
                r = 0.0;
                result.leaders.push_back(create_odnosnik(outside->first, outside->second, text, h, c.x, c.y,
                                                         label.gml_code));
            }
        } catch (const std::exception&) {
        }
        return outside;
    }

    bool crosses_extent(const Geometry& parent) {
        try {
            if (!m_grown_extent) {
                m_grown_extent.emplace(m_extent.buffer(CROSSING_BUFFER));
            }
            return !m_grown_extent->covers(parent);
        } catch (const std::exception&) {
            return false;
        }
    }

    std::optional<std::pair<double, double>> slide_rule(const Entity& label, double& r) {
        const auto found = m_lines.find(label.gml_code);
        if (found == m_lines.end()) {
            return std::nullopt;
        }
        NearestGeometries& lines = found->second.lines;
        const auto [x, y] = label.points.front();
        const auto nearest = lines.nearest(x, y);
        if (!nearest) {
            return std::nullopt;
        }
        const Geometry& line = lines.items()[*nearest];
        const Coord foot = line.interpolate(line.project(kal::geom::point(x, y))).coords().at(0);
        const double dx = x - foot.x;
        const double dy = y - foot.y;
        for (const double t : SLIDE_STATIONS) {
            try {
                const Coord p = line.interpolate_normalized(t).coords().at(0);
                const double a = line_angle_at_point(line, t);
                if (!collides(p.x + dx, p.y + dy, label, a)) {
                    r = a;
                    return std::pair{p.x + dx, p.y + dy};
                }
            } catch (const std::exception&) {
            }
        }
        return std::nullopt;
    }

    template <std::size_t N>
    std::optional<std::pair<double, double>> offsets_rule(const Entity& label,
                                                          const std::pair<double, double> (&offsets)[N]) {
        const auto [x, y] = label.points.front();
        const double h = label.text_height;
        for (const auto& [ox, oy] : offsets) {
            if (!collides(x + ox * h, y + oy * h, label, label.text_rotation)) {
                return std::pair{x + ox * h, y + oy * h};
            }
        }
        return std::nullopt;
    }

    const std::vector<EntityPtr>& m_entities;
    const Geometry& m_extent;
    LabelCollisionIndex& m_index;
    const DeclutterLabelsOptions& m_options;
    GeometryIndex m_linework;
    ParentPolygonFinder m_parents;
    std::map<std::string, CodeLines, std::less<>> m_lines;
    std::optional<Geometry> m_grown_extent;
};

} // namespace

DeclutterResult declutter_labels(const std::vector<EntityPtr>& entities, const Geometry& extent,
                                 LabelCollisionIndex& collision_index, const DeclutterLabelsOptions& options) {
    return Declutter(entities, extent, collision_index, options).run();
}

long long count_colliding_labels(const std::vector<EntityPtr>& entities) {
    LabelCollisionIndex index;
    index.add_from_entities(entities);
    GeometryIndex linework;
    linework.add_from_entities(entities, {true});
    return static_cast<long long>(colliding_labels(entities, index, linework).size());
}

SheetLabelRoad declutter_sheet_labels(const std::vector<EntityPtr>& entities, const Geometry& extent,
                                      const DeclutterProgress& progress) {
    SheetLabelRoad road;
    road.first = normalize_surface_labels_to_polygons(entities);
    LabelCollisionIndex index;
    index.add_from_entities(road.first.entities);
    road.declutter = declutter_labels(road.first.entities, extent, index, {progress});
    road.second = normalize_surface_labels_to_polygons(
        road.first.entities, {.collision_index = &index,
                              .clone_on_move = false,
                              .remove_orphans = false,
                              .enforce_statuses = std::set<std::string>{"new", "modified"}});
    return road;
}

std::optional<std::pair<double, double>> find_free_in_polygon_with_geom(const Geometry& polygon,
                                                                        const std::string& text, double text_height,
                                                                        LabelCollisionIndex& collision_index,
                                                                        GeometryIndex* geometry_index,
                                                                        const FindFreeInPolygonWithGeomOptions& options) {
    const double rotation = options.rotation;
    double cx = 0.0;
    double cy = 0.0;
    kal::geom::Bounds fb;
    kal::geom::Bounds pb;
    try {
        const Geometry reference = label_footprint(0.0, 0.0, text, text_height, {rotation});
        const Coord centre = reference.centroid().coords().at(0);
        cx = centre.x;
        cy = centre.y;
        fb = reference.bounds();
        pb = polygon.bounds();
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const double x_lo = pb.minx + (cx - fb.minx);
    const double x_hi = pb.maxx - (fb.maxx - cx);
    const double y_lo = pb.miny + (cy - fb.miny);
    const double y_hi = pb.maxy - (fb.maxy - cy);
    if (!(x_lo <= x_hi) || !(y_lo <= y_hi)) {
        return std::nullopt;
    }

    std::vector<Coord> candidates;
    try {
        const Geometry p = polygon.point_on_surface();
        if (!p.is_empty()) {
            candidates.push_back(p.coords().at(0));
        }
    } catch (const std::exception&) {
    }
    try {
        const Geometry c = polygon.centroid();
        if (!c.is_empty() && polygon.contains(c)) {
            candidates.push_back(c.coords().at(0));
        }
    } catch (const std::exception&) {
    }
    try {
        const double tolerance = std::max(0.05, std::min(0.25, 0.1 * text_height));
        candidates.push_back(polygon.maximum_inscribed_circle(tolerance).centre);
    } catch (const std::exception&) {
    }
    const double sx = std::max(x_hi - x_lo, 0.0);
    const double sy = std::max(y_hi - y_lo, 0.0);
    double s = std::max(0.25 * text_height, 0.1);
    if (std::max((sx / s + 1.0) * (sy / s + 1.0), 1.0) > GRID_CAP && sx > 0.0 && sy > 0.0) {
        s = std::max(std::sqrt(sx * sy / GRID_CAP), s);
    }
    const auto nx = static_cast<long long>(std::max(std::ceil(sx / s), 1.0));
    const auto ny = static_cast<long long>(std::max(std::ceil(sy / s), 1.0));
    for (long long iy = 0; iy <= ny; ++iy) {
        const double y = sy == 0.0 ? y_lo : y_lo + sy * static_cast<double>(iy) / static_cast<double>(ny);
        for (long long ix = 0; ix <= nx; ++ix) {
            const double x = sx == 0.0 ? x_lo : x_lo + sx * static_cast<double>(ix) / static_cast<double>(nx);
            candidates.push_back({x, y});
        }
    }

    const kal::geom::Prepared prepared(polygon);
    const Geometry boundary = polygon.boundary();
    const RingDistance bound(polygon);
    // The bound and the clearance are computed differently; a candidate is
    // passed over by its bound only when it falls short by more than this.
    constexpr double bound_slack = 1e-6;
    for (const bool avoid_linework : {true, false}) {
        std::set<std::pair<std::int64_t, std::int64_t>> seen;
        std::optional<std::pair<double, double>> best;
        double best_score = -1.0;
        for (const Coord& point : candidates) {
            const double ax = point.x - cx;
            const double ay = point.y - cy;
            const std::pair key{static_cast<std::int64_t>(std::nearbyint(ax * 1000000.0)),
                                static_cast<std::int64_t>(std::nearbyint(ay * 1000000.0))};
            if (!seen.insert(key).second) {
                continue;
            }
            if (best && bound(point.x, point.y) + bound_slack <= best_score) {
                continue;
            }
            std::optional<Geometry> footprint;
            try {
                footprint.emplace(label_footprint(ax, ay, text, text_height, {rotation}));
                if (!prepared.covers(*footprint)) {
                    continue;
                }
            } catch (const std::exception&) {
                continue;
            }
            if (collision_index.has_footprint_collision(*footprint)) {
                continue;
            }
            if (avoid_linework && geometry_index != nullptr &&
                geometry_index->label_overlaps_geometry(ax, ay, text, text_height, {rotation})) {
                continue;
            }
            const double score = boundary.distance(*footprint);
            if (score > best_score) {
                best_score = score;
                best = std::pair{ax, ay};
            }
        }
        if (best) {
            return best;
        }
    }
    return std::nullopt;
}

} // namespace kal::sketchboard::window_cutter
