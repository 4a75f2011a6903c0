/*
 * Gives drawing entities their identity, copying and lazily computed extents, and offers the
 * colour lookup and the module object. An extent is gathered point by point from the geometry
 * fields, with arcs contributing their outermost points and block insertions transforming the
 * boxes of their children. The result stays cached in the entity until it is invalidated, so code
 * that changes geometry must invalidate before asking again. Copies and moves carry the cached box
 * along with the fields, while the serial stays tied to the object.
 */
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <optional>
#include <utility>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/value/py.hpp"
#include "host/sheet_items/sheet_items.hpp"

namespace kal::host::sheet_items {

namespace {

// fetch_add returns the old count, so the added 1 makes the first serial 1 and leaves 0 unused.
// Relaxed order is enough because only uniqueness matters; no other data is published through the
// counter.
std::uint64_t next_serial() {
    static std::atomic<std::uint64_t> counter{0};
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

// Grows a box from points and stays empty until the first finite one arrives, so "no geometry"
// differs from a box at the origin. One non-finite coordinate drops the whole point.
class Extent {
public:
    void add(double x, double y) {
        if (!std::isfinite(x) || !std::isfinite(y)) {
            return;
        }
        if (!m_box) {
            m_box = BBox{x, y, x, y};
            return;
        }
        m_box->min_x = std::min(m_box->min_x, x);
        m_box->min_y = std::min(m_box->min_y, y);
        m_box->max_x = std::max(m_box->max_x, x);
        m_box->max_y = std::max(m_box->max_y, y);
    }
    void add(const Point& point) { add(point.first, point.second); }
    void add_circle(const Point& centre, double radius) {
        add(centre.first - radius, centre.second - radius);
        add(centre.first + radius, centre.second + radius);
    }
    const std::optional<BBox>& box() const { return m_box; }

private:
    std::optional<BBox> m_box;
};

/// The arc of a bulged segment: its axis-extreme points that lie on the arc.
void add_bulged_segment(Extent& extent, const Point& start, const Point& end, double bulge) {
    const double dx = end.first - start.first;
    const double dy = end.second - start.second;
    const double chord = std::hypot(dx, dy);
    // The negated comparison also catches a NaN chord. A straight or zero-length segment adds
    // nothing here, since compute_bbox adds the end points itself.
    if (bulge == 0.0 || !std::isfinite(bulge) || !(chord > 0.0)) {
        return;
    }
    // The bulge is the tangent of a quarter of the sweep. From (0,0) to (2,0) with bulge 1, the
    // chord is 2, sagitta and radius are both 1, and the centre is (1,0). The sweep is pi from
    // start angle pi, so the arc passes (1,-1) and the box reaches down to y = -1.
    const double sagitta = std::fabs(bulge) * chord / 2.0;
    const double radius = chord * (1.0 + bulge * bulge) / (4.0 * std::fabs(bulge));
    // The centre lies left of the chord for a counter-clockwise (positive) bulge
    // up to a half circle and moves to the other side beyond it.
    const double side = bulge > 0.0 ? 1.0 : -1.0;
    const double nx = -dy / chord;
    const double ny = dx / chord;
    // radius - sagitta turns negative once |bulge| exceeds 1, and that sign alone carries the
    // centre across the chord.
    const double cx = (start.first + end.first) / 2.0 + side * nx * (radius - sagitta);
    const double cy = (start.second + end.second) / 2.0 + side * ny * (radius - sagitta);
    const double start_angle = std::atan2(start.second - cy, start.first - cx);
    const double sweep = 4.0 * std::atan(bulge);
    const double two_pi = 2.0 * std::numbers::pi;
    for (int quadrant = 0; quadrant < 4; ++quadrant) {
        const double angle = quadrant * std::numbers::pi / 2.0;
        // How far along the sweep's direction the axis angle lies from the start.
        double offset = sweep > 0.0 ? angle - start_angle : start_angle - angle;
        // Wraps the offset into one turn from 0 to two pi, so it can be compared with the sweep in
        // either direction.
        offset = offset - two_pi * std::floor(offset / two_pi);
        if (offset <= std::fabs(sweep)) {
            extent.add(cx + radius * std::cos(angle), cy + radius * std::sin(angle));
        }
    }
}

std::optional<Point> point_of(const Value& value) {
    if (!value.is_sequence() || value.size() < 2 || !value.at(0).is_number() ||
        !value.at(1).is_number()) {
        return std::nullopt;
    }
    return Point{value.at(0).as_float(), value.at(1).as_float()};
}

// Loops or points of the wrong shape are skipped without an error, and a null value adds nothing.
// Only the listed points count.
void add_hatch_loops(Extent& extent, const Value& loops) {
    if (!loops.is_sequence()) {
        return;
    }
    for (const Value& loop : loops) {
        const Value* points = loop.is_map() ? loop.find("points") : nullptr;
        if (points == nullptr || !points->is_sequence()) {
            continue;
        }
        for (const Value& item : *points) {
            if (const auto point = point_of(item)) {
                extent.add(*point);
            }
        }
    }
}

// The order is scale, rotate, then move. With scales 2, rotation 90 and insertion point (10,5),
// local (1,0) becomes (2,0), then (0,2), then (10,7).
Point place_in_block(const DxfEntity& insert, const Point& local) {
    const Point origin = insert.points.empty() ? Point{0.0, 0.0} : insert.points.front();
    const double angle = insert.block_rotation * std::numbers::pi / 180.0;
    const double x = local.first * insert.block_scale_x;
    const double y = local.second * insert.block_scale_y;
    return {origin.first + x * std::cos(angle) - y * std::sin(angle),
            origin.second + x * std::sin(angle) + y * std::cos(angle)};
}

std::optional<BBox> compute_bbox(const DxfEntity& entity) {
    Extent extent;
    const bool round = entity.entity_type == "CIRCLE" || entity.entity_type == "ARC";
    if (round && !entity.points.empty()) {
        extent.add_circle(entity.points.front(), std::fabs(entity.radius));
    }
    if (entity.entity_type == "ELLIPSE") {
        // The circle of the major radius ignores ratio and parameters, so the box may be larger
        // than the ellipse drawn.
        const double major =
            std::hypot(entity.ellipse_major_axis.first, entity.ellipse_major_axis.second);
        extent.add_circle(entity.ellipse_center, major);
    }
    if (entity.entity_type == "INSERT" && !entity.children.empty()) {
        if (!entity.points.empty()) {
            extent.add(entity.points.front());
        }
        // Nested insertions work because child->bbox() comes back here for the child. All four
        // corners are needed: after a rotation, two opposite ones no longer bound the box. The
        // child's own box is cached too, so changing a child's geometry means invalidating both
        // the child and the insertions that hold it.
        for (const EntityPtr& child : entity.children) {
            if (!child) {
                continue;
            }
            if (const auto box = child->bbox()) {
                extent.add(place_in_block(entity, {box->min_x, box->min_y}));
                extent.add(place_in_block(entity, {box->min_x, box->max_y}));
                extent.add(place_in_block(entity, {box->max_x, box->min_y}));
                extent.add(place_in_block(entity, {box->max_x, box->max_y}));
            }
        }
        return extent.box();
    }
    for (const Point& point : entity.points) {
        extent.add(point);
    }
    const std::size_t count = entity.points.size();
    // The last point's bulge describes the closing segment and counts only on a closed outline:
    // with three points, bulge 2 runs from points[2] back to points[0]. Surplus bulges are
    // ignored.
    for (std::size_t i = 0; i < entity.bulges.size() && count > 1; ++i) {
        if (i + 1 < count) {
            add_bulged_segment(extent, entity.points[i], entity.points[i + 1], entity.bulges[i]);
        } else if (i + 1 == count && entity.is_closed) {
            add_bulged_segment(extent, entity.points[i], entity.points[0], entity.bulges[i]);
        }
    }
    add_hatch_loops(extent, entity.hatch_loops);
    return extent.box();
}

} // namespace

DxfEntity::DxfEntity() : m_serial(next_serial()) {}

// The enable_shared_from_this base starts fresh, because the copy has its own owners. `children`
// still points at the same entities here; clone() is what separates them.
DxfEntity::DxfEntity(const DxfEntity& other)
    : DxfEntityFields(other), std::enable_shared_from_this<DxfEntity>(), m_serial(next_serial()),
      m_cached_bbox(other.m_cached_bbox), m_bbox_dirty(other.m_bbox_dirty) {}

DxfEntity::DxfEntity(DxfEntity&& other) noexcept
    : DxfEntityFields(std::move(other)), std::enable_shared_from_this<DxfEntity>(),
      m_serial(next_serial()), m_cached_bbox(other.m_cached_bbox),
      m_bbox_dirty(other.m_bbox_dirty) {
    // The source has lost its fields, so its old box no longer describes it. Moving the base part
    // leaves the cache members readable until this point.
    other.invalidate_bbox();
}

DxfEntity& DxfEntity::operator=(const DxfEntity& other) {
    if (this != &other) {
        // Only the field base is assigned, which keeps the target's serial and the pointers to it
        // valid.
        DxfEntityFields::operator=(other);
        m_cached_bbox = other.m_cached_bbox;
        m_bbox_dirty = other.m_bbox_dirty;
    }
    return *this;
}

DxfEntity& DxfEntity::operator=(DxfEntity&& other) noexcept {
    if (this != &other) {
        DxfEntityFields::operator=(std::move(other));
        m_cached_bbox = other.m_cached_bbox;
        m_bbox_dirty = other.m_bbox_dirty;
        other.invalidate_bbox();
    }
    return *this;
}

EntityPtr DxfEntity::clone() const {
    // The parent takes its serial before its children do, and renew_serials() must keep that same
    // order. The copy first shares the children, then the loop replaces each with its own clone.
    // The children must not form a cycle, or the recursion would not end.
    auto copy = std::make_shared<DxfEntity>(*this);
    for (EntityPtr& child : copy->children) {
        if (child) {
            child = child->clone();
        }
    }
    return copy;
}

void DxfEntity::renew_serials() noexcept {
    m_serial = next_serial();
    // Children are changed in place, so other holders of the same child see its new serial.
    for (const EntityPtr& child : children) {
        if (child) {
            child->renew_serials();
        }
    }
}

std::optional<BBox> DxfEntity::bbox() const {
    // A separate flag is needed because nullopt is itself a valid cached answer. This const method
    // writes the cache, so threads sharing an entity need a lock around it.
    if (m_bbox_dirty) {
        m_cached_bbox = compute_bbox(*this);
        m_bbox_dirty = false;
    }
    return m_cached_bbox;
}

void DxfEntity::invalidate_bbox() noexcept {
    m_bbox_dirty = true;
    m_cached_bbox.reset();
}

EntityPtr make_entity() { return std::make_shared<DxfEntity>(); }

std::optional<Rgb> aci_rgb(int index) {
    if (index < 0 || index >= static_cast<int>(ACI_TO_RGB.size())) {
        return std::nullopt;
    }
    // The palette is filled so that an entry's position equals its index, which allows direct
    // access without a search.
    return ACI_TO_RGB[static_cast<std::size_t>(index)].rgb;
}

void Module::require(std::string_view name) const {
    if (!has(name)) {
        throw ImportError("cannot import name " + py::py_repr_text(name) + " from '" + MODULE_NAME +
                          "'");
    }
}

std::shared_ptr<Module> make_module() {
    auto module = std::make_shared<Module>();
    // Callers may erase a name from this set afterwards; require() then throws ImportError for it.
    module->names = {"DxfEntity", "ACI_TO_RGB"};
    return module;
}

std::shared_ptr<Module> register_standin() {
    auto module = make_module();
    plugin::Registry::instance().provide<Module>(MODULE_NAME, module);
    return module;
}

} // namespace kal::host::sheet_items
