/*
 * Turns a "span_symbol" description into two LINE entities that share its layer, color and
 * lineweight, and publishes that expansion through the plugin registry.
 */
#include "host/stock_glyphs/stock_glyphs.hpp"

#include "common/core/plugin.hpp"

namespace kal::host::stock_glyphs {

namespace {

sheet_items::EntityPtr stroke(const BuiltinShape& shape, const Point& from, const Point& to) {
    sheet_items::EntityPtr line = sheet_items::make_entity();
    line->entity_type = "LINE";
    line->layer = shape.layer;
    line->color = shape.color;
    line->lineweight = shape.lineweight;
    line->points = {from, to};
    return line;
}

} // namespace

std::vector<sheet_items::EntityPtr> expand_builtin_shape(const BuiltinShape& shape) {
    if (shape.kind != "span_symbol") {
        return {};
    }
    const auto [ax, ay] = shape.anchor;
    const auto [dx, dy] = shape.direction;
    // Half the size goes to each side of the anchor. Turning (dx, dy) by 90 degrees gives (dy,
    // -dx), so both strokes have length size only while the direction is a unit vector.
    const double half = shape.size / 2.0;
    // Across the span at the anchor, then along it up to the anchor.
    return {stroke(shape, {ax + dy * half, ay - dx * half}, {ax - dy * half, ay + dx * half}),
            stroke(shape, {ax - dx * shape.size, ay - dy * shape.size}, {ax, ay})};
}

std::shared_ptr<Api> register_standin() {
    auto api = std::make_shared<Api>();
    kal::plugin::Registry::instance().provide<Api>(MODULE_NAME, api);
    return api;
}

} // namespace kal::host::stock_glyphs
