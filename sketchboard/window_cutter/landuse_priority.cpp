// The order in which land-use label groups are served and the colour of a
// generated land-use label.

#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "common/value/py.hpp"
#include "sketchboard/window_cutter/clipping.hpp"
#include "sketchboard/window_cutter/landuse_labels.hpp"
#include "sketchboard/window_cutter/landuse_placement.hpp"

namespace kal::sketchboard::window_cutter {

namespace {

/// The colour under `key` of a colour map (None or a map), or nothing.
std::optional<int> color_under(const kal::Value& map, const std::string& key) {
    const kal::Value* entry = map.is_map() ? map.find(key) : nullptr;
    if (entry == nullptr) {
        return std::nullopt;
    }
    return static_cast<int>(kal::py::py_int(*entry));
}

} // namespace

KlasouzytekPlacementPriority klasouzytek_placement_priority(const KlasouzytekGroup& group, int drawing_scale) {
    double largest_area = 0.0;
    if (group.visible_geometry) {
        for (const kal::geom::Geometry& part : polygon_parts(&*group.visible_geometry)) {
            largest_area = std::max(largest_area, part.area());
        }
    }
    const double text_height = get_label_text_height("EGKK", drawing_scale);
    double footprint_area = 0.0;
    try {
        footprint_area = label_footprint(0.0, 0.0, group.text, text_height, {0.0}).area();
    } catch (const std::exception&) {
        footprint_area = 0.0;
    }
    return {largest_area / std::max(footprint_area, CLIP_TOLERANCES.min_area), group.key};
}

int generated_klasouzytek_color(const KlasouzytekGroup& group, const GeneratedKlasouzytekColorOptions& options) {
    for (const std::string* local_id : {&group.key.egug_local_id, &group.key.egkk_local_id}) {
        if (local_id->empty()) {
            continue;
        }
        if (const auto color = color_under(options.colors_by_parent, *local_id)) {
            return *color;
        }
    }
    if (const auto color = color_under(options.colors_by_code, "EGUG")) {
        return *color;
    }
    return DEFAULT_KLASOUZYTEK_COLOR;
}

} // namespace kal::sketchboard::window_cutter
