#pragma once

// Included by schema_writer and delta_publisher (their tests, bench/, tools/cmd_export.cpp) only.
//
// The names of schema_writer that other deliverables bind: the export state
// that delta_publisher reads and sets while it builds features, and the
// geometry, presentation and label builders it calls.  Each is a contract of
// this module and is tested here.
//
// The export state is one object for the whole process, reached through
// export_state(); callers keep references to it, never copies, so that the
// counters they read are the live ones.

#if !defined(KAL_INSIDE_SCHEMA_WRITER) && !defined(KAL_INSIDE_DELTA_PUBLISHER) &&                  \
    !defined(KAL_INSIDE_DELTA_PUBLISHER_TESTS) && !defined(KAL_INSIDE_TOOLS) &&                    \
    !defined(KAL_INSIDE_BENCH)
#error                                                                                             \
    "for kal_schema_writer and its tests, kal_delta_publisher, the tests of kal_delta_publisher, tools/ and bench/ only (docs/layout.md)"
#endif

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/geom/grid_index.hpp"
#include "common/geom/index.hpp"
#include "common/text/re.hpp"
#include "common/value/value.hpp"
#include "common/xml/xml.hpp"
#include "host/register_features/register_features.hpp"

namespace kal::sketchboard::drawing_loader {
class RORIZUImporter;
} // namespace kal::sketchboard::drawing_loader

namespace kal::sketchboard::schema_writer::shared {

using GMLObject = kal::host::register_features::GMLObject;
using GMLObjectPtr = std::shared_ptr<GMLObject>;

/// A point in the axis order of GMLObject::coordinates (northing, easting).
using Point = std::pair<double, double>;

/// A map that keeps its keys in first-insertion order; replacing a value
/// keeps the key's place.  The export's registries are read in the order the
/// export filled them.
template <class V> class OrderedMap {
public:
    V* find(const std::string& key) {
        const auto it = m_index.find(key);
        return it == m_index.end() ? nullptr : &m_entries[it->second].second;
    }
    const V* find(const std::string& key) const {
        const auto it = m_index.find(key);
        return it == m_index.end() ? nullptr : &m_entries[it->second].second;
    }
    bool contains(const std::string& key) const { return m_index.count(key) != 0; }
    /// The stored value, inserting a default one at the end when absent.
    V& operator[](const std::string& key) {
        const auto it = m_index.find(key);
        if (it != m_index.end()) {
            return m_entries[it->second].second;
        }
        m_index.emplace(key, m_entries.size());
        m_entries.emplace_back(key, V{});
        return m_entries.back().second;
    }
    void set(const std::string& key, V value) { (*this)[key] = std::move(value); }
    std::size_t size() const noexcept { return m_entries.size(); }
    bool empty() const noexcept { return m_entries.empty(); }
    void clear() noexcept {
        m_entries.clear();
        m_index.clear();
    }
    auto begin() const { return m_entries.begin(); }
    auto end() const { return m_entries.end(); }

private:
    std::vector<std::pair<std::string, V>> m_entries;
    std::unordered_map<std::string, std::size_t> m_index;
};

/// A spatial index over list items (points or boxes) identified by their
/// list index.  It only prunes: every answer is filtered again by an exact
/// test, so results never depend on it.  It is the R-tree of the geometry
/// library when that may be used, and a grid otherwise, so that the contour
/// fit stays free of quadratic scans either way.
class SpatialIndex {
public:
    /// An index over the items' envelopes; none for no items.  `grid_cell`
    /// sizes the grid used without the geometry library.
    static std::shared_ptr<SpatialIndex> build(const std::vector<kal::geom::Bounds>& items,
                                               double grid_cell);
    /// An index over the points' positions, as the one over envelopes; none for no points.
    static std::shared_ptr<SpatialIndex> build(const std::vector<Point>& points, double grid_cell);

    /// The items whose envelope may meet the box, ascending; a superset of
    /// those that do.  Throws kal::Error when the library fails.
    std::vector<std::size_t> query(const kal::geom::Bounds& box);
    /// Whether the geometry library's R-tree answers.
    bool is_rtree() const noexcept { return m_tree != nullptr; }

private:
    std::unique_ptr<kal::geom::STRtree> m_tree;
    std::unique_ptr<kal::geom::GridIndex> m_grid;
};

/// The per-class working data of the contour fit (ContourTopologyEntry).
/// An index is absent only when its list is empty or could not be built;
/// every query then scans all items, with the same results.
struct ContourTopologyEntry {
    std::int64_t related_count = 0;
    std::vector<Point> canonical_points;
    std::shared_ptr<SpatialIndex> canonical_tree;
    std::vector<Point> candidates;
    std::shared_ptr<SpatialIndex> candidate_tree;
};

/// The state of the export in progress (ExportState).  Field names are the
/// register writer's own, without their leading underscore (`geom_counter`,
/// `pg_counter`, `export_...`, `teryt_obreb_rows`).
struct ExportState {
    /// The number behind the last geometry gml:id given out.
    std::int64_t geom_counter = 0;
    /// The number behind the last label point identifiers of a generated
    /// presentation; schema_writer's own exports let it count on.
    std::int64_t pg_counter = 0;
    /// lokalnyId key of an exported object -> gml:id of its feature.
    OrderedMap<std::string> export_gml_id_by_local_id;
    /// Class name -> gml:ids of the exported features of that class, in export order.
    OrderedMap<std::vector<std::string>> export_gml_ids_by_type;
    /// Class name -> exported objects of that class, in registration order.
    OrderedMap<std::vector<GMLObjectPtr>> export_objects_by_type;
    /// Feature gml:id -> exported object.
    OrderedMap<GMLObjectPtr> export_object_by_gml_id;
    /// Class name -> contour topology of that class in this export.
    OrderedMap<std::shared_ptr<const ContourTopologyEntry>> export_contour_topology_cache;
    /// Every gml:id already given out in the document being written.
    std::unordered_set<std::string> export_used_gml_ids;
    /// Defects of the source file found during the export, in the order found.
    std::vector<std::string> export_source_defects;
    /// gml:ids of source members written verbatim.
    std::unordered_set<std::string> export_source_verbatim_ids;
    /// Findings in new or edited objects that do not stop the export.
    std::vector<std::string> export_program_xsd_warnings;
    /// Feature gml:id accepted by the identifier preparation of this export ->
    /// the object that carries it, so that a verbatim source member reserved
    /// afterwards can tell an identifier of the export's own from one the
    /// register repeats.
    std::unordered_map<std::string, GMLObjectPtr> export_prepared_feature_ids;
    /// Whether the legacy GESUT manhole relations are written.
    bool export_gesut_legacy_relations = false;
    /// Rows of the TERYT precinct table, loaded at first use and never reset.
    std::optional<std::vector<kal::Value>> teryt_obreb_rows;
};

/// The one export state of the process.
ExportState& export_state();

/// How an export entry point resets the state when it starts.
enum class ExportReset {
    /// The full, combined, all-registers and non-versioned differential exports
    /// of schema_writer: the presentation counter, the warning lists and the
    /// verbatim ids stay; the legacy flag changes only when given.
    schema_writer_export,
    /// One register file of delta_publisher's versioned export: everything
    /// but the verbatim ids and the TERYT rows, the legacy flag from the argument.
    versioned_file,
};

/// Resets the export state for the start of an export.  The maps are
/// replaced by new ones; the topology cache and the used ids are emptied in
/// place.  `gesut_legacy_relations` absent leaves the flag as it is for
/// schema_writer's exports and clears it for a versioned file.
void reset_export_state(ExportReset kind, std::optional<bool> gesut_legacy_relations = {});

/// Registers the objects an export will write, in list order, under their
/// object_type ("" when empty), before the first feature is built.  The
/// contour class topology is built from these lists.
void register_export_objects(const std::vector<GMLObjectPtr>& objects);

/// Saves the counters, the used ids and the source-defect list, and puts them
/// back in place on every exit, so that a feature built only to be looked at
/// leaves the export as if it had not been built.
class ExportStateSnapshot {
public:
    ExportStateSnapshot();
    ExportStateSnapshot(const ExportStateSnapshot&) = delete;
    ExportStateSnapshot& operator=(const ExportStateSnapshot&) = delete;
    ~ExportStateSnapshot();

private:
    std::int64_t m_geom_counter;
    std::int64_t m_pg_counter;
    std::unordered_set<std::string> m_used_gml_ids;
    std::vector<std::string> m_source_defects;
};

/// Marks an export in progress.  The state is shared and unguarded, so a
/// second export started while one runs is refused with kal::RuntimeError.
class ExportRunGuard {
public:
    ExportRunGuard();
    ExportRunGuard(const ExportRunGuard&) = delete;
    ExportRunGuard& operator=(const ExportRunGuard&) = delete;
    ~ExportRunGuard();

    /// Whether an export is in progress.
    static bool active() noexcept;
    /// Hands a thread over to the export in progress, joined when it ends;
    /// without one it is joined here.
    static void join_at_end(std::thread&& thread);

private:
    std::vector<std::thread> m_joined_at_end;
};

// --- vocabulary ----------------------------------------------------------------

/// `ns`: the Clark name "{namespace}tag" of a prefix of NAMESPACES.
/// kal::KeyError for an unknown prefix ("ot" and "ges" are not keys).
std::string ns(std::string_view prefix, std::string_view tag);
/// The namespace of a prefix of NAMESPACES; kal::KeyError when unknown.
const std::string& namespace_of(std::string_view prefix);
/// `get_iip_type_name`: "OT_IdentyfikatorIIP", "GES_...", "EGB_...", "BT_...".
std::string get_iip_type_name(std::string_view ns_prefix);

// --- constants -------------------------------------------------------------------

/// The largest distance from a contour edge at which a vertex of a neighbouring contour is inserted
/// into the edge.
inline constexpr double EGIB_CONTOUR_NODE_TOLERANCE = 0.00001;
/// The distance within which a contour vertex moves onto the nearest vertex of its class's
/// topology, and within which two inserted vertices count as one.
inline constexpr double EGIB_CONTOUR_VERTEX_SNAP_TOLERANCE = 0.02;
/// A contour vertex within this distance of a vertex of its source geometry keeps its position.
inline constexpr double EGIB_CONTOUR_SOURCE_VERTEX_TOLERANCE = 0.0005;

/// The OT codes whose objects carry a label.
const std::unordered_set<std::string>& CODES_WITH_LABEL();
/// The height object types: "OT_Rzedna" and "GES_Rzedna".
const std::unordered_set<std::string>& RZEDNA_TYPES();
/// The codes of the land-use and classification contours: "EGUG" and "EGKK".
const std::unordered_set<std::string>& EGIB_CONTOUR_LABEL_CODES();
/// The object types of the land-use and classification contours: "EGB_KonturUzytkuGruntowego" and
/// "EGB_KonturKlasyfikacyjny".
const std::unordered_set<std::string>& EGIB_CONTOUR_LABEL_TYPES();
/// `EGIB_CONTOUR_GEOMETRY_TYPES`: a copy of the contour label classes.
const std::unordered_set<std::string>& EGIB_CONTOUR_GEOMETRY_TYPES();
/// The namespace prefixes ("ot2021", "ges2021") whose new objects always get a generated
/// presentation.
const std::vector<std::string>& ALWAYS_PRESENTED_NEW_OBJECT_PREFIXES();
/// The codes whose presentation geometry is derived from the object's attributes: the slopes with
/// a directed top and the stairs.
const std::unordered_set<std::string>& DERIVED_PRESENTATION_GEOMETRY_CODES();
/// The geometry kinds of an area: "Polygon", "Surface", "MultiSurface".
const std::unordered_set<std::string>& AREA_GEOMETRY_KINDS();

/// A whole text of 8-4-4-4-12 letters and digits joined by '-'.
const kal::re::Regex& UUID_DASHED_RE();
/// An 8-4-4-4-12 group of letters and digits anywhere in a text, captured.
const kal::re::Regex& UUID_DASHED_SEARCH_RE();
/// A whole text of 32 letters and digits.
const kal::re::Regex& UUID_HEX32_RE();
/// A run of 32 letters and digits anywhere in a text, captured.
const kal::re::Regex& UUID_HEX32_SEARCH_RE();
/// A whole text that may stand as an XML id: a letter or '_', then letters, digits, '_', '.', '-'.
const kal::re::Regex& XML_ID_RE();
/// A parcel identifier: a precinct identifier ("dddddd_d.dddd") followed by '.' and the number.
const kal::re::Regex& EGIB_ID_DZIALKI_RE();
/// A whole precinct identifier "dddddd_d.dddd".
const kal::re::Regex& EGIB_OBREB_RE();

/// `NO_SOURCE_KLASOUZYTKI`: a value no land-use result can equal (an
/// opaque value, equal only to itself).
const kal::Value& NO_SOURCE_KLASOUZYTKI();

// --- identifiers --------------------------------------------------------------------

/// `next_geom_id`: "geom_" + the first eight characters of the lokalnyId (or
/// the counter) + "_" + the counter, advancing the counter until the text is
/// unused; the result is recorded among the used ids.
std::string next_geom_id(const GMLObject& obj);
/// `make_unique_gml_id`: the candidate, or candidate + "_" + the smallest n
/// from 2 that is unused.  Does not record the result.
std::string make_unique_gml_id(const std::string& candidate);

// --- small readers -------------------------------------------------------------------

/// `pick_first_non_empty`: the first value that is not None and whose text,
/// stripped, is not empty, stripped; "" when none qualifies.
std::string pick_first_non_empty(std::initializer_list<kal::Value> values);
/// `egib_obj_label`: gml_id, lokalny_id, attribute "lokalny_id" or object_type.
std::string egib_obj_label(const GMLObject& obj);
/// The number of decimals the object's coordinates are written with
/// (`geometry_decimals_for_gml_object`).
int geometry_coordinate_precision(const GMLObject& obj);
/// The gml:posList text of the points, each coordinate with `precision` decimals, the first pair
/// repeated at the end when `close_ring` asks and the last written pair differs from it.
std::string coords_to_pos_list(const std::vector<Point>& coords, int precision = 2,
                               bool close_ring = false);
/// `normalize_label_point`: the first two members of a list or tuple as
/// floats, or nothing.
std::optional<Point> normalize_label_point(const kal::Value& value);

// --- geometry writer --------------------------------------------------------------------

/// `build_geometry_element`: the "geometria" element of one object, detached
/// (the root of a new document).  kal::ValueError refuses an edited object
/// whose multi-part source would lose parts; kal::KeyError for an unknown prefix.
kal::xml::Element build_geometry_element(const GMLObject& obj, std::string_view ns_prefix,
                                         std::string_view srs_name);

/// Whether both sequences hold as many positions and each pair of numeric positions lies within
/// `tolerance`; a position that is not two numbers never matches.
bool coordinates_match(const kal::Value& left, const kal::Value& right, double tolerance = 1e-9);
/// Whether both sequences hold as many rings and each pair passes `coordinates_match`.
bool rings_match(const kal::Value& left, const kal::Value& right, double tolerance = 1e-9);
/// The coordinates of the source's first surface part ("_gml_surface_parts"), else of the curve
/// member that "_gml_multicurve_outline_member_index" chooses (the first when it is unreadable or
/// out of range); an empty list when there is none.
kal::Value source_multipart_primary_coordinates(const GMLObject& obj);
/// The "interior_rings" of the source's first surface part, an empty list when there is none.
kal::Value source_multipart_primary_interior_rings(const GMLObject& obj);
/// The number of the source's surface parts ("_gml_surface_parts"), else of its curve members
/// ("_gml_curve_members"); 0 when neither is given.
std::size_t source_geometry_part_count(const GMLObject& obj);
/// `clone_source_geometry_element`: the source "geometria" with renewed ids, or nothing.
std::optional<kal::xml::Element> clone_source_geometry_element(const GMLObject& obj);

// --- contour fit ---------------------------------------------------------------------------

/// `point_segment_distance`: (distance, ratio along the segment in [0, 1]).
std::pair<double, double> point_segment_distance(const Point& point, const Point& start,
                                                 const Point& end);
/// `query_tree`: indices whose envelope meets the square of half-side
/// `tolerance` around the point, ascending; all indices without a tree.
std::vector<std::size_t> query_tree(SpatialIndex* tree, const Point& point, double tolerance,
                                    std::size_t fallback_count);
/// `contour_class_topology`: the class entry of the export in progress,
/// built on first request.
std::shared_ptr<const ContourTopologyEntry> contour_class_topology(const std::string& object_type);
/// `egib_contour_export_coordinates`: the exterior ring to write for a polygon.
std::vector<Point> egib_contour_export_coordinates(const GMLObject& obj);

// --- labels and presentations -------------------------------------------------------------

/// The object code: for an "OS_" type the upper-case `gml_code` or "kod_obiektu", for the OT types
/// with a kind attribute the type's prefix and the kind's last character, upper-cased; nothing when
/// the type has no rule or the kind is empty.
std::optional<std::string> get_kod_obiektu(const GMLObject& obj);
/// The first non-empty of "label_text" and "text_content" (field, then attribute) and attribute
/// "tekst", stripped; "" when none is given.
std::string explicit_presentation_label_text(const GMLObject& obj);
/// The label text of a presentation: the explicit one, else for a land-use contour its "ofu" or
/// "ozu", for a classification contour "ozu" followed by "ozk" (or the one given, else "ofu"); ""
/// for other objects.
std::string prezentacja_label_text(const GMLObject& obj, std::string_view kod);
/// Whether the object asks for a generated presentation: "_cad_explicit_presentation" is set or an
/// explicit label text is given.
bool should_export_generated_presentation(const GMLObject& obj);
/// Whether a new object of a namespace in `ALWAYS_PRESENTED_NEW_OBJECT_PREFIXES` needs a generated
/// presentation because it has neither a source feature nor source presentations.
bool requires_bare_generated_presentation(const GMLObject& obj, std::string_view ns_prefix);
/// `format_kat_obrotu`: the katObrotu text of an angle in radians: "0" for
/// none, zero or a tiny angle, else the angle reduced into [0, 2 pi) in its
/// shortest text, an exponent written with "E".  kal::TypeError or
/// kal::ValueError for a value that is no number or numeric text.
std::string format_kat_obrotu(const kal::Value& value);
/// `build_prezentacja_graficzna`: a detached gml:featureMember holding one
/// PrezentacjaGraficzna; advances the presentation counter.
kal::xml::Element build_prezentacja_graficzna(const GMLObject& obj, std::string_view ns_prefix,
                                              std::string_view srs_name, bool include_label = true);
/// `build_prezentacja_graficzna_symbol`: build_prezentacja_graficzna() of
/// the same three arguments, label included.
kal::xml::Element build_prezentacja_graficzna_symbol(const GMLObject& obj,
                                                     std::string_view ns_prefix,
                                                     std::string_view srs_name);
/// `degrees_to_radians`: the angle multiplied by pi, then divided by 180.
double degrees_to_radians(double degrees);
/// `build_generated_presentation_member`: the member written behind a newly
/// built feature, or nothing.  Its identifiers are recorded among the used ids.
std::optional<kal::xml::Element> build_generated_presentation_member(const GMLObject& obj,
                                                                     std::string_view ns_prefix,
                                                                     std::string_view srs_name);
/// `ensure_label_position`: fills `label_position` of the object when it
/// needs a computed label point.
void ensure_label_position(GMLObject& obj);
/// A point inside the polygon and outside its holes (the geometry library's point on surface), else
/// the mean of its vertices; nothing for fewer than three vertices.
std::optional<Point> representative_polygon_label_position(const GMLObject& obj);

// --- attribute mapping ------------------------------------------------------------------------

/// One simple attribute of a class: the key of its value and the local name of its element.
struct MappedAttribute {
    std::string key;
    std::string element;
};
/// The mapped attributes of a class, in table order; empty for a class without an entry.
const std::vector<MappedAttribute>& mapped_attributes(std::string_view object_type);

/// One simple attribute value of an object: its key, its element as a Clark
/// name in the namespace of the object's register, and the value.
struct MappedValue {
    std::string key;
    std::string element;
    kal::Value value;
};
/// The mapped attributes of the object's class that the object holds, in
/// table order: the field when it holds a value (not None; an empty text
/// counts), else the entry of `attributes`; keys found in neither are left out.
std::vector<MappedValue> mapped_attribute_values(const GMLObject& obj);

// --- export identifiers ------------------------------------------------------------------

/// The element prefix of the object's register (NS_PREFIX), "" without one.
std::string register_prefix(const GMLObject& obj);
/// `to_dashed_uuid`: the first 32 characters of the token cut 8-4-4-4-12
/// and joined with "-"; a shorter token gives shorter (or empty) groups.
std::string to_dashed_uuid(std::string_view token);
/// `normalize_local_id_for_export`: the lokalnyId written into idIIP: a
/// dashed identifier as it is (or the first one inside the text), 32 letters
/// and digits in dashed form, else the dashed MD5 of the lokalnyId (or of
/// "gml_id|object_type|wersja_id" when it is empty).  `ns_prefix` changes nothing.
std::string normalize_local_id_for_export(const GMLObject& obj, std::string_view ns_prefix = "");
/// `is_valid_xml_id`: the trimmed text has the form of `XML_ID_RE`.
bool is_valid_xml_id(std::string_view value);
/// `ensure_valid_feature_gml_id`: the object's own trimmed gml:id when it has
/// the XML ID form, else przestrzenNazw + "_" + dashed lokalnyId + "_" +
/// version token, stored into `gml_id`.  An object without a lokalnyId then
/// also keeps the dashed identifier in `lokalny_id`, so that its idIIP and
/// every later derivation agree with the gml:id.  kal::ValueError when an
/// identifier must be built and przestrzenNazw is empty.
std::string ensure_valid_feature_gml_id(GMLObject& obj, std::string_view ns_prefix = "");
/// `export_local_id_keys`: the trimmed lokalnyId and its dashed form, each
/// once, empty ones left out.
std::vector<std::string> export_local_id_keys(const GMLObject& obj, std::string_view ns_prefix);
/// `prepare_objects_for_export`: tests the snapshots of unchanged,
/// supporting and historical objects and settles and records the gml:id of
/// every feature the export builds.  kal::ValueError at the first object
/// that breaks a rule (unusable snapshot, missing przestrzenNazw, repeated id).
void prepare_objects_for_export(const std::vector<GMLObjectPtr>& objects);
/// `build_local_id_export_map`: lokalnyId key -> exported feature gml:id;
/// built features win a key over raw passthrough objects.
OrderedMap<std::string> build_local_id_export_map(const std::vector<GMLObjectPtr>& objects);

// --- source members -------------------------------------------------------------------

/// `is_raw_passthrough`: a true "_raw_passthrough" and a non-empty "_raw_feature_xml".
bool is_raw_passthrough(const GMLObject& obj);
/// `build_raw_passthrough_member`: a detached gml:featureMember holding the
/// stored feature unchanged.  The text goes through the hardened parser
/// (kal::XmlSyntaxError when it is not well-formed) and is taken only when it
/// is one element of a register namespace (kal::ValueError otherwise).
kal::xml::Element build_raw_passthrough_member(const GMLObject& obj);
/// `build_source_snapshot_member`: the member that re-emits an unchanged,
/// supporting or historical object from its stored source feature, or
/// nothing when the snapshot cannot be used.
std::optional<kal::xml::Element> build_source_snapshot_member(const GMLObject& obj);
/// `replace_source_lifecycle_value`: removes every direct child of that local
/// name and, for a non-empty value, inserts one after its schema predecessors.
void replace_source_lifecycle_value(const kal::xml::Element& feature, std::string_view name,
                                    std::string_view value);
/// `patch_supporting_parcel_point_refs`: brings the punktGranicyDzialki
/// references of a parcel feature up to date with `punkt_granicy_dzialki_refs`.
/// A reference that is not set (or only "#") writes no relation element.
void patch_supporting_parcel_point_refs(const kal::xml::Element& feature, const GMLObject& obj);
/// `direct_child_local_name`: the first direct child element of that local name.
std::optional<kal::xml::Element> direct_child_local_name(const kal::xml::Element& elem,
                                                         std::string_view name);

// --- source presentations ------------------------------------------------------------------

/// The stored texts under a key of `attributes`: a sequence, one text as a
/// sequence of one, nothing for a missing or falsy value.
std::vector<kal::Value> stored_xml_texts(const GMLObject& obj, const std::string& key);
/// `build_source_presentation_members`: the stored presentations of an
/// unchanged or supporting object that point at it, as detached members.
std::vector<kal::xml::Element> build_source_presentation_members(const GMLObject& obj);
/// `source_presentation_gml_ids`: the trimmed gml:ids of the stored
/// presentations, whatever the change type.
std::unordered_set<std::string> source_presentation_gml_ids(const GMLObject& obj);

/// `replace_direct_child` of the preserved presentations, handed to
/// replace_changed_source_label: (target, generated, local name).
using ReplaceDirectChild =
    std::function<void(const kal::xml::Element&, const kal::xml::Element&, std::string_view)>;
/// `patch_source_label_reference`: moves the odnosnik point of a kept label
/// to the object's label reference point when it lies more than 0.02 away.
bool patch_source_label_reference(const kal::xml::Element& label_child, const GMLObject& obj);
/// The leader ends (the point of each label's odnosnik) of a presentation's
/// labels, in document order; a label without a readable one gives none.
std::vector<Point> label_leader_ends(const kal::xml::Element& feature);
/// Moves by `shift` (northing, easting) every leader end of the
/// presentation's labels that still stands where one of `source_ends` stood
/// (within 5 mm): a leader follows the object it points at.  A leader end the
/// edits already put elsewhere stays there.
void shift_source_leader_ends(const kal::xml::Element& feature,
                              const std::vector<Point>& source_ends, const Point& shift);
/// `replace_changed_source_label`: puts the generated label in the place of
/// the matched (or nearest) source label.
void replace_changed_source_label(const kal::xml::Element& feature,
                                  const kal::xml::Element& generated,
                                  const std::vector<kal::xml::Element>& source_labels,
                                  std::string_view source_pg_id, std::string_view matched_label_id,
                                  const kal::Value& source_label_positions,
                                  const ReplaceDirectChild& replace_first);
/// `drop_stale_derived_presentation_geometry`: a slope or stair presentation
/// keeps one geometria (the first area one, else the first).
void drop_stale_derived_presentation_geometry(const kal::xml::Element& feature,
                                              const GMLObject& obj);
/// `build_preserved_current_presentation_members`: the source presentations
/// of a modified object, edited where the object changed.  A kept gml:id
/// already given out in the export takes the first free variant, so the
/// file never holds it twice.
std::vector<kal::xml::Element>
build_preserved_current_presentation_members(const GMLObject& obj, std::string_view ns_prefix,
                                             std::string_view srs_name);
/// `build_preserved_closed_presentation_members`: reduced presentations of a
/// historical or deleted object.  An identifier already given out takes the
/// first free variant.  In the EGiB form a source presentation whose trimmed
/// gml:id is in `excluded_source_ids` (the presentations that modified
/// objects of the same file keep) gives no member and reserves nothing.
std::vector<kal::xml::Element> build_preserved_closed_presentation_members(
    const GMLObject& obj, std::string_view ns_prefix,
    const std::unordered_set<std::string>& excluded_source_ids = {});

// --- source defects ---------------------------------------------------------------------

/// `reserve_source_snapshot_ids`: records the identifiers of every verbatim
/// source text and reports the ones the source repeats.  An identifier that
/// the export's own preparation gave to a feature it builds is not the
/// register's fault: that feature takes a fresh identifier instead.
void reserve_source_snapshot_ids(const std::vector<GMLObjectPtr>& objects);
/// `split_source_xsd_errors`: (errors outside verbatim members, errors inside
/// them), each in the order of `errors` (a sequence, or None for none).
std::pair<std::vector<std::string>, std::vector<std::string>>
split_source_xsd_errors(const std::string& file_path, const kal::Value& errors);

// --- attribute normalisation ------------------------------------------------------------

/// The stripped, non-empty items of a list, or of a text split by lines (or else by ';').
std::vector<std::string> split_multivalue_text(const kal::Value& value);
/// `normalize_gesut_attr_value`; kal::ValueError for an unknown typPrzewodu of a water pipe.
kal::Value normalize_gesut_attr_value(const GMLObject& obj, std::string_view py_attr,
                                      const kal::Value& value);
/// The network codes of a GESUT object, each once in order: the first given of "_rodzaje_sieci",
/// "rodzaje_sieci", `value`, field "rodzaj_sieci" and attribute "rodzaj_sieci", split and
/// normalised; codes that normalise to nothing are left out.
std::vector<std::string> get_gesut_network_values(const GMLObject& obj,
                                                  const kal::Value& value = {});
/// The height rounded to 0.01 for kind "s" or code OTRS, else to 0.1, as plain text (a decimal
/// comma read as a point); the value itself when it is empty or no finite decimal.
kal::Value format_bdot_rzedna_value(const GMLObject& obj, const kal::Value& value);

/// One source land-use row: OFU, OZU, OZK and the area text, as stored.
using LandUseRowKey = std::tuple<std::string, std::string, std::string, std::string>;
/// The decimals of a new or modified parcel's area from its "dokladnosc_reprezentacji_pola" (2 for
/// "2", 4 for "1"); nothing for any other code or change type.
std::optional<int> egib_parcel_area_places(const GMLObject& obj);
/// The source land-use rows of the parcel ("_source_klasouzytki", else "klasouzytki" of its
/// original attributes) with an area, as OFU, OZU, OZK and the area text; nothing when there are no
/// original attributes or the rows do not decode to a list.
std::optional<std::set<LandUseRowKey>> egib_source_klasouzytki_rows(const GMLObject& obj);
/// The land-use rows of the parcel's "klasouzytki" (field, else attribute; a JSON text decoded)
/// that name an OFU; empty when they do not decode to a list.
std::vector<kal::Value> get_egib_klasouzytki_items(const GMLObject& obj);
/// `normalize_egib_area_value`.  A value that does not read as a finite
/// number is refused with kal::ValueError rather than written as "0".
std::string normalize_egib_area_value(const kal::Value& value,
                                      std::optional<int> places = std::nullopt);
/// `build_egib_klasouzytek`: appends the parcel's land-use rows; returns how
/// many it wrote.  kal::ValueError naming the parcel for an area that is no number.
int build_egib_klasouzytek(const kal::xml::Element& feature, const GMLObject& obj,
                           std::string_view ns_prefix);
/// `format_egib_area_ha`: 2 places for code "2", else 4; a decimal comma is
/// read as a point.  The value itself when it is empty or no decimal number.
kal::Value format_egib_area_ha(const kal::Value& value, const kal::Value& precision_code);
/// The area rounded to whole square metres as plain text (a decimal comma read as a point, "0" for
/// zero); the value itself when it is empty or no finite decimal.
kal::Value format_egib_square_meter_integer(const kal::Value& value);
/// `polygon_area_ha`; kal::ValueError for a point that is not a pair.
std::optional<double> polygon_area_ha(const kal::Value& coords);

/// The object's field `attr_name` when it is non-empty, else its attribute of that name, else
/// `default_value`.
kal::Value get_obj_attr_value(const GMLObject& obj, std::string_view attr_name,
                              const kal::Value& default_value = {});
/// The first non-empty field or attribute among `attr_names`, stripped; "" when none is given.
std::string get_obj_any_attr_value(const GMLObject& obj,
                                   std::initializer_list<std::string_view> attr_names);
/// The building's address reference: the first non-empty of field and attribute "adres_budynku_ref"
/// and attribute "adresBudynku"; "" when none is given.
std::string building_address_ref(const GMLObject& obj);
/// The dashed MD5 of "EGB_AdresNieruchomosci|" with the building's key (lokalnyId, gml:id,
/// "id_budynku" or its coordinates) and the three address parts, so that one address of one
/// building always gets the same identifier.
std::string generated_address_local_id(const GMLObject& building, const std::string& miejscowosc,
                                       const std::string& ulica, const std::string& numer);
/// `address_point_from_building`: one (northing, easting) pair, or none.
std::vector<Point> address_point_from_building(const GMLObject& building);
/// `ensure_egib_address_objects`: creates the missing address objects of
/// EGiB buildings, appends them to `objects` and returns them.
std::vector<GMLObjectPtr> ensure_egib_address_objects(std::vector<GMLObjectPtr>& objects);

/// The object's lokalnyId (else gml:id) with each run of other characters than letters and digits
/// turned into '_', cut to 48 characters; 12 characters of an MD5 of its type, version and point
/// count when nothing is left.
std::string make_identifier_suffix(const GMLObject& obj);
/// The contour identifier to write: the text after the last '.', else the stripped text; `fallback`
/// for an empty text, one beginning "KONTUR_", "KONTUR-", "UZYTEK_" or "UZYTEK-", or a 32-digit
/// hexadecimal one.
std::string normalize_egib_contour_identifier(const kal::Value& value,
                                              std::string_view fallback = "0");
/// The identifier as given for an object that is not new, normalised (fallback "0") for a new one.
std::string contour_identifier_for_export(const GMLObject& obj, const kal::Value& value);

// --- export drivers and publication ----------------------------------------------------

/// The export envelope: minimum northing, minimum easting, maximum northing,
/// maximum easting, each rounded outwards to whole hundredths.
struct ExportBbox {
    double min_n = 0.0;
    double min_e = 0.0;
    double max_n = 0.0;
    double max_e = 0.0;
};
/// `calculate_bbox`: the envelope of the objects' coordinates, of their
/// recorded source geometry structures and of the extremes of their arcs;
/// nothing when no coordinate was found.  kal::ImportError without
/// `sketchboard.arc_vertices` (bound on every call), kal::ValueError for a
/// coordinate that is not a pair.
std::optional<ExportBbox> calculate_bbox(const std::vector<GMLObjectPtr>& objects);

/// The frame of a register GML export document: the gml:FeatureCollection
/// declaring every prefix of NAMESPACES, with `root_id`, the schema location
/// and the export signature; with the envelope (srsName = `srs_name`) when
/// `bbox` is given.  Members are appended to its root.
kal::xml::Document new_export_document(std::string_view root_id,
                                       const std::optional<ExportBbox>& bbox,
                                       std::string_view srs_name);

/// `reject_modified_full_objects`: kal::ValueError "Eksport pelny nie moze
/// zapisac zmienionego obiektu pod starym wersjaId: ..." for the first
/// modified BDOT500 or GESUT object.
void reject_modified_full_objects(const std::vector<GMLObjectPtr>& objects);
/// `validate_exported_models`: checks a written file against the schema of
/// each BDOT500 or GESUT register of `namespaces` through the host's
/// `validate_xsd` (`conformance.schema_gate`, looked up on every call).
/// Errors in features written verbatim from the source become one source
/// defect per register; other errors fail the call with kal::ValueError
/// (`block_own_errors`) or become one program warning per register.
void validate_exported_models(
    const std::string& file_path,
    const std::vector<kal::host::register_features::GMLNamespace>& namespaces,
    bool block_own_errors = true);
/// `write_validated_full_tree`: writes the document to a hidden temporary
/// file beside `file_path`, syncs and validates it (blocking) and puts it at
/// the target by the one replacement path (kal::fs::TempFile::replace, then
/// settle: the earlier target back when the folder's sync fails); the
/// temporary file never survives the call and the target is as it was
/// unless the replacement was settled.  The published file gets the mode
/// the target had, or the ordinary mode of a new file.
void write_validated_full_tree(
    const kal::xml::Document& tree, const std::string& file_path,
    const std::vector<kal::host::register_features::GMLNamespace>& namespaces);
/// The same for a tree the caller gives up: it is freed while the file is checked.
void write_validated_full_tree(
    kal::xml::Document&& tree, const std::string& file_path,
    const std::vector<kal::host::register_features::GMLNamespace>& namespaces);

/// `same_file_path`: the same existing file (device and inode), else the
/// same absolute, normalised path text.
bool same_file_path(const std::string& path_a, const std::string& path_b);
/// One file of a set to publish: (pending path, target path).
using PendingPair = std::pair<std::string, std::string>;
/// `publish_gml_set`: after the overwrite guard, keeps every existing
/// target under its hidden name beside it (kal::fs::Replacement, the one
/// replacement path: ".<name>.kalviron-poprzedni") and renames the pending
/// files onto their targets in order; when a rename fails, the targets
/// already replaced get their earlier files back (or are removed when they
/// are new) and the failure reaches the caller.  Before the first rename the
/// list of targets and their kept files is written into `set_dir` (a set
/// folder of kal::fs::make_publication_folder); once every target is
/// replaced and synced the kept files go, then the list, which also goes
/// once every target is put back: a process stopped among the renames
/// leaves it for kal::fs::restore_interrupted_publications.  Returns the
/// kept files that could not be removed after the set was published (the
/// list then stays, and with it the set folder, for the next publication
/// to remove them); empty when none.
std::vector<std::string> publish_gml_set(const std::vector<PendingPair>& pending_pairs,
                                         const std::string& set_dir,
                                         const std::vector<std::string>& protected_paths = {});

/// What a published set left for the next export when its kept earlier
/// files could not be removed: a clause naming them.
std::string kept_files_left(const std::vector<std::string>& kept);

/// The message of a failure to write the pending file `pending` of
/// `target`, naming the target where it named the pending file and the
/// folder of the targets where it named a hidden set folder the pending
/// file lies in: the hidden names mean nothing to the user.
std::string message_naming_target(const std::string& message, const std::string& pending,
                                  const std::string& target);

/// Deletes a temporary file of the drivers; one that is already gone is
/// fine.  A failure is kal::OsError "Nie mozna usunac pliku tymczasowego
/// <path>: <reason>", and the file stays.
void remove_temporary_file(const std::filesystem::path& path);

/// Test hooks of the drivers; empty functions mean the ordinary behaviour.
struct DriverHooks {
    /// Called before each rename of a publication with the pair number.
    std::function<void(std::size_t)> before_publish_move;
    /// Removes the staging folder of the export of all registers.
    std::function<void(const std::string&)> remove_staging_folder;
};
DriverHooks& driver_hooks();

/// `restore_source_gesut_rzedne`: the objects followed by a supporting copy
/// of the one active source version of every elevation point that GESUT
/// objects link to and the list lacks, read from the source GML; the given
/// list itself when none is missing.  kal::ValueError "GES_RZEDNA_..." when a
/// point cannot be restored (and when the source cannot be read, saying so).
std::vector<GMLObjectPtr> restore_source_gesut_rzedne(const std::vector<GMLObjectPtr>& objects,
                                                      const std::string& source_gml_path);

/// The options of restore_source_passthrough_features, with their defaults.
struct PassthroughOptions {
    bool include_subject_data = true;
    /// Counted only when include_subject_data is false.
    std::optional<std::vector<std::string>> subject_data_classes;
    std::optional<std::vector<std::string>> subject_data_attributes;
    /// The caller's report map, filled in place; null for none.  A value that
    /// is not a map is not written to.
    kal::Value* report = nullptr;
    bool allow_without_source = false;
};
/// `restore_source_passthrough_features`: the objects followed by raw
/// passthrough records of the source features the project does not carry
/// (historical and closed versions, classes without geometry, presentations
/// without an owner), subject data optionally kept out.  An active feature
/// of a modelled class that the reader made no record of (it failed on it)
/// is passed through too and named among the source defects.
/// kal::SourceGmlMissingError when the source file is missing (unless
/// allowed); the report's "source_errors" lists what the reader could not
/// read, and a reader that read nothing at all fails with kal::ValueError.
std::vector<GMLObjectPtr>
restore_source_passthrough_features(const std::vector<GMLObjectPtr>& objects,
                                    const std::string& source_gml_path,
                                    const PassthroughOptions& options = {});
/// The same with a reading of the source the caller has already made:
/// `reading` after its import_file of `source_gml_path`, and `records`, the
/// records that import returned (the caller may hand them over as `objects`
/// too).  The source is not read again.
std::vector<GMLObjectPtr> restore_source_passthrough_features(
    const std::vector<GMLObjectPtr>& objects, const std::string& source_gml_path,
    const kal::sketchboard::drawing_loader::RORIZUImporter& reading,
    const std::vector<GMLObjectPtr>& records, const PassthroughOptions& options = {});
/// `raw_source_object`: a raw passthrough record of one source feature.
GMLObjectPtr raw_source_object(kal::host::register_features::GMLNamespace register_namespace,
                               const std::string& object_type, const std::string& gml_id,
                               const std::string& xml, const std::string& lokalny_id = "");
/// `raw_presentation_object`: the raw passthrough record of one source
/// presentation; its gml:id is read from the text ("" when it does not parse).
GMLObjectPtr raw_presentation_object(kal::host::register_features::GMLNamespace register_namespace,
                                     const std::string& presentation_xml);

// --- register relations and feature assembly ------------------------------------------

/// `build_feature_element`: the detached gml:featureMember of one object:
/// its identifier, life cycle, register metadata, geometry, attribute
/// children and class relations, in the order the register schema checks.
/// An unchanged, supporting or historical object with a usable source
/// snapshot comes back as that copy; control points go to their own
/// builder.  The export state must describe the whole export (every object
/// under its final gml:id) before the first call.  kal::ValueError for what
/// the register refuses (missing required values or relations, an
/// unconfirmed IIP namespace, EGB_Budowle); kal::KeyError for a prefix
/// outside NAMESPACES.
kal::xml::Element build_feature_element(const GMLObject& obj, std::string_view ns_prefix,
                                        std::string_view srs_name);
/// `source_relation_state`: how the object's source snapshot holds a
/// relation: None without a usable snapshot; "filled" when a direct child of
/// that local name carries a non-blank xlink:href; else the number of such
/// children, or "absent" when there is none.
kal::Value source_relation_state(const GMLObject& obj, const std::string& relation_name);

} // namespace kal::sketchboard::schema_writer::shared
