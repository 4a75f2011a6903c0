// Area symbols of land-cover codes: the code's blocks in turn on a
// staggered grid, kept clear of the outline by half a symbol.

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <string>

#include "common/core/plugin.hpp"
#include "common/geom/availability.hpp"
#include "common/geom/geometry.hpp"
#include "host/symbol_catalog/symbol_catalog.hpp"
#include "sketchboard/feature_bridge/detail/areas.hpp"
#include "sketchboard/feature_bridge/detail/codes.hpp"

namespace kal::sketchboard::feature_bridge::detail::areas {

namespace {

namespace sc = kal::host::symbol_catalog;

/// The outline moved inwards by `extent`, or the outline itself when the
/// inset is empty, splits or cannot be made.
Points test_ring(const Points& points, double extent) {
    // An extent of zero or NaN needs no inset, and without the geometry module the symbols are
    // tested against the plain outline.
    if (!(extent > 0.0) || !geometry_available() || !kal::geom::available(MODULE_NAME)) {
        return points;
    }
    try {
        std::vector<kal::geom::Coord> coords;
        for (const PointXY& p : points) {
            coords.push_back({p.first, p.second});
        }
        // The ring handed to the polygon has to end where it starts, so an open outline is closed
        // here.
        if (!(coords.front() == coords.back())) {
            coords.push_back(coords.front());
        }
        const kal::geom::Geometry inset = kal::geom::polygon(coords).buffer(-extent);
        // An inset in several parts has no single exterior ring to return, hence the type test.
        if (inset.is_empty() || !(inset.area() > 0.0) ||
            inset.type_id() != kal::geom::GeometryType::Polygon) {
            return points;
        }
        Points ring;
        for (const kal::geom::Coord& c : inset.exterior_ring_coords()) {
            ring.emplace_back(c.x, c.y);
        }
        return ring;
    } catch (const std::exception&) {
        return points;
    }
}

} // namespace

EntityList generate_fill_symbols(const GmlFileImporter& importer, const std::string& code,
                                 const Points& points, const std::string& layer, int color) {
    EntityList symbols;
    if (code.empty()) {
        return symbols;
    }
    const FillSymbol* entry = GmlFileImporter::fill_symbol(code);
    if (entry == nullptr) {
        return symbols;
    }
    double d = importer._scale_500(entry->spacing_500);
    const auto catalog = kal::plugin::require_module<sc::Api>(sc::MODULE_NAME);
    std::vector<std::shared_ptr<const sc::BlockDef>> blocks;
    for (const std::string& name : entry->blocks) {
        // Names the catalog does not hold are dropped, and the symbols then alternate among the
        // blocks that were found.
        if (auto block = catalog->get(name)) {
            blocks.push_back(std::move(block));
        }
    }
    if (blocks.empty() || points.size() < 3) {
        return symbols;
    }
    // The limited spacing drives both loops below. A step that is not positive would never move
    // them on, so it ends the work here.
    d = importer._limit_fill_spacing(points, d);
    if (!(d > 0.0)) {
        return symbols;
    }
    // Farthest reach of any block vertex from the insertion point along either axis: vertices
    // (-0.5, 0.25) and (0.3, 0.8) give 0.8, then scaled by the symbol factor.
    double extent = 0.0;
    for (const auto& block : blocks) {
        for (const sc::BlockPolyline& polyline : block->get_polylines_map_units()) {
            for (const auto& [vx, vy] : polyline.vertices) {
                extent = std::max({extent, std::abs(vx), std::abs(vy)});
            }
        }
    }
    extent *= importer._symbol_factor();
    const Points ring = test_ring(points, extent);

    // The box comes from the outline and not from the inset ring, so the grid stays in place
    // whether or not the inset succeeded.
    double min_x = points.front().first;
    double max_x = min_x;
    double min_y = points.front().second;
    double max_y = min_y;
    for (const PointXY& p : points) {
        min_x = std::min(min_x, p.first);
        max_x = std::max(max_x, p.first);
        min_y = std::min(min_y, p.second);
        max_y = std::max(max_y, p.second);
    }
    const auto limit = static_cast<std::size_t>(GmlFileImporter::MAX_FILL_SYMBOLS_PER_ENTITY);
    std::size_t r = 0;
    for (double y = min_y + d / 2.0; y < max_y; y += d, ++r) {
        const RowCrossings row(y, ring);
        std::size_t c = 0;
        // Odd rows shift by half a step. With min_x 0 and d 10, even rows try 5, 15, 25 and odd
        // rows 10, 20, 30.
        for (double x = min_x + d / 2.0 + (r % 2 == 1 ? d / 2.0 : 0.0); x < max_x; x += d) {
            if (!row.inside(x)) {
                continue;
            }
            // c counts placed symbols only, so skipped positions do not disturb the alternation.
            // With two blocks, row 0 starts with the first and row 1 with the second.
            EntityPtr insert =
                importer._block_to_insert(*blocks[(r + c) % blocks.size()], {x, y}, layer, color);
            insert->gml_code = code;
            symbols.push_back(insert);
            // Hard stop beside the spacing limit, which works from an estimate; the rows after
            // this point stay empty.
            if (symbols.size() >= limit) {
                return symbols;
            }
            ++c;
        }
    }
    return symbols;
}

} // namespace kal::sketchboard::feature_bridge::detail::areas
