/*
 * Sends one point through a PROJ transformation, first putting it in easting-first order when its
 * zone shows that the northing came first. Registration also leaves a weak reference here, through
 * which the static engine method finds the fail_point hook.
 */
#include "host/reference_frames/reference_frames.hpp"

#include <cmath>
#include <memory>
#include <string>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"

namespace kal::host::reference_frames {

namespace {

// Weak, so the hook works only while something else still owns the registered object.
std::weak_ptr<Api> g_registered;

// Both edges are excluded: zone 8 has its centre at 8500000 and takes eastings strictly between
// 8100000 and 8900000.
bool in_band(double easting, int zone) {
    const double centre = zone * 1.0e6 + 500000.0;
    return std::fabs(easting - centre) < 400000.0;
}

std::string number_text(double value) { return std::to_string(value); }

} // namespace

bool is_northing_first(double first, double second, int epsg) {
    if (epsg < 2176 || epsg > 2179) {
        return false;
    }
    const int zone = epsg - 2171; // 2176 -> 5, ..., 2179 -> 8
    // Both tests are needed: when both coordinates lie in the band, or neither does, the order is
    // left alone.
    return !in_band(first, zone) && in_band(second, zone);
}

PointXY CADRasterCRSEngine::_transform_point_east_north(double x, double y, int source_epsg,
                                                        int target_epsg, PJ* transformation) {
    // Runs before the null check and the swap, so the hook sees the coordinates exactly as the
    // caller passed them.
    if (const auto api = g_registered.lock(); api && api->fail_point && api->fail_point(x, y)) {
        throw kal::RuntimeError("Punkt (" + number_text(x) + ", " + number_text(y) +
                                ") nie daje sie przeliczyc (wymuszone w tescie)");
    }
    if (transformation == nullptr) {
        throw kal::ValueError("Brak przeliczenia EPSG:" + std::to_string(source_epsg) +
                              " -> EPSG:" + std::to_string(target_epsg));
    }
    if (is_northing_first(x, y, source_epsg)) {
        std::swap(x, y);
    }
    // The error number stays on the transformation object between calls, so an old failure could
    // otherwise be reported for this point.
    proj_errno_reset(transformation);
    const PJ_COORD out = proj_trans(transformation, PJ_FWD, proj_coord(x, y, 0, 0));
    // PROJ marks a failed point with HUGE_VAL coordinates.
    if (!std::isfinite(out.xy.x) || !std::isfinite(out.xy.y) || out.xy.x == HUGE_VAL ||
        out.xy.y == HUGE_VAL) {
        const int err = proj_errno(transformation);
        const char* reason = err != 0 ? proj_context_errno_string(nullptr, err) : nullptr;
        throw kal::RuntimeError("Punkt (" + number_text(x) + ", " + number_text(y) +
                                ") nie daje sie przeliczyc z EPSG:" + std::to_string(source_epsg) +
                                " do EPSG:" + std::to_string(target_epsg) +
                                (reason != nullptr ? std::string(": ") + reason : ""));
    }
    return {out.xy.x, out.xy.y};
}

std::shared_ptr<Api> register_standin() {
    auto api = std::make_shared<Api>();
    kal::plugin::Registry::instance().provide<Api>(MODULE_NAME, api);
    g_registered = api;
    return api;
}

} // namespace kal::host::reference_frames
