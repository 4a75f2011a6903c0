// The search for a free label position inside a polygon.

#include <optional>
#include <string>
#include <utility>

#include "sketchboard/window_cutter/clipping.hpp"
#include "sketchboard/window_cutter/records.hpp"

namespace kal::sketchboard::window_cutter {

std::optional<std::pair<double, double>> LabelCollisionIndex::find_free_in_polygon(
    const kal::geom::Geometry& polygon, const std::string& text, double text_height,
    const FindFreeInPolygonOptions& options) {
    (void)polygon;
    (void)text;
    (void)text_height;
    (void)options;
    return std::nullopt;
}

} // namespace kal::sketchboard::window_cutter
