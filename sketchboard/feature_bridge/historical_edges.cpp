// The edge context of symbols: the edge objects valid at an object's version
// start, and the direction of the nearest edge segment, searched through a
// grid index built once per segment table.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/text/text.hpp"
#include "sketchboard/feature_bridge/detail/codes.hpp"
#include "sketchboard/feature_bridge/detail/historical_validity.hpp"
#include "sketchboard/feature_bridge/feature_bridge.hpp"

namespace kal::sketchboard::feature_bridge {

namespace rf = kal::host::register_features;

namespace detail {

// Squared distance from the point to the closest spot of the segment, with the squared length
// handed back through length2. The division needs a segment of non-zero length; the index keeps to
// this by leaving out segments that usable() refuses.
double segment_distance2(const EdgeSegment& s, double cx, double cy, double& length2) {
    const double dx = s.x2 - s.x1;
    const double dy = s.y2 - s.y1;
    length2 = dx * dx + dy * dy;
    double t = ((cx - s.x1) * dx + (cy - s.y1) * dy) / length2;
    // t is the position along the segment, 0 at its start and 1 at its end. Clamping it makes a
    // point beyond an end measure to that end and not to the endless line.
    t = std::min(t, 1.0);
    t = std::max(t, 0.0);
    const double px = s.x1 + t * dx;
    const double py = s.y1 + t * dy;
    return (cx - px) * (cx - px) + (cy - py) * (cy - py);
}

} // namespace detail

namespace {

using detail::EdgeSegment;

// ---- Instants --------------------------------------------------------------

/// A point in time: microseconds from a fixed epoch on the calendar fields
/// (naive) or on UTC (aware).
struct Instant {
    std::int64_t micros = 0;
    bool aware = false;
};

/// Comparison of two instants; nothing when one is aware and the other naive.
std::optional<int> compare(const Instant& a, const Instant& b) {
    // The two kinds count from different clocks, so their order is unknown and not equal; callers
    // turn this into a partial result.
    if (a.aware != b.aware) {
        return std::nullopt;
    }
    return a.micros < b.micros ? -1 : (a.micros > b.micros ? 1 : 0);
}

// Days since 1970-01-01 in the Gregorian calendar. January and February count as the end of the
// previous year, which puts the leap day last, and the years are grouped in 400-year eras of
// 146097 days. For 1970-01-01 the year becomes 1969, era 4, year of era 369 and day of era 135080,
// so the result is 584388 + 135080 - 719468 = 0.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Reader that moves forward over a text it does not own; the text must outlive it. A failed take()
// or number() leaves the position where it was.
class Cursor {
public:
    explicit Cursor(std::string_view text) : m_text(text) {}
    bool done() const { return m_pos == m_text.size(); }
    bool take(char c) {
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }
    std::optional<char> peek() const {
        return m_pos < m_text.size() ? std::optional<char>(m_text[m_pos]) : std::nullopt;
    }
    /// Exactly `digits` ASCII digits.
    std::optional<int> number(std::size_t digits) {
        // Too few characters left counts as a failure, so a short field is never read as a smaller
        // number.
        if (m_pos + digits > m_text.size()) {
            return std::nullopt;
        }
        int value = 0;
        for (std::size_t i = 0; i < digits; ++i) {
            const char c = m_text[m_pos + i];
            if (c < '0' || c > '9') {
                return std::nullopt;
            }
            value = value * 10 + (c - '0');
        }
        m_pos += digits;
        return value;
    }
    /// One or more digits as a fraction of a second, in microseconds.
    std::optional<int> fraction() {
        int micros = 0;
        // The scale falls to zero after six digits, so further digits are read but cut off and not
        // rounded: "5" gives 500000 and "1234567" gives 123456.
        int scale = 100000;
        std::size_t count = 0;
        while (m_pos < m_text.size() && m_text[m_pos] >= '0' && m_text[m_pos] <= '9') {
            micros += (m_text[m_pos] - '0') * scale;
            scale /= 10;
            ++m_pos;
            ++count;
        }
        return count ? std::optional<int>(micros) : std::nullopt;
    }

private:
    std::string_view m_text;
    std::size_t m_pos = 0;
};

/// The instant of an ISO 8601 calendar date or date-time ("T" between them,
/// hours and minutes, optional seconds and fraction, optional "Z" or signed
/// offset as "+hh:mm" or "+hhmm"); nothing for any other text.
std::optional<Instant> parse_instant(std::string_view raw) {
    // The stripped copy is a named local because the cursor only holds a view of it.
    const std::string text = kal::text::py_strip(raw);
    Cursor c(text);
    const auto year = c.number(4);
    if (!year || !c.take('-')) {
        return std::nullopt;
    }
    const auto month = c.number(2);
    if (!month || !c.take('-')) {
        return std::nullopt;
    }
    const auto day = c.number(2);
    // The month must be checked before it indexes month_days below.
    if (!day || *month < 1 || *month > 12 || *year < 1) {
        return std::nullopt;
    }
    static constexpr int month_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // February gets a 29th day in leap years only, so 2000-02-29 is accepted and 1900-02-29
    // refused.
    const int last = month_days[*month - 1] + (*month == 2 && leap(*year) ? 1 : 0);
    if (*day < 1 || *day > last) {
        return std::nullopt;
    }
    std::int64_t seconds_of_day = 0;
    int micros = 0;
    bool aware = false;
    std::int64_t offset_seconds = 0;
    // A date without a time stands for midnight and stays naive, since a zone is read only after a
    // time.
    if (c.take('T')) {
        const auto hour = c.number(2);
        if (!hour || !c.take(':')) {
            return std::nullopt;
        }
        const auto minute = c.number(2);
        if (!minute || *hour > 23 || *minute > 59) {
            return std::nullopt;
        }
        int second = 0;
        if (c.take(':')) {
            // Second 60 is refused, as hour 24 is above.
            const auto s = c.number(2);
            if (!s || *s > 59) {
                return std::nullopt;
            }
            second = *s;
            if (c.take('.') || c.take(',')) {
                const auto f = c.fraction();
                if (!f) {
                    return std::nullopt;
                }
                micros = *f;
            }
        }
        seconds_of_day = *hour * 3600LL + *minute * 60LL + second;
        // Without "Z" or an offset the instant stays naive and cannot be ordered against one that
        // has either.
        if (c.take('Z')) {
            aware = true;
        } else if (const auto sign = c.peek(); sign && (*sign == '+' || *sign == '-')) {
            c.take(*sign);
            const auto oh = c.number(2);
            if (!oh) {
                return std::nullopt;
            }
            // The colon is optional, which admits both "+02:00" and "+0200".
            c.take(':');
            const auto om = c.number(2);
            if (!om || *oh > 23 || *om > 59) {
                return std::nullopt;
            }
            aware = true;
            offset_seconds = (*oh * 3600LL + *om * 60LL) * (*sign == '-' ? -1 : 1);
        }
    }
    // Leftover characters make the whole text unreadable, so a date followed by other words is not
    // taken for the date alone.
    if (!c.done()) {
        return std::nullopt;
    }
    const std::int64_t days =
        days_from_civil(*year, static_cast<unsigned>(*month), static_cast<unsigned>(*day));
    // The offset is subtracted to reach UTC: 12:00+02:00 becomes 10:00, the same instant as
    // 10:00Z.
    const std::int64_t seconds = days * 86400 + seconds_of_day - offset_seconds;
    return Instant{seconds * 1000000 + micros, aware};
}

// ---- Segment tables --------------------------------------------------------

std::shared_ptr<EdgeSegmentTable> build_table(const GmlFileImporter& importer,
                                              const std::vector<GMLObjectPtr>& objects) {
    // Groups the segments by code, one index for each code, and builds the grids only after the
    // last object, because a code can occur on many objects.
    auto table = std::make_shared<EdgeSegmentTable>();
    for (const GMLObjectPtr& obj : objects) {
        if (!obj) {
            continue;
        }
        const std::string code = importer._get_gml_code(*obj);
        // An object without a code could not be looked up, and fewer than two points form no
        // segment.
        if (code.empty() || obj->coordinates.size() < 2) {
            continue;
        }
        auto& index = (*table)[code];
        if (!index) {
            index = std::make_shared<EdgeSegmentIndex>();
        }
        const rf::CoordinateList& coords = obj->coordinates;
        for (std::size_t i = 0; i + 1 < coords.size(); ++i) {
            // The pair is swapped on purpose: the second coordinate becomes x and the first y, so
            // query points and angles must use the same order.
            index->add(
                {coords[i].second, coords[i].first, coords[i + 1].second, coords[i + 1].first});
        }
    }
    for (auto& [code, index] : *table) {
        index->build();
    }
    return table;
}

// Shared filter of both passes in build(), so the segments that shape the grid are exactly those
// put into it. Refused are coordinates that are not finite and segments shorter than a millionth
// of a unit, which have no dependable direction.
bool usable(const EdgeSegment& s) {
    if (!std::isfinite(s.x1) || !std::isfinite(s.y1) || !std::isfinite(s.x2) ||
        !std::isfinite(s.y2)) {
        return false;
    }
    const double dx = s.x2 - s.x1;
    const double dy = s.y2 - s.y1;
    const double length2 = dx * dx + dy * dy;
    return std::isfinite(length2) && !(length2 < 1e-12);
}

} // namespace

// ---- The grid index --------------------------------------------------------

void EdgeSegmentIndex::build() {
    // Starts from an empty grid, so building again after more add() calls is allowed. With no
    // usable segment the grid stays empty and nearest() finds nothing.
    m_cells.clear();
    m_cols = m_rows = 0;
    double min_x = std::numeric_limits<double>::infinity();
    // The inverted infinite box lets the first usable segment set all four bounds.
    double min_y = min_x;
    double max_x = -min_x;
    double max_y = -min_x;
    std::size_t count = 0;
    for (const EdgeSegment& s : m_segments) {
        if (!usable(s)) {
            continue;
        }
        ++count;
        min_x = std::min({min_x, s.x1, s.x2});
        max_x = std::max({max_x, s.x1, s.x2});
        min_y = std::min({min_y, s.y1, s.y2});
        max_y = std::max({max_y, s.y1, s.y2});
    }
    if (count == 0) {
        return;
    }
    const double width = max_x - min_x;
    const double height = max_y - min_y;
    // The floor keeps the extent above zero, and with it the cell size that later divides.
    const double extent = std::max({width, height, 1e-9});
    const auto n = static_cast<double>(count);
    // Aims at a cell holding a few segments on average. The tiny share of the extent replaces a
    // side of zero length, so edges all on one line still get a cell size. For 100 segments on 100
    // by 100 units the cell is 2 * sqrt(10000 / 100) = 20, which makes 6 by 6 cells.
    double cell =
        2.0 * std::sqrt(std::max(width, extent * 1e-6) * std::max(height, extent * 1e-6) / n);
    cell = std::max(cell, extent / 4096.0);
    // Ties memory to the number of segments: 100 segments allow 416 cells. The loop ends because a
    // cell larger than both sides leaves a single one, below the minimum of 16.
    const double max_cells = 4.0 * n + 16.0;
    while ((std::floor(width / cell) + 1.0) * (std::floor(height / cell) + 1.0) > max_cells) {
        cell *= 1.5;
    }
    m_min_x = min_x;
    m_min_y = min_y;
    m_cell = cell;
    m_cols = static_cast<long long>(std::floor(width / cell)) + 1;
    m_rows = static_cast<long long>(std::floor(height / cell)) + 1;
    m_cells.assign(static_cast<std::size_t>(m_cols * m_rows), {});
    // The clamp keeps a coordinate that rounding pushes over the border inside the grid.
    const auto col_of = [&](double x) {
        return std::clamp(static_cast<long long>(std::floor((x - m_min_x) / m_cell)), 0LL,
                          m_cols - 1);
    };
    const auto row_of = [&](double y) {
        return std::clamp(static_cast<long long>(std::floor((y - m_min_y) / m_cell)), 0LL,
                          m_rows - 1);
    };
    for (std::size_t i = 0; i < m_segments.size(); ++i) {
        const EdgeSegment& s = m_segments[i];
        if (!usable(s)) {
            continue;
        }
        // Enters the segment in the cells it passes through row by row, not in its whole bounding
        // box, so a long slanting edge does not fill cells far from it.
        const long long r0 = row_of(std::min(s.y1, s.y2));
        const long long r1 = row_of(std::max(s.y1, s.y2));
        for (long long r = r0; r <= r1; ++r) {
            // The part of the segment within the row's band, widened by one
            // cell either side against rounding.
            double xa = std::min(s.x1, s.x2);
            double xb = std::max(s.x1, s.x2);
            // A horizontal segment would divide by zero below; it lies in one row and keeps its
            // full x range.
            if (s.y1 != s.y2) {
                const double band_lo =
                    std::max(m_min_y + static_cast<double>(r) * m_cell, std::min(s.y1, s.y2));
                const double band_hi =
                    std::min(m_min_y + static_cast<double>(r + 1) * m_cell, std::max(s.y1, s.y2));
                // The x values where the segment enters and leaves the band. They are then cut to
                // the segment's own range, since the interpolation can overshoot by rounding.
                const double xl = s.x1 + (s.x2 - s.x1) * (band_lo - s.y1) / (s.y2 - s.y1);
                const double xh = s.x1 + (s.x2 - s.x1) * (band_hi - s.y1) / (s.y2 - s.y1);
                xa = std::max(xa, std::min(xl, xh));
                xb = std::min(xb, std::max(xl, xh));
                if (xa > xb) {
                    std::swap(xa, xb);
                }
            }
            const long long c0 = std::max(col_of(xa) - 1, 0LL);
            const long long c1 = std::min(col_of(xb) + 1, m_cols - 1);
            const long long rr0 = std::max(r - 1, 0LL);
            const long long rr1 = std::min(r + 1, m_rows - 1);
            for (long long rr = rr0; rr <= rr1; ++rr) {
                for (long long col = c0; col <= c1; ++col) {
                    auto& bucket = m_cells[static_cast<std::size_t>(rr * m_cols + col)];
                    // Neighbouring rows write overlapping cells. Segments arrive in rising order,
                    // so looking at the last entry is enough to avoid a duplicate.
                    if (bucket.empty() || bucket.back() != i) {
                        bucket.push_back(i);
                    }
                }
            }
        }
    }
}

// Searches square rings of cells outwards from the query cell until no farther cell can hold
// anything better. The result is the same as from a scan of the usable segments in order: smallest
// distance, and at equal distance the lowest index.
detail::NearestSegment EdgeSegmentIndex::nearest(double cx, double cy) const {
    detail::NearestSegment best;
    best.distance2 = std::numeric_limits<double>::infinity();
    // An empty result has infinite distance and keeps the default index, which
    // _find_nearest_edge_angle checks before using it.
    if (m_cells.empty() || !std::isfinite(cx) || !std::isfinite(cy)) {
        return best;
    }
    // The inner clamp comes before the cast because a huge double does not fit a long long. A
    // point outside the grid starts from the nearest border cell.
    const long long qc = std::clamp(
        static_cast<long long>(std::floor(std::clamp((cx - m_min_x) / m_cell, -1.0, 1e15))), 0LL,
        m_cols - 1);
    const long long qr = std::clamp(
        static_cast<long long>(std::floor(std::clamp((cy - m_min_y) / m_cell, -1.0, 1e15))), 0LL,
        m_rows - 1);
    const auto visit = [&](long long row, long long col) {
        for (const std::size_t i : m_cells[static_cast<std::size_t>(row * m_cols + col)]) {
            double length2 = 0.0;
            const double d = detail::segment_distance2(m_segments[i], cx, cy, length2);
            // The same segment can turn up in several cells; meeting it again changes nothing.
            if (d < best.distance2 || (d == best.distance2 && i < best.index)) {
                best.distance2 = d;
                best.index = i;
            }
        }
    };
    // This many rings reach all cells from any starting cell, so a find is certain once the grid
    // holds a segment.
    const long long rings = std::max(m_cols, m_rows);
    for (long long k = 0; k <= rings; ++k) {
        if (k >= 1 && best.index != static_cast<std::size_t>(-1)) {
            // Every segment not yet met lies in cells at least k - 1 cells
            // away; a tie there could still win by its earlier position.
            const double gap = static_cast<double>(k - 1) * m_cell * (1.0 - 1e-9);
            // Only a strictly larger gap ends the search, and the factor just below 1 allows for
            // rounding. With cell 20 and a best distance of 15, ring 1 has gap 0 and is searched,
            // while ring 2 has gap 20 and stops.
            if (gap * gap > best.distance2) {
                break;
            }
        }
        for (long long row = qr - k; row <= qr + k; ++row) {
            if (row < 0 || row >= m_rows) {
                continue;
            }
            const bool edge_row = row == qr - k || row == qr + k;
            // The top and bottom rows of the ring are walked in full, the rows between only at
            // their two end columns. Ring 0 needs step 1, as 2 * k would be zero and never
            // advance.
            for (long long col = qc - k; col <= qc + k; col += (edge_row || k == 0) ? 1 : 2 * k) {
                if (col >= 0 && col < m_cols) {
                    visit(row, col);
                }
            }
        }
    }
    return best;
}

// ---- The importer's operations ----------------------------------------------

std::string GmlFileImporter::_version_start_text(const GMLObject& obj) {
    // The first text that is not blank wins, even if it turns out not to be a date; a later field
    // is not tried in its place.
    for (const std::string* text : {&obj.start_wersja_obiekt, &obj.wersja_id, &obj.start_obiekt}) {
        const std::string trimmed = kal::text::py_strip(*text);
        if (!trimmed.empty()) {
            return trimmed;
        }
    }
    return {};
}

// Returns the edge objects of the given codes valid at the object's version start, and a flag that
// is true when something could not be dated, so that the list may lack edges. An unreadable start
// of the object itself gives an empty list with the flag set.
std::pair<std::vector<GMLObjectPtr>, bool> GmlFileImporter::_historical_edge_objects(
    const GMLObject& obj, const CodeSet& edge_codes, const std::vector<GMLObjectPtr>* candidates,
    const std::function<std::string(const GMLObject&)>& code_for) const {
    const auto instant = parse_instant(_version_start_text(obj));
    if (!instant) {
        return {{}, true};
    }
    std::vector<GMLObjectPtr> result;
    bool partial = false;
    // A null pointer means the importer's own pool; an empty list given by the caller stays empty.
    const std::vector<GMLObjectPtr>& pool = candidates ? *candidates : _edge_all_gml_objects;
    for (const GMLObjectPtr& candidate : pool) {
        if (!candidate) {
            continue;
        }
        const std::string code = code_for ? code_for(*candidate) : _get_gml_code(*candidate);
        // The code is tested before any date, so undatable objects of other codes do not mark the
        // result as partial.
        if (edge_codes.find(code) == edge_codes.end()) {
            continue;
        }
        const auto start = parse_instant(_version_start_text(*candidate));
        std::vector<Instant> ends;
        bool bad_end = false;
        for (const std::string* end_text :
             {&candidate->koniec_wersja_obiekt, &candidate->koniec_obiekt}) {
            // An empty end means still open and sets no bound. An end that is present but
            // unreadable makes the candidate undatable.
            if (end_text->empty()) {
                continue;
            }
            const auto end = parse_instant(*end_text);
            if (!end) {
                bad_end = true;
            } else {
                ends.push_back(*end);
            }
        }
        if (!start || bad_end) {
            partial = true;
            continue;
        }
        bool comparable = true;
        bool inconsistent = false;
        for (const Instant& end : ends) {
            // The ends are first checked against the candidate's own start: an end at or before it
            // is contradictory, and one of the other kind of time cannot be ordered at all.
            const auto order = compare(end, *start);
            if (!order) {
                comparable = false;
                break;
            }
            inconsistent = inconsistent || *order <= 0;
        }
        if (comparable && inconsistent) {
            partial = true;
            continue;
        }
        bool valid = false;
        if (comparable) {
            const auto started = compare(*start, *instant);
            comparable = started.has_value();
            // The period includes its start and excludes its ends. Of a version ending on
            // 2015-01-01 and its successor starting that day, an object starting on 2015-01-01
            // gets only the successor.
            valid = comparable && *started <= 0;
            for (const Instant& end : ends) {
                if (!comparable) {
                    break;
                }
                const auto before_end = compare(*instant, end);
                comparable = before_end.has_value();
                // All ends must lie after the instant, so the earlier of version end and object
                // end decides.
                valid = valid && comparable && *before_end < 0;
            }
        }
        if (!comparable) {
            partial = true;
            continue;
        }
        if (valid) {
            result.push_back(candidate);
        }
    }
    return {result, partial};
}

// ---- Validity periods read once ---------------------------------------------

namespace detail {

// Parses the dates of the candidates once, so that valid_at() compares numbers only. The rules are
// those of _historical_edge_objects, without its filter by code.
HistoricalValidity::HistoricalValidity(const std::vector<GMLObjectPtr>& candidates) {
    m_periods.reserve(candidates.size());
    for (const GMLObjectPtr& candidate : candidates) {
        Period period;
        if (!candidate) {
            period.kind = Period::Kind::absent;
            // A null candidate still takes a slot, because the positions in m_periods must match
            // those in the candidate list.
            m_periods.push_back(period);
            continue;
        }
        const auto start = parse_instant(GmlFileImporter::_version_start_text(*candidate));
        bool undated = !start;
        for (const std::string* end_text :
             {&candidate->koniec_wersja_obiekt, &candidate->koniec_obiekt}) {
            // Once undated, further ends are skipped; this also protects the use of *start below
            // when the start was unreadable.
            if (end_text->empty() || undated) {
                continue;
            }
            const auto end = parse_instant(*end_text);
            // An unreadable end, an end of the other kind of time and an end
            // not after the start all leave the candidate undatable.
            const auto order = end ? compare(*end, *start) : std::nullopt;
            if (!order || *order <= 0) {
                // The earliest end is kept, which gives the same answer as testing against both
                // ends.
                undated = true;
            } else if (!period.has_end || end->micros < period.end) {
                period.has_end = true;
                period.end = end->micros;
            }
        }
        if (undated) {
            period.kind = Period::Kind::undated;
        } else {
            period.aware = start->aware;
            period.start = start->micros;
        }
        m_periods.push_back(period);
    }
}

// Returns positions in the candidate list given to the constructor, in its order, so the caller
// must still hold that same list. The flag tells that at least one candidate could not be
// compared.
std::pair<std::vector<std::size_t>, bool> HistoricalValidity::valid_at(const GMLObject& obj) const {
    const auto instant = parse_instant(GmlFileImporter::_version_start_text(obj));
    if (!instant) {
        return {{}, true};
    }
    std::vector<std::size_t> valid;
    bool partial = false;
    for (std::size_t i = 0; i < m_periods.size(); ++i) {
        const Period& period = m_periods[i];
        if (period.kind == Period::Kind::absent) {
            continue;
        }
        // The stored microseconds may be compared only within the same kind of time, naive or
        // aware.
        if (period.kind == Period::Kind::undated || period.aware != instant->aware) {
            partial = true;
            continue;
        }
        if (period.start <= instant->micros && (!period.has_end || instant->micros < period.end)) {
            valid.push_back(i);
        }
    }
    return {std::move(valid), partial};
}

} // namespace detail

// Direction in radians of the segment nearest to the point among the given codes, or 0 when none
// is found. The sign follows the order of the segment's points.
double GmlFileImporter::_find_nearest_edge_angle(double cx, double cy,
                                                 const std::vector<std::string>& edge_codes) {
    const GMLObjectPtr context = _edge_context_object;
    // The edges of the past are used only for a closed version while history is imported. The
    // context object is set by the conversion phase; without one the common table serves.
    const bool historical = include_historical && context && detail::closed_version(*context);
    std::shared_ptr<const EdgeSegmentTable> table;
    bool partial = false;
    if (historical) {
        // Objects starting at the same text share one table. The code list is part of the key in
        // its given order.
        const auto key = std::make_pair(_version_start_text(*context), edge_codes);
        const auto it = _historical_edge_caches.find(key);
        if (it != _historical_edge_caches.end()) {
            table = it->second.first;
            partial = it->second.second;
        } else {
            const CodeSet codes(edge_codes.begin(), edge_codes.end());
            auto [objects, incomplete] = _historical_edge_objects(*context, codes);
            table = build_table(*this, objects);
            partial = incomplete;
            // The partial flag is stored with the table so that later objects hitting the cache
            // get the warning below as well.
            _historical_edge_caches[key] = {table, partial};
        }
    } else {
        // Built from what _gml_objects holds at the first use and then kept until the next import
        // clears it; changing the list in between does not refresh the table.
        if (!_edge_segments_cache) {
            _edge_segments_cache = build_table(*this, _gml_objects);
        }
        table = _edge_segments_cache;
    }
    if (historical && partial) {
        _presentation_warning(*context, "HISTORICAL_GEOMETRY_CONTEXT_PARTIAL", "presentation");
    }
    double best = std::numeric_limits<double>::infinity();
    double angle = 0.0;
    for (const std::string& code : edge_codes) {
        const auto it = table->find(code);
        if (it == table->end() || !it->second) {
            continue;
        }
        const detail::NearestSegment found = it->second->nearest(cx, cy);
        // The strict comparison lets the code listed first win a tie between codes.
        if (found.index != static_cast<std::size_t>(-1) && found.distance2 < best) {
            best = found.distance2;
            const EdgeSegment& s = it->second->segments()[found.index];
            angle = std::atan2(s.y2 - s.y1, s.x2 - s.x1);
        }
    }
    return angle;
}

} // namespace kal::sketchboard::feature_bridge
