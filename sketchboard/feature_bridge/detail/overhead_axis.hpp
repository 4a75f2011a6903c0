#pragma once

// Private to feature_bridge (its sources, its tests and the readers docs/layout.md
// lists): overhead line axes and their poles, and the profile of a drawn
// utility line (overhead_axis.cpp, overhead_poles.cpp, linear_profile.cpp).

#if !defined(KAL_INSIDE_FEATURE_BRIDGE) && !defined(KAL_INSIDE_BENCH)
#error "for kal_feature_bridge and its tests and bench/ only (docs/layout.md)"
#endif

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "common/value/value.hpp"
#include "sketchboard/feature_bridge/detail/codes.hpp"
#include "sketchboard/feature_bridge/feature_bridge.hpp"

namespace kal::sketchboard::feature_bridge::detail {

/// The text of a map's entry ("" when the entry is absent, none or empty,
/// or the value no map).
std::string map_entry_text(const kal::Value& map, const char* key);
/// `supp_pole_points`: the drawing points (easting, northing) of every
/// coordinate pair of the pole objects (code "SUPP", status other than "p")
/// among the candidates, in candidate order.
Points supp_pole_points(const GmlFileImporter& importer,
                        const std::vector<GMLObjectPtr>& candidates);
/// `overhead_scene_poles`: the pole entities of the importer's overhead
/// context valid at the axis's moment of the register history, the
/// context's own objects in its order.
EntityList overhead_scene_poles(const GmlFileImporter& importer, const DxfEntity& axis);
/// `prepare_overhead_axis`: lays the axis out by the host's span layout
/// between its poles (of the register objects with `obj`, of the overhead
/// context without), restyles it as a continuous axis and returns the span
/// symbols or the compact class marks as its decorations; nothing, and the
/// axis unchanged, when the layout names no overhead line type for it.
EntityList prepare_overhead_axis(GmlFileImporter& importer, DxfEntity& axis,
                                 const GMLObject* obj = nullptr);

/// One further curve member of a line as stored at import (`coords` and
/// `segments` in register axis order) in drawing axes: its points and bulges.
std::pair<Points, Bulges> curve_member_part(const kal::Value& member);
/// The curve parts of a line: the entity's own points and bulges, then each
/// further member of its attribute "_gml_curve_members" (from the second on,
/// as `curve_member_part` reads it) that has at least `min_member_points`.
std::vector<std::pair<Points, Bulges>> entity_curve_parts(const DxfEntity& entity,
                                                          const kal::Value& attributes,
                                                          std::size_t min_member_points = 0);
/// `regenerate_linear_profile`: the profile of a drawn or edited utility
/// line, curve by curve: a cable duct's axis and band, a pipe's edges at true
/// width or its plain line.  The entity takes the first curve's line weight
/// and axis flag; a true-width code records its line style.
EntityList regenerate_linear_profile(const GmlFileImporter& importer, DxfEntity& entity);

} // namespace kal::sketchboard::feature_bridge::detail
