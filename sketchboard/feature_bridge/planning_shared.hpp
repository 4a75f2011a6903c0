#pragma once

// What the two planning imports of feature_bridge share: the palette names
// they bind, the reading of ring values and the label point of a polygon of
// drawing points.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/value/value.hpp"
#include "host/zoning_plan_palette/zoning_plan_palette.hpp"
#include "sketchboard/feature_bridge/feature_bridge.hpp"

namespace kal::sketchboard::feature_bridge::planning {

/// The palette's names, bound once per call.
struct PaletteNames {
    std::shared_ptr<kal::host::zoning_plan_palette::Api> api;
    int GRANICA_COLOR_ACI = 0;
    int GRANICA_LINEWEIGHT = 0;
    int STREFA_OUTLINE_COLOR_ACI = 0;
    int REGULACJA_LINEWEIGHT = 0;
};

/// Binds the palette; kal::ImportError naming the first missing name.
/// `with_regulations`: whether REGULACJA_LINEWEIGHT is needed too.
PaletteNames bind_palette(bool with_regulations);

using LabelPoint = std::pair<std::optional<double>, std::optional<double>>;

/// GEOS point on surface of the polygon (open or closed rings; no repair),
/// nothing on any failure.
LabelPoint point_on_surface(const std::vector<PointXY>& shell,
                            const std::vector<std::vector<PointXY>>& holes);

/// A ring value (a list of pairs of numbers) as points, each pair taken as it
/// stands; kal::ValueError naming `what` for an item that is not a pair of numbers.
std::vector<PointXY> ring_points(const kal::ValueList& ring, const std::string& what);

/// Drawing rings as a value: a list of lists of [x, y].
kal::Value rings_value(const std::vector<std::vector<PointXY>>& rings);

/// A drawing polyline of the planning codes with the fields both imports set.
EntityPtr outline(const std::string& layer, int color, const std::vector<PointXY>& points,
                  const std::string& linetype, int lineweight, const std::string& gml_code);
/// A drawing text of the planning codes.
EntityPtr label(const std::string& layer, int color, const PointXY& point, const std::string& text,
                double height, const std::string& gml_code);

} // namespace kal::sketchboard::feature_bridge::planning
