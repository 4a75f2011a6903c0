// The label footprint rule and the collision index of placed labels.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <exception>
#include <numbers>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/text/text.hpp"
#include "sketchboard/window_cutter/clipping.hpp"
#include "sketchboard/window_cutter/detail/internal.hpp"
#include "sketchboard/window_cutter/records.hpp"

namespace kal::sketchboard::window_cutter {

namespace {

using kal::geom::Bounds;
using kal::geom::Geometry;

// Registrations tested one by one before they are indexed.
constexpr std::size_t TAIL_LIMIT = 64;

bool boxes_meet(const Bounds& a, const Bounds& b) {
    // Written so that the NaN box of an empty geometry meets nothing.
    return a.minx <= b.maxx && b.minx <= a.maxx && a.miny <= b.maxy && b.miny <= a.maxy;
}

} // namespace

// The corners may be used only when convex is true; quad_of can return early with some of them
// unset.
struct LabelCollisionIndex::Quad {
    kal::geom::Coord corner[4]{};
    bool convex = false;
};

// Decides whether a footprint qualifies for the quick test in quads_meet. It must be a polygon
// without holes whose closed ring has five points, the fifth repeating the first. Anything else
// comes back with convex false and is left to the exact intersection test.
LabelCollisionIndex::Quad LabelCollisionIndex::quad_of(const Geometry& footprint) {
    LabelCollisionIndex::Quad quad;
    if (footprint.type_id() != kal::geom::GeometryType::Polygon) {
        return quad;
    }
    const std::vector<kal::geom::Coord> ring = footprint.exterior_ring_coords();
    if (ring.size() != 5 || !footprint.interior_rings_coords().empty()) {
        return quad;
    }
    double sign = 0.0;
    for (int i = 0; i < 4; ++i) {
        quad.corner[i] = ring[static_cast<std::size_t>(i)];
        const auto& a = ring[static_cast<std::size_t>(i)];
        const auto& b = ring[static_cast<std::size_t>(i + 1)];
        const auto& c = ring[static_cast<std::size_t>((i + 2) % 4)];
        // The cross product gives the turn at corner b. All four turns must go the same way,
        // whichever way the ring runs. For i = 3 the points are ring[3], ring[4] (equal to
        // ring[0]) and ring[1], so the last turn is checked too.
        const double cross = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
        // A zero turn is refused as well. This also rules out edges of zero length, by which
        // quads_meet would divide.
        if (cross == 0.0 || (sign != 0.0 && (cross > 0.0) != (sign > 0.0))) {
            return quad;
        }
        sign = cross;
    }
    quad.convex = true;
    return quad;
}

/// Whether two convex quadrilaterals meet by the separating axis test: 0 when
/// an edge normal separates them by more than a margin, 1 when they overlap
/// by more than it along every normal, 2 when that arithmetic cannot tell.
int LabelCollisionIndex::quads_meet(const Quad& p, const Quad& q) {
    constexpr double margin = 1e-7;
    // Projecting relative to a nearby corner keeps the numbers small. With large map coordinates
    // the products would otherwise lose digits that matter against a margin of 1e-7.
    const kal::geom::Coord origin = p.corner[0];
    bool clear = true;
    for (const auto* shape : {&p, &q}) {
        for (int i = 0; i < 4; ++i) {
            const auto& a = shape->corner[i];
            const auto& b = shape->corner[(i + 1) % 4];
            double nx = a.y - b.y;
            double ny = b.x - a.x;
            // Unit normals make the overlap a distance in drawing units, so one margin fits short
            // and long edges alike.
            const double length = std::sqrt(nx * nx + ny * ny);
            nx /= length;
            ny /= length;
            double lo[2] = {1e300, 1e300};
            double hi[2] = {-1e300, -1e300};
            int k = 0;
            for (const auto* other : {&p, &q}) {
                for (const auto& c : other->corner) {
                    const double t = (c.x - origin.x) * nx + (c.y - origin.y) * ny;
                    lo[k] = std::min(lo[k], t);
                    hi[k] = std::max(hi[k], t);
                }
                ++k;
            }
            // The overlap of the two shadows on this normal: [0, 6] and [4, 10] give 2, while [0,
            // 6] and [8, 10] give -2, a gap. One such gap proves the shapes apart, so the other
            // normals need no look.
            const double overlap = std::min(hi[0], hi[1]) - std::max(lo[0], lo[1]);
            if (overlap < -margin) {
                return 0;
            }
            clear = clear && overlap > margin;
        }
    }
    // Shapes that just touch have an overlap near 0 on some normal. They end up as 2, and hits
    // then asks the geometry library.
    return clear ? 1 : 2;
}

// The insert point is the lower left corner of the unturned text, and each character is taken as
// 0.6 of the height wide. "AB12" with height 2 at (10, 20) gives width 4.8, height 2 and margin
// 0.3, so the box runs from (9.7, 19.7) to (15.1, 22.3).
Geometry label_footprint(double x, double y, const std::string& text, double text_height,
                         const LabelFootprintOptions& options) {
    std::vector<std::string> lines = kal::text::py_splitlines(text);
    // Empty text still counts as one line, so the footprint keeps a height and does not shrink to
    // the margin alone.
    if (lines.empty()) {
        lines.emplace_back();
    }
    std::size_t longest = 0;
    // Code points are counted instead of bytes, or letters stored in several bytes would widen the
    // label.
    for (const std::string& line : lines) {
        longest = std::max(longest, kal::text::code_point_len(line));
    }
    const double width = static_cast<double>(longest) * text_height * 0.6;
    const double height = static_cast<double>(lines.size()) * text_height;
    const double margin = text_height * 0.3 / 2.0;
    const double r = options.rotation_deg;
    // Whole turns such as 360 or -720 take the plain box too, free of rounding from sine and
    // cosine.
    if (std::fmod(std::fabs(r), 360.0) <= 1e-12) {
        return kal::geom::box(x - margin, y - margin, x + width + margin, y + height + margin);
    }
    const double a = r * std::numbers::pi / 180.0;
    const double c = std::cos(a);
    const double s = std::sin(a);
    // Turns an offset about the insert point, anticlockwise for positive angles. The margin is
    // part of the offset, so it turns with the text.
    const auto turned = [&](double dx, double dy) {
        return kal::geom::Coord{x + dx * c - dy * s, y + dx * s + dy * c};
    };
    return kal::geom::polygon({turned(-margin, -margin), turned(width + margin, -margin),
                               turned(width + margin, height + margin),
                               turned(-margin, height + margin)});
}

// --- the index -------------------------------------------------------------------------------

/// One tree over the footprints registered with numbers in [first, end)
/// (those still stored when it was built).
struct LabelCollisionIndex::Segment {
    std::size_t first = 0;
    std::size_t end = 0;
    kal::geom::STRtree tree;
};

LabelCollisionIndex::LabelCollisionIndex() = default;
LabelCollisionIndex::LabelCollisionIndex(LabelCollisionIndex&&) noexcept = default;
LabelCollisionIndex& LabelCollisionIndex::operator=(LabelCollisionIndex&&) noexcept = default;
LabelCollisionIndex::~LabelCollisionIndex() = default;

// Every stored footprint gets the next number, and numbers are never reused. The lists run in
// parallel and m_numbers stays ascending, which every binary search in this class relies on. A new
// list must be filled here and shortened in compact as well.
void LabelCollisionIndex::store(Geometry footprint, FootprintOwner owner) {
    if (owner) {
        m_numbers_by_owner[owner.get()].push_back(m_next_number);
    }
    // Bounds and quad have to be taken before the footprint is moved into its list.
    m_bounds.push_back(footprint.bounds());
    m_quads.push_back(quad_of(footprint));
    m_footprints.push_back(std::move(footprint));
    m_owners.push_back(std::move(owner));
    m_numbers.push_back(m_next_number++);
    m_dead.push_back(0);
}

// Drops the dead entries and closes the gaps in order. Positions change but numbers do not: with
// 0, 1, 2, 3 stored and 1 dead, number 2 moves from position 2 to 1. Trees and m_numbers_by_owner
// hold numbers, so they survive this. m_removed is left alone because the trees still contain the
// dropped numbers.
void LabelCollisionIndex::compact() {
    if (m_dead_count == 0) {
        return;
    }
    std::size_t kept = 0;
    for (std::size_t position = 0; position < m_footprints.size(); ++position) {
        if (m_dead[position] != 0) {
            continue;
        }
        if (kept != position) {
            m_footprints[kept] = std::move(m_footprints[position]);
            m_owners[kept] = std::move(m_owners[position]);
            m_bounds[kept] = m_bounds[position];
            m_quads[kept] = m_quads[position];
            m_numbers[kept] = m_numbers[position];
        }
        ++kept;
    }
    const auto cut = static_cast<std::ptrdiff_t>(kept);
    m_footprints.erase(m_footprints.begin() + cut, m_footprints.end());
    m_owners.erase(m_owners.begin() + cut, m_owners.end());
    m_bounds.erase(m_bounds.begin() + cut, m_bounds.end());
    m_quads.erase(m_quads.begin() + cut, m_quads.end());
    m_numbers.erase(m_numbers.begin() + cut, m_numbers.end());
    m_dead.assign(kept, 0);
    m_dead_count = 0;
}

// The result is the member list itself, matched by position with owners(). A later registration or
// removal may change it, so do not hold on to references or iterators across one.
const std::vector<Geometry>& LabelCollisionIndex::footprints() const {
    // Reading the lists drops the dead entries first; nothing a caller sees changes.
    const_cast<LabelCollisionIndex*>(this)->compact();
    return m_footprints;
}

const std::vector<FootprintOwner>& LabelCollisionIndex::owners() const {
    const_cast<LabelCollisionIndex*>(this)->compact();
    return m_owners;
}

// m_indexed_below is a number, not a position, so after a compaction its place has to be searched.
// Entries from there on are in no tree.
std::size_t LabelCollisionIndex::tail_start() const {
    return static_cast<std::size_t>(
        std::lower_bound(m_numbers.begin(), m_numbers.end(), m_indexed_below) - m_numbers.begin());
}

// Each label is stored with its entity as owner, which lets a query ignore it and remove_owner
// find it. Nothing checks for repeats: adding the same entities twice stores their footprints
// twice.
void LabelCollisionIndex::add_from_entities(const std::vector<EntityPtr>& entities) {
    for (const EntityPtr& entity : entities) {
        if (!is_active_for_cartography(entity.get()) || is_technical_extent_entity(*entity)) {
            continue;
        }
        if (!is_text_label(*entity)) {
            continue;
        }
        if (entity->points.empty() || entity->text_content.empty()) {
            continue;
        }
        Geometry footprint =
            label_footprint(entity->points.front().first, entity->points.front().second,
                            entity->text_content, entity->text_height, {entity->text_rotation});
        if (footprint.is_valid() && !footprint.is_empty()) {
            store(std::move(footprint), entity);
        }
    }
}

void LabelCollisionIndex::ensure_tree() {
    // Trees that mostly point at removed entries are dropped and the whole
    // list indexed again.
    if (!m_segments.empty() && m_removed > m_footprints.size()) {
        m_segments.clear();
        m_indexed_below = 0;
        m_removed = 0;
    }
    const std::size_t start = tail_start();
    // A short tail is cheaper to scan than to index. The 65th entry in the tail triggers a build
    // at the next query.
    if (m_footprints.size() - start <= TAIL_LIMIT) {
        return;
    }
    // The tail becomes a segment, swallowing the newest segments that are no
    // larger than it, so that every segment is at most half the one before.
    std::size_t first = m_indexed_below;
    // Suppose every build finds 65 new entries. The first makes [0, 65). The second swallows it,
    // as 65 <= 65, and makes [0, 130). The third leaves that alone and adds [130, 195). The fourth
    // swallows both and makes [0, 260). So few trees exist, and an entry is not indexed again at
    // every build.
    while (!m_segments.empty() &&
           m_segments.back().end - m_segments.back().first <= m_next_number - first) {
        first = m_segments.back().first;
        m_segments.pop_back();
    }
    Segment segment{first, m_next_number, kal::geom::STRtree()};
    const auto from =
        std::lower_bound(m_numbers.begin(), m_numbers.end(), first) - m_numbers.begin();
    for (auto position = static_cast<std::size_t>(from); position < m_numbers.size(); ++position) {
        if (m_dead[position] == 0) {
            // The tree stores numbers because positions shift whenever compact runs.
            segment.tree.insert(m_numbers[position], m_bounds[position]);
        }
    }
    segment.tree.build();
    m_segments.push_back(std::move(segment));
    m_indexed_below = m_next_number;
}

// The tests run from cheap to costly: dead or ignored entry, bounding boxes, separating axes, and
// the exact intersection only when the quads give no verdict. An empty ignore_owner ignores
// nothing.
bool LabelCollisionIndex::hits(std::size_t position, const Geometry& footprint, const Bounds& box,
                               const Quad& quad, const FootprintOwner& ignore_owner) const {
    if (m_dead[position] != 0 || (ignore_owner && m_owners[position] == ignore_owner)) {
        return false;
    }
    if (!boxes_meet(m_bounds[position], box)) {
        return false;
    }
    if (quad.convex && m_quads[position].convex) {
        const int verdict = quads_meet(m_quads[position], quad);
        if (verdict != 2) {
            return verdict == 1;
        }
    }
    return m_footprints[position].intersects(footprint);
}

// Asks the trees first and then scans the tail, so together they cover every stored footprint. It
// is not const because ensure_tree may rebuild segments. The footprint asked about is not
// registered.
bool LabelCollisionIndex::has_footprint_collision(const Geometry& footprint,
                                                  const FootprintCollisionOptions& options) {
    if (m_footprints.empty()) {
        return false;
    }
    ensure_tree();
    const Bounds box = footprint.bounds();
    const Quad quad = quad_of(footprint);
    for (Segment& segment : m_segments) {
        for (const std::size_t number : segment.tree.query(footprint)) {
            const auto found = std::lower_bound(m_numbers.begin(), m_numbers.end(), number);
            // A number that compact has dropped is no longer found, and the search then lands on
            // its successor. Without the comparison the wrong label would be tested. Entries
            // marked dead but not yet dropped are turned away in hits.
            if (found == m_numbers.end() || *found != number) {
                continue; // removed since the tree was built
            }
            if (hits(static_cast<std::size_t>(found - m_numbers.begin()), footprint, box, quad,
                     options.ignore_owner)) {
                return true;
            }
        }
    }
    for (std::size_t position = tail_start(); position < m_footprints.size(); ++position) {
        if (hits(position, footprint, box, quad, options.ignore_owner)) {
            return true;
        }
    }
    return false;
}

bool LabelCollisionIndex::has_collision(double x, double y, const std::string& text,
                                        double text_height, const HasCollisionOptions& options) {
    return has_footprint_collision(label_footprint(x, y, text, text_height, {options.rotation}),
                                   {options.ignore_owner});
}

// An invalid or empty footprint is silently left out. A label registered without an owner cannot
// be taken out again by remove_owner.
void LabelCollisionIndex::register_label(double x, double y, const std::string& text,
                                         double text_height, const RegisterOptions& options) {
    Geometry footprint = label_footprint(x, y, text, text_height, {options.rotation});
    if (!footprint.is_valid() || footprint.is_empty()) {
        return;
    }
    store(std::move(footprint), options.owner);
}

// Removes all footprints of one owner by marking them dead; the trees stay as they are and queries
// skip the entries. An empty or unknown owner changes nothing.
void LabelCollisionIndex::remove_owner(const FootprintOwner& owner) {
    if (!owner || m_footprints.empty()) {
        return;
    }
    const auto found = m_numbers_by_owner.find(owner.get());
    if (found == m_numbers_by_owner.end()) {
        return;
    }
    std::size_t dropped = 0;
    for (const std::size_t number : found->second) {
        const auto at = std::lower_bound(m_numbers.begin(), m_numbers.end(), number);
        if (at == m_numbers.end() || *at != number) {
            continue;
        }
        const auto position = static_cast<std::size_t>(at - m_numbers.begin());
        if (m_dead[position] == 0) {
            m_dead[position] = 1;
            ++dropped;
        }
    }
    m_numbers_by_owner.erase(found);
    if (dropped == 0) {
        return;
    }
    m_dead_count += dropped;
    // The two counters differ in when they fall back to zero: m_dead_count at each compaction,
    // m_removed only when ensure_tree throws all trees away.
    m_removed += dropped;
    // Waiting until more than half are dead spreads the cost of moving entries. Of 10 entries, 5
    // dead ones stay (10 > 10 fails), and with a sixth 12 > 10 holds, leaving 4.
    if (2 * m_dead_count > m_footprints.size()) {
        compact();
    }
}

// Returns the insert point and angle of the first free place, without registering it. If all seven
// places are taken, the middle is returned all the same, so a result does not promise a free
// place; only a line that cannot be measured gives none.
std::optional<std::tuple<double, double, double>>
LabelCollisionIndex::find_free_on_line(const Geometry& line, const std::string& text,
                                       double text_height) {
    // The middle is preferred, then places ever further out on alternating sides.
    for (const double fraction : {0.5, 0.35, 0.65, 0.2, 0.8, 0.1, 0.9}) {
        try {
            const kal::geom::Coord at = line.interpolate_normalized(fraction).coords().at(0);
            const double angle = line_angle_at_point(line, fraction);
            if (!has_collision(at.x, at.y, text, text_height, {angle, {}})) {
                return std::tuple{at.x, at.y, angle};
            }
        } catch (const std::exception&) {
            // this place cannot be worked out; the next one is tried
        }
    }
    try {
        const kal::geom::Coord middle = line.interpolate_normalized(0.5).coords().at(0);
        return std::tuple{middle.x, middle.y, line_angle_at_point(line, 0.5)};
    } catch (const std::exception&) {
        // Not even the middle can be worked out: the line offers no place.
        return std::nullopt;
    }
}

} // namespace kal::sketchboard::window_cutter
