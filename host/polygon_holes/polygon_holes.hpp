#pragma once

// Stand-in of the host's module `sketchboard.polygon_holes`: the interior
// rings (holes) of a drawn polygon, kept in its attribute map under
// INTERIOR_RINGS_ATTR as lists of (x, y) points in drawing axes.
//
// Rules of this stand-in (the host owns the real ones): a ring is a list or
// tuple of points, each a list or tuple of at least two numbers (numeric
// texts are read too) or a map with "x" and "y"; a ring is kept open (a
// last point equal to the first is dropped) and needs three distinct points
// to count.  A stored value is a list of rings, one ring given alone (a list
// whose first item is a point), or the JSON text of either.

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "common/value/value.hpp"

namespace kal::host::polygon_holes {

/// The name under which deliverables find this module.
inline constexpr const char* MODULE_NAME = "sketchboard.polygon_holes";

/// The attribute key under which the rings are kept.
inline constexpr const char* INTERIOR_RINGS_ATTR = "interior_rings";

using Point = std::pair<double, double>;
using Ring = std::vector<Point>;

/// `normalize_rings_xy`: the usable rings of a value (see the header
/// comment), in order; empty for null or an empty list.  kal::TypeError for
/// a value that is neither null, a text nor a list or tuple; kal::ValueError
/// for a text that is not the JSON of a list; unusable rings inside a list
/// are left out.
std::vector<Ring> normalize_rings_xy(const Value& value);

/// `get_attr_interior_rings_xy`: the rings under INTERIOR_RINGS_ATTR of a map
/// (null or a non-map gives none); unusable values give none.
std::vector<Ring> get_attr_interior_rings_xy(const Value& attrs);

/// `set_attr_interior_rings_xy`: stores the rings (as lists of [x, y]); an
/// empty list removes the key.
void set_attr_interior_rings_xy(Value& attrs, const std::vector<Ring>& rings);

/// `dxf_xy_rings_to_gml_ne` / `gml_ne_rings_to_dxf_xy`: the axis swap of every point.
std::vector<Ring> dxf_xy_rings_to_gml_ne(const std::vector<Ring>& rings);
std::vector<Ring> gml_ne_rings_to_dxf_xy(const std::vector<Ring>& rings);

/// `point_in_polygon_xy`: whether the point lies inside the ring (even-odd
/// crossing rule; a point on the ring may go either way).
bool point_in_polygon_xy(const Point& point, const Ring& ring);

/// The module object registered under MODULE_NAME; a test may blank a member
/// to reproduce a host that lacks the name.
struct Api {
    std::function<std::vector<Ring>(const Value&)> normalize_rings_xy =
        polygon_holes::normalize_rings_xy;
    std::function<std::vector<Ring>(const Value&)> get_attr_interior_rings_xy =
        polygon_holes::get_attr_interior_rings_xy;
    std::function<void(Value&, const std::vector<Ring>&)> set_attr_interior_rings_xy =
        polygon_holes::set_attr_interior_rings_xy;
    std::function<std::vector<Ring>(const std::vector<Ring>&)> dxf_xy_rings_to_gml_ne =
        polygon_holes::dxf_xy_rings_to_gml_ne;
    std::function<std::vector<Ring>(const std::vector<Ring>&)> gml_ne_rings_to_dxf_xy =
        polygon_holes::gml_ne_rings_to_dxf_xy;
    std::function<bool(const Point&, const Ring&)> point_in_polygon_xy =
        polygon_holes::point_in_polygon_xy;
};

/// Registers (or replaces) the stand-in under MODULE_NAME and returns it.
std::shared_ptr<Api> register_standin();

} // namespace kal::host::polygon_holes
