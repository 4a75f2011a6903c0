// Conversion through the host's country-wide correction model, with the
// count of points it could not correct and its once-only warning.

#include <atomic>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "common/core/errors.hpp"
#include "sketchboard/grid_shift_tuning/detail/internal.hpp"

namespace kal::sketchboard::grid_shift_tuning {

namespace detail {

namespace {

// Converts points through the host's correction model, with PROJ doing the step between a PL-2000
// or PL-1992 plane and degrees. try_global_transform() answers nothing when the model is
// unavailable or a step fails, which lets base_transform() go on to another method. A point the
// model leaves uncorrected still gives a result, but it is counted and the first one is warned
// about. The count and the warning flag are process-wide atomics, shared by threads without a
// lock.
std::atomic<long> g_uncorrected_points{0};
std::atomic<bool> g_outside_zone_warned{false};

// Checks the size before the callers read by index. It returns its own argument, which may be a
// temporary, so callers copy the result; a reference kept past the statement would dangle.
const std::vector<double>& expect(const std::vector<double>& values, std::size_t count) {
    if (values.size() != count) {
        throw kal::ValueError("Model 1965: nieoczekiwana liczba wartosci wyniku.");
    }
    return values;
}

} // namespace

void warn_outside_zone_once() {
    // exchange() sets the flag and tells its old value in one step, so of several threads arriving
    // together just one logs.
    if (g_outside_zone_warned.exchange(true)) {
        return;
    }
    logger().warning("Przeliczenie 1965: punkt poza naturalnym obszarem strefy 1965 - korekta "
                     "globalna nie zostala "
                     "zastosowana, wynik z samego modelu matematycznego (blad 0,2-1 m).");
}

std::optional<NorthEast> try_global_transform(double north, double east, int source_epsg,
                                              int target_epsg, const std::string& pl2000_frame) {
    // Stands outside the try block, so a missing host module reaches the caller as ImportError and
    // not as an absent result.
    auto& odm = model();
    if (!odm.is_available()) {
        return std::nullopt;
    }
    double north_t = 0.0;
    double east_t = 0.0;
    bool corrected = true;
    try {
        if (PL_GRS80_EPSG.count(source_epsg) && PUWG1965_EPSG.count(target_epsg)) {
            auto [lon, lat] = transform_xy(source_epsg, PL_ETRF2000_GEOGRAPHIC, east, north);
            if (pl2000_frame != PL2000_FRAME_ETRF89) {
                const auto back = expect(odm.etrf2000_to_etrf89(lat, lon), 2);
                lat = back[0];
                lon = back[1];
            } else {
                expect(odm.etrf89_to_etrf2000(lat, lon), 2);
            }
            const auto plane = expect(odm.etrf89_to_1965(lat, lon, target_epsg), 3);
            north_t = plane[0];
            east_t = plane[1];
            corrected = plane[2] != 0.0;
        } else if (PUWG1965_EPSG.count(source_epsg) && PL_GRS80_EPSG.count(target_epsg)) {
            const auto geo = expect(odm.puwg1965_to_etrf89(north, east, source_epsg), 3);
            corrected = geo[2] != 0.0;
            double lat = geo[0];
            double lon = geo[1];
            // Runs before the frame is looked at: a failure here makes the result absent in
            // PL-ETRF89 too, where the value is not used.
            const auto geo_2000 = expect(odm.etrf89_to_etrf2000(lat, lon), 2);
            if (pl2000_frame != PL2000_FRAME_ETRF89) {
                lat = geo_2000[0];
                lon = geo_2000[1];
            }
            const auto [e, n] = transform_xy(PL_ETRF2000_GEOGRAPHIC, target_epsg, lon, lat);
            north_t = n;
            east_t = e;
        } else {
            return std::nullopt;
        }
    } catch (const kal::Error&) {
        // Any failure in the chain answers absent, and base_transform() tries its next method.
        return std::nullopt;
    }
    // PROJ marks a point it cannot convert with infinite coordinates instead of an error, so the
    // catch above does not see it.
    if (!std::isfinite(north_t) || !std::isfinite(east_t)) {
        return std::nullopt;
    }
    if (!corrected) {
        ++g_uncorrected_points;
        warn_outside_zone_once();
    }
    return NorthEast{north_t, east_t};
}

void reset_global_state() {
    g_uncorrected_points = 0;
    g_outside_zone_warned = false;
}

} // namespace detail

// Reads and clears in one step, so a point counted by another thread meanwhile is not lost. The
// warning flag stays set.
long take_uncorrected_point_count() { return detail::g_uncorrected_points.exchange(0); }

} // namespace kal::sketchboard::grid_shift_tuning
