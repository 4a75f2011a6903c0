/*
 * Computes a parcel's area by turning its drawn outline into a plain ring of points, cutting out
 * the holes and measuring the polygon. Arcs are flattened first, since the polygon has straight
 * sides only.
 */
#include "host/lot_ledger/lot_ledger.hpp"

#include <cmath>
#include <memory>
#include <vector>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/geom/geometry.hpp"
#include "host/arc_vertices/arc_vertices.hpp"
#include "host/polygon_holes/polygon_holes.hpp"

namespace kal::host::lot_ledger {

namespace {

constexpr double kMaxSagitta = 0.0001;

std::vector<kal::geom::Coord> outline_of(const sheet_items::DxfEntity& ent) {
    std::vector<kal::geom::Coord> coords;
    const auto& points = ent.points;
    const std::size_t n = points.size();
    for (std::size_t i = 0; i < n; ++i) {
        coords.push_back({points[i].first, points[i].second});
        const double bulge = i < ent.bulges.size() ? ent.bulges[i] : 0.0;
        // The last point of an open outline starts no segment, so its bulge is ignored.
        if (bulge == 0.0 || (i + 1 == n && !ent.is_closed)) {
            continue;
        }
        // The modulo leads the last segment of a closed outline back to the first point.
        const auto& end = points[(i + 1) % n];
        const auto arc = arc_vertices::arc_center_and_angles(points[i], end, bulge);
        if (!arc || !(arc->radius > 0.0)) {
            continue;
        }
        // Chords of angle a stray r(1 - cos(a/2)) from the arc.
        const double limit = 2.0 * std::acos(std::max(-1.0, 1.0 - kMaxSagitta / arc->radius));
        // With radius 1 and a half circle the limit is about 0.02828, so 3.1416 / 0.02828 rounds
        // up to 112 pieces. The cap also keeps the cast in range when a huge radius makes the
        // limit zero.
        const auto pieces =
            static_cast<int>(std::min(4096.0, std::ceil(std::fabs(arc->sweep) / limit)));
        // Adds inner points only: the start is already stored and the end is the next segment's
        // start.
        for (int k = 1; k < pieces; ++k) {
            const double angle = arc->start_angle + arc->sweep * k / pieces;
            coords.push_back(
                {arc->c1 + arc->radius * std::cos(angle), arc->c2 + arc->radius * std::sin(angle)});
        }
    }
    return coords;
}

} // namespace

double calculate_geometric_area_ha(const sheet_items::DxfEntity& ent) {
    auto shell = outline_of(ent);
    // A repeated closing point must go before the count below, or a line drawn there and back
    // would pass as three points.
    if (shell.size() >= 2 && shell.front() == shell.back()) {
        shell.pop_back();
    }
    if (shell.size() < 3) {
        throw kal::ValueError("Obrys dzialki ma mniej niz trzy wierzcholki.");
    }
    std::vector<std::vector<kal::geom::Coord>> holes;
    for (const auto& ring : polygon_holes::get_attr_interior_rings_xy(ent.gml_attributes)) {
        std::vector<kal::geom::Coord> hole;
        for (const auto& [x, y] : ring) {
            hole.push_back({x, y});
        }
        holes.push_back(std::move(hole));
    }
    auto polygon = kal::geom::polygon(shell, holes);
    // Repair comes before measuring because a self-crossing ring has no dependable area.
    if (!polygon.is_valid()) {
        polygon = polygon.buffer0();
    }
    return polygon.area() / 10000.0;
}

std::shared_ptr<Api> register_standin() {
    auto api = std::make_shared<Api>();
    kal::plugin::Registry::instance().provide<Api>(MODULE_NAME, api);
    return api;
}

} // namespace kal::host::lot_ledger
