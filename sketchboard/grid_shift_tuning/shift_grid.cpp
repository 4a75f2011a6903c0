// The national shift grid PL_grid_001.bin: where it is looked for, its
// one-time load, node records and the interpolated ETRF89 / ETRF2000 and
// ETRF89 / Pulkovo 1942(58) shifts in both directions.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "common/core/errors.hpp"
#include "common/sys/env.hpp"
#include "common/sys/fs.hpp"
#include "sketchboard/grid_shift_tuning/detail/internal.hpp"

namespace kal::sketchboard::grid_shift_tuning::detail {

namespace {

namespace stdfs = std::filesystem;

// Guards g_grid_decided and g_grid, which must change together.
std::mutex g_grid_mutex;
// Tells "not searched yet" from "searched and found nothing": once true, a null g_grid is the
// final answer until reset_grid_state.
bool g_grid_decided = false;
std::shared_ptr<const std::string> g_grid;

const char* const MISSING_GRID = "Brak pliku PL_grid_001.bin.";
const char* const OUTSIDE_GRID = "Punkt poza siatka PL_grid_001.bin.";

std::shared_ptr<const std::string> grid_or_throw() {
    auto grid = load_grid();
    if (!grid) {
        throw kal::FileNotFoundError(MISSING_GRID);
    }
    return grid;
}

// Builds the value byte by byte, so neither the host's byte order nor the alignment of p matters.
// The unsigned view prevents sign extension of bytes from 0x80 up; FF FF FF FF gives -1.
std::int32_t read_le32(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    const std::uint32_t u =
        static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
        (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
    return static_cast<std::int32_t>(u);
}

GridRecord decode(const std::string& grid, int row, int col) {
    GridRecord record{};
    if (row < 0 || row >= GRID_ROWS || col < 0 || col >= GRID_COLS) {
        throw kal::IndexError("Wezel poza siatka PL_grid_001.bin.");
    }
    // Records lie row after row, so row 1, column 0 starts GRID_COLS records in. The row and
    // column test above bounds the offset, relying on load_grid having accepted exactly GRID_SIZE
    // bytes.
    const std::size_t offset =
        (static_cast<std::size_t>(row) * GRID_COLS + static_cast<std::size_t>(col)) *
        GRID_RECORD_SIZE;
    for (std::size_t i = 0; i < record.size(); ++i) {
        record[i] = read_le32(grid.data() + offset + i * 4);
    }
    return record;
}

std::vector<double> interpolate_in(const std::string& grid, double lat, double lon,
                                   const std::vector<int>& columns,
                                   const std::vector<double>& scales, bool bilinear) {
    // Row 0 is 49 N and column 0 is 14 E, with 100 nodes to a degree. A point at 52.255 N, 21.004
    // E gives about 325.5 and 700.4, hence the cell at row 325, column 700.
    const double row_f = (lat - 49.0) * 100.0;
    const double col_f = (lon - 14.0) * 100.0;
    // NaN would slip through the range test below, where each comparison with it is false, and
    // then reach the cast to int.
    if (!std::isfinite(row_f) || !std::isfinite(col_f)) {
        throw kal::ValueError("Nieprawidlowa wspolrzedna punktu dla siatki PL_grid_001.bin.");
    }
    const double row_d = std::floor(row_f);
    const double col_d = std::floor(col_f);
    // Tested while still double, because casting a value too large for int is undefined. The last
    // row and column are refused as a cell origin since the cell also needs row + 1 and col + 1.
    if (row_d < 0 || col_d < 0 || row_d >= GRID_ROWS - 1 || col_d >= GRID_COLS - 1) {
        throw kal::ValueError(OUTSIDE_GRID);
    }
    const int row = static_cast<int>(row_d);
    const int col = static_cast<int>(col_d);
    const int corner_rows[4] = {row, row, row + 1, row + 1};
    const int corner_cols[4] = {col, col + 1, col, col + 1};
    double weights[4] = {0.0, 0.0, 0.0, 0.0};
    if (bilinear) {
        // With d_lat 0.25 and d_lon 0.5 the weights are 0.375, 0.375, 0.125 and 0.125, in the
        // order of corner_rows and corner_cols.
        const double d_lat = row_f - row;
        const double d_lon = col_f - col;
        weights[0] = (1.0 - d_lat) * (1.0 - d_lon);
        weights[1] = (1.0 - d_lat) * d_lon;
        weights[2] = d_lat * (1.0 - d_lon);
        weights[3] = d_lat * d_lon;
    } else {
        for (int i = 0; i < 4; ++i) {
            // Distance is in cells, not metres. A point on a node would divide by zero, so that
            // node takes the whole weight and the weights already set are wiped. In the middle of
            // a cell each distance is about 0.707 and the four weights are equal.
            const double distance = std::hypot(row_f - corner_rows[i], col_f - corner_cols[i]);
            if (distance < 1e-12) {
                std::fill(std::begin(weights), std::end(weights), 0.0);
                weights[i] = 1.0;
                break;
            }
            weights[i] = 1.0 / distance;
        }
    }
    const double weight_sum = weights[0] + weights[1] + weights[2] + weights[3];
    // Written as a negation so that a NaN sum is refused too.
    if (!(weight_sum > 0.0)) {
        throw kal::ValueError("Nieprawidlowa interpolacja siatki.");
    }
    GridRecord corners[4];
    for (int i = 0; i < 4; ++i) {
        corners[i] = decode(grid, corner_rows[i], corner_cols[i]);
    }
    // Columns and scales pair up by index; a surplus entry in the longer list is ignored.
    const std::size_t pairs = std::min(columns.size(), scales.size());
    std::vector<double> results;
    results.reserve(pairs);
    for (std::size_t k = 0; k < pairs; ++k) {
        const int field = columns[k];
        if (field < 0 || field >= 8) {
            throw kal::IndexError("Nieprawidlowe pole rekordu siatki PL_grid_001.bin.");
        }
        double total = 0.0;
        for (int i = 0; i < 4; ++i) {
            total += weights[i] * static_cast<double>(corners[i][static_cast<std::size_t>(field)]);
        }
        // Dividing by the sum normalises the inverse-distance weights, which do not add up to 1.
        // Four corners of 1500 with scale 1e-9 give 1.5e-6 degree.
        results.push_back(total / weight_sum * scales[k]);
    }
    return results;
}

// Field numbers within a record, latitude shift first, then longitude; the matching scales turn
// the stored integers into degrees.
const std::vector<int> ETRF2000_FIELDS{3, 4};
const std::vector<double> ETRF2000_SCALES{1e-9, 1e-9};
const std::vector<int> PULKOVO_FIELDS{6, 7};
const std::vector<double> PULKOVO_SCALES{1e-8, 1e-8};

} // namespace

// The order is the priority, since find_grid_path takes the first candidate that fits. The path
// from the environment variable comes first when it is set and not empty.
std::vector<stdfs::path> grid_path_candidates() {
    std::vector<stdfs::path> candidates;
    auto add = [&candidates](const stdfs::path& path) {
        if (std::find(candidates.begin(), candidates.end(), path) == candidates.end()) {
            candidates.push_back(path);
        }
    };
    if (const auto value = kal::env::get(GRID_ENV_VAR); value && !value->empty()) {
        add(stdfs::path(*value));
    }
    const stdfs::path data = data_dir();
    add(data / "transpol" / GRID_FILE_NAME);
    // A packaged application's resource folder does not exist for this host.
    add(data / GRID_FILE_NAME);
    const stdfs::path programs =
        stdfs::path("transformacje_1965_2000") / "transpol_206" / "PROGRAMY" / GRID_FILE_NAME;
    add(module_folder().parent_path() / programs);
    std::error_code ec;
    const stdfs::path cwd = stdfs::current_path(ec);
    if (!ec) {
        add(cwd / programs);
    }
    return candidates;
}

std::optional<stdfs::path> find_grid_path() {
    for (const auto& candidate : grid_path_candidates()) {
        std::error_code ec;
        if (!stdfs::is_regular_file(candidate, ec) || ec) {
            continue;
        }
        const auto size = stdfs::file_size(candidate, ec);
        // A file of another size is passed over and the search goes on, so a cut-off copy high in
        // the list does not hide a whole one further down.
        if (!ec && size == static_cast<std::uintmax_t>(GRID_SIZE)) {
            return candidate;
        }
    }
    return std::nullopt;
}

// The first completed call decides for the process, and "not found" is remembered as well, so a
// file added later is not picked up. The lock is held while reading, so threads arriving together
// wait and share one copy. If reading throws, nothing is decided and the next call tries again.
std::shared_ptr<const std::string> load_grid() {
    std::lock_guard<std::mutex> lock(g_grid_mutex);
    if (g_grid_decided) {
        return g_grid;
    }
    const auto path = find_grid_path();
    std::shared_ptr<const std::string> grid;
    if (path) {
        auto bytes = std::make_shared<std::string>(kal::fs::read_file_bytes(*path));
        // The size is checked again because the file may have changed between the search and the
        // read.
        if (static_cast<std::int64_t>(bytes->size()) == GRID_SIZE) {
            grid = std::move(bytes);
        }
    }
    g_grid = grid;
    g_grid_decided = true;
    return g_grid;
}

void reset_grid_state() {
    std::lock_guard<std::mutex> lock(g_grid_mutex);
    g_grid_decided = false;
    g_grid.reset();
}

GridRecord grid_record(int row, int col) { return decode(*grid_or_throw(), row, col); }

std::vector<double> interpolate_grid(double lat, double lon, const std::vector<int>& columns,
                                     const std::vector<double>& scales, const std::string& method) {
    const auto grid = grid_or_throw();
    // Any method text other than "bilinear" selects inverse-distance weighting.
    return interpolate_in(*grid, lat, lon, columns, scales, method == "bilinear");
}

LatLon etrf89_to_etrf2000(double lat_89, double lon_89) {
    const auto shift =
        interpolate_grid(lat_89, lon_89, ETRF2000_FIELDS, ETRF2000_SCALES, "bilinear");
    return {lat_89 + shift[0], lon_89 + shift[1]};
}

LatLon etrf89_to_pulkowo(double lat_89, double lon_89) {
    const auto shift = interpolate_grid(lat_89, lon_89, PULKOVO_FIELDS, PULKOVO_SCALES, "idw");
    return {lat_89 + shift[0], lon_89 + shift[1]};
}

// The shift is tabulated by ETRF89 position, which is the unknown here, so the ETRF2000 position
// serves as a first guess and is refined. Where the shift is constant, the second pass repeats the
// first result and returns.
LatLon etrf2000_to_etrf89(double lat_2000, double lon_2000) {
    // Holding the pointer keeps the same bytes alive for all passes, even if reset_grid_state runs
    // meanwhile.
    const auto grid = grid_or_throw();
    LatLon current{lat_2000, lon_2000};
    LatLon next = current;
    for (int i = 0; i < 8; ++i) {
        const auto shift =
            interpolate_in(*grid, current.lat, current.lon, ETRF2000_FIELDS, ETRF2000_SCALES, true);
        // Subtracted from the input, not from the last estimate; otherwise the shift would be
        // taken off again on each pass.
        next = {lat_2000 - shift[0], lon_2000 - shift[1]};
        if (std::max(std::abs(next.lat - current.lat), std::abs(next.lon - current.lon)) < 1e-13) {
            return next;
        }
        current = next;
    }
    // Without convergence in eight passes the last estimate is returned, with no error.
    return next;
}

LatLon pulkowo_to_etrf89(double lat_pulkowo, double lon_pulkowo) {
    const auto grid = grid_or_throw();
    LatLon estimate{lat_pulkowo, lon_pulkowo};
    for (int i = 0; i < 12; ++i) {
        const auto shift = interpolate_in(*grid, estimate.lat, estimate.lon, PULKOVO_FIELDS,
                                          PULKOVO_SCALES, false);
        // The residual of mapping the estimate forward. With a constant shift s the first pass
        // finds -s and corrects by it, and the second finds about zero. An estimate that leaves
        // the grid on the way throws ValueError.
        const double err_lat = lat_pulkowo - (estimate.lat + shift[0]);
        const double err_lon = lon_pulkowo - (estimate.lon + shift[1]);
        estimate = {estimate.lat + err_lat, estimate.lon + err_lon};
        if (std::max(std::abs(err_lat), std::abs(err_lon)) < 1e-13) {
            return estimate;
        }
    }
    return estimate;
}

} // namespace kal::sketchboard::grid_shift_tuning::detail
