#pragma once

// Stand-in of the host's module `sketchboard.interop.reference_frames`: the
// coordinate-reference engine `CADRasterCRSEngine`.  This far it offers one
// operation, `_transform_point_east_north`: one point of a web-feature answer
// through a PROJ transformation made for the traditional GIS axis order
// (easting first) on both sides.
//
// Rule of this stand-in (the host owns the real one): an answer in a PL-2000
// zone (EPSG 2176 to 2179) that delivers the northing first is recognised by
// its first coordinate lying outside the zone's easting band (zone number
// times a million plus 500 km, give or take 400 km) while the second lies
// inside it; such a point is swapped before the transformation.  A point
// PROJ cannot transform is a kal::RuntimeError.

#include <functional>
#include <memory>
#include <utility>

#include <proj.h>

namespace kal::host::reference_frames {

/// The name under which deliverables find this module.
inline constexpr const char* MODULE_NAME = "sketchboard.interop.reference_frames";

using PointXY = std::pair<double, double>;

/// Whether (first, second) of an answer in `epsg` is a northing-first point
/// that the engine swaps (see the header comment).
bool is_northing_first(double first, double second, int epsg);

class CADRasterCRSEngine {
public:
    /// `_transform_point_east_north`: the point (x, y) of the answer in
    /// `source_epsg`, through `transformation` (from source to target), as
    /// (easting, northing) in `target_epsg`.  kal::RuntimeError when PROJ
    /// gives no finite result; kal::ValueError for a null transformation.
    static PointXY _transform_point_east_north(double x, double y, int source_epsg, int target_epsg,
                                               PJ* transformation);
};

/// The module object registered under MODULE_NAME.  A test may blank the
/// engine (a host that lacks it) or set `fail_point`: while set, a point for
/// which it answers true fails with kal::RuntimeError before PROJ is asked.
struct Api {
    std::function<PointXY(double, double, int, int, PJ*)> _transform_point_east_north =
        CADRasterCRSEngine::_transform_point_east_north;
    std::function<bool(double, double)> fail_point;
};

/// Registers (or replaces) the stand-in under MODULE_NAME and returns it.
std::shared_ptr<Api> register_standin();

} // namespace kal::host::reference_frames
