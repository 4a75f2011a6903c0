/*
 * Readies a process for the cut with one setup call, then reduces an entity list to the extremes
 * of its points, from which the benchmarks derive their sheet extents.
 */
#pragma once

// What the cutting benchmarks share: the host stand-ins the cut and its
// labels call, and the drawing's bounding box.

#include <algorithm>

#include "bench/delta_publisher_standins.hpp"
#include "host/aerial_line_stations/aerial_line_stations.hpp"
#include "host/arc_vertices/arc_vertices.hpp"
#include "host/dash_offsets/dash_offsets.hpp"
#include "host/feature_code_tables/feature_code_tables.hpp"
#include "host/map_ratio/map_ratio.hpp"
#include "host/multipart_marks/multipart_marks.hpp"
#include "host/oval_outline/oval_outline.hpp"
#include "host/polygon_holes/polygon_holes.hpp"
#include "host/sheet_items/sheet_items.hpp"
#include "host/sheet_reader/sheet_reader.hpp"
#include "host/topo_symbology/topo_symbology.hpp"
#include "sketchboard/delta_publisher/delta_publisher.hpp"
#include "sketchboard/window_cutter/window_cutter.hpp"

namespace kal::bench {

/// Registers the stand-ins and loads delta_publisher and window_cutter.
inline void register_window_cutter_standins() {
    register_delta_publisher_standins();
    kal::host::sheet_items::register_standin();
    kal::host::oval_outline::register_standin();
    kal::host::multipart_marks::register_standin();
    kal::host::sheet_reader::register_standin();
    kal::host::arc_vertices::register_standin();
    kal::host::topo_symbology::register_standin();
    kal::host::feature_code_tables::register_standin();
    kal::host::polygon_holes::register_standin();
    kal::host::dash_offsets::register_standin();
    kal::host::aerial_line_stations::register_standin();
    kal::host::map_ratio::register_standin();
    kal::sketchboard::delta_publisher::load();
    kal::sketchboard::window_cutter::load();
}

// Starts inverted, so the first point replaces all four bounds; callers unpack the fields by
// position, so their order must stay.
struct DrawingBox {
    double minx = 1e300, miny = 1e300, maxx = -1e300, maxy = -1e300;
};

/// The box around every point of the entities.
template <class Entities> DrawingBox drawing_box(const Entities& entities) {
    DrawingBox box;
    for (const auto& e : entities) {
        for (const auto& [x, y] : e->points) {
            // The running bound goes first in each call, so a NaN coordinate compares false and
            // leaves it unchanged. Points (2, 5) and (7, 1) give 2, 1, 7, 5.
            box.minx = std::min(box.minx, x), box.maxx = std::max(box.maxx, x);
            box.miny = std::min(box.miny, y), box.maxy = std::max(box.maxy, y);
        }
    }
    // Without any points the inverted start values come back, with minx above maxx.
    return box;
}

} // namespace kal::bench
