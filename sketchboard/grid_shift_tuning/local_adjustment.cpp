// Local adjustment of PL-2000 -> PUWG 1965 conversions by control points:
// the environment switch, the control-point file, the screening of control
// points by their own residual and the weighted residual of a point.

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/sys/env.hpp"
#include "common/sys/fs.hpp"
#include "common/text/utf8.hpp"
#include "sketchboard/grid_shift_tuning/detail/internal.hpp"

namespace kal::sketchboard::grid_shift_tuning {

namespace detail {

namespace {

// Refines a converted point by the residuals of nearby control points, a residual being the
// reference position minus the plain conversion of the same point. The CSV is read once, grouped
// by EPSG pair and screened by residual, each stage kept until a reset. apply_local_adjustment()
// then returns a matching point's reference position, or adds a weighted mean of residuals to the
// base result, or leaves the base as it is. One mutex guards the stages and the cache of
// control-point conversions.
const char* const FILE_LABEL = "Plik punktow dostosowania lokalnego";

// Recursive because the stages call each other with the lock held: apply_local_adjustment() enters
// usable_local_adjustment_by_pair(), which reaches local_adjustment_base_transform(), and all
// three lock. A plain mutex would deadlock.
std::recursive_mutex g_mutex;
// Absent means not loaded yet; an empty list means loaded with no points. The same holds for the
// two maps below.
std::optional<PointList> g_points;
std::optional<PairMap> g_groups;
std::optional<PairMap> g_usable;

using BaseKey = std::tuple<LocalAdjustmentPoint, int, int>;
std::list<std::pair<BaseKey, NorthEast>> g_base_entries; // most recently used first
// Points into the list above, so an entry must be added to or removed from both together.
std::map<BaseKey, std::list<std::pair<BaseKey, NorthEast>>::iterator> g_base_index;
std::uint64_t g_base_computations = 0;

std::string_view trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return text;
}

// Comma-separated records: quoted fields with doubled quotes, records ending
// at LF, CR LF or CR, empty lines skipped.
std::vector<std::vector<std::string>> read_records(const std::string& text) {
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    std::string field;
    bool in_quotes = false;
    // Tells an empty line from a record with one empty field: a line holding just \"\" is kept, a
    // bare line break is not. A line of spaces counts as content.
    bool line_has_content = false;
    std::size_t i = 0;
    auto end_record = [&]() {
        if (line_has_content) {
            // Commas store the field before them, so the last field is stored here; \"a,b,\" gives
            // three fields, the last one empty.
            record.push_back(std::move(field));
            records.push_back(std::move(record));
        }
        // A moved-from vector or string has unspecified content, so both are cleared before the
        // next record.
        record.clear();
        field.clear();
        line_has_content = false;
    };
    while (i < text.size()) {
        const char c = text[i];
        if (in_quotes) {
            if (c == '"') {
                // A doubled quote stands for one quote and does not close the field: \"x
                // \"\"y\"\", z\" in quotes reads as x \"y\", z, with its comma kept.
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    field.push_back('"');
                    i += 2;
                    continue;
                }
                in_quotes = false;
            } else {
                field.push_back(c);
            }
            ++i;
            continue;
        }
        if (c == '"') {
            in_quotes = true;
            line_has_content = true;
        } else if (c == ',') {
            record.push_back(std::move(field));
            field.clear();
            line_has_content = true;
        } else if (c == '\n' || c == '\r') {
            // Steps over the CR so that CR LF ends one record; the shared increment below then
            // passes the LF.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            end_record();
        } else {
            field.push_back(c);
            line_has_content = true;
        }
        ++i;
    }
    if (in_quotes) {
        throw kal::ValueError(std::string(FILE_LABEL) + ": niezamkniety cudzyslow na koncu pliku.");
    }
    // Stores a last record that has no line break after it; after a final line break it adds
    // nothing.
    end_record();
    return records;
}

int to_int(const std::string& cell, const std::string& column, std::size_t line) {
    std::string_view t = trim(cell);
    // from_chars() does not accept a leading plus sign, so it is removed first.
    if (!t.empty() && t.front() == '+') {
        t.remove_prefix(1);
    }
    int value = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    // The end check refuses trailing characters: \"2176.0\" stops at the point and throws instead
    // of giving 2176.
    if (t.empty() || ec != std::errc() || end != t.data() + t.size()) {
        throw kal::ValueError(std::string(FILE_LABEL) + ": rekord " + std::to_string(line) +
                              ", kolumna '" + column + "': oczekiwano liczby calkowitej, jest '" +
                              cell + "'.");
    }
    return value;
}

double to_double(const std::string& cell, const std::string& column, std::size_t line) {
    std::string_view t = trim(cell);
    if (!t.empty() && t.front() == '+') {
        t.remove_prefix(1);
    }
    double value = 0.0;
    // from_chars() ignores the locale, so the decimal sign is a point everywhere; \"12,5\" stops
    // at the comma and is refused.
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (t.empty() || ec != std::errc() || end != t.data() + t.size()) {
        throw kal::ValueError(std::string(FILE_LABEL) + ": rekord " + std::to_string(line) +
                              ", kolumna '" + column +
                              "': oczekiwano liczby z kropka dziesietna, jest '" + cell + "'.");
    }
    return value;
}

const PointList* group_of(const PairMap& map, std::pair<int, int> key) {
    for (const auto& entry : map) {
        if (entry.first == key) {
            return &entry.second;
        }
    }
    return nullptr;
}

} // namespace

PointList parse_local_adjustment_csv(std::string text) {
    // A spreadsheet saves UTF-8 with a byte-order mark; it is no part of the
    // first column's name.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) {
        text.erase(0, 3);
    }
    if (!kal::utf8::is_valid(text)) {
        throw kal::UnicodeError(std::string(FILE_LABEL) +
                                ": plik nie jest poprawnym tekstem UTF-8.");
    }
    const auto records = read_records(text);
    PointList points;
    if (records.empty()) {
        return points;
    }
    const auto& header = records.front();
    // The order matters: cell(k) and index[k] below use positions in this list, whatever the order
    // of columns in the file.
    static const char* const COLUMNS[10] = {
        "source_epsg", "target_epsg", "point_id",    "source_north", "source_east",
        "ref_north",   "ref_east",    "check_north", "check_east",   "check_ref_d2d_m"};
    std::size_t index[10];
    for (std::size_t k = 0; k < 10; ++k) {
        std::optional<std::size_t> found;
        for (std::size_t c = 0; c < header.size(); ++c) {
            // Names are compared exactly, without trimming or folding of case; columns not in the
            // list are ignored.
            if (header[c] == COLUMNS[k]) {
                found = c; // a repeated name: the last one counts
            }
        }
        if (!found) {
            throw kal::ValueError(std::string(FILE_LABEL) + ": brak kolumny '" + COLUMNS[k] + "'.");
        }
        index[k] = *found;
    }
    for (std::size_t r = 1; r < records.size(); ++r) {
        const auto& row = records[r];
        // Looks a value up by position in COLUMNS. The record number in messages is r + 1, as the
        // header is record 1; skipped empty lines are not counted, so it may be lower than the
        // line number in an editor.
        auto cell = [&](std::size_t k) -> const std::string& {
            if (index[k] >= row.size()) {
                throw kal::ValueError(std::string(FILE_LABEL) + ": rekord " +
                                      std::to_string(r + 1) + " nie ma wartosci w kolumnie '" +
                                      COLUMNS[k] + "'.");
            }
            return row[index[k]];
        };
        LocalAdjustmentPoint p;
        p.source_epsg = to_int(cell(0), COLUMNS[0], r + 1);
        p.target_epsg = to_int(cell(1), COLUMNS[1], r + 1);
        // The point's name takes no part in the calculation, so a row too short to hold it is
        // accepted with an empty one.
        p.point_id = index[2] < row.size() ? row[index[2]] : std::string();
        p.source_north = to_double(cell(3), COLUMNS[3], r + 1);
        p.source_east = to_double(cell(4), COLUMNS[4], r + 1);
        p.ref_north = to_double(cell(5), COLUMNS[5], r + 1);
        p.ref_east = to_double(cell(6), COLUMNS[6], r + 1);
        p.check_north = to_double(cell(7), COLUMNS[7], r + 1);
        p.check_east = to_double(cell(8), COLUMNS[8], r + 1);
        p.check_ref_d2d_m = to_double(cell(9), COLUMNS[9], r + 1);
        points.push_back(std::move(p));
    }
    return points;
}

// A missing file is remembered as an empty list, while a failed read or parse stores nothing, so
// the next call tries again. The reference is good until reset_local_adjustment_state().
const PointList& load_local_adjustment_points() {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!g_points) {
        const std::filesystem::path path = data_dir() / LOCAL_ADJUSTMENT_CSV_NAME;
        std::error_code ec;
        if (!std::filesystem::exists(path, ec)) {
            g_points = PointList{};
        } else {
            g_points = parse_local_adjustment_csv(kal::fs::read_file_bytes(path));
        }
    }
    return *g_points;
}

// Points keep their file order within a pair, which decides the match when
// find_exact_local_adjustment() could take several.
const PairMap& local_adjustment_by_pair() {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!g_groups) {
        PairMap groups;
        for (const auto& point : load_local_adjustment_points()) {
            const auto key = std::make_pair(point.source_epsg, point.target_epsg);
            auto it = std::find_if(groups.begin(), groups.end(),
                                   [&](const auto& e) { return e.first == key; });
            if (it == groups.end()) {
                groups.emplace_back(key, PointList{});
                it = std::prev(groups.end());
            }
            it->second.push_back(point);
        }
        g_groups = std::move(groups);
    }
    return *g_groups;
}

// Converts the control point's source position without local refinement, in the default frame. The
// key holds the whole record and both codes, so points that differ in one field have their own
// entries.
NorthEast local_adjustment_base_transform(const LocalAdjustmentPoint& record, int source_epsg,
                                          int target_epsg) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    BaseKey key{record, source_epsg, target_epsg};
    if (auto it = g_base_index.find(key); it != g_base_index.end()) {
        g_base_entries.splice(g_base_entries.begin(), g_base_entries, it->second);
        return it->second->second;
    }
    // Computed before the cache is touched, so an exception leaves both containers unchanged.
    const NorthEast base =
        base_transform(record.source_north, record.source_east, source_epsg, target_epsg);
    ++g_base_computations;
    if (g_base_entries.size() >= LOCAL_ADJUSTMENT_BASE_CACHE_SIZE) {
        // The key lives in the list node, so the index entry is erased before the node.
        g_base_index.erase(g_base_entries.back().first);
        g_base_entries.pop_back();
    }
    g_base_entries.emplace_front(key, base);
    g_base_index.emplace(std::move(key), g_base_entries.begin());
    return base;
}

std::uint64_t local_adjustment_base_computations() {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    return g_base_computations;
}

// The first call converts the control points of all pairs, and the cached results then serve the
// weighting. The map is stored when complete, so an exception midway leaves it to be built anew.
const PairMap& usable_local_adjustment_by_pair() {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!g_usable) {
        PairMap usable;
        for (const auto& [key, records] : local_adjustment_by_pair()) {
            PointList kept;
            for (const auto& record : records) {
                if (is_usable_local_adjustment_point(record)) {
                    kept.push_back(record);
                }
            }
            // A pair whose points were all refused stays with an empty list, which
            // apply_local_adjustment() checks for.
            usable.emplace_back(key, std::move(kept));
        }
        g_usable = std::move(usable);
    }
    return *g_usable;
}

const LocalAdjustmentPoint* find_exact_local_adjustment(const PointList& records, double north,
                                                        double east) {
    for (const auto& record : records) {
        // The 2 mm limit holds for each axis and not for the distance: 1.5 mm off on both axes
        // still matches. The first match in file order wins.
        if (std::abs(record.source_north - north) <= 0.002 &&
            std::abs(record.source_east - east) <= 0.002) {
            return &record;
        }
    }
    return nullptr;
}

std::optional<NorthEast> weighted_local_adjustment_residual(const PointList& records, double north,
                                                            double east, int source_epsg,
                                                            int target_epsg) {
    const double radius = LOCAL_ADJUSTMENT_RADIUS_M;
    // A starting weight with zero residual pulls the mean towards no correction. For one point
    // with a 0.10 m residual, 5000 m away, the weight is 0.64 / 25,000,000 = 2.56e-8 against
    // 1.6e-9 here, giving 0.094 m; at 20,000 m it gives about 0.006 m.
    double sum_w = 1.0 / (radius * radius);
    double sum_dn = 0.0;
    double sum_de = 0.0;
    bool used = false;
    for (const auto& record : records) {
        const double distance = std::hypot(record.source_north - north, record.source_east - east);
        // Written as a negation so that a NaN distance is skipped too; a point exactly at the
        // radius is left out.
        if (!(distance < radius)) {
            continue;
        }
        const NorthEast base = local_adjustment_base_transform(record, source_epsg, target_epsg);
        const double residual_n = record.ref_north - base.north;
        const double residual_e = record.ref_east - base.east;
        // Falls from 1 at the point to 0 at the radius, so a control point fades out and causes no
        // jump where its reach ends.
        const double taper = 1.0 - distance / radius;
        // Distances under 1 m count as 1 m, which prevents division by zero and keeps one very
        // near point from outweighing the others without limit.
        const double floor_d = std::max(distance, 1.0);
        const double weight = taper * taper / (floor_d * floor_d);
        sum_w += weight;
        sum_dn += weight * residual_n;
        sum_de += weight * residual_e;
        used = true;
    }
    // Absent says that no point was in reach, unlike a zero correction from points that were.
    if (!used) {
        return std::nullopt;
    }
    return NorthEast{sum_dn / sum_w, sum_de / sum_w};
}

NorthEast apply_local_adjustment(double source_north, double source_east, int source_epsg,
                                 int target_epsg, const NorthEast& base) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    const PointList* records =
        group_of(usable_local_adjustment_by_pair(), {source_epsg, target_epsg});
    if (!records || records->empty()) {
        return base;
    }
    // Tried before the weighting, which would not give the reference position back exactly because
    // of the starting weight and the other points.
    if (const auto* exact = find_exact_local_adjustment(*records, source_north, source_east)) {
        return {exact->ref_north, exact->ref_east};
    }
    const auto weighted = weighted_local_adjustment_residual(*records, source_north, source_east,
                                                             source_epsg, target_epsg);
    if (!weighted) {
        return base;
    }
    return {base.north + weighted->north, base.east + weighted->east};
}

// Clears the stages and the cache together, as the later stages are built from the points.
// References handed out earlier are invalid afterwards.
void reset_local_adjustment_state() {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    g_points.reset();
    g_groups.reset();
    g_usable.reset();
    g_base_entries.clear();
    g_base_index.clear();
    g_base_computations = 0;
}

} // namespace detail

bool local_adjustment_enabled_by_default() {
    // An unset variable reads as empty text, which matches none of the words below and leaves the
    // adjustment off.
    const std::string value = kal::env::get(LOCAL_ADJUSTMENT_ENV).value_or("");
    std::string key(detail::trim(value));
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return key == "1" || key == "true" || key == "tak" || key == "yes";
}

std::vector<LocalAdjustmentPoint> local_adjustment_points() {
    detail::model();
    return detail::load_local_adjustment_points();
}

// Uses the record's own EPSG codes, the same ones it is grouped by, so the cached conversion can
// serve the weighting as well.
double local_adjustment_residual_m(const LocalAdjustmentPoint& record) {
    const NorthEast base =
        detail::local_adjustment_base_transform(record, record.source_epsg, record.target_epsg);
    return std::hypot(record.ref_north - base.north, record.ref_east - base.east);
}

// The limit is on the distance, not on each axis: 0.6 m north and 0.9 m east make 1.08 m, and the
// point is refused. A NaN residual fails the comparison and is refused too.
bool is_usable_local_adjustment_point(const LocalAdjustmentPoint& record) {
    return local_adjustment_residual_m(record) <= detail::LOCAL_ADJUSTMENT_MAX_RESIDUAL_M;
}

} // namespace kal::sketchboard::grid_shift_tuning
