#pragma once

// The versioned object builder: source snapshots and their hydration, the
// conversion of an entity to its register object, the EGiB versioned set,
// the carry-forward of modified features and the standard object set with
// the work origin.

#if !defined(KAL_INSIDE_DELTA_PUBLISHER) && !defined(KAL_INSIDE_DELTA_PUBLISHER_TESTS) &&          \
    !defined(KAL_INSIDE_TOOLS) && !defined(KAL_INSIDE_BENCH)
#error                                                                                             \
    "for kal_delta_publisher and its tests, the tests that use its fixtures, tools/ and bench/ only (docs/layout.md)"
#endif

#include "sketchboard/delta_publisher/detail/module_base.hpp"

namespace kal::sketchboard::delta_publisher::detail {

// --- source snapshot hydration (snapshot_hydration.cpp)
// -------------------------------------------

/// What a hydration did: the entities that received a snapshot, and the
/// failure message ("" on success, with `restored` 0 otherwise).
struct HydrationResult {
    std::int64_t restored = 0;
    std::string message;
};

/// `hydrate_source_snapshots_from_gml`: gives every register entity that
/// lacks one the snapshot of its source feature from the base GML, read with
/// the hardened parser in a streamed pass (and a second one only for
/// presentations met before the feature they show).  Nothing is changed
/// unless the whole file reads.
HydrationResult hydrate_source_snapshots_from_gml(const EntityList& entities,
                                                  const std::string& source_gml_path);

/// The map at its exact size: a copy of its live entries without the
/// spare room its growth left (any other value as it is).  For maps that
/// are done growing and live as long as the export.
Value exact_size_map(Value map);

/// `first_descendant_text_by_local_name`: the stripped text directly inside
/// the first element (itself first, then its descendants in document order)
/// of that local name; "" without one.
std::string first_descendant_text_by_local_name(const kal::xml::Element& elem,
                                                std::string_view name);

// --- versioned object builder -------------------------------------------------------------
// (gml_object_builder.cpp, gml_object_geometry.cpp, source_snapshots.cpp,
// egib_versioned_set.cpp, carry_forward.cpp; the derived versions it calls in
// synthetic_contours.cpp, supporting_points.cpp, historical_objects.cpp)

/// What one reading of a source feature snapshot gives: the root's local
/// name and gml:id, and, when the reader asked to keep it, the tree.
/// `parsed` is false for a text the hardened parser refuses (or no text):
/// such a snapshot counts as missing.
struct ParsedSnapshot {
    bool parsed = false;
    std::string root_local_name;
    std::string root_gml_id;
    std::shared_ptr<const kal::xml::Document> document;
};

/// The snapshot readings of one export.  While it lives it is this thread's
/// scope: every snapshot text (by the identity of its shared payload) is
/// parsed at most once, and a tree kept for a modified object is handed to
/// the carry-forward of that object.  Without a scope every call parses.
class SnapshotReadings {
public:
    SnapshotReadings();
    SnapshotReadings(const SnapshotReadings&) = delete;
    SnapshotReadings& operator=(const SnapshotReadings&) = delete;
    ~SnapshotReadings();

    /// This thread's scope, or null.
    static SnapshotReadings* active();
    /// How many texts were parsed through this scope.
    std::size_t parse_count() const noexcept { return m_parse_count; }

    struct Entry;

private:
    friend std::shared_ptr<const ParsedSnapshot> read_source_snapshot(const Value& text,
                                                                      bool keep_tree);
    friend void forget_source_snapshot_tree(const Value& text);
    SnapshotReadings* m_previous;
    std::unordered_map<const void*, std::shared_ptr<Entry>> m_entries;
    std::size_t m_parse_count = 0;
};

/// Reads a snapshot value with the one hardened parser: the text (a text
/// value; any other value gives an unparsed reading), parsed once per scope.
/// With `keep_tree` the tree stays available until forgotten.
std::shared_ptr<const ParsedSnapshot> read_source_snapshot(const Value& text, bool keep_tree);
/// Drops the kept tree of a snapshot of the active scope (its identifiers stay known).
void forget_source_snapshot_tree(const Value& text);

/// The named parameters of `entity_to_gml_object`, with their defaults.
struct EntityToGmlOptions {
    std::optional<PointList> source_points;
    std::optional<Value> source_attrs;
    std::optional<std::string> status_override;
    bool historical_close_object = false;
    EntityPtr matched_label_entity;
    bool skip_label_auto_match = false;
    bool build_baseline = true;
};

/// `entity_to_gml_object`: the register object of one drawing entity, or
/// null when the entity gives none.  kal::ValueError for a missing
/// przestrzenNazw or a working point that is not a pair.  For a new object
/// the entity's `gml_local_id` receives the identifier; a label found by
/// matching leaves `label_entities`.
GMLObjectPtr entity_to_gml_object(const EntityPtr& ent, EntityList& label_entities,
                                  const std::string& default_przestrzen = "",
                                  const std::string& export_timestamp = "",
                                  const EntityToGmlOptions& options = {});

/// `build_carry_baseline`: the object of the entity's state at import, or
/// null (no snapshot, or a conversion that failed).
GMLObjectPtr build_carry_baseline(const EntityPtr& ent, const std::string& default_przestrzen,
                                  const std::string& export_timestamp,
                                  const std::optional<PointList>& source_points,
                                  const std::string& status,
                                  const KeySet* current_attr_keys = nullptr);

/// The refusals for objects of the selected registers, active in the
/// drawing, whose further source surfaces (drawn as member entities of the
/// object's own entity) were moved, reshaped or removed: one message per
/// object, naming it; none when every member shows its part as imported.
/// An EGiB object whose further surfaces have no member entity at all (a
/// drawing imported before they were drawn) is not refused: `warnings`, when
/// given, gets one line naming it, its further parts staying as the source
/// holds them.
std::vector<std::string>
edited_multipart_member_refusals(const EntityList& entities,
                                 const std::set<std::string>& selected_bazy,
                                 std::vector<std::string>* warnings = nullptr);
/// Whether the current ring or one of its "interior_rings" moved from the register's by more than
/// `CONTOUR_SOURCE_GEOMETRY_TOLERANCE`, or the number of holes changed; false without register
/// points.
bool contour_geometry_changed(const Entity& ent, const PointList& current_points,
                              const Value& current_attrs);

/// The object held by a field that carries a register object ("_carry_baseline"), or null.
GMLObjectPtr object_field(const GMLObject& obj, std::string_view name);
/// A value carrying a register object, for such a field.
Value object_value(const GMLObjectPtr& obj);

/// The parts of the conversion that give the object its geometry and
/// presentation (gml_object_geometry.cpp).  `Conversion` is the state of one
/// conversion, passed from step to step.
struct Conversion {
    EntityPtr ent;
    const EntityToGmlOptions* options = nullptr;
    std::string status;
    std::string lookup_code;
    std::string object_type;
    std::string baza;
    PointList working_points;
    /// The export attribute copy.
    Value copy;
    /// The attribute source (`source_attrs`, else the entity's attributes).
    Value attrs_source;
    std::string source_gml_id;
    GeometryType geometry_type = GeometryType::POINT;
    bool multipoint = false;
    kal::host::register_features::CoordinateList coordinates;
    std::string default_przestrzen;
    std::string przestrzen;
    std::string timestamp;
    /// The justification stored in the attributes: the fallback of a label entity.
    std::optional<std::int64_t> stored_justification;
};

/// Geometry kind and coordinates: sets the geometry type, the multipoint
/// mark, the cleaned working points and the coordinates.  kal::ValueError for
/// a working point that is not a pair.
void derive_geometry(Conversion& c);
/// The multipoint wrapper and the coordinate precision.
void apply_wrapper_and_precision(const Conversion& c, GMLObject& obj);
/// Interior rings, multi-part members, curve segments and the directional polyline.
void apply_rings_parts_and_direction(const Conversion& c, GMLObject& obj);
/// Label values stored in the attributes.
void apply_stored_label_values(Conversion& c, GMLObject& obj);
/// Sets "poczatek_gory_skarpy" and "koniec_gory_skarpy" of an OT_Skarpa or OT_Wody object from the
/// copied attributes, northing first.
void apply_slope_tops(const Conversion& c, GMLObject& obj);
/// The label entity, the elevation-point pair label and the EGiB defaults.
void apply_label_entity(const Conversion& c, GMLObject& obj, EntityList& label_entities);
/// The carry-forward inputs of a modified object.
void apply_carry_forward_inputs(const Conversion& c, GMLObject& obj);

// --- the EGiB versioned object set (egib_versioned_set.cpp) ----------------------------

/// The named parameters of `build_egib_versioned_objects`, with their defaults.
struct EgibVersionedOptions {
    const RuntimeIdSet* suppressed_parcel_ids = nullptr;
    bool archive_modified = true;
    /// Collects the defects of the register file; null: such a defect is an error.
    std::vector<std::string>* source_defect_warnings = nullptr;
};

/// The EGiB objects of the export: the entities with their derived versions (synthetic neighbours,
/// split points, synthetic contours), the supporting boundary points, and the relations and labels
/// of the whole set.
std::vector<GMLObjectPtr> build_egib_versioned_objects(const EntityList& entities,
                                                       const EntityList& all_entities,
                                                       const EntityList& label_entities,
                                                       const std::string& default_przestrzen,
                                                       const std::string& export_timestamp,
                                                       const EgibVersionedOptions& options = {});

// --- carry-forward of modified features (carry_forward.cpp) ----------------------------

/// `carry_forward_member`: the gml:featureMember of a modified object with
/// the untouched parts of its source feature, or nothing (the writer then
/// builds the plain member).
std::optional<kal::xml::Element>
carry_forward_member(const GMLObject& obj, std::string_view ns_prefix, std::string_view srs_name);
/// `borrow_missing_values`: the element names whose values went from `obj` into `baseline_obj`.
std::set<std::string> borrow_missing_values(GMLObject& baseline_obj, const GMLObject& obj);
/// The reference a carried-forward element writes: the version written now of a target that gets
/// one, else the source's own reference to that lokalnyId (the one reference of a source element
/// that names it, never a whole "|"-joined text); each part of a "|"-joined element on its own, a
/// version-free URN as it is.
std::string
carry_href_resolver(const std::string& href, bool from_source,
                    const std::vector<std::pair<std::string, std::string>>& source_hrefs);

// --- the standard register object set and the work origin (standard_objects.cpp, work_origin.cpp)
// ---

/// `existing_rzedna_by_parent`: parent identity -> identities of its active elevation points.
using RzednaByParent = std::map<RzednaKey, std::vector<RzednaKey>>;
/// `existing_rzedna_by_local_id` as the standard set reads it: identity -> entity.
using RzednaByIdentity = std::map<RzednaKey, EntityPtr>;

/// The named parameters of `build_standard_objects`.
struct StandardObjectsOptions {
    const RzednaByParent* existing_rzedna_by_parent = nullptr;
    const RzednaByIdentity* existing_rzedna_by_local_id = nullptr;
    bool zurovide_empty_building_parcel_refs = false;
    const StatusOverrides* status_overrides = nullptr;
    bool include_modified_history = false;
    const DeletedSourceLabelIds* deleted_source_label_ids = nullptr;
};
/// `build_standard_objects`: per group, its history copy and its current
/// object; then the supporting elevation points in ascending identity order.
std::vector<GMLObjectPtr> build_standard_objects(const EntityList& entities,
                                                 const EntityList& label_entities,
                                                 const std::string& default_przestrzen,
                                                 const std::string& export_timestamp,
                                                 const StandardObjectsOptions& options = {});
/// A new elevation point no object names that stands within 0.001 m of a
/// vertex of exactly one new or modified conduit is named by that conduit's
/// rzednaObiektu ("linked_rzedna_local_ids", and its stored identities when
/// it has them).  One warning for each new elevation point left named by none.
std::vector<std::string> link_new_elevation_points(std::vector<GMLObjectPtr>& objects);
/// The group key of a point entity: (code, namespace, lokalnyId, version, own status).
using PointGroupKey = std::tuple<std::string, std::string, std::string, std::string, std::string>;
/// The group key of a point entity with a lokalnyId and a point geometry (a current status stands
/// for its version); nothing for any other entity.
std::optional<PointGroupKey> point_duplicate_group_key(const Entity& ent);
/// `group_standard_export_entities`: the groups in the order they were opened.
std::vector<EntityList> group_standard_export_entities(const EntityList& entities);
/// `group_point_coords_ne`: the distinct (northing, easting) of the group's first points.
kal::host::register_features::CoordinateList group_point_coords_ne(const EntityList& group,
                                                                   bool use_original = false);
/// `apply_multipoint_group_geometry`: the same object.
GMLObjectPtr apply_multipoint_group_geometry(const GMLObjectPtr& gml_obj, const EntityList& group,
                                             bool use_original = false);
/// The lokalnyId that the register gives an object written with `written`:
/// the builder hyphenates an id of 32 letters and digits (8-4-4-4-12); any
/// other id is the register's own.
std::string register_local_id(const std::string& written);
/// The identifiers of the active elevation points of the device, each once; empty without a
/// lokalnyId or index.
std::vector<std::string>
existing_rzedna_ids_for_device(const GMLObject& gml_obj,
                               const RzednaByParent* existing_by_parent = nullptr);

/// `iso_survey_date`: YYYY-MM-DD, or "".
std::string iso_survey_date(const Value& value);
/// `work_origin`: {numer_operatu, data_pomiaru, numery_nowych_obiektow}.
Value work_origin(const EntityList& entities, const std::string& numer_operatu = "",
                  const Value& data_pomiaru = Value(""));
/// `geometry_changed_bdot_ids`: lokalnyId -> the modified BDOT500 entity whose geometry changed.
std::map<std::string, EntityPtr> geometry_changed_bdot_ids(const EntityList& entities);
/// `apply_work_origin_to_changed_geometry`: kal::KeyError when `stats` has no "ostrzezenia"
/// and a warning is due; kal::AttributeError for an object without the three fields.
void apply_work_origin_to_changed_geometry(const std::vector<GMLObjectPtr>& objects,
                                           const EntityList& entities, const Value& origin,
                                           Value& stats);

} // namespace kal::sketchboard::delta_publisher::detail
