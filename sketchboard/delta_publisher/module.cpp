// Loading of delta_publisher: the names it binds from the host's modules and
// from schema_writer, the optional XML pair, and the module's tables.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "host/coordinate_rounding/coordinate_rounding.hpp"
#include "host/feature_code_tables/feature_code_tables.hpp"
#include "host/landuse_areas/landuse_areas.hpp"
#include "host/map_ratio/map_ratio.hpp"
#include "host/multipart_marks/multipart_marks.hpp"
#include "host/polygon_holes/polygon_holes.hpp"
#include "host/register_features/register_features.hpp"
#include "host/register_field_rules/register_field_rules.hpp"
#include "host/utility_height_merge/utility_height_merge.hpp"
#include "sketchboard/delta_publisher/change_analysis/detail/change_analysis.hpp"
#include "sketchboard/delta_publisher/delta_publisher.hpp"
#include "sketchboard/delta_publisher/derived_versions/detail/derived_versions.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"
#include "sketchboard/delta_publisher/inheritance/detail/inheritance.hpp"
#include "sketchboard/schema_writer/schema_writer.hpp"
#include "sketchboard/schema_writer/shared_with_delta_publisher.hpp"

namespace kal::sketchboard::delta_publisher {

namespace detail {

namespace {

// Binds the host modules and schema_writer into one process-wide state, which the rest of
// delta_publisher reaches through loaded_state(). load() checks the names it needs, collects the
// bindings in a local object, derives the attribute tables from them and marks the state loaded as
// its last step. loaded_state() runs load() on first use, while module_state() hands out the state
// as it is. The two hide counters live outside that state and are read only during load(), so a
// change to them shows after the next load.
int g_etree_hidden = 0;
// Counters rather than flags let guards for the same part nest: two guards take the count from 0
// to 2, and after the inner one ends it is 1, so the part still counts as absent.
int g_safe_parser_hidden = 0;

using kal::plugin::missing_name;
using kal::plugin::require_function;
using kal::plugin::require_module;
using kal::plugin::require_text;

// Builds every table afresh from the bindings and the five key names. The three SOURCE_ names in b
// must be filled before the call, because their values become table entries.
Tables build_tables(const Bindings& b, const std::string& rounding_source_key,
                    const std::string& rounding_active_key, const std::string& compound_key,
                    const std::string& mline_key, const std::string& manual_landuse_key) {
    Tables t;
    t.INTERNAL_EGIB_LINK_ATTRS = {"dzialka_przed_podzialem_local_id",
                                  "dzialki_przed_podzialem_local_ids",
                                  "dzialka_przed_podzialem_przestrzen_nazw",
                                  "dzialka_przed_podzialem_wersja_id",
                                  "dzialki_po_podziale_local_ids",
                                  "dzialki_po_podziale_refs",
                                  "punkt_podzialowy"};
    // The difference set starts as a copy of the link attributes, so a name added to
    // INTERNAL_EGIB_LINK_ATTRS above reaches this set and the three sets copied from it further
    // down.
    t.INTERNAL_DIFF_ATTRS = t.INTERNAL_EGIB_LINK_ATTRS;
    for (const char* key :
         {"_split_closed_original", "_gml_deleted_restore", "_change_history",
          "_presentation_label_changed", "_vertex_point_names", "_vertex_point_heights",
          "_interior_vertex_point_names", "_interior_vertex_point_heights", "_bez_pikiety_xy"}) {
        t.INTERNAL_DIFF_ATTRS.insert(key);
    }
    // These names are known only at load time, as the host defines them. With them the set holds
    // at most 7 + 9 + 6 = 22 names; a key equal to one already present adds nothing.
    for (const std::string* key : {&rounding_source_key, &rounding_active_key, &compound_key,
                                   &mline_key, &b.SOURCE_CLOSED_OBJECT_ATTR, &manual_landuse_key}) {
        t.INTERNAL_DIFF_ATTRS.insert(*key);
    }
    t.SOURCE_SNAPSHOT_ATTRS = {b.SOURCE_FEATURE_XML_ATTR, b.SOURCE_PRESENTATION_XMLS_ATTR};
    const std::vector<std::string> label_keys = {"label_position", "label_reference_position",
                                                 "label_rotation", "label_justification"};
    const std::vector<std::string> address_keys = {
        "adres_miejscowosc", "adres_ulica", "adres_numer", "adres_kod_pocztowy", "adres_poczta"};
    // This is a copy, not a view: INTERNAL_DIFF_ATTRS has to be complete by now, and a name
    // inserted into it later would be missing here and in the two copies below.
    t.EGIB_PARCEL_DERIVED_ATTRS = t.INTERNAL_DIFF_ATTRS;
    t.EGIB_PARCEL_DERIVED_ATTRS.insert(t.SOURCE_SNAPSHOT_ATTRS.begin(),
                                       t.SOURCE_SNAPSHOT_ATTRS.end());
    t.EGIB_PARCEL_DERIVED_ATTRS.insert({"klasouzytki", "punkt_granicy_dzialki_refs"});
    t.EGIB_PARCEL_DERIVED_ATTRS.insert(label_keys.begin(), label_keys.end());
    // Same basis as the parcel set, but without klasouzytki and punkt_granicy_dzialki_refs, so a
    // change in either of those is not filtered by this set.
    t.EGIB_CONTOUR_NON_PARCEL_AFFECTING_ATTRS = t.INTERNAL_DIFF_ATTRS;
    t.EGIB_CONTOUR_NON_PARCEL_AFFECTING_ATTRS.insert(t.SOURCE_SNAPSHOT_ATTRS.begin(),
                                                     t.SOURCE_SNAPSHOT_ATTRS.end());
    t.EGIB_CONTOUR_NON_PARCEL_AFFECTING_ATTRS.insert(label_keys.begin(), label_keys.end());
    // The two source snapshot attributes are left out here, unlike in the parcel and contour sets;
    // the address attributes are added instead.
    t.MODIFIED_REPORT_IGNORED_ATTRS = t.INTERNAL_DIFF_ATTRS;
    t.MODIFIED_REPORT_IGNORED_ATTRS.insert(label_keys.begin(), label_keys.end());
    t.MODIFIED_REPORT_IGNORED_ATTRS.insert("_history_on_canvas");
    t.MODIFIED_REPORT_IGNORED_ATTRS.insert(address_keys.begin(), address_keys.end());
    t.EGIB_BUILDING_ADDRESS_ATTRS.insert(address_keys.begin(), address_keys.end());
    // Kept as the list itself, so the order position, reference position, rotation, justification
    // is preserved.
    t.PRESENTATION_LABEL_STATE_ATTRS = label_keys;
    t.LABEL_STYLE_ONLY_KEYS = {
        "color",       "layer",      "linetype",        "linetype_scale", "linetype_components",
        "lineweight",  "draw_order", "text_style_name", "text_font",      "text_font_path",
        "text_family", "text_bold",  "text_italic",     "text_is_shx",    "_history_on_canvas"};
    // EGIB is absent from the bases; for it the object types in the next table are listed one by
    // one.
    t.NOOP_MODIFIED_SUPPRESSION_BASES = {"BDOT500", "GESUT"};
    t.EGIB_NOOP_SUPPRESSION_TYPES = {"EGB_PunktGraniczny", "EGB_KonturUzytkuGruntowego",
                                     "EGB_KonturKlasyfikacyjny"};
    t.EGIB_BUILDING_CLUSTER_TYPES = {"EGB_Budynek", "EGB_BlokBudynku",
                                     "EGB_ObiektTrwaleZwiazanyZBudynkiem"};
    // The cluster types without EGB_Budynek itself; a new child type has to be entered in both
    // tables.
    t.EGIB_BUILDING_CHILD_TYPES = {"EGB_BlokBudynku", "EGB_ObiektTrwaleZwiazanyZBudynkiem"};
    t.EGIB_CONTOUR_OBJECT_TYPES = {"EGB_KonturUzytkuGruntowego", "EGB_KonturKlasyfikacyjny"};
    t.SKARPA_CODES_WITH_DIRECTED_TOP = {"OTRK", "OTRU", "OTWG", "OTWW"};
    t.GEOMETRY_SEGMENT_ATTRS = {"_gml_curve_segments",        "_gml_curve_segment_type",
                                "_gml_curve_arc_num",         "_gml_curve_members",
                                "_gml_curve_member_type",     "_gml_exterior_segments",
                                "_gml_exterior_segment_type", "_gml_exterior_arc_num"};
    // _gml_curve_members stands in the segment table as well, so renaming it means changing both.
    t.MULTIPART_ATTRS = {"_gml_surface_parts", "_gml_curve_members",
                         "_gml_multicurve_outline_member_index"};
    t.BAZA_TO_NS = {{"BDOT500", GMLNamespace::BDOT500},
                    {"GESUT", GMLNamespace::GESUT},
                    {"EGIB", GMLNamespace::EGIB},
                    {"PRPOG", GMLNamespace::PRPOG}};
    // The suffix equals the key except for EGIB, which is written EGiB, so the key cannot simply
    // be reused as the suffix.
    t.DIFF_OUTPUT_SUFFIXES = {
        {"BDOT500", "BDOT500"}, {"GESUT", "GESUT"}, {"EGIB", "EGiB"}, {"PRPOG", "PRPOG"}};
    const auto path = [](const char* first, const char* second, const char* third) {
        return (std::filesystem::path(first) / second / third).string();
    };
    t.XSD_SOURCE = {
        {GMLNamespace::BDOT500,
         {path("SCHEMAS_XSD", "BDOT500", "BDOT500_13.xsd"), "BDOT500_1.3.XSD"}},
        {GMLNamespace::GESUT, {path("SCHEMAS_XSD", "GESUT", "GESUT_13.xsd"), "GESUT_1.3.XSD"}},
        {GMLNamespace::EGIB, {path("SCHEMAS_XSD", "EGIB", "EGIB_111.xsd"), "EGIB_1.11.XSD"}},
        {GMLNamespace::PRPOG, {path("SCHEMAS_XSD", "PRPOG", "OS_Osnowa.xsd"), "OS_Osnowa.xsd"}},
    };
    // Each marker owns an object of its own, so it equals nothing but itself.
    t.ADDRESS_ASSIGNMENT_MISSING =
        Value::opaque("_ADDRESS_ASSIGNMENT_MISSING", std::make_shared<int>(0));
    // The markers are made anew with each call, so one kept from before a reload does not match
    // the marker in the new tables.
    t.JRG2_ASSIGNMENT_MISSING = Value::opaque("_JRG2_ASSIGNMENT_MISSING", std::make_shared<int>(0));
    t.KW_ASSIGNMENT_MISSING = Value::opaque("_KW_ASSIGNMENT_MISSING", std::make_shared<int>(0));
    return t;
}

} // namespace

// Returns the state without loading it. load() has to use this accessor: loaded_state() would call
// load() again while the loaded flag is still false.
ModuleState& module_state() {
    static ModuleState state;
    return state;
}

// The entry point for code that needs bindings or tables. If load() throws, the flag stays false
// and the next call tries again.
ModuleState& loaded_state() {
    if (!module_state().loaded) {
        delta_publisher::load();
    }
    return module_state();
}

// Raises only the counter and leaves a state that is already loaded as it was, so the guard must
// exist before the load() that is meant to miss the part.
ScopedXmlPartAbsent::ScopedXmlPartAbsent(XmlPart part) : m_part(part) {
    ++(part == XmlPart::etree ? g_etree_hidden : g_safe_parser_hidden);
}

// Takes back this guard's own count. The availability flag computed while it was alive stays until
// load() runs again.
ScopedXmlPartAbsent::~ScopedXmlPartAbsent() {
    --(m_part == XmlPart::etree ? g_etree_hidden : g_safe_parser_hidden);
}

// Group 1 is the date, either year first or day first: "Data pomiaru: 2024-03-05" yields
// 2024-03-05, and 05.03.2024 is accepted too. Only the digit layout is matched, so a caller must
// still parse the date.
const kal::re::Regex& DATA_POMIARU_RE() {
    static const kal::re::Regex pattern(
        R"(\s*Data\s+pomiaru\s*:\s*([0-9]{4}-[0-9]{2}-[0-9]{2}|[0-9]{2}\.[0-9]{2}\.[0-9]{4}))",
        kal::re::Flags::IgnoreCase);
    return pattern;
}

// The word boundary lets a prefixed name match, since a colon is no word character:
// xlink:href="abc" yields abc in group 1, while xhref does not match. An empty value matches as
// well and yields an empty group.
const kal::re::Regex& SOURCE_HREF_RE() {
    static const kal::re::Regex pattern(R"(\bhref\s*=\s*["']([^"']*)["'])");
    return pattern;
}

} // namespace detail

void load() {
    namespace cr = kal::host::coordinate_rounding;
    namespace fct = kal::host::feature_code_tables;
    namespace la = kal::host::landuse_areas;
    namespace mm = kal::host::multipart_marks;
    namespace mr = kal::host::map_ratio;
    namespace ph = kal::host::polygon_holes;
    namespace rf = kal::host::register_features;
    namespace rfr = kal::host::register_field_rules;
    namespace uhm = kal::host::utility_height_merge;
    namespace sw = kal::sketchboard::schema_writer;
    auto& state = detail::module_state();
    // Cleared first, so that a reload which fails halfway does not leave the state marked as
    // loaded.
    state.loaded = false;
    // Filled apart from the shared state; if a requirement below throws, state.bound keeps what it
    // held before.
    detail::Bindings b;

    // The register object model.
    b.features = detail::require_module<rf::Module>(rf::MODULE_NAME);
    // The module must offer these names before the constants are copied below, as the copies come
    // from the namespace and not from the module object.
    for (const char* name :
         {"GMLObject", "GMLNamespace", "GeometryType", "SOURCE_CLOSED_OBJECT_ATTR",
          "SOURCE_FEATURE_XML_ATTR", "SOURCE_PRESENTATION_XMLS_ATTR"}) {
        b.features->require(name);
    }
    b.SOURCE_CLOSED_OBJECT_ATTR = rf::SOURCE_CLOSED_OBJECT_ATTR;
    b.SOURCE_FEATURE_XML_ATTR = rf::SOURCE_FEATURE_XML_ATTR;
    b.SOURCE_PRESENTATION_XMLS_ATTR = rf::SOURCE_PRESENTATION_XMLS_ATTR;

    // Code tables, field rules and the elevation-point merge.
    b.code_tables = detail::require_module<fct::Api>(fct::MODULE_NAME);
    b.field_rules = detail::require_module<rfr::Api>(rfr::MODULE_NAME);
    // Checked but not stored in the bindings: a host without this function fails at load and not
    // in the middle of an export. The polygon_holes functions below are treated the same way.
    const auto height_merge = detail::require_module<uhm::Api>(uhm::MODULE_NAME);
    detail::require_function(height_merge->reconcile_gesut_rzedna_replacements,
                             "reconcile_gesut_rzedna_replacements", uhm::MODULE_NAME);

    // schema_writer: its own load binds what it needs of the host, so a host
    // that cannot load it cannot load this module either.
    sw::load();
    b.schema_writer.NAMESPACES = sw::NAMESPACES();
    b.schema_writer.ns = [](std::string_view prefix, std::string_view tag) {
        return sw::shared::ns(prefix, tag);
    };
    b.schema_writer.to_dashed_uuid = [](std::string_view token) {
        return sw::shared::to_dashed_uuid(token);
    };
    b.schema_writer.UUID_HEX32_RE = &sw::shared::UUID_HEX32_RE();
    b.schema_writer.geom_counter = sw::shared::export_state().geom_counter;

    const auto holes = detail::require_module<ph::Api>(ph::MODULE_NAME);
    detail::require_function(holes->dxf_xy_rings_to_gml_ne, "dxf_xy_rings_to_gml_ne",
                             ph::MODULE_NAME);
    detail::require_function(holes->normalize_rings_xy, "normalize_rings_xy", ph::MODULE_NAME);

    // The texts are checked as well as the functions, because the source and active decimals names
    // go into the tables as attribute names.
    b.rounding = detail::require_module<cr::Api>(cr::MODULE_NAME);
    detail::require_text(b.rounding->ACTIVE_GEOMETRY_DECIMALS_ATTR, "ACTIVE_GEOMETRY_DECIMALS_ATTR",
                         cr::MODULE_NAME);
    detail::require_text(b.rounding->SOURCE_GEOMETRY_DECIMALS_ATTR, "SOURCE_GEOMETRY_DECIMALS_ATTR",
                         cr::MODULE_NAME);
    detail::require_text(b.rounding->VERTEX_SOURCE_DECIMALS_ATTR, "VERTEX_SOURCE_DECIMALS_ATTR",
                         cr::MODULE_NAME);
    detail::require_function(b.rounding->build_source_vertex_index, "build_source_vertex_index",
                             cr::MODULE_NAME);
    detail::require_function(b.rounding->canonicalize_points_for_entity,
                             "canonicalize_points_for_entity", cr::MODULE_NAME);
    detail::require_function(b.rounding->format_coordinate, "format_coordinate", cr::MODULE_NAME);
    detail::require_function(b.rounding->geometry_decimals_for_entity,
                             "geometry_decimals_for_entity", cr::MODULE_NAME);
    detail::require_function(b.rounding->infer_coordinate_decimals, "infer_coordinate_decimals",
                             cr::MODULE_NAME);

    // Needed here only for its key name, which goes to build_tables; the module itself is not kept
    // in the bindings.
    const auto ratio = detail::require_module<mr::Api>(mr::MODULE_NAME);
    detail::require_text(ratio->NATIVE_MLINE_SCALE_FACTOR_KEY, "NATIVE_MLINE_SCALE_FACTOR_KEY",
                         mr::MODULE_NAME);

    b.landuse = detail::require_module<la::Api>(la::MODULE_NAME);
    // The name comes from a call, so it is held in a local string that is checked and then handed
    // to build_tables.
    const std::string manual_landuse_key = b.landuse->KLASOUZYTKI_RECZNE_ATTR();
    detail::require_text(manual_landuse_key, "KLASOUZYTKI_RECZNE_ATTR", la::MODULE_NAME);

    // Supplies a key for the tables; the two functions are only checked for presence.
    const auto marks = detail::require_module<mm::Api>(mm::MODULE_NAME);
    detail::require_text(marks->COMPOUND_SYMBOL_META_KEY, "COMPOUND_SYMBOL_META_KEY",
                         mm::MODULE_NAME);
    detail::require_function(marks->compound_symbol_formal_points, "compound_symbol_formal_points",
                             mm::MODULE_NAME);
    detail::require_function(marks->compound_symbol_geometry, "compound_symbol_geometry",
                             mm::MODULE_NAME);

    // The XML pair: libxml2 is linked in and the hardened parser is a function
    // of the project, so only a test can make either part missing.  A missing
    // part only clears the flag.
    bool lxml = detail::g_etree_hidden == 0;
    lxml = lxml && detail::g_safe_parser_hidden == 0;

    // Must run before the bindings are moved into the state, since it reads the SOURCE_ names and
    // the rounding module through b.
    state.tables = detail::build_tables(
        b, b.rounding->SOURCE_GEOMETRY_DECIMALS_ATTR, b.rounding->ACTIVE_GEOMETRY_DECIMALS_ATTR,
        marks->COMPOUND_SYMBOL_META_KEY, ratio->NATIVE_MLINE_SCALE_FACTOR_KEY, manual_landuse_key);
    state.bound = std::move(b);
    state.lxml_available = lxml;
    // The helper belongs to the previous load, so it is dropped together with the old bindings.
    state.label_text_helper.reset();
    // Set last, when tables, bindings and the XML flag are all in place.
    state.loaded = true;
}

// The first call may load the whole module, so it can also fail for reasons that have nothing to
// do with XML.
bool LXML_AVAILABLE() { return detail::loaded_state().lxml_available; }

// Puts a default-built state in place of the old one, which ends the content behind references
// obtained earlier. The hide counters are not part of it and keep their values.
void reset_for_tests() { detail::module_state() = detail::ModuleState{}; }

} // namespace kal::sketchboard::delta_publisher
