// The tie between surface labels and the polygons they describe: the code a
// label describes, text comparison, the index of labelled polygons, the
// target and orphan rules, a free place inside a polygon, the move of a
// label's insertion point, and the parent polygon the decluttering uses.

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "sketchboard/window_cutter/clipping.hpp"
#include "sketchboard/window_cutter/detail/internal.hpp"
#include "sketchboard/window_cutter/tables.hpp"

namespace kal::sketchboard::window_cutter {

namespace {

using kal::geom::Bounds;
using kal::geom::Geometry;

/// The grow of a polygon before it is asked whether it holds a point (m).
constexpr double HOLD_BUFFER = 0.02;

/// The trimmed text of an attribute of the label (empty when absent or empty).
std::string attribute_text(const Entity& e, std::string_view key) {
    if (!e.gml_attributes.is_map()) {
        return "";
    }
    const kal::Value* value = e.gml_attributes.find(key);
    return value == nullptr ? std::string() : kal::py::trimmed_text(*value);
}

} // namespace

bool is_text_label(const Entity& entity) {
    return entity.entity_type == "TEXT" || entity.entity_type == "MTEXT";
}

bool is_line_type(const Entity& entity) {
    return entity.entity_type == "LINE" || entity.entity_type == "LWPOLYLINE";
}

// Collapses the white space and, for EGDE alone, keeps just what follows the last dot: "a.b.c"
// becomes "c". A text that ends in a dot becomes empty. The case of letters is kept, so texts that
// differ in case do not match.
std::string normalize_surface_label_text(const std::string& gml_code, const std::string& text) {
    std::string folded = kal::text::collapse_ws(text);
    if (gml_code == "EGDE") {
        const auto dot = folded.rfind('.');
        if (dot != std::string::npos) {
            folded = folded.substr(dot + 1);
        }
    }
    return folded;
}

// Both sides go through the same normalisation, and two empty texts do not count as a match.
bool surface_label_texts_match(const std::string& code, const std::string& text,
                               const std::string& expected) {
    const std::string a = normalize_surface_label_text(code, text);
    const std::string b = normalize_surface_label_text(code, expected);
    return !a.empty() && !b.empty() && a == b;
}

// The entity's own code comes first and must stand in the table exactly. Failing that, the layer
// is compared in upper case, so "egde_opis" yields "EGDE" if the table holds that code. An empty
// result means that the entity describes no surface code.
std::string surface_label_code(const Entity& entity) {
    if (SURFACE_LABEL_CODES().contains(entity.gml_code)) {
        return entity.gml_code;
    }
    const std::string layer = kal::text::upper(entity.layer);
    for (const std::string& code : SURFACE_LABEL_CODES()) {
        if (layer == code + "_OPIS") {
            return code;
        }
    }
    return "";
}

// Either the code or the layer is enough, and both are compared in upper case.
bool is_egib_contour_label(const Entity& entity) {
    if (!is_text_label(entity)) {
        return false;
    }
    const std::string code = kal::text::upper(entity.gml_code);
    const std::string layer = kal::text::upper(entity.layer);
    return code == "EGUG" || code == "EGKK" || layer == "EGUG_OPIS" || layer == "EGKK_OPIS";
}

// Returns the remaining entities in their order with the number removed. Null entries are kept and
// not counted.
std::pair<std::vector<EntityPtr>, long long>
remove_egib_contour_labels(const std::vector<EntityPtr>& entities,
                           const RemoveEgibContourLabelsOptions& options) {
    std::vector<EntityPtr> kept;
    long long removed = 0;
    for (const EntityPtr& entity : entities) {
        if (entity && is_egib_contour_label(*entity)) {
            // The label's place must also leave the collision index, or it would go on blocking
            // other labels.
            if (options.collision_index != nullptr) {
                options.collision_index->remove_owner(entity);
            }
            ++removed;
            continue;
        }
        kept.push_back(entity);
    }
    return {std::move(kept), removed};
}

// Moves the label in all three places that know its position: the points, the label_position
// attribute and the cached box.
void update_text_insert(Entity& entity, double x, double y) {
    entity.points = {{x, y}};
    if (!entity.gml_attributes.is_map()) {
        entity.gml_attributes = kal::Value::map();
    }
    // The attribute holds y before x, the reverse of the points: an insert at x 10, y 20 is stored
    // as [20, 10].
    entity.gml_attributes.set("label_position", kal::Value::list({kal::Value(y), kal::Value(x)}));
    entity.invalidate_bbox();
}

// --- the candidates of one code ------------------------------------------------------

struct SurfaceCandidates::Lookups {
    // Both id maps give the first position that bears an id; later candidates with the same id do
    // not replace it.
    std::unordered_map<std::string, std::size_t> by_id;
    std::unordered_map<std::string, std::size_t> by_trimmed_id;
    // Limits how long a piece of a gml:id is worth looking up in first_local_id_inside.
    std::size_t longest_trimmed_id = 0;
    // Holds the widened boxes of the polygons by position, as a first sieve before the exact test
    // in holds.
    kal::geom::STRtree tree;
    /// The polygons grown by HOLD_BUFFER, made on first use; nothing when growing failed.
    std::vector<std::optional<std::optional<Geometry>>> grown;
    /// By code: the normalised expected texts and the positions bearing each.
    std::map<std::string, std::unordered_map<std::string, std::vector<std::size_t>>, std::less<>>
        by_text;
};

// The lookups store positions and sizes of the whole list, so a new candidate makes them stale;
// they are dropped here and built again on the next query.
void SurfaceCandidates::push_back(SurfaceCandidate candidate) {
    m_any_expected = m_any_expected || !candidate.expected_text.empty();
    m_items.push_back(std::move(candidate));
    m_lookups.reset();
}

// Builds the id maps and the box tree in one pass on first use. Grown polygons and text maps are
// only given room here, and are filled when a query needs them.
SurfaceCandidates::Lookups& SurfaceCandidates::lookups() const {
    if (m_lookups) {
        return *m_lookups;
    }
    auto built = std::make_shared<Lookups>();
    // An empty outer optional means that growing was not tried yet; an empty inner one means that
    // it was tried and failed.
    built->grown.resize(m_items.size());
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        const SurfaceCandidate& c = m_items[i];
        const std::string& id = c.parent->gml_local_id;
        if (!id.empty()) {
            built->by_id.emplace(id, i);
        }
        const std::string trimmed = kal::text::py_strip(id);
        if (!trimmed.empty()) {
            // emplace leaves an existing key alone: if positions 2 and 5 share an id, the map
            // keeps 2.
            built->by_trimmed_id.emplace(trimmed, i);
            built->longest_trimmed_id = std::max(built->longest_trimmed_id, trimmed.size());
        }
        Bounds b = c.polygon.bounds();
        // Wider than the grown polygon's box, so that no holder is missed.
        const double margin = HOLD_BUFFER * 1.5;
        built->tree.insert(
            i, Bounds{b.minx - margin, b.miny - margin, b.maxx + margin, b.maxy + margin});
    }
    m_lookups = std::move(built);
    return *m_lookups;
}

// The id is looked up as given, even in the trimmed map, so trimming it is up to the caller.
std::optional<std::size_t> SurfaceCandidates::first_with_local_id(const std::string& id,
                                                                  bool trimmed) const {
    if (id.empty()) {
        return std::nullopt;
    }
    const auto& map = trimmed ? lookups().by_trimmed_id : lookups().by_id;
    const auto found = map.find(id);
    return found == map.end() ? std::nullopt : std::optional<std::size_t>(found->second);
}

std::optional<std::size_t>
SurfaceCandidates::first_local_id_inside(const std::string& gml_id) const {
    // Every piece of the gml:id that could be a local id, looked up: the
    // earliest candidate whose id is among them is the one a walk finds first.
    const Lookups& l = lookups();
    std::optional<std::size_t> best;
    for (std::size_t start = 0; start < gml_id.size(); ++start) {
        // Pieces longer than the longest known id cannot match. For "ab_12" and a longest id of 2,
        // start 3 tries "1" and "12", and start 4 only "2". With no ids the limit is 0 and nothing
        // is tried.
        const std::size_t longest = std::min(l.longest_trimmed_id, gml_id.size() - start);
        for (std::size_t length = 1; length <= longest; ++length) {
            const auto found = l.by_trimmed_id.find(gml_id.substr(start, length));
            // The earliest candidate wins, not the longest piece: with id "1" at position 0 and
            // "12" at position 3, "ab_12" gives 0.
            if (found != l.by_trimmed_id.end() && (!best || found->second < *best)) {
                best = found->second;
            }
        }
    }
    return best;
}

// Asks the grown polygon first, so a point on the edge or just outside it, say by 0.01, still
// counts as held. The plain polygon decides only when growing or the cover test fails.
bool SurfaceCandidates::holds(std::size_t position, double x, double y) const {
    auto& grown = lookups().grown[position];
    const SurfaceCandidate& c = m_items[position];
    if (!grown) {
        try {
            // The result is kept, so each polygon is grown once at most until the list changes.
            grown = std::optional<Geometry>(c.polygon.buffer(HOLD_BUFFER));
        } catch (const kal::GeometryError&) {
            // No grown polygon: the plain polygon decides below.
            grown = std::optional<Geometry>();
        }
    }
    const Geometry point = kal::geom::point(x, y);
    if (grown->has_value()) {
        try {
            return (*grown)->covers(point);
        } catch (const kal::GeometryError&) {
            // Cover not decided: the plain polygon decides below.
        }
    }
    // contains leaves out the boundary, so on this fallback a point exactly on the edge is not
    // held.
    return c.polygon.contains(point);
}

std::vector<std::size_t> SurfaceCandidates::holding(double x, double y) const {
    std::vector<std::size_t> result;
    if (m_items.empty()) {
        return result;
    }
    // A box of zero size is enough for the query, because the stored boxes were already widened by
    // more than the grow.
    for (const std::size_t i : lookups().tree.query(Bounds{x, y, x, y})) {
        if (holds(i, x, y)) {
            result.push_back(i);
        }
    }
    return result;
}

// Returns the positions whose expected text equals the given one after normalisation, in ascending
// order. Empty texts match nothing on either side.
std::vector<std::size_t> SurfaceCandidates::matching_text(const std::string& code,
                                                          const std::string& text) const {
    const std::string wanted = normalize_surface_label_text(code, text);
    if (wanted.empty()) {
        return {};
    }
    auto& by_text = lookups().by_text;
    auto texts = by_text.find(code);
    // Each code has its own map, since the normalisation depends on the code. It is filled at the
    // first question for that code and serves the later ones.
    if (texts == by_text.end()) {
        texts = by_text.emplace(code, std::unordered_map<std::string, std::vector<std::size_t>>{})
                    .first;
        for (std::size_t i = 0; i < m_items.size(); ++i) {
            const std::string expected =
                normalize_surface_label_text(code, m_items[i].expected_text);
            if (!expected.empty()) {
                texts->second[expected].push_back(i);
            }
        }
    }
    const auto found = texts->second.find(wanted);
    return found == texts->second.end() ? std::vector<std::size_t>{} : found->second;
}

// Collects the closed, active, undecorated outlines by code. The order of the entities becomes the
// order of positions, on which the rules for the first match rest.
SurfacePolygonIndex build_surface_polygon_index(const std::vector<EntityPtr>& entities) {
    SurfacePolygonIndex index;
    for (const EntityPtr& entity : entities) {
        if (!is_active_for_cartography(entity.get()) ||
            !SURFACE_LABEL_CODES().contains(entity->gml_code) || !is_line_type(*entity) ||
            !entity->is_closed || entity->points.size() < 3 || entity->is_decoration) {
            continue;
        }
        std::optional<Geometry> polygon = entity_to_geometry(*entity);
        // Only a single, non-empty polygon can be a target; an outline that yields another type of
        // geometry is left out.
        if (!polygon || polygon->type_id() != kal::geom::GeometryType::Polygon ||
            polygon->is_empty()) {
            continue;
        }
        // An empty expected text stands for a polygon whose label cannot be rebuilt; the rules
        // below then let any text belong to it.
        std::string expected =
            reconstruct_label_text(entity->gml_code, entity->gml_attributes).value_or("");
        index[entity->gml_code].push_back({std::move(*polygon), entity, std::move(expected)});
    }
    return index;
}

// Tries the rules from the strongest tie to the weakest: the link to the parent, the label's own
// id, the text, the place, and last a sole candidate. The pointer refers into the candidates, so
// adding to them can make it invalid.
const SurfaceCandidate* find_surface_label_target(const Entity& label,
                                                  const SurfaceCandidates& candidates,
                                                  const std::string& code) {
    if (label.points.empty() || candidates.empty()) {
        return nullptr;
    }
    const auto& items = candidates.items();
    const auto [x, y] = label.points.front();
    const std::string& text = label.text_content;
    const auto at = [&](std::optional<std::size_t> position) {
        return position ? &items[*position] : nullptr;
    };

    const std::string parent_id = attribute_text(label, "label_parent_local_id");
    // An explicit link settles the matter: if its parent is not among the candidates the result is
    // null, and neither text nor place is tried.
    if (!parent_id.empty()) {
        return at(candidates.first_with_local_id(parent_id, false));
    }
    const std::string parent_gml_id = attribute_text(label, "label_parent_gml_id");
    if (!parent_gml_id.empty()) {
        return at(candidates.first_local_id_inside(parent_gml_id));
    }
    // The label's own id is a weaker sign than a link; when no candidate bears it, the search goes
    // on.
    if (auto own = candidates.first_with_local_id(kal::text::py_strip(label.gml_local_id), false)) {
        return &items[*own];
    }

    const std::vector<std::size_t> matching = candidates.matching_text(code, text);
    if (!matching.empty()) {
        // Several polygons may expect the same text, so the one that holds the insertion point
        // comes before the one that is merely near.
        for (const std::size_t i : matching) {
            if (candidates.holds(i, x, y)) {
                return &items[i];
            }
        }
        const Geometry point = kal::geom::point(x, y);
        // Starting with the first match gives a result even when no distance compares as smaller,
        // and the strict test below leaves ties to the earlier polygon.
        std::size_t nearest = matching.front();
        double best = std::numeric_limits<double>::infinity();
        for (const std::size_t i : matching) {
            const double d = items[i].polygon.distance(point);
            if (d < best) {
                best = d;
                nearest = i;
            }
        }
        return &items[nearest];
    }
    // No polygon expects this text. One that holds the point is then accepted only if it expects
    // no text or the label has none, since two differing texts speak against the tie.
    for (const std::size_t i : candidates.holding(x, y)) {
        if (items[i].expected_text.empty() || text.empty()) {
            return &items[i];
        }
    }
    // A sole candidate with no expected text takes the label wherever it stands, even outside the
    // polygon.
    if (items.size() == 1 && items.front().expected_text.empty()) {
        return &items.front();
    }
    return nullptr;
}

// Judges by place and text alone, not by identifiers. A label without points, or a list without
// candidates, gives no ground to call it an orphan.
bool surface_label_is_orphan(const Entity& label, const SurfaceCandidates& candidates,
                             const std::string& code) {
    if (label.points.empty() || candidates.empty()) {
        return false;
    }
    const auto [x, y] = label.points.front();
    const std::string& text = label.text_content;
    const std::vector<std::size_t> holders = candidates.holding(x, y);
    for (const std::size_t i : holders) {
        const std::string& expected = candidates.items()[i].expected_text;
        if (expected.empty() || text.empty() || surface_label_texts_match(code, text, expected)) {
            return false;
        }
    }
    // Reached when no holder accepts the text. Holders that all expect another text make the label
    // an orphan; with no holder it is one only if some candidate has an expected text to compare
    // with.
    return !holders.empty() || candidates.any_expected_text();
}

// Looks for a free place at the one given rotation. Without a collision index from the caller an
// empty one is used, so no other labels stand in the way.
std::optional<std::pair<double, double>>
position_inside_surface_polygon(const Geometry& polygon, const std::string& text,
                                double text_height, double rotation,
                                const PositionInsideSurfacePolygonOptions& options) {
    LabelCollisionIndex own;
    LabelCollisionIndex& index =
        options.collision_index != nullptr ? *options.collision_index : own;
    return index.find_free_in_polygon(polygon, text, text_height, {rotation});
}

// --- nearest geometries ----------------------------------------------------------------

void NearestGeometries::push_back(Geometry geometry) {
    const Bounds b = geometry.bounds();
    // The first box is taken as it is, so that the initial value of m_bounds does not stretch the
    // common box.
    if (m_items.empty()) {
        m_bounds = b;
    } else {
        m_bounds = {std::min(m_bounds.minx, b.minx), std::min(m_bounds.miny, b.miny),
                    std::max(m_bounds.maxx, b.maxx), std::max(m_bounds.maxy, b.maxy)};
    }
    // The tree entry goes in before the item is added, because the size at this moment is the
    // position the item will get.
    m_tree.insert(m_items.size(), b);
    m_items.push_back(std::move(geometry));
}

// Gives the positions whose box meets the point. That is only a sieve: the geometry itself may
// still miss the point.
std::vector<std::size_t> NearestGeometries::around(double x, double y) {
    if (m_items.empty()) {
        return {};
    }
    return m_tree.query(Bounds{x, y, x, y});
}

// Searches growing boxes around the point instead of measuring every geometry. Nothing comes back
// only for an empty list.
std::optional<std::size_t> NearestGeometries::nearest(double x, double y) {
    if (m_items.empty()) {
        return std::nullopt;
    }
    const Geometry point = kal::geom::point(x, y);
    const auto scan = [&](const std::vector<std::size_t>& positions) {
        std::optional<std::size_t> best;
        double best_distance = std::numeric_limits<double>::infinity();
        for (const std::size_t i : positions) {
            const double d = m_items[i].distance(point);
            if (d < best_distance) {
                best_distance = d;
                best = i;
            }
        }
        return std::pair{best, best_distance};
    };
    // A geometry at distance d has its box within d of the point, so a box
    // search of half-width r sees every geometry at most r away: once the
    // best found is within r, it is the nearest, ties to the earliest.
    const double span = std::max(m_bounds.maxx - m_bounds.minx, m_bounds.maxy - m_bounds.miny);
    // Starts small against the whole extent but not below 1: a span of 4096 gives 4, then 16 and
    // 64.
    double r = std::max(1.0, span / 1024.0);
    while (true) {
        const bool covers_all = x - r <= m_bounds.minx && y - r <= m_bounds.miny &&
                                x + r >= m_bounds.maxx && y + r >= m_bounds.maxy;
        // Once the box spans everything, a full scan is final. The test on r ends the loop too
        // when the coordinates never let the box cover the bounds, as r grows to infinity.
        if (covers_all || !std::isfinite(r)) {
            std::vector<std::size_t> all(m_items.size());
            for (std::size_t i = 0; i < all.size(); ++i) {
                all[i] = i;
            }
            const auto [best, distance] = scan(all);
            // If no distance compared as smaller than infinity, the first geometry is returned.
            return best ? best : std::optional<std::size_t>(0);
        }
        const auto [best, distance] = scan(m_tree.query(Bounds{x - r, y - r, x + r, y + r}));
        // A hit in the corner of the box is not yet proof: with r 4, a geometry 3 across and 4 up
        // lies at distance 5, while one at 4.5 straight to the side is still outside the box. The
        // search then goes on with r 16.
        if (best && distance <= r) {
            return best;
        }
        r *= 4.0;
    }
}

// --- parent polygon of the decluttering ------------------------------------------------

struct ParentPolygonFinder::Outlines {
    NearestGeometries polygons;
    /// The first position of each non-empty local id.
    std::unordered_map<std::string, std::size_t> first_by_id;
};

ParentPolygonFinder::ParentPolygonFinder(const std::vector<EntityPtr>& kept_entities)
    : m_entities(kept_entities) {}

// Defined here because destroying the stored Outlines needs the complete type, which only this
// file has.
ParentPolygonFinder::~ParentPolygonFinder() = default;

// Collects the polygons of a code once and keeps them for later labels, so entities changed after
// that are not seen for this code. The reference stays good as the map grows, since each Outlines
// is held by pointer.
ParentPolygonFinder::Outlines& ParentPolygonFinder::outlines_of(const std::string& code) {
    auto found = m_by_code.find(code);
    if (found != m_by_code.end()) {
        return *found->second;
    }
    auto outlines = std::make_unique<Outlines>();
    for (const EntityPtr& entity : m_entities) {
        // Any code is accepted here, and neither activity nor decoration is tested, unlike in
        // build_surface_polygon_index.
        if (!entity || !is_line_type(*entity) || !entity->is_closed || entity->points.size() < 3 ||
            entity->gml_code != code) {
            continue;
        }
        std::optional<Geometry> polygon = entity_to_geometry(*entity);
        if (!polygon || polygon->type_id() != kal::geom::GeometryType::Polygon ||
            polygon->is_empty()) {
            continue;
        }
        if (!entity->gml_local_id.empty()) {
            // The id is noted before the polygon is added, so the current size is its position.
            // emplace keeps the first polygon of a repeated id.
            outlines->first_by_id.emplace(entity->gml_local_id, outlines->polygons.items().size());
        }
        outlines->polygons.push_back(std::move(*polygon));
    }
    return *m_by_code.emplace(code, std::move(outlines)).first->second;
}

// Returns the first polygon in list order that either bears the label's id or contains its point,
// and otherwise the nearest one. The pointer belongs to the finder and must not outlive it.
const Geometry* ParentPolygonFinder::find(const Entity& label) {
    if (label.points.empty()) {
        return nullptr;
    }
    Outlines& outlines = outlines_of(label.gml_code);
    const auto& polygons = outlines.polygons.items();
    if (polygons.empty()) {
        return nullptr;
    }
    const auto [x, y] = label.points.front();
    std::optional<std::size_t> first;
    if (!label.gml_local_id.empty()) {
        const auto found = outlines.first_by_id.find(label.gml_local_id);
        if (found != outlines.first_by_id.end()) {
            first = found->second;
        }
    }
    const Geometry point = kal::geom::point(x, y);
    for (const std::size_t i : outlines.polygons.around(x, y)) {
        // Only a polygon before the one found by id can still win: with the id at position 5, a
        // containing polygon at 2 is taken and one at 7 is not. The early stop counts on positions
        // arriving in ascending order.
        if (first && i >= *first) {
            break;
        }
        // A point exactly on the edge is not contained; if no id matched either, the nearest
        // search finds that polygon at distance 0.
        if (polygons[i].contains(point)) {
            first = i;
            break;
        }
    }
    if (first) {
        return &polygons[*first];
    }
    const auto nearest = outlines.polygons.nearest(x, y);
    return nearest ? &polygons[*nearest] : nullptr;
}

// Builds a finder for this one question, so for many labels a shared ParentPolygonFinder saves
// collecting the polygons each time.
std::optional<Geometry> find_parent_polygon(const Entity& entity,
                                            const std::vector<EntityPtr>& kept_entities) {
    ParentPolygonFinder finder(kept_entities);
    const Geometry* found = finder.find(entity);
    // The polygon is cloned because the finder that owns it ends with this call.
    return found != nullptr ? std::optional<Geometry>(found->clone()) : std::nullopt;
}

} // namespace kal::sketchboard::window_cutter
