#pragma once

// The stages of the legibility pass and the names the module binds.

#if !defined(KAL_INSIDE_SHEET_DECLUTTER) && !defined(KAL_INSIDE_BENCH)
#error "for kal_sheet_declutter and its tests and bench/ only (docs/layout.md)"
#endif

#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/core/log.hpp"
#include "common/geom/geometry.hpp"
#include "common/value/value.hpp"
#include "host/sheet_items/sheet_items.hpp"
#include "sketchboard/sheet_declutter/sheet_declutter.hpp"
#include "sketchboard/window_cutter/detail/bound_by_name.hpp"
#include "sketchboard/window_cutter/records.hpp"
#include "sketchboard/window_cutter/tables.hpp"

namespace kal::sketchboard::sheet_declutter::detail {

using Entity = kal::host::sheet_items::DxfEntity;
using kal::sketchboard::window_cutter::CodeSet;
using kal::sketchboard::window_cutter::LabelCollisionIndex;

// --- loading ----------------------------------------------------------------------

/// The names bound when the module loads.
struct Bindings {
    /// The eleven names of window_cutter, each set.
    kal::sketchboard::window_cutter::ModuleApi cutter;
    /// `CODE_TO_GEOMETRY` of sketchboard.feature_code_tables.
    const std::unordered_map<std::string, std::string>* CODE_TO_GEOMETRY = nullptr;
};

/// The bindings, loading the module first when needed.
const Bindings& bound();

/// `log`: the module's logger.
const kal::log::Logger& log();

// --- object classification ----------------------------------------------------------

/// `SKIP_LABEL_CODES`: codes the pass never labels, besides `NO_LABEL_CODES`.
const CodeSet& SKIP_LABEL_CODES();

/// `ObjectInfo`: one object to label, with its placement once placed.
struct ObjectInfo {
    std::string gml_local_id;
    std::string gml_code;
    /// The first entity's register attributes (shared, not copied), or a new empty map.
    kal::Value gml_attributes;
    std::string geometry_type;
    kal::geom::Geometry shapely_geom;
    std::vector<EntityPtr> entities;
    std::string label_text;
    double label_height = 0.0;
    int label_color = 0;
    std::string label_valign = "baseline";
    double placed_x = 0.0;
    double placed_y = 0.0;
    double placed_rotation = 0.0;
    bool placed = false;
    bool has_collision = false;
    /// The label entity made when the label is placed: it owns the label's
    /// footprint in the collision index, so that a stage retiring the label
    /// by identity can take its footprint out too.
    EntityPtr label_entity{};
};

/// `classify_objects`: one record per object that carried a label, in the
/// order of each object's first entity.
std::vector<ObjectInfo> classify_objects(const std::vector<EntityPtr>& entities, int drawing_scale,
                                         const std::vector<EntityPtr>& old_labels);
/// `deduplicate_objects`: the records kept, group by group, largest first
/// (moved over unchanged; the records are move-only, as their geometry is).
std::vector<ObjectInfo> deduplicate_objects(std::vector<ObjectInfo> objects);

// The helpers of the classification.

/// The labelled-object set: the local identifiers of the objects that an
/// old label of their code marks (one object per label, first in entity order).
std::unordered_set<std::string> build_labeled_lids(const std::vector<EntityPtr>& old_labels,
                                                   const std::vector<EntityPtr>& geometry_entities);
/// `determine_geometry_type`: "point", "line", "polygon" or the code table's kind.
std::string determine_geometry_type(const Entity& entity);
/// `build_merged_geometry`: the union of the entities' geometries, or nothing
/// (`geom_type` does not change the result).
std::optional<kal::geom::Geometry> build_merged_geometry(const std::vector<EntityPtr>& entities,
                                                         const std::string& geom_type);
/// `geom_size`: the area when there is one, else the length; 0.0 when unreadable.
double geom_size(const kal::geom::Geometry& geom);

// --- label placement ----------------------------------------------------------------

/// `find_label_pos_in_polygon`: (x, y, fits) or nothing.
std::optional<std::tuple<double, double, bool>>
find_label_pos_in_polygon(const kal::geom::Geometry& polygon, const std::string& text,
                          double text_height, double rotation,
                          LabelCollisionIndex& collision_index);
/// Whether the footprint of the label at (x, y) lies wholly inside the polygon; false when the test
/// fails.
bool footprint_fits_in_polygon(double x, double y, const std::string& text, double text_height,
                               double rotation, const kal::geom::Geometry& polygon);
/// `longest_edge_angle`: degrees in [-90, 90].
double longest_edge_angle(const kal::geom::Geometry& poly);

/// `place_labels_vector`: places every label (polygons, lines, points),
/// registering each in the index under its label entity; returns `objects`.
std::vector<ObjectInfo>& place_labels_vector(std::vector<ObjectInfo>& objects,
                                             LabelCollisionIndex& collision_index);

// --- label entities ---------------------------------------------------------------------

/// The TEXT entity of a placed object's label.
EntityPtr make_label_entity(const ObjectInfo& object);
/// `shorten_egde_labels`: parcel numbers cut to the part after the last dot, in place.
void shorten_egde_labels(std::vector<EntityPtr>& entities);
/// `separate_geometry_labels`: (geometry, old labels, preserved labels).
std::tuple<std::vector<EntityPtr>, std::vector<EntityPtr>, std::vector<EntityPtr>>
separate_geometry_labels(const std::vector<EntityPtr>& entities);
/// `build_label_entities`: the label entity of every placed object, in order.
std::vector<EntityPtr> build_label_entities(const std::vector<ObjectInfo>& objects);

// --- label placement: tables ------------------------------------------------------------

/// `BUILDING_CODES`: the codes whose polygons are labelled along their longest edge.
const CodeSet& BUILDING_CODES();

/// One row of `OFFSETS_8DIR`: a direction's name and its multipliers of the offset.
struct Offset8Dir {
    const char* name;
    int dx;
    int dy;
};

/// `OFFSETS_8DIR`: the point-label directions, in the order they are tried.
inline constexpr Offset8Dir OFFSETS_8DIR[] = {
    {"NE", 1, 1}, {"N", 0, 1},    {"E", 1, 0},  {"SE", 1, -1},
    {"S", 0, -1}, {"SW", -1, -1}, {"W", -1, 0}, {"NW", -1, 1},
};

} // namespace kal::sketchboard::sheet_declutter::detail
