#pragma once

// The geometry readers of the validators: the position lists of GML
// geometries read as planar coordinate pairs.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/xml/element.hpp"

namespace kal::conformance::shape_readers {

/// The namespace of GML 3.2, in which gml:id and the geometry elements live.
inline constexpr const char* NS_GML = "http://www.opengis.net/gml/3.2";

using Position = std::pair<double, double>;

/// The coordinate pairs of a posList or pos text, in the order written: the
/// values split at white space and taken two by two; a last unpaired value
/// is dropped.  The empty text gives an empty list.  A value that is not a
/// number throws kal::ValueError with a Polish message naming it.
std::vector<Position> parse_pos_list(std::string_view text);

/// The feature's geometry element: the first element below the feature, in
/// document order, that is a GML geometry (a point, curve, surface or a
/// collection of them); absent when the feature has none.  The namespace map
/// of the document is accepted for the callers' sake; GML is recognised by
/// its own namespace.
std::optional<kal::xml::Element> find_geometry_element(const kal::xml::Element& feature,
                                                       const std::map<std::string, std::string>& ns);

/// The type name of a geometry element that find_geometry_element gives:
/// "Point", "MultiPoint", "Line" (a line string, curve, composite or
/// orientable curve, or a lone ring), "MultiLine" (a multi-curve), "Polygon"
/// (a polygon or a single surface of any make-up), "MultiPolygon" (a
/// multi-surface) or "GeometryCollection" (a multi-geometry); the empty text
/// for any other element.
std::string detect_geometry_type(const kal::xml::Element& geometry);

/// Whether the feature's geometry holds an arc segment (an arc, an arc
/// string, a circle or one of their centre-point or bulge forms).
bool has_arc_segments(const kal::xml::Element& feature);

/// The rings of the feature's geometry, the shell first and the holes after
/// it, in document order: the positions below each exterior and interior
/// element, a point equal to the one before it dropped.  A point geometry
/// gives no ring; any other geometry without such rings gives the positions
/// of its posLists as one open ring (the coordinates of a curve), or no ring
/// when it has no posList.
std::vector<std::vector<Position>> extract_polygon_coords(const kal::xml::Element& feature);

} // namespace kal::conformance::shape_readers
