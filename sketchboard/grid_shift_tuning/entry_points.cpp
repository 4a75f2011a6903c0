// The conversion entry points between PUWG 1965 and PL-2000 or PL-1992.

#include <optional>
#include <string>

#include "sketchboard/grid_shift_tuning/detail/internal.hpp"

namespace kal::sketchboard::grid_shift_tuning {

// Converts one point between PUWG 1965 and PL-2000 or PL-1992. Both functions bind the host's
// model, answer nothing for a pair they do not serve and hand the rest to base_transform(). The
// PL-2000 one also takes a frame and may pass the result on to the local control points.
std::optional<NorthEast> transform_puwg_1965_2000_if_supported(double north, double east,
                                                               int source_epsg, int target_epsg,
                                                               const Options2000& options) {
    const std::string frame = normalize_pl2000_frame(options.pl2000_frame);
    detail::model();
    if (!is_supported_puwg_1965_2000_pair(source_epsg, target_epsg)) {
        return std::nullopt;
    }
    const NorthEast base = detail::base_transform(north, east, source_epsg, target_epsg, frame);
    const bool adjust = options.local_adjustment ? *options.local_adjustment
                                                 : local_adjustment_enabled_by_default();
    // The control points' own residuals come from base_transform() in its default frame,
    // PL-ETRF2000, so they do not fit a result in the other frame.
    if (adjust && PL2000_EPSG.count(source_epsg) && PUWG1965_EPSG.count(target_epsg) &&
        frame == PL2000_FRAME_ETRF2000) {
        return detail::apply_local_adjustment(north, east, source_epsg, target_epsg, base);
    }
    return base;
}

std::optional<NorthEast> transform_puwg_1965_1992_if_supported(double north, double east,
                                                               int source_epsg, int target_epsg) {
    // Bound before the pair is looked at, so a missing model raises ImportError even for an
    // unserved pair.
    detail::model();
    if (!is_supported_puwg_1965_1992_pair(source_epsg, target_epsg)) {
        return std::nullopt;
    }
    return detail::base_transform(north, east, source_epsg, target_epsg, PL2000_FRAME_ETRF2000);
}

} // namespace kal::sketchboard::grid_shift_tuning
