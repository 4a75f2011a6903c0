// The binding of the decoration operations the conversion calls (the area
// decorations in area_decorations.cpp, the linear and single-code ones
// in decoration_bindings.cpp), and the direction line of an area turned
// to drawing axes, which the conversion needs whichever generators are bound.

#include <memory>
#include <utility>

#include "common/value/py.hpp"
#include "sketchboard/feature_bridge/internal.hpp"

namespace kal::sketchboard::feature_bridge::detail {

namespace {

std::shared_ptr<const DecorationServices>& bound_services() {
    static std::shared_ptr<const DecorationServices> services;
    return services;
}

bool is_number(const kal::Value& v) {
    return v.kind() == kal::ValueKind::Int || v.kind() == kal::ValueKind::Float;
}

} // namespace

const DecorationServices& decoration_services() {
    static const DecorationServices least;
    const auto& bound = bound_services();
    return bound ? *bound : least;
}

void set_decoration_services(std::shared_ptr<const DecorationServices> services) {
    bound_services() = std::move(services);
}

Points direction_ne_to_dxf(const kal::Value& value) {
    Points points;
    if (!value.is_sequence()) {
        return points;
    }
    for (const kal::Value& item : value) {
        if (item.is_sequence() && item.size() == 2 && is_number(item.at(0)) &&
            is_number(item.at(1))) {
            points.emplace_back(item.at(1).as_float(), item.at(0).as_float());
        }
    }
    if (points.size() < 2) {
        points.clear();
    }
    return points;
}

EntityPtr new_entity(const std::string& type, const std::string& layer, int color) {
    EntityPtr entity = kal::host::sheet_items::make_entity();
    entity->entity_type = type;
    entity->layer = layer;
    entity->color = color;
    return entity;
}

} // namespace kal::sketchboard::feature_bridge::detail
