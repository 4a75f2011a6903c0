// The binding of the decoration operations the conversion calls (the area
// decorations in area_decorations.cpp, the linear and single-code ones
// in decoration_bindings.cpp), and the direction line of an area turned
// to drawing axes, which the conversion needs whichever generators are bound.

#include <cmath>
#include <memory>
#include <utility>

#include "common/value/py.hpp"
#include "sketchboard/feature_bridge/detail/codes.hpp"
#include "sketchboard/feature_bridge/detail/decorations.hpp"

namespace kal::sketchboard::feature_bridge::detail {

namespace {

std::shared_ptr<const DecorationServices>& bound_services() {
    static std::shared_ptr<const DecorationServices> services;
    return services;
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
    // Pairs (northing, easting), or triples with a height, which is ignored;
    // one unusable item makes the whole line unusable.
    if (!value.is_sequence()) {
        return {};
    }
    Points points;
    for (const kal::Value& item : value) {
        if (!item.is_sequence() || item.size() < 2) {
            return {};
        }
        const auto northing = kal::py::float_or_none(item.at(0));
        const auto easting = kal::py::float_or_none(item.at(1));
        if (!northing || !easting || !std::isfinite(*northing) || !std::isfinite(*easting)) {
            return {};
        }
        points.emplace_back(*easting, *northing);
    }
    if (points.size() < 2) {
        return {};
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
