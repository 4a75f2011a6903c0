#pragma once

// The label texts of the exported objects and the matching of label
// entities to them: eligibility, scores and pre-assignment, label
// presentation changes, label collection and orphan relinking, the labels of
// split closed originals.

#if !defined(KAL_INSIDE_DELTA_PUBLISHER) && !defined(KAL_INSIDE_DELTA_PUBLISHER_TESTS) &&          \
    !defined(KAL_INSIDE_TOOLS) && !defined(KAL_INSIDE_BENCH)
#error                                                                                             \
    "for kal_delta_publisher and its tests, the tests that use its fixtures, tools/ and bench/ only (docs/layout.md)"
#endif

#include "sketchboard/delta_publisher/module_base.hpp"

namespace kal::sketchboard::delta_publisher::detail {

// --- label texts (labels.cpp) ----------------------------------------------------------------

/// `coerce_label_justification`
std::optional<std::int64_t> coerce_label_justification(const Value& value);
/// `label_justification_from_label_entity`
std::int64_t
label_justification_from_label_entity(const Entity& label_entity,
                                      std::optional<std::int64_t> fallback = std::nullopt);
/// `get_expected_label_text`: a failure to find or create the converter
/// reaches the caller; a failure of the text itself gives "".
std::string get_expected_label_text(const GMLObject& obj);
/// `last_identifier_token`
std::string last_identifier_token(const Value& value);
/// `label_candidate_code`
std::string label_candidate_code(const Entity& label_entity);
/// `is_rzedna_opis_entity`
bool is_rzedna_opis_entity(const Entity& ent);
/// `label_text_value`
std::string label_text_value(const Entity& label_entity);
/// `label_text_matches_expected`
bool label_text_matches_expected(const Value& info, const Entity& label_entity);
/// `requires_strict_label_text`
bool requires_strict_label_text(const Value& info);

// --- two-line elevation labels (elevation_labels.cpp) --------------------------------------------

/// `ges_rzedna_presentation_name`
std::string ges_rzedna_presentation_name(const Value& attrs);
/// `rzedna_text_width`
double rzedna_text_width(const std::string& text, double height);
/// `apply_ges_rzedna_pair_label`
void apply_ges_rzedna_pair_label(GMLObject& gml_obj, const Entity& label, const Value& attrs);

// --- label eligibility, match info, scoring and pre-assignment (label_matching.cpp) ----------

/// LabelMatchInfo: what the matching knows of one exported object.
struct LabelMatchInfo {
    /// The object's entity, held by identity.
    EntityPtr ent;
    /// The entity's `gml_code` as stored.
    std::string code;
    /// The points of the object's geometry, drawing axes.
    PointList src_pts;
    GeometryType geom_type = GeometryType::POINT;
    /// The stored `label_position`, northing first.
    std::optional<Point> stored_label_ne;
    std::string expected_label_text;
    /// {code, expected_label_text}: the record the text rules read.
    Value text_probe() const;
};
/// LabelMatchScore: compared element by element, the smaller the better.
using LabelMatchScore = std::array<double, 4>;
/// LabelMatchItem: one object of a batch.
struct LabelMatchItem {
    EntityPtr ent;
    std::optional<PointList> source_points;
    std::optional<Value> source_attrs;
};
/// The label assignment map: object entity (by identity) to its label.
using LabelAssignment = std::unordered_map<const Entity*, EntityPtr>;

/// Whether `local_id` occurs in `reference` bounded by "_" or the ends of
/// the text (a lokalnyId may hold "_" itself); never for an empty id.
bool local_id_occurs_in_reference(std::string_view reference, std::string_view local_id);
/// `label_can_represent_exported_entity`
bool label_can_represent_exported_entity(const LabelMatchInfo& info, const Entity& lbl);
/// `unlinked_label_matches_current_object`
bool unlinked_label_matches_current_object(const LabelMatchInfo& info, const Entity& lbl);
/// `label_entity_rotation_internal`
std::optional<double> label_entity_rotation_internal(const Entity& label_entity);
/// `entity_parent_gml_id_for_label`
std::string entity_parent_gml_id_for_label(const Entity& ent);
/// `ensure_label_parent_link`: replaces the label's attribute map.
void ensure_label_parent_link(const Entity& ent, Entity& label_entity);
/// `prepare_label_match_info`
std::optional<LabelMatchInfo>
prepare_label_match_info(const EntityPtr& ent,
                         const std::optional<PointList>& source_points = std::nullopt,
                         const std::optional<Value>& source_attrs = std::nullopt);
/// `compute_label_match_score`: nothing when the label cannot stand for the object.
std::optional<LabelMatchScore> compute_label_match_score(const LabelMatchInfo& info,
                                                         const Entity& lbl,
                                                         bool exact_text_only = false);
/// `match_current_label_entity`: null when no label fits.
EntityPtr match_current_label_entity(const EntityPtr& ent, const EntityList& label_entities,
                                     const PointList& src_pts, GeometryType geom_type,
                                     const Value& stored_label_ne = Value(),
                                     const std::string& expected_label_text = "");
/// `assign_label_group_greedy`
LabelAssignment assign_label_group_greedy(const std::vector<const LabelMatchInfo*>& infos,
                                          const EntityList& labels, bool exact_text_only = false);
/// `preassign_current_label_entities`
LabelAssignment preassign_current_label_entities(const std::vector<LabelMatchItem>& items,
                                                 const EntityList& label_entities);

// --- label presentation changes (label_presentation.cpp) ------------------------------------

/// `label_presentation_differs_from_entity`
bool label_presentation_differs_from_entity(const Entity& ent, const Entity& label_entity,
                                            double position_tolerance = 0.02,
                                            double rotation_tolerance = 1e-06);
/// `has_non_presentation_modified_change`
bool has_non_presentation_modified_change(const Entity& ent);
/// `label_entity_has_explicit_change`
bool label_entity_has_explicit_change(const Entity& label_entity);
/// `history_entry_changes_label_presentation`
bool history_entry_changes_label_presentation(const Value& entry);
/// `should_promote_presentation_label_change`
bool should_promote_presentation_label_change(const Entity& ent, const Entity& label_entity);
/// `deleted_source_label_ids_by_parent`
DeletedSourceLabelIds deleted_source_label_ids_by_parent(const EntityList& entities);
/// `label_entities_by_baza`: register key -> its labels, in the order of the keys given.
using LabelMap = std::vector<std::pair<std::string, EntityList>>;
/// `apply_presentation_label_changes_for_export`: the objects marked, in entity order.
EntityList apply_presentation_label_changes_for_export(const EntityList& entities,
                                                       const std::set<std::string>& selected_bazy,
                                                       const LabelMap& label_entities_by_baza);

// --- label collection and orphan relinking (label_collection.cpp) ----------------------------

/// `collect_label_entities_by_baza`
LabelMap collect_label_entities_by_baza(const EntityList& entities,
                                        const std::vector<std::string>& bazy);
using LabelMapPtr = std::shared_ptr<const LabelMap>;
/// `relink_orphan_copied_labels`: the given map itself when the drawing
/// has no new object, else a new map.
LabelMapPtr relink_orphan_copied_labels(const EntityList& entities,
                                        const LabelMapPtr& label_entities_by_baza);

// --- split closed originals and their labels (split_originals.cpp) ---------------------------

/// `path_length_xy`
double path_length_xy(const PointList& points);
/// `fragment_lies_on_source_path`
bool fragment_lies_on_source_path(const PointList& fragment_points, const PointList& source_points,
                                  double tolerance = 0.15);
/// `looks_like_split_closed_original`
bool looks_like_split_closed_original(const Entity& ent, const EntityList& all_entities);
/// `relink_split_original_labels`: the labels in their order, a re-linked
/// one as a new entity with a new attribute map.
EntityList relink_split_original_labels(const EntityList& entities,
                                        const EntityList& label_entities,
                                        const StatusOverrides* status_overrides = nullptr);

} // namespace kal::sketchboard::delta_publisher::detail
