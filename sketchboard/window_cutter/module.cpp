// Loading of window_cutter: the geometry library and the names of the host
// modules, bound once in the order the module lists them.  The operations
// reach the host only through these bindings.

#include <memory>
#include <optional>
#include <string>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/geom/availability.hpp"
#include "host/aerial_line_stations/aerial_line_stations.hpp"
#include "host/feature_code_tables/feature_code_tables.hpp"
#include "host/multipart_marks/multipart_marks.hpp"
#include "host/oval_outline/oval_outline.hpp"
#include "host/topo_symbology/topo_symbology.hpp"
#include "sketchboard/window_cutter/detail/bound_by_name.hpp"
#include "sketchboard/window_cutter/detail/internal.hpp"
#include "sketchboard/window_cutter/tables.hpp"
#include "sketchboard/window_cutter/window_cutter.hpp"

namespace kal::sketchboard::window_cutter {

namespace detail {

namespace {

// Holds the single set of host functions and constants that the operations use, empty until a load
// succeeds. Loading fills a local set, first from the geometry library and then from the host
// modules, builds the lookup tables, and only then moves the set here and registers the module's
// own interface. `bound` is the way in for the operations and loads on first use.
std::optional<Bindings> g_bindings;

using kal::plugin::missing_name;
using kal::plugin::require_function;
using kal::plugin::require_module;
using kal::plugin::require_text;

// Binds a function member of a host module under the same name, failing
// loading when the module lacks it.
template <class Target, class Source>
void bind_function(Target& target, const Source& source, const char* name, const char* module) {
    // The check precedes the copy, so an empty function is reported under its own name at load
    // time instead of failing at its first call.
    require_function(source, name, module);
    target = source;
}

// Runs before the host modules are bound, so a missing geometry library is reported ahead of any
// missing host name.
void bind_geometry_library(Bindings& b) {
    // GEOS is linked into every build; only a test can take it away.
    if (!kal::geom::available(MODULE_NAME)) {
        throw kal::ImportError(
            kal::plugin::Registry::missing_module_message(GEOMETRY_LIBRARY_MODULE));
    }
    // This capability is optional: without it the function stays empty and loading goes on.
    // Callers have to ask `has_constrained_delaunay` before relying on it.
    if (kal::geom::available(CONSTRAINED_DELAUNAY_CAPABILITY)) {
        b.constrained_delaunay = [](const kal::geom::Geometry& polygon) {
            return polygon.constrained_delaunay();
        };
    }
}

// The order of the blocks decides which missing name is reported when several are absent, so
// moving one changes the error that a caller sees. Constants are checked for a usable value before
// they are copied, as they have no empty state like a function's.
void bind_host_modules(Bindings& b) {
    namespace si = kal::host::sheet_items;
    // Only the presence of the name is checked; nothing from this module is stored in the
    // bindings.
    require_module<si::Module>(si::MODULE_NAME)->require("DxfEntity");

    namespace oo = kal::host::oval_outline;
    bind_function(b.ellipse_polyline, require_module<oo::Api>(oo::MODULE_NAME)->ellipse_polyline,
                  "ellipse_polyline", oo::MODULE_NAME);

    namespace mm = kal::host::multipart_marks;
    const auto marks = require_module<mm::Api>(mm::MODULE_NAME);
    bind_function(b.compound_symbol_metadata, marks->compound_symbol_metadata,
                  "compound_symbol_metadata", mm::MODULE_NAME);
    bind_function(b.expand_compound_symbol, marks->expand_compound_symbol, "expand_compound_symbol",
                  mm::MODULE_NAME);

    namespace sr = kal::host::sheet_reader;
    bind_function(b.DxfImporter, require_module<sr::Api>(sr::MODULE_NAME)->DxfImporter,
                  "DxfImporter", sr::MODULE_NAME);

    namespace av = kal::host::arc_vertices;
    const std::shared_ptr<const av::Api> arcs = require_module<av::Api>(av::MODULE_NAME);
    // The lambdas capture the shared pointer by value, which keeps the module's interface alive as
    // long as the bindings. Each call goes through that interface, unlike `bind_function`, which
    // copies the function once at load.
    b.arc_center_and_angles = [arcs](const av::Point& start, const av::Point& end, double bulge) {
        return arcs->arc_center_and_angles(start, end, bulge);
    };
    b.bulge_segment_points = [arcs](const av::Point& start, const av::Point& end, double bulge,
                                    double step) {
        return arcs->bulge_segment_points(start, end, bulge, step);
    };
    b.gml_segmented_polyline_points_and_bulges = [arcs](const kal::Value& segments) {
        return arcs->gml_segmented_polyline_points_and_bulges(segments);
    };

    namespace ts = kal::host::topo_symbology;
    bind_function(b.get_dxf_color_aci, require_module<ts::Api>(ts::MODULE_NAME)->get_dxf_color_aci,
                  "get_dxf_color_aci", ts::MODULE_NAME);

    namespace fct = kal::host::feature_code_tables;
    const std::shared_ptr<const fct::Api> tables = require_module<fct::Api>(fct::MODULE_NAME);
    // Forwards through the captured tables in the same way, so the lookup happens at each call and
    // not at load.
    b.bdot500_nawierzchnia_label = [tables](std::string_view prefix, std::string_view kind) {
        return tables->bdot500_nawierzchnia_label(prefix, kind);
    };

    namespace ph = kal::host::polygon_holes;
    const auto holes = require_module<ph::Api>(ph::MODULE_NAME);
    bind_function(b.get_attr_interior_rings_xy, holes->get_attr_interior_rings_xy,
                  "get_attr_interior_rings_xy", ph::MODULE_NAME);
    bind_function(b.set_attr_interior_rings_xy, holes->set_attr_interior_rings_xy,
                  "set_attr_interior_rings_xy", ph::MODULE_NAME);

    namespace dof = kal::host::dash_offsets;
    const auto dashes = require_module<dof::Api>(dof::MODULE_NAME);
    bind_function(b.get_linetype_phase, dashes->get_linetype_phase, "get_linetype_phase",
                  dof::MODULE_NAME);
    bind_function(b.get_linetype_source_length, dashes->get_linetype_source_length,
                  "get_linetype_source_length", dof::MODULE_NAME);
    bind_function(b.is_linetype_source_closed, dashes->is_linetype_source_closed,
                  "is_linetype_source_closed", dof::MODULE_NAME);
    bind_function(b.set_linetype_clip_context, dashes->set_linetype_clip_context,
                  "set_linetype_clip_context", dof::MODULE_NAME);
    bind_function(b.set_linetype_phase, dashes->set_linetype_phase, "set_linetype_phase",
                  dof::MODULE_NAME);

    namespace als = kal::host::aerial_line_stations;
    const auto stations = require_module<als::Api>(als::MODULE_NAME);
    // An empty collection stands for a name the module does not provide.
    if (stations->OVERHEAD_NATIVE_LINETYPES.empty()) {
        missing_name("OVERHEAD_NATIVE_LINETYPES", als::MODULE_NAME);
    }
    b.OVERHEAD_NATIVE_LINETYPES = stations->OVERHEAD_NATIVE_LINETYPES;
    // Written as a negated comparison so that NaN is rejected along with zero and negative values;
    // `<= 0.0` would let NaN through.
    if (!(stations->OVERHEAD_POLE_TOLERANCE > 0.0)) {
        missing_name("OVERHEAD_POLE_TOLERANCE", als::MODULE_NAME);
    }
    b.OVERHEAD_POLE_TOLERANCE = stations->OVERHEAD_POLE_TOLERANCE;
    require_text(stations->OVERHEAD_SPAN_CONTEXT_KEY, "OVERHEAD_SPAN_CONTEXT_KEY",
                 als::MODULE_NAME);
    b.OVERHEAD_SPAN_CONTEXT_KEY = stations->OVERHEAD_SPAN_CONTEXT_KEY;
    // An integer has no NaN, so the plain comparison is enough; version 1 is the lowest accepted.
    if (stations->OVERHEAD_SPAN_CONTEXT_VERSION <= 0) {
        missing_name("OVERHEAD_SPAN_CONTEXT_VERSION", als::MODULE_NAME);
    }
    b.OVERHEAD_SPAN_CONTEXT_VERSION = stations->OVERHEAD_SPAN_CONTEXT_VERSION;
    require_text(stations->OVERHEAD_SOURCE_LINETYPE_KEY, "OVERHEAD_SOURCE_LINETYPE_KEY",
                 als::MODULE_NAME);
    b.OVERHEAD_SOURCE_LINETYPE_KEY = stations->OVERHEAD_SOURCE_LINETYPE_KEY;
    // The same NaN-proof form as for the pole tolerance above.
    if (!(stations->OVERHEAD_STATION_TOLERANCE > 0.0)) {
        missing_name("OVERHEAD_STATION_TOLERANCE", als::MODULE_NAME);
    }
    b.OVERHEAD_STATION_TOLERANCE = stations->OVERHEAD_STATION_TOLERANCE;
    bind_function(b.entity_geometry_hash, stations->entity_geometry_hash, "entity_geometry_hash",
                  als::MODULE_NAME);
    bind_function(b.entity_path_points, stations->entity_path_points, "entity_path_points",
                  als::MODULE_NAME);
    bind_function(b.polyline_station_data, stations->polyline_station_data, "polyline_station_data",
                  als::MODULE_NAME);
    bind_function(b.project_point_to_polyline_station, stations->project_point_to_polyline_station,
                  "project_point_to_polyline_station", als::MODULE_NAME);
    bind_function(b.unique_stations, stations->unique_stations, "unique_stations",
                  als::MODULE_NAME);
}

} // namespace

// The reference points into `g_bindings`, so it must not be kept across a call of `load` or
// `unload_for_tests`, both of which destroy the object behind it.
const Bindings& bound() {
    ensure_loaded();
    return *g_bindings;
}

} // namespace detail

void load() {
    // Cleared first, so that a load that throws while binding leaves the module unloaded instead
    // of running on old bindings. The next `ensure_loaded` then tries again from the start.
    detail::g_bindings.reset();
    detail::Bindings b;
    detail::bind_geometry_library(b);
    detail::bind_host_modules(b);
    // The module tables, built now so that none is first built during a call.
    TECHNICAL_EXTENT_LAYERS();
    REGENERABLE_CLIPPED_SURFACE_DECORATION_CODES();
    BAND_CODES();
    LINE_CODES();
    NO_LABEL_CODES();
    SURFACE_LABEL_CODES();
    EGIB_SURFACE_CODES();
    MOVABLE_LINE_CODES();
    POINT_CODES();
    GESUT_ACI_COLORS();
    STATIC_LABELS_MAP();
    // Nothing is published before this point: an exception above discards only the local set, and
    // no operation can see a half-filled one.
    detail::g_bindings = std::move(b);
    // The names the legibility pass binds.
    kal::plugin::Registry::instance().provide<ModuleApi>(MODULE_NAME, make_module_api());
}

// Loads at most once as long as loading succeeds; an exception from `load` passes to the caller.
// Calling `load` directly rebinds even when bindings exist.
void ensure_loaded() {
    if (!detail::g_bindings) {
        load();
    }
}

// Drops the bindings only; the interface registered by `load` is not withdrawn here. The next
// operation that goes through `bound` loads again and so picks up host modules changed in between.
void unload_for_tests() { detail::g_bindings.reset(); }

// Asking loads the module when needed, so this can throw the same import errors as any operation.
bool has_constrained_delaunay() { return static_cast<bool>(detail::bound().constrained_delaunay); }

} // namespace kal::sketchboard::window_cutter
