/*
 * Gives a utility object its block name and the entities that draw its symbol, both chosen by
 * object code. The two functions know the same two codes and return an empty result for others, so
 * a new symbol needs an entry in each. No position is passed in: the shapes are centred on the
 * origin.
 */
#include "host/utility_glyphs/utility_glyphs.hpp"

#include <memory>
#include <string>

#include "common/core/plugin.hpp"

namespace kal::host::utility_glyphs {

namespace {

// Sets only what the shapes have in common; the caller must still add the points and, for a
// circle, the radius.
sheet_items::EntityPtr part(const std::string& type, int color, const std::string& layer) {
    auto entity = sheet_items::make_entity();
    entity->entity_type = type;
    entity->color = color;
    entity->layer = layer;
    return entity;
}

} // namespace

std::string get_gesut_block_name(const std::string& code) {
    if (code == "SUKK" || code == "SUPW") {
        return "GESUT_" + code;
    }
    return {};
}

EntityList get_gesut_symbol_children(const std::string& code, int color, const std::string& layer,
                                     const kal::Value& attrs, int) {
    if (code == "SUKK") {
        // Attributes that are no map, a missing key, a value that is no text and a different text
        // all lead to the square below.
        const kal::Value* shape = attrs.is_map() ? attrs.find("ksztalt_urzadzenia") : nullptr;
        if (shape && shape->is_str() && shape->as_str() == "okragly") {
            auto circle = part("CIRCLE", color, layer);
            circle->points = {{0.0, 0.0}};
            circle->radius = 0.5;
            return {circle};
        }
        auto square = part("LWPOLYLINE", color, layer);
        // Four corners are enough, because is_closed adds the side back to the first. The side of
        // 1 equals the diameter of the round variant.
        square->points = {{-0.5, -0.5}, {0.5, -0.5}, {0.5, 0.5}, {-0.5, 0.5}};
        square->is_closed = true;
        return {square};
    }
    if (code == "SUPW") {
        auto line = part("LWPOLYLINE", color, layer);
        // The line spans -0.4 to 0.4, exactly the diameter of the circle; change both together.
        line->points = {{-0.4, 0.0}, {0.4, 0.0}};
        auto circle = part("CIRCLE", color, layer);
        circle->points = {{0.0, 0.0}};
        circle->radius = 0.4;
        return {line, circle};
    }
    return {};
}

std::shared_ptr<Api> register_standin() {
    auto api = std::make_shared<Api>();
    kal::plugin::Registry::instance().provide<Api>(MODULE_NAME, api);
    return api;
}

} // namespace kal::host::utility_glyphs
