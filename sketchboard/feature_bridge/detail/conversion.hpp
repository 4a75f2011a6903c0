#pragma once

// Private to feature_bridge (its sources, its tests and the readers docs/layout.md
// lists): the branches of the conversion by geometry kind and the colour
// tables and point pairs they read (conversion.cpp, line_objects.cpp,
// area_objects.cpp, multi_point.cpp).

#if !defined(KAL_INSIDE_FEATURE_BRIDGE) && !defined(KAL_INSIDE_TOOLS) && !defined(KAL_INSIDE_BENCH)
#error "for kal_feature_bridge and its tests, tools/ and bench/ only (docs/layout.md)"
#endif

#include <optional>
#include <string>
#include <vector>

#include "common/value/value.hpp"
#include "sketchboard/feature_bridge/feature_bridge.hpp"

namespace kal::sketchboard::feature_bridge::detail {

/// The style of one object, looked up once before its entities are made.
struct ObjectStyle {
    std::string layer;
    int color = 7;
    int lineweight = 18;
    std::string linetype;
    std::string gml_code;
};

/// The entities of a line object.
EntityList convert_curve(GmlFileImporter& importer, const GMLObject& obj, const ObjectStyle& style,
                         const GmlFileImporter::DrawingGeometry& geometry);
/// The entities of an area object.
EntityList convert_polygon(GmlFileImporter& importer, const GMLObject& obj,
                           const ObjectStyle& style,
                           const GmlFileImporter::DrawingGeometry& geometry);
/// The entities of a point set drawn as an area-typed object.
EntityList convert_multipoint(GmlFileImporter& importer, const GMLObject& obj,
                              const ObjectStyle& style, const std::vector<PointXY>& points,
                              const ColorTable& gesut_colors);

/// A colour table of the register palettes (key to RGB triple); entries
/// that are not three numbers are no colour.
ColorTable colour_table(const kal::Value& table);

/// colour_table of the table last given, made anew only for another table:
/// the palettes are the same tables for every object of an import, and the
/// kept copy holds the table, so an equal address is the same unchanged one.
class ColourTableCache {
public:
    const ColorTable& of(const kal::Value& table);

private:
    std::optional<ColorTable> m_colours;
    kal::Value m_source;
};

/// Marks an entity as a decoration.
inline void mark_decoration(DxfEntity& entity) { entity.is_decoration = true; }
/// Appends every entity of `more` to `out`.
inline void append(EntityList& out, const EntityList& more) {
    out.insert(out.end(), more.begin(), more.end());
}

/// A pair list swapped from (northing, easting) to drawing axes;
/// kal::ValueError for an item that is not a pair.
std::vector<PointXY> swapped_pairs(const kal::Value& pairs);
/// A register pair (northing, easting) of two or more items as a drawing
/// point, when both read as numbers; nothing otherwise.
std::optional<PointXY> drawing_target(const kal::Value& reference);
/// A number pair of the first two items of a sequence of two or more items,
/// or nothing.
std::optional<PointXY> number_pair(const kal::Value& value);

} // namespace kal::sketchboard::feature_bridge::detail
