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

} // namespace kal::conformance::shape_readers
