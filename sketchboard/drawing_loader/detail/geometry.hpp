#pragma once

// Private to drawing_loader (its sources and tests): coordinates, points,
// curves and polygons read from GML geometry (coordinates.cpp, curves.cpp,
// polygons.cpp).

#if !defined(KAL_INSIDE_DRAWING_LOADER) && !defined(KAL_INSIDE_SCHEMA_WRITER_TESTS)
#error                                                                                             \
    "for kal_drawing_loader and its tests and the tests of kal_schema_writer only (docs/layout.md)"
#endif

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/value/value.hpp"
#include "common/xml/element.hpp"
#include "sketchboard/drawing_loader/detail/tables.hpp"

namespace kal::sketchboard::drawing_loader::detail {

/// A coordinate text holds a value that is not a number.  Such a geometry is
/// not read in part: the feature that holds it fails as a whole, and
/// guard_feature() names it by its gml:id.
class CoordinateTextError : public ValueError {
public:
    using ValueError::ValueError;
};

/// The words of a text as text::py_split() gives them, as views: into the
/// text when it is ASCII (the coordinate texts), else into py_split()'s own
/// words.  The views refer to this object, so it is neither copied nor moved.
class TextWords {
public:
    explicit TextWords(std::string_view text);
    TextWords(const TextWords&) = delete;
    TextWords& operator=(const TextWords&) = delete;
    TextWords(TextWords&&) = delete;
    TextWords& operator=(TextWords&&) = delete;
    ~TextWords() = default;

    const std::vector<std::string_view>& views() const noexcept { return m_views; }
    /// The words as py_split() returns them.
    std::vector<std::string> strings() const;

private:
    std::vector<std::string> m_owned;
    std::vector<std::string_view> m_views;
};

/// `parse_coords`: a position-list text into points, two values at a time.
/// CoordinateTextError when a value of the text is not a number.
CoordinateList parse_coords(std::optional<std::string_view> pos_list, Decimals decimals = 2);
/// `parse_point`: the first direct gml:pos of the gml:Point that `elem` is or holds.
/// CoordinateTextError when a value of that position is not a number.
std::optional<Point> parse_point(const std::optional<xml::Element>& elem, Decimals decimals = 2,
                                 GMLObject* obj = nullptr);
/// `parse_pos_elements`: every descendant gml:pos of `parent`.
/// CoordinateTextError when a value of one of them is not a number.
CoordinateList parse_pos_elements(const std::optional<xml::Element>& parent, Decimals decimals = 2);
/// `join_segment_coords`: appends `segment`, once at a shared junction.
void join_segment_coords(CoordinateList& target, const CoordinateList& segment);
/// `source_domain_geometry_precision`: for a BDOT500 or GESUT record records
/// the source precision and returns nullopt; otherwise returns `decimals`.
Decimals source_domain_geometry_precision(const std::optional<xml::Element>& elem, GMLObject* obj,
                                          Decimals decimals);
/// `parse_curve_segment_data`: the joined list and the segment records.
std::pair<CoordinateList, ValueList>
parse_curve_segment_data(const std::optional<xml::Element>& curve_elem, Decimals decimals = 2);
/// `parse_curve_segments`: as above, recording the layout keys on `obj`.
CoordinateList parse_curve_segments(const std::optional<xml::Element>& curve_elem,
                                    GMLObject* obj = nullptr,
                                    std::string_view attr_prefix = "_gml_curve",
                                    Decimals decimals = 2);
/// The segment type that summarises a list of segment records.
std::string summarise_segment_type(const ValueList& records);
/// The curves of the gml:curveMember properties of a gml:Ring or a
/// gml:CompositeCurve, read whole and in document order.
struct MemberCurves {
    /// Every member's points joined, a junction point written twice kept once.
    CoordinateList points;
    /// One segment record per segment of a curve member and one straight
    /// segment record per line-string member, in document order.
    ValueList records;
    /// Whether a gml:Curve was among the members (at any depth).
    bool has_curve = false;
};
MemberCurves read_member_curves(const xml::Element& holder, Decimals decimals);
/// `parse_polygon`: the exterior ring; interior rings go to `obj`.
CoordinateList parse_polygon(const xml::Element& elem, GMLObject* obj = nullptr,
                             Decimals decimals = 2);
/// `parse_curve`: the coordinate list of a line.
CoordinateList parse_curve(const xml::Element& elem, GMLObject* obj = nullptr,
                           Decimals decimals = 2);

/// A coordinate list as a Value list of (a, b) tuples.
Value coords_to_value(const CoordinateList& coords);
/// A point as a Value tuple (a, b).
Value point_to_value(const Point& point);

} // namespace kal::sketchboard::drawing_loader::detail
