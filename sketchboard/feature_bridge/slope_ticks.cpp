// Slope and water ticks: the segments the register object computes for
// itself, drawn as tick lines.

#include <exception>
#include <string>

#include "sketchboard/feature_bridge/detail/areas.hpp"
#include "sketchboard/feature_bridge/detail/decorations.hpp"

namespace kal::sketchboard::feature_bridge::detail::areas {

EntityList tick_lines(const std::function<TickResult()>& compute, const std::string& layer,
                      int color) {
    EntityList ticks;
    TickResult segments;
    try {
        segments = compute();
    } catch (const std::exception&) {
        // A failing tick computation leaves the object without ticks.
        return ticks;
    }
    if (!segments) {
        return ticks;
    }
    for (const auto& [start, end] : *segments) {
        EntityPtr tick = new_entity("LINE", layer, color);
        tick->points = {{start.second, start.first}, {end.second, end.first}};
        tick->linetype = "CONTINUOUS";
        tick->is_decoration = true;
        ticks.push_back(tick);
    }
    return ticks;
}

} // namespace kal::sketchboard::feature_bridge::detail::areas
