// Building clusters: a building with its blocks and permanently attached
// objects.  A building's key is its lokalnyId; a block or attached object
// finds its building through its reference, else through geometry (the
// building whose outline holds the part's vertex mean, else the one with the
// nearest vertex within 15 m).
//
// The geometric fallback looks only at the buildings whose envelope can
// answer: a grid of square cells over the building envelopes gives, for the
// vertex mean, the buildings whose envelope holds it, and for the part's
// envelope grown by the search distance, the buildings that may lie near.
// Candidates are tested in list order with the same measures as a walk over
// every building, so the answer is the walk's answer: the first containing
// building, else the strictly nearest, the first in list order on a tie.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <unordered_map>

#include "common/core/errors.hpp"
#include "common/value/py.hpp"
#include "sketchboard/delta_publisher/change_analysis/detail/change_analysis.hpp"
#include "sketchboard/delta_publisher/clusters/detail/clusters.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"

namespace kal::sketchboard::delta_publisher::detail {

namespace {

/// The greatest vertex distance at which a part joins a building (inclusive).
constexpr double BUILDING_PROXIMITY_M = 15.0;
/// The envelope search reaches a little further than the distance itself, so
/// that rounding of the grown envelope never hides a building exactly at it.
constexpr double ENVELOPE_SEARCH_M = BUILDING_PROXIMITY_M + 1.0;
/// Below this many buildings the plain walk is as fast as the grid.
constexpr std::size_t GRID_MIN_BUILDINGS = 32;
/// A building whose envelope spans more cells than this is tested always.
constexpr std::int64_t GRID_MAX_CELLS_PER_BUILDING = 256;

struct Envelope {
    double min_x = 0.0;
    double min_y = 0.0;
    double max_x = 0.0;
    double max_y = 0.0;
};

bool finite_envelope(const PointList& points, Envelope& envelope) {
    if (points.empty()) {
        return false;
    }
    envelope = {points.front().first, points.front().second, points.front().first,
                points.front().second};
    for (const auto& [x, y] : points) {
        if (!std::isfinite(x) || !std::isfinite(y)) {
            return false;
        }
        envelope.min_x = std::min(envelope.min_x, x);
        envelope.min_y = std::min(envelope.min_y, y);
        envelope.max_x = std::max(envelope.max_x, x);
        envelope.max_y = std::max(envelope.max_y, y);
    }
    return true;
}

/// Whether the crossing test may count a point outside the ring's envelope as
/// inside: only an edge whose rise is non-zero but below the floor the test
/// lifts it to can put a crossing outside the envelope.
bool has_lifted_edge(const PointList& points) {
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double rise = points[(i + 1) % points.size()].second - points[i].second;
        if (rise != 0.0 && std::abs(rise) < 1e-12) {
            return true;
        }
    }
    return false;
}

const PointList& building_points(const BuildingEntry& entry) {
    if (!entry.building) {
        throw kal::TypeError("wpis budynku bez encji budynku (klucz " + entry.key + ")");
    }
    return entry.building->points;
}

} // namespace

class BuildingGeometryIndex {
public:
    explicit BuildingGeometryIndex(const std::vector<BuildingEntry>& entries);

    /// Indices of the buildings that may hold the point, ascending.
    std::vector<std::size_t> containment_candidates(const Point& point) const;
    /// Indices of the buildings that may lie within the search distance of the envelope, ascending.
    std::vector<std::size_t> proximity_candidates(const Envelope& envelope) const;
    bool use_grid() const noexcept { return m_use_grid; }

private:
    struct Cell {
        std::int64_t x;
        std::int64_t y;
        friend bool operator==(const Cell&, const Cell&) = default;
    };
    struct CellHash {
        std::size_t operator()(const Cell& cell) const noexcept {
            const auto x = static_cast<std::uint64_t>(cell.x);
            const auto y = static_cast<std::uint64_t>(cell.y);
            return static_cast<std::size_t>((x * 0x9e3779b97f4a7c15ULL) ^ y);
        }
    };
    /// The cell column or row of a coordinate, clamped to one cell beyond the
    /// occupied span (nothing lies further out).
    std::int64_t cell_of(double value, double origin, std::int64_t span) const {
        const double cell = std::floor((value - origin) / m_cell);
        if (!(cell >= -1.0)) {
            return -1;
        }
        if (cell > static_cast<double>(span + 1)) {
            return span + 1;
        }
        return static_cast<std::int64_t>(cell);
    }
    std::int64_t column_of(double x) const { return cell_of(x, m_origin_x, m_span_x); }
    std::int64_t row_of(double y) const { return cell_of(y, m_origin_y, m_span_y); }
    void collect(std::int64_t cx0, std::int64_t cy0, std::int64_t cx1, std::int64_t cy1,
                 std::vector<std::size_t>& out) const;

    bool m_use_grid = false;
    double m_cell = 1.0;
    double m_origin_x = 0.0;
    double m_origin_y = 0.0;
    std::int64_t m_span_x = 0;
    std::int64_t m_span_y = 0;
    std::unordered_map<Cell, std::vector<std::size_t>, CellHash> m_cells;
    /// The same cells as one dense table when the span is small enough:
    /// cell (x, y) holds m_dense_items[m_dense_start[k] .. m_dense_start[k + 1]),
    /// k = y * (m_span_x + 1) + x.
    bool m_dense = false;
    std::vector<std::size_t> m_dense_start;
    std::vector<std::size_t> m_dense_items;
    /// Buildings the grid cannot place (huge, non-finite or with a lifted edge), tested always.
    std::vector<std::size_t> m_always;
    std::size_t m_count = 0;
};

BuildingGeometryIndex::BuildingGeometryIndex(const std::vector<BuildingEntry>& entries)
    : m_count(entries.size()) {
    if (entries.size() < GRID_MIN_BUILDINGS) {
        return;
    }
    std::vector<Envelope> envelopes(entries.size());
    std::vector<bool> placed(entries.size(), false);
    double extent_sum = 0.0;
    std::size_t extent_count = 0;
    Envelope all{};
    bool any = false;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const PointList& points = building_points(entries[i]);
        if (points.empty()) {
            continue; // neither holds a point nor has a vertex: never an answer
        }
        if (!finite_envelope(points, envelopes[i]) || has_lifted_edge(points)) {
            m_always.push_back(i);
            continue;
        }
        placed[i] = true;
        const Envelope& e = envelopes[i];
        extent_sum += std::max(e.max_x - e.min_x, e.max_y - e.min_y);
        ++extent_count;
        if (!any) {
            all = e;
            any = true;
        } else {
            all.min_x = std::min(all.min_x, e.min_x);
            all.min_y = std::min(all.min_y, e.min_y);
            all.max_x = std::max(all.max_x, e.max_x);
            all.max_y = std::max(all.max_y, e.max_y);
        }
    }
    if (!any) {
        return;
    }
    // Cells about twice the mean building size, never finer than the search distance.
    m_cell = std::max(ENVELOPE_SEARCH_M, 2.0 * extent_sum / static_cast<double>(extent_count));
    m_origin_x = all.min_x;
    m_origin_y = all.min_y;
    const double span_x = std::floor((all.max_x - all.min_x) / m_cell);
    const double span_y = std::floor((all.max_y - all.min_y) / m_cell);
    if (!(span_x < 1e9) || !(span_y < 1e9)) {
        return; // buildings spread too far apart for a grid: the plain walk answers
    }
    m_span_x = static_cast<std::int64_t>(span_x);
    m_span_y = static_cast<std::int64_t>(span_y);
    // The cell range of each placed building; one too wide is tested always.
    struct Range {
        std::size_t building;
        std::int64_t cx0, cy0, cx1, cy1;
    };
    std::vector<Range> ranges;
    ranges.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!placed[i]) {
            continue;
        }
        const Envelope& e = envelopes[i];
        const Range range{i, column_of(e.min_x), row_of(e.min_y), column_of(e.max_x),
                          row_of(e.max_y)};
        if ((range.cx1 - range.cx0 + 1) * (range.cy1 - range.cy0 + 1) >
            GRID_MAX_CELLS_PER_BUILDING) {
            m_always.push_back(i);
            continue;
        }
        ranges.push_back(range);
    }
    std::sort(m_always.begin(), m_always.end());
    const auto columns = static_cast<std::size_t>(m_span_x + 1);
    const auto rows = static_cast<std::size_t>(m_span_y + 1);
    const auto cell_index = [columns](std::int64_t cx, std::int64_t cy) {
        return static_cast<std::size_t>(cy) * columns + static_cast<std::size_t>(cx);
    };
    if (static_cast<double>(columns) * static_cast<double>(rows) <=
        8.0 * static_cast<double>(entries.size()) + 4096.0) {
        // One dense table: count the members of each cell, then place them in building order.
        m_dense = true;
        m_dense_start.assign(columns * rows + 1, 0);
        for (const Range& r : ranges) {
            for (std::int64_t cy = r.cy0; cy <= r.cy1; ++cy) {
                for (std::int64_t cx = r.cx0; cx <= r.cx1; ++cx) {
                    ++m_dense_start[cell_index(cx, cy) + 1];
                }
            }
        }
        for (std::size_t k = 1; k < m_dense_start.size(); ++k) {
            m_dense_start[k] += m_dense_start[k - 1];
        }
        m_dense_items.resize(m_dense_start.back());
        std::vector<std::size_t> fill(m_dense_start.begin(), m_dense_start.end() - 1);
        for (const Range& r : ranges) {
            for (std::int64_t cy = r.cy0; cy <= r.cy1; ++cy) {
                for (std::int64_t cx = r.cx0; cx <= r.cx1; ++cx) {
                    m_dense_items[fill[cell_index(cx, cy)]++] = r.building;
                }
            }
        }
    } else {
        for (const Range& r : ranges) {
            for (std::int64_t cx = r.cx0; cx <= r.cx1; ++cx) {
                for (std::int64_t cy = r.cy0; cy <= r.cy1; ++cy) {
                    m_cells[Cell{cx, cy}].push_back(r.building);
                }
            }
        }
    }
    m_use_grid = true;
}

void BuildingGeometryIndex::collect(std::int64_t cx0, std::int64_t cy0, std::int64_t cx1,
                                    std::int64_t cy1, std::vector<std::size_t>& out) const {
    out = m_always;
    // Clamp to the occupied cells; outside them nothing was placed.
    cx0 = std::max<std::int64_t>(cx0, 0);
    cy0 = std::max<std::int64_t>(cy0, 0);
    cx1 = std::min(cx1, m_span_x);
    cy1 = std::min(cy1, m_span_y);
    if (m_dense) {
        const auto columns = static_cast<std::size_t>(m_span_x + 1);
        for (std::int64_t cy = cy0; cy <= cy1; ++cy) {
            for (std::int64_t cx = cx0; cx <= cx1; ++cx) {
                const std::size_t k =
                    static_cast<std::size_t>(cy) * columns + static_cast<std::size_t>(cx);
                out.insert(out.end(),
                           m_dense_items.begin() + static_cast<std::ptrdiff_t>(m_dense_start[k]),
                           m_dense_items.begin() +
                               static_cast<std::ptrdiff_t>(m_dense_start[k + 1]));
            }
        }
    } else if (cx1 >= cx0 && cy1 >= cy0 &&
               static_cast<double>(cx1 - cx0 + 1) * static_cast<double>(cy1 - cy0 + 1) >
                   static_cast<double>(m_cells.size())) {
        // A range wider than the grid itself: walk the occupied cells instead.
        for (const auto& [cell, members] : m_cells) {
            if (cell.x >= cx0 && cell.x <= cx1 && cell.y >= cy0 && cell.y <= cy1) {
                out.insert(out.end(), members.begin(), members.end());
            }
        }
    } else {
        for (std::int64_t cx = cx0; cx <= cx1; ++cx) {
            for (std::int64_t cy = cy0; cy <= cy1; ++cy) {
                const auto it = m_cells.find(Cell{cx, cy});
                if (it != m_cells.end()) {
                    out.insert(out.end(), it->second.begin(), it->second.end());
                }
            }
        }
    }
    if (out.size() > 1) {
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
    }
}

std::vector<std::size_t> BuildingGeometryIndex::containment_candidates(const Point& point) const {
    std::vector<std::size_t> out;
    // The crossing abscissa of the containment test may round a few units in
    // the last place beyond an envelope; a margin far above that keeps every
    // building that can answer.
    const double margin = 1e-3 + 1e-9 * std::max(std::abs(point.first), std::abs(point.second));
    collect(column_of(point.first - margin), row_of(point.second - margin),
            column_of(point.first + margin), row_of(point.second + margin), out);
    return out;
}

std::vector<std::size_t>
BuildingGeometryIndex::proximity_candidates(const Envelope& envelope) const {
    std::vector<std::size_t> out;
    collect(column_of(envelope.min_x - ENVELOPE_SEARCH_M),
            row_of(envelope.min_y - ENVELOPE_SEARCH_M),
            column_of(envelope.max_x + ENVELOPE_SEARCH_M),
            row_of(envelope.max_y + ENVELOPE_SEARCH_M), out);
    return out;
}

const BuildingGeometryIndex& BuildingEntries::geometry_index() const {
    if (!m_index) {
        m_index = std::make_shared<const BuildingGeometryIndex>(m_items);
    }
    return *m_index;
}

bool BuildingEntries::uses_geometry_grid() const { return geometry_index().use_grid(); }

bool is_cluster_qualifying_entity(const Entity& ent) {
    return !ent.is_decoration && ent.entity_type != "TEXT" && ent.entity_type != "MTEXT";
}

namespace {

/// The context of the list; `entry_tokens`, when given, receives the
/// reference tokens of each entry in entry order, so that a caller grouping
/// the same list need not work them out again.
BuildingClusterContext building_context(const EntityList& all_entities, bool qualifying_only,
                                        std::vector<TokenSet>* entry_tokens = nullptr,
                                        std::vector<const std::string*>* types = nullptr) {
    static const std::string none;
    std::vector<BuildingEntry> entries;
    TokenKeyMap tokens;
    tokens.reserve(all_entities.size());
    if (types != nullptr) {
        types->reserve(all_entities.size());
    }
    for (const auto& ent : all_entities) {
        // With `types` given, the object type of each entity (of each
        // qualifying one when only those count), in list order.
        const bool counts = ent && (!qualifying_only || is_cluster_qualifying_entity(*ent));
        const std::string& type = counts ? entity_object_type_ref(*ent) : none;
        if (types != nullptr) {
            types->push_back(&type);
        }
        if (type != "EGB_Budynek") {
            continue;
        }
        std::string key = strip_text(ent->gml_local_id);
        if (key.empty()) {
            continue;
        }
        TokenSet own = egib_entity_ref_tokens(*ent);
        for (const auto& token : own) {
            tokens.insert_or_assign(token, key);
        }
        if (entry_tokens != nullptr) {
            entry_tokens->push_back(std::move(own));
        }
        entries.push_back(BuildingEntry{std::move(key), ent});
    }
    BuildingClusterContext context;
    context.building_entries = BuildingEntries(std::move(entries));
    context.building_key_by_token = std::move(tokens);
    return context;
}

std::string key_of_first_token(const TokenSet& tokens, const TokenKeyMap& building_key_by_token) {
    for (const auto& token : tokens) {
        const auto it = building_key_by_token.find(token);
        if (it != building_key_by_token.end() && !it->second.empty()) {
            return it->second;
        }
    }
    return "";
}

/// The key that the first match token of a text href finds, without copying
/// the href: the stripped href without one leading "#", then the lokalnyId
/// taken from it (the match tokens of `egib_href_match_tokens`, in order).
std::string key_of_text_href(std::string_view href, const TokenKeyMap& building_key_by_token) {
    const auto key_of = [&](std::string_view token) -> const std::string* {
        const auto it = building_key_by_token.find(token);
        return it != building_key_by_token.end() && !it->second.empty() ? &it->second : nullptr;
    };
    std::string outer_storage;
    std::string_view text = strip_view(href, outer_storage);
    if (!text.empty() && text.front() == '#') {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return "";
    }
    if (const std::string* key = key_of(text)) {
        return *key;
    }
    // The lokalnyId: stripped again, every leading "#" removed, the second
    // part from the end of a split at "_" (the whole text below three parts).
    std::string inner_storage;
    std::string_view rest = strip_view(text, inner_storage);
    while (!rest.empty() && rest.front() == '#') {
        rest.remove_prefix(1);
    }
    if (rest.empty()) {
        return "";
    }
    std::string_view local_id = rest;
    std::string piece_storage;
    const std::size_t last = rest.rfind('_');
    if (last != std::string_view::npos && last != 0) {
        const std::size_t before = rest.rfind('_', last - 1);
        if (before != std::string_view::npos) {
            local_id = strip_view(rest.substr(before + 1, last - before - 1), piece_storage);
        }
    }
    if (local_id.empty() || local_id == text) {
        return "";
    }
    const std::string* key = key_of(local_id);
    return key != nullptr ? *key : std::string();
}

/// One building's answer for the part: contains its vertex mean, or its vertex distance.
struct GeometryProbe {
    const Entity& ent;
    Point centre;
    std::string held_key;
    std::optional<double> held_distance;

    /// True when the building holds the vertex mean.
    bool contains(const BuildingEntry& entry) const {
        return point_in_polygon_xy(centre, building_points(entry));
    }
    void consider_distance(const BuildingEntry& entry) {
        const auto d = min_vertex_distance(ent.points, building_points(entry));
        if (!d || *d > BUILDING_PROXIMITY_M) {
            return;
        }
        if (!held_distance || *d < *held_distance) {
            held_key = entry.key;
            held_distance = d;
        }
    }
};

} // namespace

BuildingClusterContext egib_building_cluster_context(const EntityList& all_entities) {
    return building_context(all_entities, true);
}

BuildingClusterContext egib_building_index(const EntityList& all_entities) {
    return building_context(all_entities, false);
}

namespace {

std::string building_key_from_tokens(const Entity& building, const TokenSet& tokens,
                                     const TokenKeyMap& building_key_by_token) {
    std::string key = key_of_first_token(tokens, building_key_by_token);
    return key.empty() ? strip_text(building.gml_local_id) : key;
}

} // namespace

std::vector<std::string> entry_building_keys(const BuildingClusterContext& context,
                                             const std::vector<TokenSet>& entry_tokens) {
    std::vector<std::string> keys;
    const auto& items = context.building_entries->items();
    keys.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        keys.push_back(building_key_from_tokens(*items[i].building, entry_tokens[i],
                                                *context.building_key_by_token));
    }
    return keys;
}

BuildingClusterContext egib_building_index(const EntityList& all_entities,
                                           std::vector<TokenSet>& entry_tokens,
                                           std::vector<const std::string*>& types) {
    return building_context(all_entities, false, &entry_tokens, &types);
}

std::string egib_building_key_for_entity(const Entity& ent,
                                         const TokenKeyMap& building_key_by_token,
                                         const BuildingEntries& building_entries) {
    const std::string& type = entity_object_type_ref(ent);
    if (type == "EGB_Budynek") {
        return building_key_from_tokens(ent, egib_entity_ref_tokens(ent), building_key_by_token);
    }
    if (tables().EGIB_BUILDING_CHILD_TYPES.count(type) != 0) {
        const Value* ref = egib_building_ref_raw(ent);
        std::string key;
        if (ref != nullptr && ref->is_str()) {
            key = key_of_text_href(ref->as_str(), building_key_by_token);
        } else if (ref != nullptr) {
            // Anything but a text is matched by its text form.
            key = key_of_first_token(egib_href_match_tokens(Value(kal::py::py_str(*ref))),
                                     building_key_by_token);
        }
        return key.empty() ? infer_egib_building_key_by_geometry(ent, building_entries) : key;
    }
    return "";
}

std::string infer_egib_building_key_by_scan(const Entity& ent,
                                            const std::vector<BuildingEntry>& building_entries) {
    const auto centre = entity_centroid_xy(ent.points);
    if (!centre) {
        return "";
    }
    GeometryProbe probe{ent, *centre, "", std::nullopt};
    for (const auto& entry : building_entries) {
        if (probe.contains(entry)) {
            return entry.key;
        }
        probe.consider_distance(entry);
    }
    return probe.held_key;
}

std::string infer_egib_building_key_by_geometry(const Entity& ent,
                                                const BuildingEntries& building_entries) {
    const auto centre = entity_centroid_xy(ent.points);
    if (!centre) {
        return "";
    }
    const BuildingGeometryIndex& index = building_entries.geometry_index();
    Envelope envelope;
    if (!index.use_grid() || !std::isfinite(centre->first) || !std::isfinite(centre->second) ||
        !finite_envelope(ent.points, envelope)) {
        return infer_egib_building_key_by_scan(ent, building_entries.items());
    }
    const auto& items = building_entries.items();
    GeometryProbe probe{ent, *centre, "", std::nullopt};
    for (const std::size_t i : index.containment_candidates(*centre)) {
        if (probe.contains(items[i])) {
            return items[i].key;
        }
    }
    for (const std::size_t i : index.proximity_candidates(envelope)) {
        probe.consider_distance(items[i]);
    }
    return probe.held_key;
}

std::optional<double> min_vertex_distance(const PointList& points_a, const PointList& points_b) {
    // The rings as `open_ring_points` opens them: a last vertex within 0.001 of the first goes.
    const auto opened_length = [](const PointList& points) {
        const std::size_t n = points.size();
        if (n >= 2 && std::hypot(points.front().first - points.back().first,
                                 points.front().second - points.back().second) <= 0.001) {
            return n - 1;
        }
        return n;
    };
    const std::size_t na = opened_length(points_a);
    const std::size_t nb = opened_length(points_b);
    if (na == 0 || nb == 0) {
        return std::nullopt;
    }
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < na; ++i) {
        for (std::size_t j = 0; j < nb; ++j) {
            best = std::min(best, std::hypot(points_a[i].first - points_b[j].first,
                                             points_a[i].second - points_b[j].second));
        }
    }
    return best;
}

std::string egib_building_cluster_key_for_entity(const Entity& ent,
                                                 const BuildingClusterContext* context) {
    static const TokenKeyMap no_tokens;
    static const BuildingEntries no_entries;
    const bool usable = context != nullptr && !context->empty();
    const TokenKeyMap& tokens =
        usable && context->building_key_by_token ? *context->building_key_by_token : no_tokens;
    const BuildingEntries& entries =
        usable && context->building_entries ? *context->building_entries : no_entries;
    return egib_building_key_for_entity(ent, tokens, entries);
}

ClusterMap egib_building_clusters_by_key(const EntityList& all_entities,
                                         const BuildingClusterContext* context) {
    BuildingClusterContext built;
    // With a context built here from the same list, its buildings come in
    // entry order and their keys follow from the tokens already worked out.
    std::vector<std::string> own_keys;
    std::vector<const std::string*> types;
    if (context == nullptr || context->empty()) {
        std::vector<TokenSet> entry_tokens;
        built = building_context(all_entities, true, &entry_tokens, &types);
        own_keys = entry_building_keys(built, entry_tokens);
        context = &built;
    }
    std::size_t next_entry = 0;
    std::size_t last = 0;
    ClusterMap clusters;
    std::unordered_map<std::string, std::size_t> position;
    position.reserve(context->building_entries ? context->building_entries->size() : 0);
    const auto& cluster_types = tables().EGIB_BUILDING_CLUSTER_TYPES;
    for (std::size_t index = 0; index < all_entities.size(); ++index) {
        const EntityPtr& ent = all_entities[index];
        if (types.empty() && (!ent || !is_cluster_qualifying_entity(*ent))) {
            continue;
        }
        const std::string& type = types.empty() ? entity_object_type_ref(*ent) : *types[index];
        if (type.empty() || cluster_types.count(type) == 0) {
            continue;
        }
        std::string key;
        if (!own_keys.empty() && type == "EGB_Budynek" && next_entry < own_keys.size() &&
            built.building_entries->items()[next_entry].building == ent) {
            key = own_keys[next_entry++];
        } else {
            key = egib_building_cluster_key_for_entity(*ent, context);
        }
        if (key.empty()) {
            continue;
        }
        // Members of one cluster mostly stand together: try the last cluster first.
        if (!clusters.empty() && clusters[last].first == key) {
            clusters[last].second.push_back(ent);
            continue;
        }
        const auto [it, inserted] = position.emplace(key, clusters.size());
        if (inserted) {
            clusters.emplace_back(std::move(key), EntityList{});
        }
        last = it->second;
        clusters[last].second.push_back(ent);
    }
    return clusters;
}

} // namespace kal::sketchboard::delta_publisher::detail
