#pragma once

// The geometry readers of the validators: the position lists of GML
// geometries read as planar coordinate pairs.

#include <cstddef>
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
/// A ring or a line: its positions in the order written.
using Ring = std::vector<Position>;
/// One part of a geometry: a surface's outline first and its holes after
/// it, or a curve's line alone.
using Part = std::vector<Ring>;

/// The coordinate pairs of a posList or pos text, in the order written: the
/// values split at white space and taken `dimension` by `dimension`, the
/// first two of each position kept as x and y (a height is left out); a last
/// incomplete position is dropped.  The empty text gives an empty list.  A
/// value that is not a number throws kal::ValueError with a Polish message
/// naming it.
std::vector<Position> parse_pos_list(std::string_view text, std::size_t dimension = 2);

/// The number of values of each position of a posList or pos element: the
/// srsDimension of the element, else of its nearest ancestor that carries
/// one, else 2.  One that is not a whole number of at least 2 throws
/// kal::ValueError with a Polish message naming it.
std::size_t position_dimension(const kal::xml::Element& positions);

/// The coordinate pairs of a posList or pos element: its text read with
/// parse_pos_list at the element's position_dimension.
std::vector<Position> parse_pos_list(const kal::xml::Element& positions);

/// The feature's geometry element: the first element below the feature, in
/// document order, that is a GML geometry (a point, curve, surface or a
/// collection of them); absent when the feature has none.  The namespace map
/// of the document is accepted for the callers' sake; GML is recognised by
/// its own namespace.
std::optional<kal::xml::Element>
find_geometry_element(const kal::xml::Element& feature,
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

/// The parts of the feature's geometry, in document order.  Each polygon,
/// polygon patch, triangle or rectangle (a polygon alone, each member of a
/// multi-surface or composite surface, each patch of a surface) is a part
/// of its exterior ring and then its interior rings; each curve outside a
/// surface (a curve alone, each member of a multi-curve) is a part of one
/// open line, its pieces joined (a composite curve is one line).  A ring or
/// line is every position below it in document order, read at its
/// dimension, a point equal to the one before it dropped.  A surface whose
/// exterior has no position is left out with its holes.  A point geometry
/// gives no part; a geometry of no such part gives the positions of its
/// posLists as one part of one open line, or no part when it has no
/// posList.  A value that is not a number throws kal::ValueError.
std::vector<Part> extract_polygon_coords(const kal::xml::Element& feature);

} // namespace kal::conformance::shape_readers
