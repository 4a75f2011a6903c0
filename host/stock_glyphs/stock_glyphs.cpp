#include "host/stock_glyphs/stock_glyphs.hpp"

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"

namespace kal::host::stock_glyphs {

std::vector<sheet_items::EntityPtr> expand_builtin_shape(const BuiltinShape& shape) {
    const bool polyline = shape.kind == "polyline";
    const bool circle = shape.kind == "circle" || shape.kind == "filled_circle";
    if (!polyline && !circle) {
        throw kal::ValueError("Nieznany ksztalt wbudowany: " + shape.kind);
    }
    if ((polyline && shape.points.size() < 2) || (circle && (shape.points.empty() || !(shape.radius > 0.0)))) {
        return {};
    }
    sheet_items::EntityPtr entity = sheet_items::make_entity();
    entity->layer = shape.layer;
    entity->color = shape.color;
    entity->lineweight = shape.lineweight;
    if (!shape.linetype.empty()) {
        entity->linetype = shape.linetype;
    }
    if (polyline) {
        entity->entity_type = "LWPOLYLINE";
        entity->points = shape.points;
        entity->is_closed = shape.closed;
    } else {
        entity->entity_type = "CIRCLE";
        entity->points = {shape.points.front()};
        entity->radius = shape.radius;
        entity->fill_color = shape.kind == "filled_circle" ? shape.color : -1;
    }
    return {entity};
}

std::shared_ptr<Api> register_standin() {
    auto api = std::make_shared<Api>();
    kal::plugin::Registry::instance().provide<Api>(MODULE_NAME, api);
    return api;
}

} // namespace kal::host::stock_glyphs
