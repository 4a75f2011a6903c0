#pragma once

// Stand-in of the host's slope-tick module `sketchboard.embankment_hatching`:
// the top and bottom lines of a slope outline, whether a slope's top ends
// are the register's own, and which top ends are no vertex of the outline.
// Points are (x, y) in drawing axes.  The choices of this stand-in (the host
// owns the real module):
// - the top line from `start` to `end` runs along the outline in vertex
//   order, from the vertex nearest `start` to the vertex nearest `end`, both
//   included; the bottom line runs on from there back to the first;
// - SKARPA_TOP_VERTEX_TOL is 0.05 m;
// - top ends are the register's when the original attributes hold both
//   under the same keys within 1e-6 m;
// - a top end is off-vertex when its nearest outline vertex lies farther
//   than SKARPA_TOP_VERTEX_TOL; the finding's key is the attribute key of
//   the end ("poczatek_gory_skarpy" or "koniec_gory_skarpy").

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/value/value.hpp"

namespace kal::host::embankment_hatching {

/// The name under which deliverables find this module.
inline constexpr const char* MODULE_NAME = "sketchboard.embankment_hatching";

using Point = std::pair<double, double>;
using PointList = std::vector<Point>;

/// `SKARPA_TOP_VERTEX_TOL` of this stand-in.
inline constexpr double SKARPA_TOP_VERTEX_TOL = 0.05;

/// One top end that is no vertex of the outline.
struct OffVertexFinding {
    Point point;
    /// The outline vertex it is measured against (the nearest).
    Point vertex;
    double distance = 0.0;
    std::string key;
};

/// `split_polygon_into_directed_top_bottom`: the outline `ring` split into
/// (top line from `start` to `end`, bottom line), as said above; both empty
/// for an outline of fewer than 3 vertices.
std::pair<PointList, PointList>
split_polygon_into_directed_top_bottom(const PointList& ring, const Point& start, const Point& end);
/// `skarpa_top_is_source_data`: whether the top ends `start` and `end` are
/// the register's (see above); `original_attrs` is the slope's attribute map
/// at import, or none (then false).
bool skarpa_top_is_source_data(const Value& original_attrs, const Point& start, const Point& end);
/// `skarpa_top_off_vertex`: a finding for each of the stored top ends
/// `start_value` and `end_value` (as they stand; none when missing) that is
/// no vertex of `ring` (see above); a value that is no point gives no
/// finding.
std::vector<OffVertexFinding> skarpa_top_off_vertex(const PointList& ring, const Value& start_value,
                                                    const Value& end_value);
/// `source_off_vertex_top_keys`: the keys of the top ends that were
/// off-vertex in the register outline and are unchanged in `attrs`.
std::set<std::string> source_off_vertex_top_keys(const Value& original_attrs,
                                                 const PointList& original_ring,
                                                 const Value& attrs);

/// The module object; a test may blank a member (or the tolerance) to
/// reproduce a host that lacks the name.
struct Api {
    std::function<std::pair<PointList, PointList>(const PointList&, const Point&, const Point&)>
        split_polygon_into_directed_top_bottom =
            embankment_hatching::split_polygon_into_directed_top_bottom;
    std::optional<double> SKARPA_TOP_VERTEX_TOL = embankment_hatching::SKARPA_TOP_VERTEX_TOL;
    std::function<bool(const Value&, const Point&, const Point&)> skarpa_top_is_source_data =
        embankment_hatching::skarpa_top_is_source_data;
    std::function<std::vector<OffVertexFinding>(const PointList&, const Value&, const Value&)>
        skarpa_top_off_vertex = embankment_hatching::skarpa_top_off_vertex;
    std::function<std::set<std::string>(const Value&, const PointList&, const Value&)>
        source_off_vertex_top_keys = embankment_hatching::source_off_vertex_top_keys;
};

/// Registers (or replaces) the stand-in under MODULE_NAME and returns it.
std::shared_ptr<Api> register_standin();

} // namespace kal::host::embankment_hatching
