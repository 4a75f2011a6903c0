#pragma once

// The base of the module's own names, shared by all its sources: the module
// tables and state, the small readers and the export vocabulary.  Each stage
// of the export has its header beside this one.  Names keep the
// register-export spelling without the leading underscore; the original is
// noted beside each where it differs.

#if !defined(KAL_INSIDE_DELTA_PUBLISHER) && !defined(KAL_INSIDE_DELTA_PUBLISHER_TESTS) &&          \
    !defined(KAL_INSIDE_TOOLS) && !defined(KAL_INSIDE_BENCH)
#error                                                                                             \
    "for kal_delta_publisher and its tests, the tests that use its fixtures, tools/ and bench/ only (docs/layout.md)"
#endif

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/geom/geometry.hpp"
#include "common/text/re.hpp"
#include "common/value/value.hpp"
#include "host/landuse_areas/landuse_areas.hpp"
#include "host/register_features/register_features.hpp"
#include "host/sheet_items/sheet_items.hpp"
#include "sketchboard/delta_publisher/delta_publisher.hpp"
#include "sketchboard/delta_publisher/shared_with_ledger_schema_outline.hpp"

namespace kal::host::coordinate_rounding {
struct Api;
}
namespace kal::host::feature_code_tables {
class Api;
}
namespace kal::host::register_field_rules {
class Api;
}
namespace kal::host::landuse_areas {
class Api;
}
namespace kal::host::register_features {
struct Module;
}

namespace kal::xml {
class Document;
class Element;
} // namespace kal::xml

namespace kal::sketchboard::delta_publisher {
class GmlFileImporter;
}

namespace kal::sketchboard::delta_publisher::detail {

using GMLObject = kal::host::register_features::GMLObject;
using GMLNamespace = kal::host::register_features::GMLNamespace;
using GMLObjectPtr = kal::host::register_features::GMLObjectPtr;
/// A point: drawing axes (x, y) or, where a name says "ne", register axes.
using Point = std::pair<double, double>;
using PointList = std::vector<Point>;
using KeySet = std::unordered_set<std::string>;

// --- names several stage headers use --------------------------------------------

/// Run-time identities of entity objects (their serials): two copies of one
/// register object are two members.
using RuntimeIdSet = std::unordered_set<std::uint64_t>;
/// An identity key of the height relations: (namespace, lokalnyId).
using RzednaKey = std::pair<std::string, std::string>;
/// `deleted_source_label_ids`: (register key, parent lokalnyId) -> source label ids.
using DeletedSourceLabelIds = std::map<std::pair<std::string, std::string>, std::set<std::string>>;
/// Status overrides: entity (by identity) -> the status that replaces its own.
using StatusOverrides = std::unordered_map<const Entity*, std::string>;
using GeometryType = kal::host::register_features::GeometryType;

// --- module tables (module.cpp) -------------------------------------------------

/// The tables built when the module loads; fixed afterwards.
struct Tables {
    KeySet INTERNAL_EGIB_LINK_ATTRS;
    KeySet INTERNAL_DIFF_ATTRS;
    KeySet SOURCE_SNAPSHOT_ATTRS;
    KeySet EGIB_PARCEL_DERIVED_ATTRS;
    KeySet EGIB_CONTOUR_NON_PARCEL_AFFECTING_ATTRS;
    KeySet MODIFIED_REPORT_IGNORED_ATTRS;
    KeySet EGIB_BUILDING_ADDRESS_ATTRS;
    std::vector<std::string> PRESENTATION_LABEL_STATE_ATTRS;
    KeySet LABEL_STYLE_ONLY_KEYS;
    KeySet NOOP_MODIFIED_SUPPRESSION_BASES;
    KeySet EGIB_NOOP_SUPPRESSION_TYPES;
    KeySet EGIB_BUILDING_CLUSTER_TYPES;
    KeySet EGIB_BUILDING_CHILD_TYPES;
    KeySet EGIB_CONTOUR_OBJECT_TYPES;
    KeySet SKARPA_CODES_WITH_DIRECTED_TOP;
    KeySet GEOMETRY_SEGMENT_ATTRS;
    std::vector<std::string> MULTIPART_ATTRS;
    /// Register key -> namespace member, in the order BDOT500, GESUT, EGIB, PRPOG.
    std::vector<std::pair<std::string, GMLNamespace>> BAZA_TO_NS;
    /// Register key -> file suffix, in the same order.
    std::vector<std::pair<std::string, std::string>> DIFF_OUTPUT_SUFFIXES;
    /// Namespace member -> (relative schema path, name of the copy).
    std::vector<std::pair<GMLNamespace, std::pair<std::string, std::string>>> XSD_SOURCE;
    /// The three assignment markers: opaque values equal only to themselves.
    Value ADDRESS_ASSIGNMENT_MISSING;
    Value JRG2_ASSIGNMENT_MISSING;
    Value KW_ASSIGNMENT_MISSING;
};

/// The attribute that marks a "polilinia_kierunkowa" the export derived itself; it is dropped once
/// the direction line is edited.
inline constexpr const char* SYNTHETIC_DIRECTION_ATTR = "_gml_synthetic_polilinia_kierunkowa";
/// The largest distance, in metres, of a label from a line fragment it may belong to after a split.
inline constexpr double SPLIT_LABEL_LINE_TOLERANCE_M = 0.5;
/// The distance within which a contour vertex counts as its source vertex, so that the contour's
/// source geometry is kept.
inline constexpr double CONTOUR_SOURCE_GEOMETRY_TOLERANCE = 0.0005;
/// The spacing of the lines of a height label, in text heights.
inline constexpr double RZEDNA_LINE_SPACING_FACTOR = 1.4;

/// "Data pomiaru:" followed by a date, yyyy-mm-dd or dd.mm.yyyy (captured), in any case.
const kal::re::Regex& DATA_POMIARU_RE();
/// An href attribute in single or double quotes, its value captured.
const kal::re::Regex& SOURCE_HREF_RE();

/// The bound names of schema_writer that the module reads itself.
struct SchemaWriterNames {
    std::vector<std::pair<std::string, std::string>> NAMESPACES;
    std::function<std::string(std::string_view, std::string_view)> ns;
    std::function<std::string(std::string_view)> to_dashed_uuid;
    const kal::re::Regex* UUID_HEX32_RE = nullptr;
    /// `geom_counter` as it was at load; the live counter is schema_writer's own.
    std::int64_t geom_counter = 0;
};

/// What loading bound.
struct Bindings {
    std::shared_ptr<kal::host::register_features::Module> features;
    std::shared_ptr<kal::host::feature_code_tables::Api> code_tables;
    std::shared_ptr<kal::host::register_field_rules::Api> field_rules;
    std::shared_ptr<kal::host::coordinate_rounding::Api> rounding;
    std::shared_ptr<kal::host::landuse_areas::Api> landuse;
    SchemaWriterNames schema_writer;
    std::string SOURCE_CLOSED_OBJECT_ATTR;
    std::string SOURCE_FEATURE_XML_ATTR;
    std::string SOURCE_PRESENTATION_XMLS_ATTR;
};

/// The module's state: bindings, tables, the availability flag and the one cache.
struct ModuleState {
    bool loaded = false;
    bool lxml_available = false;
    Bindings bound;
    Tables tables;
    /// The importer that makes label texts, from its first creation on.
    std::shared_ptr<GmlFileImporter> label_text_helper;
};

ModuleState& module_state();
/// The state of the loaded module (loads it on first use).
ModuleState& loaded_state();
inline const Tables& tables() { return loaded_state().tables; }
inline const Bindings& bound() { return loaded_state().bound; }

/// The two halves of the optional XML pair, which a test may hide.
enum class XmlPart { etree, safe_xml_parser };
/// While it lives, loading finds that part of the XML pair missing.
class ScopedXmlPartAbsent {
public:
    explicit ScopedXmlPartAbsent(XmlPart part);
    ScopedXmlPartAbsent(const ScopedXmlPartAbsent&) = delete;
    ScopedXmlPartAbsent& operator=(const ScopedXmlPartAbsent&) = delete;
    ~ScopedXmlPartAbsent();

private:
    XmlPart m_part;
};

// --- small readers shared by the sources (vocabulary.cpp) ---------------------------

/// The map itself, or an empty map for anything else.
const Value& map_or_empty(const Value& value);
/// A float from a number or a text holding a decimal number; nothing otherwise.
std::optional<double> to_real(const Value& value);
/// Python str.strip().
std::string strip(std::string_view text);
/// The points as a list of (x, y) tuples.
Value points_value(const PointList& points);

// --- export status and vocabulary (vocabulary.cpp) --------------------------------

/// The stripped code, "SURZ" for "GES_Rzedna" and "GES_Rzedna_OPIS".
std::string canonical_export_code(std::string_view code);
/// The register base `CODE_TO_BAZA` gives the canonical code, "" for a code it lacks.
std::string code_baza(std::string_view code);
/// The object type `CODE_TO_OBJECT_TYPE` gives the canonical code, "" for a code it lacks.
std::string code_object_type(std::string_view code);

using ProgressCallback = std::function<void(int, const std::string&, const std::string&)>;
/// `report_export_progress`: percent cut to an integer and clamped to 0..100;
/// an empty stage reads "Eksport GML".  Every failure is swallowed.
void report_export_progress(const ProgressCallback& callback, const Value& percent,
                            const Value& stage, const Value& detail = Value(""));
/// `check_export_cancelled`: GmlExportCancelled when the callback answers true;
/// a failing callback counts as no cancellation.
void check_export_cancelled(const std::function<Value()>& cancel_callback);

/// The number of the source's surface parts ("_gml_surface_parts"), else of its curve members
/// ("_gml_curve_members"); 0 when neither is given or `attrs` is no map.
std::int64_t source_part_count(const Value& attrs);
/// `merge_modified_attrs`; kal::TypeError when either argument is no map.
Value merge_modified_attrs(const Value& orig, const Value& curr);
/// A copy of the attributes without the internal ones (`INTERNAL_DIFF_ATTRS`); an empty map for a
/// value that is no map.
Value copy_export_attrs(const Value& source_attrs);

/// The status, "new" for an empty one.
std::string normalize_entity_status(std::string_view status);
/// Whether an entity with a code, a lokalnyId and a version or start date has lost its status.
bool has_missing_gml_tracking_status(const Entity& ent);
/// "missing_status" when `has_missing_gml_tracking_status`, else the normalised status.
std::string base_entity_status_for_export(const Entity& ent);
/// The object type (else the code, else "GML") followed by "lokalnyId=" and "wersjaId=" as far as
/// they are given, for naming the entity in an error.
std::string entity_status_error_label(const Entity& ent);
/// Whether a deleted entity was already closed in the source: a koniecObiekt, the closing
/// attribute, or a koniecObiekt in its source feature XML.
bool is_source_closed_entity(const Entity& ent);
/// The entities that are neither null nor closed in the source, in their order.
EntityList without_source_closed_entities(const EntityList& entities);
/// Whether the entity's code names "EGB_DzialkaEwidencyjna" and it is no decoration or text.
bool entity_is_egib_parcel(const Entity& ent);
/// Whether the entity's code names "EGB_Budynek".
bool entity_is_egib_building(const Entity& ent);
/// The first two items of a sequence as a point, as given; nothing unless both are numbers.
std::optional<Point> normalize_label_point_ne(const Value& value);
/// The points of a sequence of at least two points; empty when any item is no point.
PointList normalize_polyline_ne(const Value& value);

} // namespace kal::sketchboard::delta_publisher::detail
