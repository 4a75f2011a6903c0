#pragma once

// The inner operations of grid_shift_tuning, shared by its sources and
// reached by its tests.

#if !defined(KAL_INSIDE_GRID_SHIFT_TUNING)
#error "for kal_grid_shift_tuning and its tests only (docs/layout.md)"
#endif

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/core/log.hpp"
#include "host/old_datum_model/old_datum_model.hpp"
#include "sketchboard/grid_shift_tuning/grid_shift_tuning.hpp"

namespace kal::sketchboard::grid_shift_tuning::detail {

// --- systems ---------------------------------------------------------------
inline const std::set<int> PL_GRS80_EPSG{2176, 2177, 2178, 2179, 2180};
inline constexpr int PL_ETRF2000_GEOGRAPHIC = 9702;
inline constexpr int PULKOVO_GEOGRAPHIC = 4179;

// --- module ----------------------------------------------------------------
/// Binds the host's correction model (once); throws ImportError without it.
kal::host::old_datum_model::Api& model();
kal::log::Logger logger();
/// The "data" folder of the deliverable.
std::filesystem::path data_dir();
/// The folder of the deliverable itself (links resolved).
std::filesystem::path module_folder();

// --- shift grid --------------------------------------------------------------
inline constexpr const char* GRID_FILE_NAME = "PL_grid_001.bin";
inline constexpr int GRID_ROWS = 601;
inline constexpr int GRID_COLS = 1021;
inline constexpr int GRID_RECORD_SIZE = 32;
inline constexpr std::int64_t GRID_RECORD_COUNT = 613621;
inline constexpr std::int64_t GRID_SIZE = 19635872;
inline constexpr const char* GRID_ENV_VAR = "KALVIRON_PL_GRID_001";

using GridRecord = std::array<std::int32_t, 8>;
struct LatLon {
    double lat = 0.0;
    double lon = 0.0;
};

std::vector<std::filesystem::path> grid_path_candidates();
std::optional<std::filesystem::path> find_grid_path();
/// The grid bytes or null; decided once (a failed read decides nothing).
std::shared_ptr<const std::string> load_grid();
GridRecord grid_record(int row, int col);
std::vector<double> interpolate_grid(double lat, double lon, const std::vector<int>& columns,
                                     const std::vector<double>& scales, const std::string& method);
LatLon etrf89_to_etrf2000(double lat_89, double lon_89);
LatLon etrf2000_to_etrf89(double lat_2000, double lon_2000);
LatLon etrf89_to_pulkowo(double lat_89, double lon_89);
LatLon pulkowo_to_etrf89(double lat_pulkowo, double lon_pulkowo);

// --- PROJ and the grid chain -------------------------------------------------
inline constexpr std::size_t TRANSFORMER_CACHE_SIZE = 32;
/// Applies the cached transformer (x, y order: easting or longitude first).
std::pair<double, double> transform_xy(int source_epsg, int target_epsg, double x, double y);
/// The cached transformer's PROJ definition text (tests).
std::string transformer_definition(int source_epsg, int target_epsg);
/// How many transformers have been created on this thread so far (tests).
std::uint64_t transformers_created();

std::optional<NorthEast> try_grid_transform(double north, double east, int source_epsg,
                                            int target_epsg,
                                            const std::string& pl2000_frame = PL2000_FRAME_DEFAULT);
NorthEast grid_transform_2000_to_1965(double north, double east, int source_epsg, int target_epsg,
                                      const std::string& pl2000_frame);
NorthEast grid_transform_1965_to_2000(double north, double east, int source_epsg, int target_epsg,
                                      const std::string& pl2000_frame);
NorthEast plain_pyproj_ne(double north, double east, int source_epsg, int target_epsg);

// --- correction model --------------------------------------------------------
std::optional<NorthEast>
try_global_transform(double north, double east, int source_epsg, int target_epsg,
                     const std::string& pl2000_frame = PL2000_FRAME_DEFAULT);
void warn_outside_zone_once();

// --- method chain ------------------------------------------------------------
NorthEast base_transform(double north, double east, int source_epsg, int target_epsg,
                         const std::string& pl2000_frame = PL2000_FRAME_DEFAULT);
void warn_grid_missing_once();

// --- local adjustment --------------------------------------------------------
inline constexpr const char* LOCAL_ADJUSTMENT_CSV_NAME =
    "puwg_2000_1965_local_adjustment_points.csv";
inline constexpr double LOCAL_ADJUSTMENT_MAX_RESIDUAL_M = 1.0;
inline constexpr double LOCAL_ADJUSTMENT_RADIUS_M = 25000.0;
inline constexpr std::size_t LOCAL_ADJUSTMENT_BASE_CACHE_SIZE = 256;

using PointList = std::vector<LocalAdjustmentPoint>;
using PairMap = std::vector<std::pair<std::pair<int, int>, PointList>>; // first-appearance order

/// Reads control points from CSV text (the file's whole content).
PointList parse_local_adjustment_csv(std::string text);
const PointList& load_local_adjustment_points();
const PairMap& local_adjustment_by_pair();
const PairMap& usable_local_adjustment_by_pair();
NorthEast local_adjustment_base_transform(const LocalAdjustmentPoint& record, int source_epsg,
                                          int target_epsg);
/// How many control-point base results were computed (not taken from the cache).
std::uint64_t local_adjustment_base_computations();
const LocalAdjustmentPoint* find_exact_local_adjustment(const PointList& records, double north,
                                                        double east);
std::optional<NorthEast> weighted_local_adjustment_residual(const PointList& records, double north,
                                                            double east, int source_epsg,
                                                            int target_epsg);
NorthEast apply_local_adjustment(double source_north, double source_east, int source_epsg,
                                 int target_epsg, const NorthEast& base);

// --- resets ------------------------------------------------------------------
void forget_model();
void reset_grid_state();
void reset_transformers();
void reset_global_state();
void reset_chain_state();
void reset_local_adjustment_state();

} // namespace kal::sketchboard::grid_shift_tuning::detail
