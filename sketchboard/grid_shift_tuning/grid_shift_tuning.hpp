#pragma once

// grid_shift_tuning: single points between the PUWG 1965 zones and PL-2000
// or PL-1992, in both directions, through the national shift grid
// PL_grid_001.bin where it is found, else the country-wide correction model
// (host module sketchboard.old_datum_model), else plain PROJ; conversions
// from PL-2000 to PUWG 1965 may be refined by local control points.
//
// Plane coordinates are (north, east) in metres, geographic ones (latitude,
// longitude) in degrees.  A pair of systems an operation does not serve
// gives an absent result.  Loading (the first call) fails with ImportError
// when the host does not offer sketchboard.old_datum_model.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kal::sketchboard::grid_shift_tuning {

/// The deliverable's module name (also the name of its logger).
inline constexpr const char* MODULE_NAME = "sketchboard.grid_shift_tuning";

inline const std::set<int> PL2000_EPSG{2176, 2177, 2178, 2179};
inline const std::set<int> PUWG1965_EPSG{3120, 2172, 2173, 2174, 2175};
inline const std::set<int> PL1992_EPSG{2180};

inline constexpr const char* PL2000_FRAME_ETRF2000 = "PL-ETRF2000";
inline constexpr const char* PL2000_FRAME_ETRF89 = "PL-ETRF89";
inline constexpr const char* PL2000_FRAME_DEFAULT = PL2000_FRAME_ETRF2000;
inline const std::vector<std::string> PL2000_FRAMES{PL2000_FRAME_ETRF2000, PL2000_FRAME_ETRF89};

inline constexpr const char* METHOD_GRID = "siatka_gugik";
inline constexpr const char* METHOD_GLOBAL = "korekta_globalna";
inline constexpr const char* METHOD_PYPROJ = "pyproj";

inline constexpr const char* LOCAL_ADJUSTMENT_ENV = "KALVIRON_PUWG_KOREKTA_LOKALNA";

struct NorthEast {
    double north = 0.0;
    double east = 0.0;
    bool operator==(const NorthEast&) const = default;
};

/// An EPSG code given as text: empty (after trimming) counts as 0; anything
/// but a whole number throws ValueError.
int parse_epsg_code(std::string_view text);
/// A coordinate given as text (decimal point); throws ValueError otherwise.
double parse_coordinate(std::string_view text);

/// Whether the EPSG pair goes between a PUWG 1965 zone and a PL-2000 zone
/// (either way).
bool is_supported_puwg_1965_2000_pair(int source_epsg, int target_epsg);
/// Whether the EPSG pair goes between a PUWG 1965 zone and PL-1992 (either
/// way).
bool is_supported_puwg_1965_1992_pair(int source_epsg, int target_epsg);

/// PL2000_FRAME_ETRF2000 or PL2000_FRAME_ETRF89; absent or blank gives the
/// default; anything else throws ValueError.
std::string normalize_pl2000_frame(const std::optional<std::string>& value = std::nullopt);

struct Options2000 {
    std::optional<std::string> pl2000_frame = std::string(PL2000_FRAME_DEFAULT);
    /// Absent: the environment switch decides.
    std::optional<bool> local_adjustment;
};

/// The point (`north`, `east`) of `source_epsg` in `target_epsg`, by the best
/// method found (grid_status()), with PL-2000 in the frame of
/// `options.pl2000_frame`; refined by the local control points from PL-2000
/// to PUWG 1965 in PL-ETRF2000 when `options.local_adjustment` (absent: the
/// environment switch) says so.  Absent for a pair that
/// is_supported_puwg_1965_2000_pair refuses.  ValueError for an unknown
/// frame; kal::RuntimeError (Polish) when PROJ cannot make the conversion.
std::optional<NorthEast> transform_puwg_1965_2000_if_supported(double north, double east,
                                                               int source_epsg, int target_epsg,
                                                               const Options2000& options = {});
/// The point (`north`, `east`) of `source_epsg` in `target_epsg`, by the best
/// method found; absent for a pair that is_supported_puwg_1965_1992_pair
/// refuses.  kal::RuntimeError (Polish) when PROJ cannot make the conversion.
std::optional<NorthEast> transform_puwg_1965_1992_if_supported(double north, double east,
                                                               int source_epsg, int target_epsg);

struct GridStatus {
    bool available = false;
    bool global_correction = false;
    std::string method;
    std::string path;
    std::int64_t expected_size = 0;
    std::vector<std::string> searched;
};

/// Which method the conversions use: `available` (the shift grid was found
/// and read, at `path`, of `expected_size` bytes, among the `searched` paths),
/// `global_correction` (the correction model is offered) and `method`
/// (METHOD_GRID, else METHOD_GLOBAL, else METHOD_PYPROJ).
GridStatus grid_status();
/// The `method` of grid_status().
std::string transformation_method();

/// The points the correction model converted without its correction since
/// the last call; resets the count.
long take_uncorrected_point_count();

/// One control point of the local adjustment.
struct LocalAdjustmentPoint {
    int source_epsg = 0;
    int target_epsg = 0;
    std::string point_id;
    double source_north = 0.0;
    double source_east = 0.0;
    double ref_north = 0.0;
    double ref_east = 0.0;
    double check_north = 0.0;
    double check_east = 0.0;
    double check_ref_d2d_m = 0.0;
    bool operator==(const LocalAdjustmentPoint&) const = default;
    auto operator<=>(const LocalAdjustmentPoint&) const = default;
};

/// Whether LOCAL_ADJUSTMENT_ENV is set to "1", "true", "tak" or "yes"
/// (trimmed, any letter case).
bool local_adjustment_enabled_by_default();
/// Every control point of the file in file order; empty without the file.
std::vector<LocalAdjustmentPoint> local_adjustment_points();
/// The distance in metres between the control point's reference position and
/// its source position converted without the local refinement.
double local_adjustment_residual_m(const LocalAdjustmentPoint& record);
/// Whether the control point's residual is at most 1 m, so that the local
/// refinement may use it.
bool is_usable_local_adjustment_point(const LocalAdjustmentPoint& record);

/// Forgets the process-wide state (loaded grid, transformers, control
/// points, once-only warnings, uncorrected count, the bound model) so that a
/// test starts as a fresh process would.
void reset_for_tests();

} // namespace kal::sketchboard::grid_shift_tuning
