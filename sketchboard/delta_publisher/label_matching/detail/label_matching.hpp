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

#include "sketchboard/delta_publisher/detail/module_base.hpp"

namespace kal::sketchboard::delta_publisher::detail {

// --- label texts (labels.cpp) ----------------------------------------------------------------

/// The justification as a whole number; nothing for None, "", another kind of value or a text that
/// is no whole number.
std::optional<std::int64_t> coerce_label_justification(const Value& value);
/// The label's own "label_justification", else `fallback`, else 5 for a text aligned to the middle
/// and 1 otherwise.
std::int64_t
label_justification_from_label_entity(const Entity& label_entity,
                                      std::optional<std::int64_t> fallback = std::nullopt);
/// `get_expected_label_text`: a failure to find or create the converter
/// reaches the caller; a failure of the text itself gives "".
std::string get_expected_label_text(const GMLObject& obj);
/// The stripped text after the last '.' of the value's text, the whole stripped text without one.
std::string last_identifier_token(const Value& value);
/// The code of the object a label may stand for: its own ("GES_Rzedna" for "GES_Rzedna_OPIS"), else
/// "EGPG" for a point number on layer TXT_PUNKTY; "" otherwise.
std::string label_candidate_code(const Entity& label_entity);
/// Whether a text with a point is a height description: code or layer "GES_Rzedna_OPIS".
bool is_rzedna_opis_entity(const Entity& ent);
/// The label's stripped text, else the first of its "id_punktu", "nr_punktu",
/// "ozn_w_materiale_zrodlowym" and "identyfikator"; "" when none is given.
std::string label_text_value(const Entity& label_entity);
/// Whether the label's text fits the record's "expected_label_text": equal, equal without trailing
/// dots (for two characters or more), or equal to the other's last token; true when nothing is
/// expected.
bool label_text_matches_expected(const Value& info, const Entity& label_entity);
/// Whether the record's "code" is "EGPG", whose labels must carry the expected text.
bool requires_strict_label_text(const Value& info);

// --- two-line elevation labels (elevation_labels.cpp) --------------------------------------------

/// The text of a height label: "<top>|<bottom>" of "rzedna_gory" and "rzedna_dolu" (or
/// "rzedna_dna"), "|<bottom>" without a top, else "rzedna"; "rzedna" stands for the top when only a
/// bottom is given.
std::string ges_rzedna_presentation_name(const Value& attrs);
/// The width of the text at `height`, from its measured ink bounds, else estimated from its number
/// of characters when the measuring module fails.
double rzedna_text_width(const std::string& text, double height);
/// Sets "label_text" of a two-part height to its "<top>|<bottom>" text and its label position to
/// the top line's anchor, worked out from the drawn label's line, height and rotation; nothing when
/// the text has one part or is already set.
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
    /// The heights of a height point ("rzedna", its top and bottom values):
    /// a label that reads as one of them at its own decimals is its label.
    std::vector<double> heights;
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
/// Whether the label may stand for the object: its parent lokalnyId, parent gml:id or own lokalnyId
/// must name the object when given; an unlinked one must fit the object's text and place
/// (`unlinked_label_matches_current_object`), and for a new object lie on layer TXT_PUNKTY or be
/// drawn new.
bool label_can_represent_exported_entity(const LabelMatchInfo& info, const Entity& lbl);
/// Whether the label's text, read as a number ("," or "." before its decimals), is one of
/// `heights` at the label's own decimals.
bool label_reads_as_height(const Entity& lbl, const std::vector<double>& heights);
/// Whether a label without a link carries the object's expected text (for a height point
/// without one, one of its heights: label_reads_as_height) and lies inside or on a
/// polygon, within 5 m of a line, or within 5 m of a point.
bool unlinked_label_matches_current_object(const LabelMatchInfo& info, const Entity& lbl);
/// The label's rotation in radians, clockwise (the drawing's degrees negated).
std::optional<double> label_entity_rotation_internal(const Entity& label_entity);
/// The gml:id a label names its parent by: a version "PL." holding the lokalnyId as it is, else
/// "<przestrzen>_<lokalnyId>_<wersjaId>" with ':' turned into '-'; "" without a lokalnyId, version
/// or namespace.
std::string entity_parent_gml_id_for_label(const Entity& ent);
/// `ensure_label_parent_link`: replaces the label's attribute map.
void ensure_label_parent_link(const Entity& ent, Entity& label_entity);
/// What the matching needs of an exported object: its code, source points, geometry type, stored
/// label position and expected text; nothing for a decoration, a text, an entity without code or
/// points, or a code of no object type.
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
/// Gives each object at most one label and each label at most one object, taking the best-scoring
/// pairs first, ties to the earlier object, then the earlier label.
LabelAssignment assign_label_group_greedy(const std::vector<const LabelMatchInfo*>& infos,
                                          const EntityList& labels, bool exact_text_only = false);
/// The labels of the objects: first those carrying an object's expected text, matched by geometry
/// within each code and text, then the rest of each code's labels for the objects still without
/// one.
LabelAssignment preassign_current_label_entities(const std::vector<LabelMatchItem>& items,
                                                 const EntityList& label_entities);

// --- label presentation changes (label_presentation.cpp) ------------------------------------

/// Whether the drawn label lies more than `position_tolerance` from the stored "label_position",
/// turns more than `rotation_tolerance` from "label_rotation", or has another justification than
/// "label_justification".
bool label_presentation_differs_from_entity(const Entity& ent, const Entity& label_entity,
                                            double position_tolerance = 0.02,
                                            double rotation_tolerance = 1e-06);
/// Whether the object's change report lists a change other than its label.
bool has_non_presentation_modified_change(const Entity& ent);
/// Whether the label is new, modified or deleted, is marked "_presentation_label_changed", or has a
/// "_change_history" entry that changes its presentation.
bool label_entity_has_explicit_change(const Entity& label_entity);
/// Whether an edit history entry changes the label beyond its style (`LABEL_STYLE_ONLY_KEYS` and
/// attributes beginning with "_" aside); an entry without both snapshots counts as a change.
bool history_entry_changes_label_presentation(const Value& entry);
/// Whether a label change makes the object a modification: it has other changes, or the label
/// itself was changed explicitly.
bool should_promote_presentation_label_change(const Entity& ent, const Entity& label_entity);
/// The "_source_label_id" of each deleted text with a "label_parent_local_id", by its register base
/// and parent.
DeletedSourceLabelIds deleted_source_label_ids_by_parent(const EntityList& entities);
/// `label_entities_by_baza`: register key -> its labels, in the order of the keys given.
using LabelMap = std::vector<std::pair<std::string, EntityList>>;
/// `apply_presentation_label_changes_for_export`: the objects marked, in entity order.
EntityList apply_presentation_label_changes_for_export(const EntityList& entities,
                                                       const std::set<std::string>& selected_bazy,
                                                       const LabelMap& label_entities_by_baza);

// --- label edits left out of the export (unwritten_labels.cpp) ------------------------------

/// One warning for each label of `label_entities_by_baza` whose own edit
/// shows (label_entity_has_explicit_change) and whose object the export does
/// not write it with: the object is not among `exported`, or goes out without
/// its presentation edited.  Each names the register, the label's text, the
/// object's lokalnyId, what changed and what would export it; `neighbours`
/// are the neighbouring parcels whose label move the selection left out.
/// Labels of deleted objects, of objects not found and of objects marked
/// modified that are kept back for another reason give none.
std::vector<std::string>
unwritten_label_edit_warnings(const EntityList& entities, const LabelMap& label_entities_by_baza,
                              const std::vector<std::pair<std::string, EntityList>>& exported,
                              const EntityList& neighbours);

/// What of the drawing the written files hold: the serials of the drawn
/// entities and labels the written objects were made of ("_drawn_entity_serial",
/// "_drawn_label_serial") and "<register>\n<lokalnyId>" of each written object.
struct WrittenDrawing {
    std::unordered_set<std::uint64_t> entity_serials;
    std::unordered_set<std::uint64_t> label_serials;
    std::unordered_set<std::string> local_ids;
};
/// Adds the objects of one written register file (its historical versions aside).
void note_written_objects(WrittenDrawing& written, const std::string& baza,
                          const std::vector<GMLObjectPtr>& objects);
/// The accounting of the drawing's changes after the files are written: one
/// warning for each label of status new or modified that no written object
/// holds and `unwritten_label_edit_warnings` does not name (its text, place
/// and why), and one for each drawn object of a register of `selected_bazy`
/// of status new or modified that is not written and whose lokalnyId no
/// warning of `given_warnings` names.
std::vector<std::string> unaccounted_drawn_change_warnings(
    const EntityList& entities, const LabelMap& label_entities_by_baza,
    const std::vector<std::pair<std::string, EntityList>>& exported, const EntityList& neighbours,
    const WrittenDrawing& written, const std::set<std::string>& selected_bazy,
    const std::vector<std::string>& given_warnings);

// --- label collection and orphan relinking (label_collection.cpp) ----------------------------

/// The visible texts with a label code, by register base, for the bases given in their order;
/// others left out.
LabelMap collect_label_entities_by_baza(const EntityList& entities,
                                        const std::vector<std::string>& bazy);
using LabelMapPtr = std::shared_ptr<const LabelMap>;
/// `relink_orphan_copied_labels`: the given map itself when the drawing
/// has no new object, else a new map.
LabelMapPtr relink_orphan_copied_labels(const EntityList& entities,
                                        const LabelMapPtr& label_entities_by_baza);

// --- split closed originals and their labels (split_originals.cpp) ---------------------------

/// The length of the polyline, 0 for fewer than two points.
double path_length_xy(const PointList& points);
/// Whether every point of a fragment of at least two points lies within `tolerance` of the source
/// polyline.
bool fragment_lies_on_source_path(const PointList& fragment_points, const PointList& source_points,
                                  double tolerance = 0.15);
/// Whether a register line with a lokalnyId was split: at least two new lines of its code lie on it
/// and cover at least 90 % of its length.
bool looks_like_split_closed_original(const Entity& ent, const EntityList& all_entities);
/// `relink_split_original_labels`: the labels in their order, a re-linked
/// one as a new entity with a new attribute map.
EntityList relink_split_original_labels(const EntityList& entities,
                                        const EntityList& label_entities,
                                        const StatusOverrides* status_overrides = nullptr);

} // namespace kal::sketchboard::delta_publisher::detail

namespace kal::sketchboard::delta_publisher {

/// The label entities of the register presentations, standing in for the
/// labels the drawing import draws for entities made by
/// entities_from_register_objects: one TEXT entity per entity whose
/// attributes hold a usable `label_position`, in entity order.  The text
/// stands at the position (easting, northing), shows `label_text`, is turned
/// by the stored `label_rotation` (radians, the register's sense) back into
/// drawing degrees, carries the object's code, its status and register
/// tracking, and links its object by `label_parent_local_id` and
/// `label_parent_gml_id`; a stored `label_justification` is kept on the label
/// as its own.
EntityList presentation_label_entities(const EntityList& entities);

} // namespace kal::sketchboard::delta_publisher
