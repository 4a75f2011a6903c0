#pragma once

// Land-use recalculation of state-new parcels from the contours of the new
// state (a host entry point).

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

#include "common/geom/geometry.hpp"
#include "common/value/value.hpp"

namespace kal::dossier_core {

/// Base polygon map: trimmed parcel number -> polygon of the base parcel.
using BasePolygons = std::unordered_map<std::string, geom::Geometry>;

/// The question callback: (parcel number, register area ha, geometric area
/// ha) -> the answer ("geometria", "geometryczna" or "geom" choose the
/// geometric area; anything else the register area).
using OnAreaConflict = std::function<Value(const std::string&, double, double)>;

/// Parcel numbers that may be asked (trimmed).
using AskAreaForNumbers = std::set<std::string>;

} // namespace kal::dossier_core
