#pragma once

// Stand-in of the host's coordinate precision policy `sketchboard.coordinate_rounding`.
//
// One rounding rule everywhere: the shortest decimal text of the number (its
// Python repr) rounded half to even to the requested places, never giving a
// negative zero.  So 2.675 gives 2.68 although the double lies below 2.675,
// and equal source texts always give equal coordinates.  Texts always use a
// decimal point.
//
// Precision of a geometry, in this order of sources:
// - register object: the field "geometry_coordinate_decimals", else its
//   `attributes` entry SOURCE_GEOMETRY_DECIMALS_ATTR, else DEFAULT_GEOMETRY_DECIMALS;
//   raised to the decimals that a vertex index (VERTEX_SOURCE_DECIMALS_ATTR,
//   field first, then `attributes`) records for any of its vertices;
// - drawing entity: `gml_attributes` ACTIVE_GEOMETRY_DECIMALS_ATTR (what
//   capture_source_geometry_precision recorded), else SOURCE_GEOMETRY_DECIMALS_ATTR
//   in `gml_attributes`, then in `gml_original_attributes`, else DEFAULT_GEOMETRY_DECIMALS.
// A recorded value counts when it is a whole number from 0 to MAX_DECIMALS
// (an int, an integral float or a decimal text).
//
// Reference values of this stand-in: IMPORTED_CONTOUR_MIN_DECIMALS 2, the
// default precision 2, the attribute keys below, and decimals read off a
// number capped at MAX_INFERRED_DECIMALS (9), which keeps binary artefacts
// such as 0.30000000000000004 from claiming 17 places.

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/value/value.hpp"
#include "host/register_features/register_features.hpp"
#include "host/sheet_items/sheet_items.hpp"

namespace kal::host::coordinate_rounding {

/// The name under which deliverables find this module.
inline constexpr const char* MODULE_NAME = "sketchboard.coordinate_rounding";

/// A pair of ordinates, in whatever axis order the caller keeps.
using Point = std::pair<double, double>;
using PointList = std::vector<Point>;

/// The smallest precision recorded for an imported EGiB contour.
inline constexpr int IMPORTED_CONTOUR_MIN_DECIMALS = 2;
/// The precision of a geometry that records none.
inline constexpr int DEFAULT_GEOMETRY_DECIMALS = 2;
/// The largest precision read off a number.
inline constexpr int MAX_INFERRED_DECIMALS = 9;
/// The most decimals that mean anything for a double (17 significant
/// digits): the cap of a count read off a token and the largest recorded
/// precision taken at its word.
inline constexpr int MAX_DECIMALS = 17;

/// Key of the source precision (a whole number) in a record's `attributes` or
/// an entity's `gml_attributes`.
inline constexpr const char* SOURCE_GEOMETRY_DECIMALS_ATTR = "_source_geometry_decimals";
/// Key of the precision in which an entity's geometry is currently kept.
inline constexpr const char* ACTIVE_GEOMETRY_DECIMALS_ATTR = "_active_geometry_decimals";
/// Name of the record field (or `attributes` key) holding the source vertex index.
inline constexpr const char* VERTEX_SOURCE_DECIMALS_ATTR = "_vertex_source_decimals";

/// The value rounded to `places` decimals (negative places round to tens,
/// hundreds, ...).  kal::ValueError for a non-finite value.
double quantize_coordinate(double value, int places);

/// Both ordinates quantised, in the same order.  kal::ValueError as quantize_coordinate.
Point canonicalize_point(const Point& point, int places);

/// The number of decimals written in one coordinate token: the digits after
/// the '.' (trailing zeros count, "12.50" has 2); 0 without a '.'.  With an
/// exponent, the decimals of the value it denotes: "1.25e-2" has 4, "1.5E3"
/// has 0.  At most MAX_DECIMALS: digits beyond a double's precision say
/// nothing more.  Surrounding white space is ignored; never fails (an
/// unreadable exponent counts as none).
int coordinate_decimal_places(std::string_view token);

/// A gml:posList / gml:pos text: "n e n e ..." with exactly `decimals` places
/// each.  With `close_ring` the first pair is repeated at the end unless the
/// sequence already ends with it (compared as written, after rounding).
/// kal::ValueError for negative decimals or a non-finite ordinate.
std::string format_pos_list(const PointList& coords, int decimals, bool close_ring);

/// The number as text with exactly `decimals` places.  Accepts a number (int,
/// float; bools count as 0 and 1) or a numeric text, in which a decimal comma
/// counts as a point ("12,5").  kal::TypeError for any other kind;
/// kal::ValueError for a text that is no number, for NaN and infinities, for
/// negative decimals, and for a text of more than 28 significant digits that
/// would need rounding.
std::string format_coordinate(const Value& number_or_text, int decimals);

/// The number of decimals for all coordinates of the register object (see the
/// header comment).
int geometry_decimals_for_gml_object(const register_features::GMLObject& obj);

/// The number of decimals in which the entity's geometry is kept (see the
/// header comment).
int geometry_decimals_for_entity(const sheet_items::DxfEntity& ent);

/// The precision read off the coordinates themselves: the most decimals of any
/// ordinate's shortest text (at most MAX_INFERRED_DECIMALS), never below `minimum`.
int infer_coordinate_decimals(const PointList& points,
                              const std::vector<PointList>& extra_rings = {},
                              int minimum = IMPORTED_CONTOUR_MIN_DECIMALS);

/// The points, in the same order, rounded to geometry_decimals_for_entity(ent),
/// so that the current and the register geometry of one entity round alike.
PointList canonicalize_points_for_entity(const sheet_items::DxfEntity& ent,
                                         const PointList& points);

/// The source vertex index: a map from a vertex's key ("x y", both in Python
/// repr) to the decimals read off it, for the vertices of `stream` that carry
/// more than DEFAULT_GEOMETRY_DECIMALS places and, when `only` is given, that
/// are in `only`.  Empty when it has nothing to say.  Vertices are in drawing
/// axes (x = easting, y = northing).
Value build_source_vertex_index(const PointList& stream,
                                const std::optional<std::set<Point>>& only = std::nullopt);

/// The decimals that `index` records for the drawing vertex (x, y), or nullopt.
std::optional<int> vertex_index_decimals(const Value& index, const Point& xy);

/// Records on the entity the precision in which its geometry is kept
/// (ACTIVE_GEOMETRY_DECIMALS_ATTR in `gml_attributes`): the recorded source
/// precision when there is one, else the precision read off its points and
/// the rings under "interior_rings" of its attributes, not below
/// IMPORTED_CONTOUR_MIN_DECIMALS.  A null `gml_attributes` becomes a new map.
void capture_source_geometry_precision(sheet_items::DxfEntity& ent);

/// Rounds the entity's points to its precision and drops its cached box.
void canonicalize_entity_geometry_inplace(sheet_items::DxfEntity& ent);

/// The module object registered under MODULE_NAME.  Every member starts as the
/// functions and constants above; a test may blank a member to reproduce a
/// host that lacks that name.
struct Api {
    int IMPORTED_CONTOUR_MIN_DECIMALS = coordinate_rounding::IMPORTED_CONTOUR_MIN_DECIMALS;
    std::string SOURCE_GEOMETRY_DECIMALS_ATTR = coordinate_rounding::SOURCE_GEOMETRY_DECIMALS_ATTR;
    std::string ACTIVE_GEOMETRY_DECIMALS_ATTR = coordinate_rounding::ACTIVE_GEOMETRY_DECIMALS_ATTR;
    std::string VERTEX_SOURCE_DECIMALS_ATTR = coordinate_rounding::VERTEX_SOURCE_DECIMALS_ATTR;

    std::function<double(double, int)> quantize_coordinate =
        coordinate_rounding::quantize_coordinate;
    std::function<Point(const Point&, int)> canonicalize_point =
        coordinate_rounding::canonicalize_point;
    std::function<int(std::string_view)> coordinate_decimal_places =
        coordinate_rounding::coordinate_decimal_places;
    std::function<std::string(const PointList&, int, bool)> format_pos_list =
        coordinate_rounding::format_pos_list;
    std::function<std::string(const Value&, int)> format_coordinate =
        coordinate_rounding::format_coordinate;
    std::function<int(const register_features::GMLObject&)> geometry_decimals_for_gml_object =
        coordinate_rounding::geometry_decimals_for_gml_object;
    std::function<int(const sheet_items::DxfEntity&)> geometry_decimals_for_entity =
        coordinate_rounding::geometry_decimals_for_entity;
    std::function<int(const PointList&, const std::vector<PointList>&, int)>
        infer_coordinate_decimals = coordinate_rounding::infer_coordinate_decimals;
    std::function<PointList(const sheet_items::DxfEntity&, const PointList&)>
        canonicalize_points_for_entity = coordinate_rounding::canonicalize_points_for_entity;
    std::function<Value(const PointList&, const std::optional<std::set<Point>>&)>
        build_source_vertex_index = coordinate_rounding::build_source_vertex_index;
    std::function<void(sheet_items::DxfEntity&)> capture_source_geometry_precision =
        coordinate_rounding::capture_source_geometry_precision;
    std::function<void(sheet_items::DxfEntity&)> canonicalize_entity_geometry_inplace =
        coordinate_rounding::canonicalize_entity_geometry_inplace;
};

/// Registers (or replaces) the stand-in under MODULE_NAME and returns it.
std::shared_ptr<Api> register_standin();

} // namespace kal::host::coordinate_rounding
