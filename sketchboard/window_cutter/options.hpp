#pragma once

// The options of the module's operations that take parameters with
// defaults or by name: each struct carries the defaults the operation has
// when the caller leaves the parameter out.  A parameter that may be absent
// is an empty optional, a null pointer, an empty callback or a None value.
// The operations themselves are declared with the clipping engine, the
// decluttering and the land-use labels.

#include <functional>
#include <optional>
#include <set>
#include <string>

#include "common/geom/geometry.hpp"
#include "common/value/value.hpp"
#include "sketchboard/window_cutter/records.hpp"

namespace kal::sketchboard::window_cutter {

/// The drawing scale denominator the operations assume when none is given.
inline constexpr int DEFAULT_CLIP_DRAWING_SCALE = 500;

/// A cancellation poll (see check_cancel).
using CancelCallback = std::function<bool()>;
/// The decluttering's progress: (label index, labels considered).
using DeclutterProgress = std::function<void(long long done, long long total)>;
/// The clip pipeline's progress: (text, percent).
using ClipProgressCallback = std::function<void(const std::string& text, int percent)>;

/// Options of `label_footprint`.
struct LabelFootprintOptions {
    double rotation_deg = 0.0;
};

/// Options of `has_any_collision` (the collision index itself is required).
struct HasAnyCollisionOptions {
    GeometryIndex* geometry_index = nullptr;
    FootprintOwner ignore_owner{};
};

/// Options of `generated_label_color`; the colour maps (text to colour
/// index) are None when absent.
struct GeneratedLabelColorOptions {
    kal::Value colors_by_parent{};
    kal::Value colors_by_code{};
    /// By name only.
    bool prefer_code_presentation = false;
};

/// Options of `remove_egib_contour_labels`.
struct RemoveEgibContourLabelsOptions {
    LabelCollisionIndex* collision_index = nullptr;
};

/// Options of `position_inside_surface_polygon`.
struct PositionInsideSurfacePolygonOptions {
    LabelCollisionIndex* collision_index = nullptr;
};

/// Options of `normalize_surface_labels_to_polygons` (all by name only).
struct NormalizeSurfaceLabelsOptions {
    bool remove_generated_klasouzytki = false;
    LabelCollisionIndex* collision_index = nullptr;
    bool clone_on_move = true;
    bool remove_orphans = true;
    /// The statuses whose labels are enforced; absent: every label.
    std::optional<std::set<std::string>> enforce_statuses{};
};

/// Options of `find_surface_label_placement`.
struct FindSurfaceLabelPlacementOptions {
    double rotation = 0.0;
    LabelCollisionIndex* collision_index = nullptr;
    /// By name only.
    bool rotate_to_fit = false;
};

/// Options of `find_pos_outside_extent`.
struct FindPosOutsideExtentOptions {
    GeometryIndex* geometry_index = nullptr;
};

/// Options of `declutter_labels`.
struct DeclutterLabelsOptions {
    DeclutterProgress progress{};
};

/// Options of `find_free_in_polygon_with_geom`.
struct FindFreeInPolygonWithGeomOptions {
    double rotation = 0.0;
};

/// Options of `fragment_source_candidates`; `references` is None when absent.
struct FragmentSourceCandidatesOptions {
    kal::Value references{};
};

/// Options of `orient_fragment_and_store_phase` (`references` by name only, None when absent).
struct OrientFragmentOptions {
    kal::Value references{};
};

/// Options of `source_boundary_geometry` and `create_clipped_surface_outlines`;
/// `prior_outlines` is None when absent.
struct SourceBoundaryOptions {
    kal::Value prior_outlines{};
};

/// Options of `classify_and_clip`.
struct ClassifyAndClipOptions {
    int drawing_scale = DEFAULT_CLIP_DRAWING_SCALE;
    CancelCallback is_cancelled{};
};

/// Options of `get_label_text_height`.
struct LabelTextHeightOptions {
    int drawing_scale = DEFAULT_CLIP_DRAWING_SCALE;
};

/// Options of `analyze_labels`; the code set and colour maps are None when absent.
struct AnalyzeLabelsOptions {
    LabelCollisionIndex* collision_index = nullptr;
    int drawing_scale = DEFAULT_CLIP_DRAWING_SCALE;
    kal::Value skip_label_codes{};
    kal::Value label_colors_by_parent{};
    kal::Value label_colors_by_code{};
    /// Polled (check_cancel) at the first and every 64th entity of each pass.
    CancelCallback is_cancelled{};
};

/// Options of `polygon_fragments` and `intersect_fragments_with_polygons`.
struct PolygonFragmentsOptions {
    double min_area = 0.01;
};

/// Options of `klasouzytek_rotation_candidates`.
struct KlasouzytekRotationCandidatesOptions {
    /// By name only.
    bool include_angle_grid = false;
};

/// Options of `build_klasouzytek_groups`.
struct BuildKlasouzytekGroupsOptions {
    CancelCallback is_cancelled{};
};

/// Options of `map_existing_klasouzytek_labels`.
struct MapExistingKlasouzytekLabelsOptions {
    /// By name only.
    bool allow_partial = false;
};

/// Options of `generated_klasouzytek_color`; the colour maps are None when absent.
struct GeneratedKlasouzytekColorOptions {
    kal::Value colors_by_parent{};
    kal::Value colors_by_code{};
};

} // namespace kal::sketchboard::window_cutter
