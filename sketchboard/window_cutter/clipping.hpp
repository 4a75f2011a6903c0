#pragma once

// The cutting of drawing entities to a sheet extent: one entity at a time,
// the write-back of the pieces into clones of their entity, the direction
// and dash phase of cut lines, and the readable angle of text along a line.
//
// The input entity is never changed; every piece is a new clone.  All calls
// run on the caller's thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/geom/geometry.hpp"
#include "host/sheet_items/sheet_items.hpp"
#include "sketchboard/window_cutter/window_cutter.hpp"

namespace kal::sketchboard::window_cutter {

using EntityPtr = kal::host::sheet_items::EntityPtr;

// --- readable line angle -------------------------------------------------------

/// `line_angle_at_point`: the rotation (degrees, above -90 and up to 90) of
/// text running upright along the line at the fraction `normalized_dist` of
/// its length; 0 for a line shorter than 0.01.
double line_angle_at_point(const kal::geom::Geometry& line, double normalized_dist);

// --- fragment orientation and linetype phase -------------------------------------

/// A line a cut piece may come from: the line, the dash phase at its first
/// point, the length of the uncut source the phase counts along, and whether
/// that source was a closed ring.
struct SourceCandidate {
    kal::geom::Geometry line;
    double phase = 0.0;
    double source_length = 0.0;
    bool closed = false;
};

/// `fragment_source_candidates`: the references' lines, the source's own
/// line (not for a closed surface without drawn outline), the line of its
/// original points, its interior rings (current, then original) and its
/// boundary snapshot, in that order.
std::vector<SourceCandidate>
fragment_source_candidates(const Entity& source,
                           const std::vector<const Entity*>* references = nullptr);

/// `orient_fragment_and_store_phase`: the piece turned to run along the
/// line it was cut from, with the dash phase at its first point and the clip
/// context stored on `clone`.  A missing, empty or too short piece comes back
/// as it is and nothing is stored.
std::optional<kal::geom::Geometry>
orient_fragment_and_store_phase(const Entity& source, Entity& clone,
                                std::optional<kal::geom::Geometry> fragment,
                                const std::vector<const Entity*>* references = nullptr);

// --- write-back of pieces ----------------------------------------------------------

/// `store_line_geometry`: the line as the entity's open LWPOLYLINE vertices.
void store_line_geometry(Entity& entity, const kal::geom::Geometry& line);
/// `store_hatch_polygon_geometry`: the polygon as a HATCH with its loops.
void store_hatch_polygon_geometry(Entity& entity, const kal::geom::Geometry& polygon);
/// `store_solid_polygon_geometry`: a SOLID of at most four corners without
/// holes, else a solid-filled HATCH.
void store_solid_polygon_geometry(Entity& entity, const kal::geom::Geometry& polygon);
/// `solid_polygon_parts`: the polygon itself when a SOLID can hold it, else
/// its triangles when they cover it; empty when no such split exists.
std::vector<kal::geom::Geometry> solid_polygon_parts(const kal::geom::Geometry& polygon);

// --- clipping of one entity ------------------------------------------------------------

/// One member line of a multicurve with the position of its member among
/// the entity's stored members.
struct CurveMemberLine {
    std::size_t member = 0;
    kal::geom::Geometry line;
};

/// The usable member lines of a multicurve entity with their member
/// positions (the lines of `gml_multicurve_lines`, in the same order).
std::vector<CurveMemberLine> gml_curve_member_lines(const Entity& entity);

/// `clip_multicurve_entity`: the pieces of each member inside the extent,
/// the lead piece first and the others as its member decorations, each
/// piece's rebuilt member record typed after its own member.
std::vector<EntityPtr> clip_multicurve_entity(const Entity& entity,
                                              const kal::geom::Geometry& extent,
                                              const std::vector<CurveMemberLine>& member_lines);

/// `is_point_symbol_circle`: a CIRCLE that stands for a point symbol.
bool is_point_symbol_circle(const Entity& entity);

/// `clip_entity`: the pieces of the entity inside the extent, as new clones.
std::vector<EntityPtr> clip_entity(const Entity& entity, const kal::geom::Geometry& extent);

} // namespace kal::sketchboard::window_cutter

namespace kal::sketchboard::window_cutter {

// --- outlines of cut surfaces ---------------------------------------------------------

/// `source_boundary_geometry`: the boundary the surface had before any cut
/// (its snapshot, the carrier's, the earlier outlines, its polygon or its
/// original points), written as a snapshot on the carrier; nothing when
/// none is found.
std::optional<kal::geom::Geometry>
source_boundary_geometry(const Entity& source, Entity& carrier,
                         const std::vector<const Entity*>* prior_outlines = nullptr);

/// `remove_extent_boundary_segments`: the line parts of the geometry
/// without the segments that run along the extent's boundary.
kal::geom::Geometry remove_extent_boundary_segments(const kal::geom::Geometry& geometry,
                                                    const kal::geom::Geometry& extent);

/// `find_containing_polygon`: the first pair whose polygon strictly contains the point.
const std::pair<kal::geom::Geometry, EntityPtr>*
find_containing_polygon(const kal::geom::Geometry& point,
                        const std::vector<std::pair<kal::geom::Geometry, EntityPtr>>& polygons);

/// `create_clipped_surface_outlines`: the outline decorations of one cut
/// piece (`carrier`) of a surface whose edge it does not draw itself.
std::vector<EntityPtr>
create_clipped_surface_outlines(const Entity& source, const EntityPtr& carrier,
                                const kal::geom::Geometry& extent,
                                const std::vector<const Entity*>* prior_outlines = nullptr);

} // namespace kal::sketchboard::window_cutter

namespace kal::sketchboard::window_cutter {

// --- cartographic activity (shared with the decluttering) ---------------------------------

/// `is_technical_extent_entity`: an extent drawn for the work itself
/// (role "clip_extent", or a technical extent layer unless the role is "work_extent").
bool is_technical_extent_entity(const Entity& entity);
/// `is_active_for_cartography`: visible, not deleted, historical or
/// missing its status, and not ended.
bool is_active_for_cartography(const Entity* entity);

// --- decorations of cut surfaces ---------------------------------------------------------

/// `original_surface_clone_for_presentation`: the uncut surface rebuilt
/// from its recorded ring and attributes, or nothing.
EntityPtr original_surface_clone_for_presentation(const Entity& source);

/// The geometries of parent pieces (and the pieces grown by
/// `relation_buffer`), converted once per cut and kept by entity serial.
struct ParentGeometryCache {
    struct Entry {
        std::optional<kal::geom::Geometry> geometry;
        std::optional<kal::geom::Geometry> grown;
    };
    std::map<std::uint64_t, Entry> entries;
    /// The entry of a piece, converting it on first use.
    const Entry& of(const Entity& piece);
};

/// `regenerate_legacy_clipped_surface_decorations`: for an earlier cut
/// piece of a regenerable surface, its decorations drawn again from the
/// uncut surface and cut to the piece inside the extent; `first` false when
/// nothing was done.
std::pair<bool, std::vector<EntityPtr>> regenerate_legacy_clipped_surface_decorations(
    const Entity& source, const std::vector<EntityPtr>& parent_clones,
    const kal::geom::Geometry& extent, int drawing_scale, ParentGeometryCache* cache = nullptr);

/// `match_parent_fragment`: the parent piece a decoration piece belongs to,
/// or nothing for an empty list.
/// With a cache, each parent piece is converted once for all its decorations.
EntityPtr match_parent_fragment(const Entity& decoration,
                                const std::vector<EntityPtr>& parent_clones,
                                ParentGeometryCache* cache = nullptr);

// --- overhead-line spans ---------------------------------------------------------------

/// The span context of one overhead axis for one call: its path, the
/// cumulative lengths along it, where its first point stands on the base
/// axis and which way it runs there, and the base fields of its span record.
struct OverheadSpanContext {
    std::vector<std::pair<double, double>> path_points;
    std::vector<double> cumulative;
    double station_origin = 0.0;
    double station_orientation = 1.0;
    kal::Value base;
};
/// The span contexts of the drawing's overhead axes, by entity serial.
using OverheadSpanContexts = std::map<std::uint64_t, OverheadSpanContext>;

/// `is_existing_overhead_span_axis`: an existing overhead power or
/// telecommunication line that may carry a span record.
bool is_existing_overhead_span_axis(const Entity* entity);

/// `build_overhead_span_clip_contexts`: one span record per overhead line
/// whose ends both stand at a pole.
OverheadSpanContexts build_overhead_span_clip_contexts(const std::vector<EntityPtr>& entities);
/// `attach_overhead_span_clip_context`: records on a copy or piece of a
/// line the span record of its source.
void attach_overhead_span_clip_context(const Entity& source, Entity& clone,
                                       const OverheadSpanContexts& contexts);

// --- the driver ----------------------------------------------------------------------

/// `classify_and_clip`: for every entity of the drawing, kept whole, cut to
/// the extent or removed.  `first`: the entities made during the call;
/// `second`: the input entities (or compound parts) that did not survive.
/// ClipCancelled when `is_cancelled` answers true; the input is never changed.
std::pair<std::vector<EntityPtr>, std::vector<EntityPtr>>
classify_and_clip(const std::vector<EntityPtr>& entities, const kal::geom::Geometry& extent,
                  int drawing_scale = 500, const std::function<bool()>& is_cancelled = {});

} // namespace kal::sketchboard::window_cutter

namespace kal::sketchboard::window_cutter {

// --- label text, height and colour of register objects ------------------------------------

/// `reconstruct_label_text`: the label text of an object from its code and
/// register attributes, or nothing when the object has no label.
std::optional<std::string> reconstruct_label_text(const std::string& gml_code,
                                                  const kal::Value& gml_attributes);
/// `get_label_text_height`: the label height of a code at a drawing scale
/// (sketchboard.map_ratio's label_scale_factor, bound at each call).
double get_label_text_height(const std::string& gml_code, int drawing_scale = 500);
/// `get_label_aci_color`: the label colour index of a code.
int get_label_aci_color(const std::string& gml_code);
/// `is_line_code`: whether the code is that of a linear object.
bool is_line_code(const std::string& gml_code);

} // namespace kal::sketchboard::window_cutter

#include "sketchboard/window_cutter/options.hpp"
#include "sketchboard/window_cutter/records.hpp"

namespace kal::sketchboard::window_cutter {

// --- label placement services (shared with the decluttering) ---------------------------------

/// `surface_label_texts_match`: both texts non-empty and equal after white
/// space is folded (for "EGDE" only the part after the last point counts).
bool surface_label_texts_match(const std::string& code, const std::string& text,
                               const std::string& expected);
/// `generated_label_color`: the colour of a label generated for the parent.
int generated_label_color(const Entity& parent, const GeneratedLabelColorOptions& options = {});
/// `find_surface_label_placement`: a free insert point in the polygon and
/// the rotation used, or nothing.
std::optional<std::pair<std::pair<double, double>, double>>
find_surface_label_placement(const kal::geom::Geometry& polygon, const std::string& text,
                             double text_height,
                             const FindSurfaceLabelPlacementOptions& options = {});

// --- source labels of cut objects --------------------------------------------------------

/// `clip_label_parent_gml_id`: the parent's gml:id, possibly empty.
std::string clip_label_parent_gml_id(const Entity& parent);

/// The labels of the drawing by the parent identifiers they carry: kind
/// ("local" or "gml") and identifier to labels, in list order.
using SourceLabelIndex = std::map<std::pair<std::string, std::string>, std::vector<const Entity*>>;

/// The active labels of the drawing under the parent they name: ("local", its
/// "label_parent_local_id" or own lokalnyId) and ("gml", its "label_parent_gml_id"), in list order.
SourceLabelIndex index_clip_source_labels(const std::vector<EntityPtr>& entities);
/// `clip_source_labels`: the labels of one parent, by local id before gml:id, each once.
std::vector<const Entity*> clip_source_labels(const Entity& parent, const SourceLabelIndex& index);
/// `clip_label_style_source`: the label with this text, else the first; nothing for none.
const Entity* clip_label_style_source(const std::string& text,
                                      const std::vector<const Entity*>& source_labels);
/// `source_label_height`: a positive finite height of the style source, or nothing.
std::optional<double> source_label_height(const Entity* style_source);
/// `clip_label_text_height`: the style source's height, else the code's.
double clip_label_text_height(const Entity* style_source, const std::string& gml_code,
                              int drawing_scale);
/// `inherit_clip_label_style`: the parent links and the style of the chosen source label.
void inherit_clip_label_style(Entity& label, const Entity& parent,
                              const std::vector<const Entity*>& source_labels);

// --- label suggestions -------------------------------------------------------------------

/// `analyze_labels`: new labels for kept objects whose labels the cut
/// removed, each registered in the collision index when one is given.
std::vector<EntityPtr> analyze_labels(const std::vector<EntityPtr>& kept_entities,
                                      const std::vector<EntityPtr>& removed_entities,
                                      const kal::geom::Geometry& extent,
                                      const std::vector<EntityPtr>& all_original_entities,
                                      const AnalyzeLabelsOptions& options = {});

} // namespace kal::sketchboard::window_cutter

namespace kal::sketchboard::window_cutter {

// --- label collision index, placement and label colours ------------------------------------
// (the activity tests `is_technical_extent_entity` and `is_active_for_cartography`
// above, `check_cancel` and the two index classes of records.hpp belong here too)

/// `normalized_entity_status`: `gml_status` trimmed and lower-cased.
std::string normalized_entity_status(const Entity& entity);
/// `has_end_of_object`: a non-blank `gml_koniec_obiekt`, or a non-blank
/// attribute "koniecobiekt" (any letter case; the last spelling wins).
bool has_end_of_object(const Entity& entity);

/// `label_footprint`: the rectangle a text covers, 0.6 h per code point of
/// its longest line wide and h per line high, grown by 0.15 h on every side,
/// its lower left corner at the insert point, turned about that point.
kal::geom::Geometry label_footprint(double x, double y, const std::string& text, double text_height,
                                    const LabelFootprintOptions& options = {});

/// `is_line_label`: a label of a utility line ("SU" + one letter + "P",
/// "S" or "N") set in the middle of its line.
bool is_line_label(const Entity& entity);
/// `has_any_collision`: a collision with a stored label (other than
/// `ignore_owner`'s), else with the linework of `geometry_index` when given.
bool has_any_collision(double x, double y, const std::string& text, double text_height,
                       double rotation, LabelCollisionIndex& collision_index,
                       const HasAnyCollisionOptions& options = {});

/// `source_label_color_context`: the dominant explicit colour (1 to 255) of
/// the drawing's active labels by parent local id (`first`) and by label code
/// (`second`), both maps of text to integer; ties go to the smaller colour.
std::pair<kal::Value, kal::Value>
source_label_color_context(const std::vector<EntityPtr>& entities);

/// `surface_label_code`: the label's surface code by its own code, else by
/// its "<code>_OPIS" layer; empty when it has none.
std::string surface_label_code(const Entity& entity);

/// `label_footprint_in_geometry`: whether the geometry, grown by
/// `relation_buffer`, covers the label's footprint; false for a label
/// without points, a null or empty geometry, and any failure.
bool label_footprint_in_geometry(const Entity& label, const kal::geom::Geometry* geometry);

/// `upright_text_rotation`: the angle folded into (-90, 90] (a straight
/// down direction gives 90, anything within 1e-09 of 0 gives 0).
double upright_text_rotation(double angle);
/// `klasouzytek_rotation_candidates`: 0.0, then the upright directions of
/// the polygon's minimum rotated rectangle (long sides first), then, when
/// asked, the 5-degree grid from -85 to 90; one angle per text direction.
std::vector<double>
klasouzytek_rotation_candidates(const kal::geom::Geometry& polygon,
                                const KlasouzytekRotationCandidatesOptions& options = {});
/// `polygon_edge_rotation_candidates`: the upright directions of the edges
/// of the polygon's exterior ring in ring order, one per text direction;
/// empty for anything without an exterior ring.
std::vector<double> polygon_edge_rotation_candidates(const kal::geom::Geometry& polygon);

} // namespace kal::sketchboard::window_cutter
