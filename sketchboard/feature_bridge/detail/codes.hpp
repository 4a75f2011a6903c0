#pragma once

// Private to feature_bridge (its sources, its tests and the readers docs/layout.md
// lists): the fields and codes of register objects, the point lists in drawing
// axes and the nearest-edge search.

#if !defined(KAL_INSIDE_FEATURE_BRIDGE) && !defined(KAL_INSIDE_WINDOW_CUTTER) &&                   \
    !defined(KAL_INSIDE_TOOLS) && !defined(KAL_INSIDE_BENCH)
#error                                                                                             \
    "for kal_feature_bridge and its tests, kal_window_cutter, tools/ and bench/ only (docs/layout.md)"
#endif

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/value/value.hpp"
#include "host/register_features/register_features.hpp"
#include "sketchboard/feature_bridge/feature_bridge.hpp"

namespace kal::sketchboard::feature_bridge::detail {

/// The register field of that name, or None when the object has none.
kal::Value field_or_none(const kal::host::register_features::GMLObject& obj, std::string_view name);
/// The field as text: "" when absent or falsy, else its text form.
std::string field_text(const kal::host::register_features::GMLObject& obj, std::string_view name);
/// The object's `attributes` when it is a map, else an empty map.
const kal::Value& attribute_map(const kal::host::register_features::GMLObject& obj);
/// The first code point of a text, upper-cased ("" for "").
std::string first_upper(std::string_view text);
/// The structure code of a structure kind (`rodzaj_budowli`): "OT" and its
/// first two characters, "OTD" and its one character, or "OTDI".
std::string structure_code(const kal::host::register_features::GMLObject& obj);
/// Whether the value is the text `text` exactly.
inline bool is_text(const kal::Value& value, std::string_view text) {
    return value.is_str() && value.as_str() == text;
}
/// Whether the object's field is the text `text` exactly (absent: no).
inline bool field_is(const kal::host::register_features::GMLObject& obj, std::string_view name,
                     std::string_view text) {
    return is_text(field_or_none(obj, name), text);
}
/// Whether `text` contains `word` (case-sensitive).
inline bool contains(std::string_view text, std::string_view word) {
    return text.find(word) != std::string_view::npos;
}

/// One segment in drawing axes.
struct EdgeSegment {
    double x1 = 0.0;
    double y1 = 0.0;
    double x2 = 0.0;
    double y2 = 0.0;
};

/// The result of a nearest-segment search: the squared distance and the
/// segment's position in its list; `index` is npos when nothing was found.
struct NearestSegment {
    double distance2 = 0.0;
    std::size_t index = static_cast<std::size_t>(-1);
};

/// The squared distance from (cx, cy) to the segment, the segment's length
/// squared in `length2`.
double segment_distance2(const EdgeSegment& s, double cx, double cy, double& length2);

using Points = std::vector<PointXY>;
using Bulges = std::vector<double>;

} // namespace kal::sketchboard::feature_bridge::detail

namespace kal::sketchboard::feature_bridge {

/// The segments of one code in their order and a uniform grid over them.  A
/// search answers exactly what a scan in list order answers: the least
/// squared distance, ties to the earlier segment; segments shorter than
/// 1e-6 (squared length below 1e-12) never answer.
class EdgeSegmentIndex {
public:
    void add(const detail::EdgeSegment& segment) { m_segments.push_back(segment); }
    /// Builds the grid; call once after the last add.
    void build();
    const std::vector<detail::EdgeSegment>& segments() const { return m_segments; }
    /// The nearest segment to the point (index npos when there is none).
    detail::NearestSegment nearest(double cx, double cy) const;

private:
    std::vector<detail::EdgeSegment> m_segments;
    double m_min_x = 0.0;
    double m_min_y = 0.0;
    double m_cell = 1.0;
    long long m_cols = 0;
    long long m_rows = 0;
    /// Cell -> segment indexes (ascending), row-major.
    std::vector<std::vector<std::size_t>> m_cells;
};

} // namespace kal::sketchboard::feature_bridge
