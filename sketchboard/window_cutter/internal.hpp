#pragma once

// Helpers shared by the sources of window_cutter.

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/geom/geometry.hpp"
#include "common/value/value.hpp"
#include "host/arc_vertices/arc_vertices.hpp"
#include "host/dash_offsets/dash_offsets.hpp"
#include "host/polygon_holes/polygon_holes.hpp"
#include "host/sheet_reader/sheet_reader.hpp"
#include "sketchboard/window_cutter/window_cutter.hpp"

namespace kal::sketchboard::window_cutter::detail {

/// A stored coordinate as a number: numbers as they are, a text holding a
/// decimal number parsed; nothing for any other value.
std::optional<double> stored_number(const kal::Value& value);

/// Drawing vertices of a stored coordinate list in register axis order
/// (northing first): entries that are not pairs, or whose members are not
/// numbers, are skipped.
XYList drawing_xy_from_northing_easting(const kal::Value& coords);

// --- the names bound at load ---------------------------------------------------

/// What loading binds from the geometry library and the host modules; the
/// module's operations call the host only through these.  Each member keeps
/// the name it has in its module.
struct Bindings {
    using Point = kal::host::arc_vertices::Point;
    using Ring = kal::host::polygon_holes::Ring;
    using EntityPtr = kal::host::sheet_items::EntityPtr;

    // The geometry library: constrained Delaunay triangulation, empty when
    // the library does not offer it.
    std::function<kal::geom::Geometry(const kal::geom::Geometry&)> constrained_delaunay;

    // sketchboard.oval_outline
    std::function<std::vector<Point>(const Entity&, double)> ellipse_polyline;
    // sketchboard.multipart_marks
    std::function<kal::Value(const Entity&)> compound_symbol_metadata;
    std::function<std::vector<EntityPtr>(const Entity&)> expand_compound_symbol;
    // sketchboard.sheet_reader: makes a new reader.
    std::function<std::unique_ptr<kal::host::sheet_reader::Importer>()> DxfImporter;
    // sketchboard.arc_vertices (`_arc_center_and_angles`, `_bulge_segment_points`)
    std::function<std::optional<kal::host::arc_vertices::Arc>(const Point&, const Point&, double)>
        arc_center_and_angles;
    std::function<std::vector<Point>(const Point&, const Point&, double, double)> bulge_segment_points;
    std::function<std::pair<std::vector<Point>, std::vector<double>>(const kal::Value&)>
        gml_segmented_polyline_points_and_bulges;
    // sketchboard.topo_symbology
    std::function<int(const std::string&)> get_dxf_color_aci;
    // sketchboard.feature_code_tables
    std::function<std::string(std::string_view, std::string_view)> bdot500_nawierzchnia_label;
    // sketchboard.polygon_holes
    std::function<std::vector<Ring>(const kal::Value&)> get_attr_interior_rings_xy;
    std::function<void(kal::Value&, const std::vector<Ring>&)> set_attr_interior_rings_xy;
    // sketchboard.dash_offsets
    std::function<std::optional<double>(const Entity&)> get_linetype_phase;
    std::function<std::optional<double>(const Entity&)> get_linetype_source_length;
    std::function<bool(const Entity&)> is_linetype_source_closed;
    std::function<void(Entity&, const kal::host::dash_offsets::ClipContext&)> set_linetype_clip_context;
    std::function<void(Entity&, double)> set_linetype_phase;
    // sketchboard.aerial_line_stations
    std::set<std::string, std::less<>> OVERHEAD_NATIVE_LINETYPES;
    double OVERHEAD_POLE_TOLERANCE = 0.0;
    std::string OVERHEAD_SPAN_CONTEXT_KEY;
    int OVERHEAD_SPAN_CONTEXT_VERSION = 0;
    std::string OVERHEAD_SOURCE_LINETYPE_KEY;
    double OVERHEAD_STATION_TOLERANCE = 0.0;
    std::function<std::string(const Entity&)> entity_geometry_hash;
    std::function<std::vector<Point>(const Entity&)> entity_path_points;
    std::function<std::pair<std::vector<Point>, std::vector<double>>(const std::vector<Point>&)>
        polyline_station_data;
    std::function<std::optional<std::pair<double, double>>(const Point&, const std::vector<Point>&,
                                                           const std::vector<double>&)>
        project_point_to_polyline_station;
    std::function<std::vector<double>(std::vector<double>)> unique_stations;
};

/// The bindings of the loaded module, loading it first when needed
/// (kal::ImportError when that fails).
const Bindings& bound();

} // namespace kal::sketchboard::window_cutter::detail
