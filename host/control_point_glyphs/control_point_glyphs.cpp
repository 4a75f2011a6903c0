/*
 * Maps a control point's object code to a block name and to a freshly built outline. Both lookups
 * branch on the same codes, so a new code has to be added to each.
 */
#include "host/control_point_glyphs/control_point_glyphs.hpp"

#include <memory>
#include <string>

#include "common/core/plugin.hpp"

namespace kal::host::control_point_glyphs {

std::string get_prpog_block_name(const std::string& code) {
    if (code == "OSPF") {
        return "OSN_PF";
    }
    if (code == "OSHB") {
        return "OSN_HB";
    }
    return {};
}

EntityList get_prpog_symbol_children(const std::string& code, int color, const std::string& layer) {
    sheet_items::PointList outline;
    if (code == "OSPF") {
        // The three vertices average to (0, 0), so the symbol is centred on the block's origin.
        outline = {{-0.5, -0.3}, {0.5, -0.3}, {0.0, 0.6}};
    } else if (code == "OSHB") {
        outline = {{-0.4, -0.4}, {0.4, -0.4}, {0.4, 0.4}, {-0.4, 0.4}};
    } else {
        return {};
    }
    auto entity = sheet_items::make_entity();
    entity->entity_type = "LWPOLYLINE";
    entity->layer = layer;
    entity->color = color;
    entity->points = outline;
    // The outline does not repeat its first vertex; this flag closes it.
    entity->is_closed = true;
    return {entity};
}

std::shared_ptr<Api> register_standin() {
    auto api = std::make_shared<Api>();
    kal::plugin::Registry::instance().provide<Api>(MODULE_NAME, api);
    return api;
}

} // namespace kal::host::control_point_glyphs
