#pragma once

// Stand-in of the host's module `sketchboard.oval_outline`: the chord
// outline of an ELLIPSE entity (its centre, major-axis end relative to the
// centre, minor/major ratio and start and end parameters in radians).

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "host/sheet_items/sheet_items.hpp"

namespace kal::host::oval_outline {

/// The name under which deliverables find this module.
inline constexpr const char* MODULE_NAME = "sketchboard.oval_outline";

using Point = std::pair<double, double>;

/// `ellipse_polyline`: the vertices of the ellipse or elliptical arc, in
/// order of increasing parameter, so that no chord departs from the curve by
/// more than `max_error` metres (at most 8192 chords; a full ellipse ends on
/// its first vertex).  An ellipse without extent gives its centre alone.
std::vector<Point> ellipse_polyline(const kal::host::sheet_items::DxfEntity& entity,
                                    double max_error = 0.0001);

/// The module object registered under MODULE_NAME; a test may blank a member
/// to reproduce a host that lacks the name.
struct Api {
    std::function<std::vector<Point>(const kal::host::sheet_items::DxfEntity&, double)>
        ellipse_polyline = oval_outline::ellipse_polyline;
};

/// Registers (or replaces) the stand-in under MODULE_NAME and returns it.
std::shared_ptr<Api> register_standin();

} // namespace kal::host::oval_outline
