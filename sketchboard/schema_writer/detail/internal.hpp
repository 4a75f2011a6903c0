#pragma once

// Module-private parts of schema_writer: the bound host modules and the
// helpers the sources share.  Not for other deliverables.

#if !defined(KAL_INSIDE_SCHEMA_WRITER)
#error "for kal_schema_writer and its tests only (docs/layout.md)"
#endif

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/value/value.hpp"
#include "common/xml/xml.hpp"
#include "sketchboard/schema_writer/shared_with_delta_publisher.hpp"

namespace kal::sketchboard::schema_writer::detail {

// The module's own sources name what it shares with delta_publisher and its
// detail names alike, unqualified (the reverse directive closes this header).
using namespace shared;

/// The module name under which the geometry library's availability is asked.
inline constexpr const char* GEOM_MODULE = "schema_writer";

/// What loading bound.  Reset only by reset_for_tests().
struct ModuleState {
    bool loaded = false;
    bool lxml_available = false;
};
ModuleState& module_state();
/// Loads the module when no load has happened yet.
void ensure_loaded();

/// Test hook: while alive, loading records the XML library as absent.
class ScopedXmlLibraryAbsent {
public:
    ScopedXmlLibraryAbsent();
    ScopedXmlLibraryAbsent(const ScopedXmlLibraryAbsent&) = delete;
    ScopedXmlLibraryAbsent& operator=(const ScopedXmlLibraryAbsent&) = delete;
    ~ScopedXmlLibraryAbsent();
};

// --- the coordinate precision policy (sketchboard.coordinate_rounding) -----------

/// `format_pos_list` of the precision policy.
std::string policy_format_pos_list(const std::vector<Point>& coords, int decimals, bool close_ring);
/// `format_coordinate` of the precision policy.
std::string policy_format_coordinate(double value, int decimals);
/// `geometry_decimals_for_gml_object` of the precision policy: the decimals recorded for the
/// object, raised to those of its source vertices.
int policy_geometry_decimals(const GMLObject& obj);

// --- the register object model (sketchboard.register_features) ----------------------

/// Parses a stored XML text (a source snapshot) with the hardened parser;
/// nothing when the parser is not available or the text is not well-formed.
std::optional<kal::xml::Document> parse_stored_xml(const std::string& text);

/// parse_stored_xml() for a caller that has already found the parser there.
std::optional<kal::xml::Document> try_parse_stored_xml(const std::string& text);

/// The key of the source feature XML in `attributes`.
const std::string& source_feature_xml_attr();
/// The key of the source presentation XMLs in `attributes`.
const std::string& source_presentation_xmls_attr();

// --- shared helpers ---------------------------------------------------------------------

/// The attribute map of the object, or nullptr when it is absent or not a map.
const kal::Value* attributes_of(const GMLObject& obj);
/// The attribute under `key`, or nullptr when absent.
const kal::Value* attribute(const GMLObject& obj, std::string_view key);
/// The attribute under `key` when present and neither None nor empty text
/// ("not given" for the layout keys); empty lists and maps also count as not given.
const kal::Value* given_attribute(const GMLObject& obj, std::string_view key);
/// The register field when the object has it and it is not None, else nothing.
std::optional<kal::Value> field_value(const GMLObject& obj, std::string_view name);
/// field_value, with None standing for "not there".
inline kal::Value field_value_or_none(const GMLObject& obj, std::string_view name) {
    auto value = field_value(obj, name);
    return value ? *value : kal::Value();
}
/// A copy of the attribute under `key`, None when absent.
inline kal::Value attribute_or_none(const GMLObject& obj, std::string_view key) {
    const kal::Value* value = attribute(obj, key);
    return value ? *value : kal::Value();
}

/// A position of a Value (list or tuple of at least two numbers or numeric
/// texts) as a pair; nothing for any other value.
std::optional<Point> point_from_value(const kal::Value& value);
/// Every position of a Value list that converts; others are dropped.
std::vector<Point> points_from_value_lenient(const kal::Value& value);
/// Every position of a Value list; kal::ValueError for one that is not a pair.
std::vector<Point> points_from_value_strict(const kal::Value& value);
/// Positions as a Value list of two-float lists.
kal::Value points_to_value(const std::vector<Point>& points);

/// A new detached element "{namespace of prefix}local" (the root of a new
/// document) declaring the prefix, "gml" and the `extra` prefixes, in that order.
kal::xml::Element new_root_element(std::string_view prefix, std::string_view local,
                                   std::initializer_list<std::string_view> extra = {});
/// Appends a child in the namespace of `prefix`.
kal::xml::Element append_child(const kal::xml::Element& parent, std::string_view prefix,
                               std::string_view local);
/// Sets gml:id, "srsName" and "srsDimension" "2" (in that order, as asked).
void set_geometry_attributes(const kal::xml::Element& element, const GMLObject& obj,
                             std::string_view srs_name, bool with_id, bool with_srs,
                             bool with_dimension);

/// The first two coordinates within `tolerance` (hypot)?
bool within(const Point& a, const Point& b, double tolerance);

/// Appends a warning to the program findings of the export unless it is already there.
void add_program_warning(const std::string& text);

/// The identifier of a boundary point (EGB_PunktGraniczny): the first non-empty
/// of the fields id_punktu and ozn_w_materiale_zrodlowym, then the attributes
/// of the same names; "" when it has none.
std::string boundary_point_identifier(const GMLObject& obj);

/// Appends a message to the source defects of the export unless it is already there.
inline void add_source_defect(const std::string& message) {
    auto& defects = export_state().export_source_defects;
    for (const auto& present : defects) {
        if (present == message) {
            return;
        }
    }
    defects.push_back(message);
}

// --- coordinate and curve writers ---------------------------------------------------------
// Each appends below `parent` and takes the gml:id of every element it makes
// from next_geom_id(obj), in document order.

/// `append_linestring`: gml:LineString with gml:id, srsName and srsDimension
/// (the last two only with `include_srs`) and its gml:posList.
kal::xml::Element append_linestring(const kal::xml::Element& parent, const GMLObject& obj,
                                    const std::vector<Point>& coords, std::string_view srs_name,
                                    bool include_srs = true);
/// `append_gml_curve_segments`: one segment element per usable record.
void append_gml_curve_segments(const kal::xml::Element& parent, const kal::Value& segments,
                               int precision = 2);
/// `arc_num_from_obj`: the stored numArc, else (n - 1) / 2 for an odd n >= 3, else "1".
std::string arc_num_from_obj(const GMLObject& obj, std::string_view attr_name,
                             const std::vector<Point>& coords);
/// `append_arcstring_curve`: gml:Curve holding one gml:ArcString.
kal::xml::Element append_arcstring_curve(const kal::xml::Element& parent, const GMLObject& obj,
                                         const std::vector<Point>& coords,
                                         std::string_view srs_name, std::string_view num_attr);
/// Appends to the polygon a gml:exterior ring whose curve is one gml:ArcString of the points, its
/// numArc from "_gml_exterior_arc_num".
void append_arcstring_polygon_exterior(const kal::xml::Element& polygon, const GMLObject& obj,
                                       const std::vector<Point>& coords, std::string_view srs_name);
/// `append_segmented_curve`: gml:Curve with the stored segments.
kal::xml::Element append_segmented_curve(const kal::xml::Element& parent, const GMLObject& obj,
                                         const kal::Value& segments_data,
                                         std::string_view srs_name);
/// Appends to the polygon a gml:exterior ring whose curve holds the stored segments.
void append_segmented_polygon_exterior(const kal::xml::Element& polygon, const GMLObject& obj,
                                       const kal::Value& segments_data, std::string_view srs_name);
/// Appends to the polygon a gml:interior ring whose curve holds the stored segments.
void append_segmented_polygon_interior(const kal::xml::Element& polygon, const GMLObject& obj,
                                       const kal::Value& segments_data, std::string_view srs_name);
/// `append_multicurve_members`: gml:MultiCurve of the stored members; false
/// (and no element left behind) when no member could be written.
bool append_multicurve_members(const kal::xml::Element& parent, const GMLObject& obj,
                               const kal::Value& members, std::string_view srs_name);

// --- stored source XML -------------------------------------------------------------------

/// The text of a stored value (its text form when it is not text); nothing for None.
std::optional<std::string> stored_text(const kal::Value& value);
/// The root element of a stored text parsed with the hardened parser, or
/// nothing when it cannot be parsed.
std::optional<kal::xml::Element> parse_stored_root(const kal::Value& value);
/// What the preparation and the identifier reservation read of a stored
/// text, kept instead of its tree.
struct StoredXmlOutline {
    std::string root_local_name;
    /// The root's gml:id as written, "" when absent.
    std::string root_id;
    /// Every non-empty gml:id of the tree's elements in document order (the
    /// root's first when it has one).
    std::vector<std::string> element_ids;
};

/// The outline of the tree parse_stored_root() would give; nothing when
/// that gives none.
std::optional<StoredXmlOutline> stored_xml_outline(const kal::Value& value);

/// The stored texts of one export, read ahead of need on several threads.
/// While alive it is the store of this thread: parse_stored_root(),
/// stored_xml_outline() and the member builders take what it holds for a
/// text (by the identity of the text object) and read the text themselves
/// otherwise.  Only pure readings of the texts are done ahead, so the
/// export's result is that of reading every text where it is needed.
class StoredXmlStore {
public:
    StoredXmlStore();
    StoredXmlStore(const StoredXmlStore&) = delete;
    StoredXmlStore& operator=(const StoredXmlStore&) = delete;
    ~StoredXmlStore();

    /// This thread's store, or null.
    static StoredXmlStore* active();

    /// Outlines every text (kept for the store's life).
    void read_outlines(const std::vector<kal::Value>& texts);
    /// The outline of a text read by read_outlines(); null when it was not read.
    const std::optional<StoredXmlOutline>* outline(const kal::Value& text) const;

    /// Parses each text, and wraps it as new_feature_member() does when its
    /// flag is set, dropping what an earlier call read.  Each reading is
    /// handed out once.
    void read_ahead(const std::vector<std::pair<kal::Value, bool>>& texts);
    /// Reads the texts as read_ahead() does on a thread of its own, while
    /// what was read before is handed out; use_background() waits for it and
    /// hands out its readings from then on.
    void read_ahead_in_background(std::vector<std::pair<kal::Value, bool>> texts);
    void use_background();
    /// The parsed tree of a text read ahead unwrapped.
    std::optional<kal::xml::Document> take_parsed(const kal::Value& text);
    /// The gml:featureMember of a text read ahead wrapped.
    std::optional<kal::xml::Element> take_member(const kal::Value& text);

private:
    struct Outlined;
    struct ReadAhead;
    struct Ahead {
        std::vector<std::unique_ptr<ReadAhead>> entries;
        std::map<std::pair<const void*, bool>, std::vector<std::size_t>> index;
    };
    ReadAhead* next_ahead(const kal::Value& text, bool as_member);
    static void fill(Ahead& ahead, const std::vector<std::pair<kal::Value, bool>>& texts);
    void wait_for_background();

    StoredXmlStore* m_previous;
    bool m_enabled = false;
    std::unordered_map<const void*, std::unique_ptr<Outlined>> m_outlines;
    Ahead m_current;
    // Filled by m_thread alone while it runs.
    Ahead m_background;
    std::thread m_thread;
};

/// Every stored text an export writes word for word, in the order of the
/// objects: raw passthrough features, snapshots of unchanged, supporting and
/// historical objects, and the presentations kept with the first two.
std::vector<kal::Value> verbatim_source_texts(const std::vector<GMLObjectPtr>& objects);

/// Whether build_source_snapshot_member() gives a member for the object
/// (whose change type takes its snapshot, `snapshot` being that snapshot),
/// found from the snapshot's outline.
bool source_snapshot_is_usable(const GMLObject& obj, const kal::Value& snapshot);

/// A detached gml:featureMember holding a copy of `feature` (without its tail).
kal::xml::Element new_feature_member(const kal::xml::Element& feature);
/// The element's gml:id as written, "" when absent.
std::string gml_id_of(const kal::xml::Element& element);
/// Inserts `child` at `index` of parent.children(), giving it the white space
/// of the node before it, so that an edited source element keeps its layout.
kal::xml::Element insert_keeping_layout(const kal::xml::Element& parent, std::size_t index,
                                        const kal::xml::Element& child);
/// A new detached element of the feature's namespace and prefix.
kal::xml::Element new_element_like(const kal::xml::Element& feature, const std::string& local);

/// The refusal of a value `text` of the object's register element `field`
/// that is not the number the register takes (`expected`, such as "liczbą
/// całkowitą od 0 do mniej niż 10^7"): names the register ("EGIB",
/// "GESUT", "BDOT500"), the class, the label, the lokalnyId, the field and
/// the value.
std::string register_number_refusal(const std::string& register_name, const GMLObject& obj,
                                    const std::string& field, const std::string& text,
                                    const std::string& expected);
/// register_number_refusal() of an area that is no register area
/// (kal::landuse::is_register_area_ha).
std::string register_area_refusal(const GMLObject& obj, const std::string& field,
                                  const std::string& text);

} // namespace kal::sketchboard::schema_writer::detail

namespace kal::sketchboard::schema_writer::shared {
using namespace detail;
} // namespace kal::sketchboard::schema_writer::shared
