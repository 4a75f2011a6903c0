/*
 * Builds the footprint of a label with the window cutter's rule and asks the geometry library
 * whether it meets the given geometry, turning standard exceptions into false.
 */
#include "host/trimmed_caption_overlap/trimmed_caption_overlap.hpp"

#include <exception>

#include "common/core/plugin.hpp"
#include "sketchboard/window_cutter/clipping.hpp"

namespace kal::host::trimmed_caption_overlap {

bool intersects(const kal::host::sheet_items::DxfEntity& label,
                const kal::geom::Geometry* geometry) {
    // These tests must come before the work below: front() on an empty vector and a null
    // dereference are undefined behaviour, which the handler would not catch.
    if (label.points.empty() || geometry == nullptr) {
        return false;
    }
    try {
        if (geometry->is_empty()) {
            return false;
        }
        // Only the first point places the label; further points do not move the footprint.
        const kal::geom::Geometry footprint = kal::sketchboard::window_cutter::label_footprint(
            label.points.front().first, label.points.front().second, label.text_content,
            label.text_height, {label.text_rotation});
        return footprint.intersects(*geometry);
    } catch (const std::exception&) {
        // A footprint the geometry library cannot build or compare counts as no overlap.
        return false;
    }
}

std::shared_ptr<Api> register_standin() {
    auto api = std::make_shared<Api>();
    kal::plugin::Registry::instance().provide<Api>(MODULE_NAME, api);
    return api;
}

void register_unavailable() { kal::plugin::Registry::instance().remove(MODULE_NAME); }

} // namespace kal::host::trimmed_caption_overlap
