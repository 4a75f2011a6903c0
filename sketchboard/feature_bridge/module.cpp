// Loading of feature_bridge: the names it binds from the host's modules, in
// the order the module needs them, and the availability of the geometry
// library.

#include <memory>
#include <optional>
#include <string>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/geom/availability.hpp"
#include "common/geom/geometry.hpp"
#include "host/arc_vertices/arc_vertices.hpp"
#include "host/coordinate_rounding/coordinate_rounding.hpp"
#include "host/fill_void_cleanup/fill_void_cleanup.hpp"
#include "host/intake_stamps/intake_stamps.hpp"
#include "host/map_ratio/map_ratio.hpp"
#include "host/polygon_holes/polygon_holes.hpp"
#include "host/register_features/register_features.hpp"
#include "host/sheet_items/sheet_items.hpp"
#include "host/topo_symbology/topo_symbology.hpp"
#include "sketchboard/feature_bridge/detail/bindings.hpp"
#include "sketchboard/feature_bridge/detail/labels.hpp"
#include "sketchboard/feature_bridge/feature_bridge.hpp"

namespace kal::sketchboard::feature_bridge {

namespace detail {

namespace {

// Collects what the converter needs from the host into one Bindings record and keeps that record
// in g_bindings for the whole process. load() empties the record, fills it again through bind()
// and then registers the delta publisher bridge. The accessors go through bindings(), which loads
// on first use, so they need no prior load() call. The record is empty before the first successful
// bind() and again after unload_for_tests().
std::optional<Bindings> g_bindings;

using kal::plugin::missing_name;
using kal::plugin::require_function;
using kal::plugin::require_module;
using kal::plugin::require_text;

// bind() requires these names from register_features in this order and stores none of them. The
// order decides which absent name is met first.
constexpr const char* kRegisterNames[] = {"EGB_Budynek",
                                          "EGB_BlokBudynku",
                                          "EGB_ObiektTrwaleZwiazanyZBudynkiem",
                                          "EGB_Budowle",
                                          "EGB_Dzialka",
                                          "EGB_PunktGraniczny",
                                          "EGB_KonturUzytkuGruntowego",
                                          "EGB_KonturKlasyfikacyjny",
                                          "EGB_ObrebEwidencyjny",
                                          "EGB_JednostkaEwidencyjna",
                                          "EGB_AdresNieruchomosci",
                                          "GES_Przewod",
                                          "GES_Urzadzenie",
                                          "GES_Rzedna",
                                          "GeometryType",
                                          "GMLNamespace",
                                          "OT_BudynekNiewykazanyWEGIB",
                                          "OT_BlokBudynku",
                                          "OT_ObiektTrwaleZwiazanyZBudynkami",
                                          "OT_Komunikacja",
                                          "OT_Budowle",
                                          "OT_Ogrodzenia",
                                          "OT_ZagospodarowanieTerenu",
                                          "OT_SportIRekreacja",
                                          "OT_Wody",
                                          "OT_Skarpa",
                                          "OT_Rzedna",
                                          "SOURCE_CLOSED_OBJECT_ATTR",
                                          "SOURCE_FEATURE_XML_ATTR",
                                          "SOURCE_PRESENTATION_XMLS_ATTR"};

// Fills a local record and returns it at the end, so an exception halfway never leaves a partly
// filled record in g_bindings. Several modules are required only to establish at load time that
// they and their names are present; just the handles and values assigned to b outlive the call.
Bindings bind() {
    Bindings b;
    // The geometry library is a required dependency of the build, so its
    // polygon type is there unless a test has switched it off.
    b.has_shapely = kal::geom::available(MODULE_NAME);

    namespace si = kal::host::sheet_items;
    // Only the presence of the name matters here; the module handle is dropped at the end of the
    // statement.
    require_module<si::Module>(si::MODULE_NAME)->require("DxfEntity");

    namespace rf = kal::host::register_features;
    const auto features = require_module<rf::Module>(rf::MODULE_NAME);
    for (const char* name : kRegisterNames) {
        features->require(name);
    }

    namespace is = kal::host::intake_stamps;
    const auto stamps = require_module<is::Api>(is::MODULE_NAME);
    // All three functions are checked before the handle is stored, so code that reaches them
    // through b.intake_stamps can rely on them being set.
    require_function(stamps->copy_resolved_acceptance_metadata, "copy_resolved_acceptance_metadata",
                     is::MODULE_NAME);
    require_function(stamps->resolve_operat_acceptance_dates, "resolve_operat_acceptance_dates",
                     is::MODULE_NAME);
    require_function(stamps->resolve_egib_operat_display, "resolve_egib_operat_display",
                     is::MODULE_NAME);
    b.intake_stamps = stamps;

    namespace ts = kal::host::topo_symbology;
    // The style lookups are checked but not stored, so this handle ends with the function.
    const auto symbology = require_module<ts::Api>(ts::MODULE_NAME);
    require_function(symbology->get_dxf_color_aci, "get_dxf_color_aci", ts::MODULE_NAME);
    require_function(symbology->get_dxf_linetype, "get_dxf_linetype", ts::MODULE_NAME);
    require_function(symbology->get_dxf_lineweight, "get_dxf_lineweight", ts::MODULE_NAME);

    namespace mr = kal::host::map_ratio;
    const auto ratio = require_module<mr::Api>(mr::MODULE_NAME);
    // A number has no unset state, so a scale that is not positive counts as an absent name: 500
    // passes, while 0 and -1 are both reported under DEFAULT_DRAWING_SCALE.
    if (ratio->DEFAULT_DRAWING_SCALE <= 0) {
        missing_name("DEFAULT_DRAWING_SCALE", mr::MODULE_NAME);
    }
    require_text(ratio->NATIVE_MLINE_SCALE_FACTOR_KEY, "NATIVE_MLINE_SCALE_FACTOR_KEY",
                 mr::MODULE_NAME);
    require_function(ratio->normalize_drawing_scale, "normalize_drawing_scale", mr::MODULE_NAME);
    require_function(ratio->scale_label_length_from_500, "scale_label_length_from_500",
                     mr::MODULE_NAME);
    require_function(ratio->scale_length_from_500, "scale_length_from_500", mr::MODULE_NAME);
    require_function(ratio->symbol_scale_factor, "symbol_scale_factor", mr::MODULE_NAME);
    // Unlike intake_stamps, map_ratio is taken over member by member. The record holds the values
    // as they were at this load, and a later change in the module shows only after another load().
    b.DEFAULT_DRAWING_SCALE = ratio->DEFAULT_DRAWING_SCALE;
    b.normalize_drawing_scale = ratio->normalize_drawing_scale;
    b.scale_length_from_500 = ratio->scale_length_from_500;
    b.scale_label_length_from_500 = ratio->scale_label_length_from_500;
    b.symbol_scale_factor = ratio->symbol_scale_factor;

    namespace ph = kal::host::polygon_holes;
    require_function(require_module<ph::Api>(ph::MODULE_NAME)->gml_ne_rings_to_dxf_xy,
                     "gml_ne_rings_to_dxf_xy", ph::MODULE_NAME);

    namespace fv = kal::host::fill_void_cleanup;
    require_function(require_module<fv::Api>(fv::MODULE_NAME)->remove_surface_patterns_in_holes,
                     "remove_surface_patterns_in_holes", fv::MODULE_NAME);

    namespace cr = kal::host::coordinate_rounding;
    const auto rounding = require_module<cr::Api>(cr::MODULE_NAME);
    require_text(rounding->SOURCE_GEOMETRY_DECIMALS_ATTR, "SOURCE_GEOMETRY_DECIMALS_ATTR",
                 cr::MODULE_NAME);
    require_function(rounding->capture_source_geometry_precision,
                     "capture_source_geometry_precision", cr::MODULE_NAME);
    require_function(rounding->canonicalize_entity_geometry_inplace,
                     "canonicalize_entity_geometry_inplace", cr::MODULE_NAME);
    require_function(rounding->quantize_coordinate, "quantize_coordinate", cr::MODULE_NAME);
    // The whole module is kept, so the attribute name and the three functions checked above are
    // reached through this one handle.
    b.coordinate_rounding = rounding;

    namespace av = kal::host::arc_vertices;
    // No particular name is needed from arc_vertices; requiring the module itself is the whole
    // check.
    require_module<av::Api>(av::MODULE_NAME);
    return b;
}

} // namespace

// The reference points into g_bindings. It stays valid only until the next load() or
// unload_for_tests(), as both destroy the record, so do not hold it across either call.
const Bindings& bindings() {
    ensure_loaded();
    return *g_bindings;
}

} // namespace detail

// Rebuilds the record even when one exists; ensure_loaded() is the variant that keeps it.
void load() {
    // Emptying the record first means that a bind() that throws leaves nothing stale behind, and
    // the next ensure_loaded() tries the whole load again.
    detail::g_bindings.reset();
    detail::g_bindings = detail::bind();
    // The differential export asks this converter for the label texts.
    detail::register_delta_publisher_bridge();
}

// Does nothing once a record is present, which keeps repeated accessor calls cheap.
void ensure_loaded() {
    if (!detail::g_bindings) {
        load();
    }
}

// Drops only the record; the bridge registration made by load() is not undone here. The next
// accessor call runs load() in full, registration included.
void unload_for_tests() { detail::g_bindings.reset(); }

// Answers from the record, loading it if needed. The flag was taken at load time, so a test that
// switches the geometry library off must unload or reload before the change shows here.
bool geometry_available() { return detail::bindings().has_shapely; }

// Returns the scale captured by the last load, not the module's present value.
int default_drawing_scale() { return detail::bindings().DEFAULT_DRAWING_SCALE; }

} // namespace kal::sketchboard::feature_bridge
