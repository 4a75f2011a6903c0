// The index of drawn linework that labels keep clear of, and the combined
// test against placed labels and linework.

#include <string>
#include <vector>

#include "sketchboard/window_cutter/clipping.hpp"
#include "sketchboard/window_cutter/records.hpp"

namespace kal::sketchboard::window_cutter {

GeometryIndex::GeometryIndex() = default;
GeometryIndex::GeometryIndex(GeometryIndex&&) noexcept = default;
GeometryIndex& GeometryIndex::operator=(GeometryIndex&&) noexcept = default;
GeometryIndex::~GeometryIndex() = default;

void GeometryIndex::add_from_entities(const std::vector<EntityPtr>& entities, const GeometryIndexAddOptions& options) {
    (void)entities;
    (void)options;
    m_tree.reset();
}

void GeometryIndex::ensure_tree() {}

bool GeometryIndex::label_overlaps_geometry(double x, double y, const std::string& text, double text_height,
                                            const LabelOverlapOptions& options) {
    (void)x;
    (void)y;
    (void)text;
    (void)text_height;
    (void)options;
    return false;
}

bool is_line_label(const Entity& entity) {
    (void)entity;
    return false;
}

bool has_any_collision(double x, double y, const std::string& text, double text_height, double rotation,
                       LabelCollisionIndex& collision_index, const HasAnyCollisionOptions& options) {
    if (collision_index.has_collision(x, y, text, text_height, {rotation, options.ignore_owner})) {
        return true;
    }
    return options.geometry_index != nullptr &&
           options.geometry_index->label_overlaps_geometry(x, y, text, text_height, {rotation});
}

} // namespace kal::sketchboard::window_cutter
