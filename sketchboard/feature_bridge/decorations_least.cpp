// The decoration operations as the conversion sees them before the real
// generators are bound: no entities, an overhead axis left as it is.  The
// direction line of an area is turned to drawing axes here, since the
// conversion needs it whichever generators are bound.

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

EntityList DecorationServices::convert_skarpa_ticks(GmlFileImporter&, const GMLObject&,
                                                    const std::string&) const {
    return {};
}
EntityList DecorationServices::convert_wody_ticks(GmlFileImporter&, const GMLObject&,
                                                  const std::string&, int) const {
    return {};
}
EntityList DecorationServices::generate_inner_lines(GmlFileImporter&, const std::string&,
                                                    const Points&, const std::string&, int) const {
    return {};
}
EntityList DecorationServices::generate_stair_fill_directed(GmlFileImporter&, const Points&,
                                                            const Points&, const std::string&,
                                                            int) const {
    return {};
}
EntityList DecorationServices::generate_line_fill(GmlFileImporter&, const std::string&,
                                                  const Points&, const std::string&, int) const {
    return {};
}
EntityList DecorationServices::generate_fill_symbols(GmlFileImporter&, const GMLObject&,
                                                     const Points&, const std::string&, int) const {
    return {};
}
EntityList DecorationServices::bdot_linear_decorations(GmlFileImporter&, const std::string&,
                                                       const Points&, const std::string&, int,
                                                       const Bulges&, bool) const {
    return {};
}
EntityList DecorationServices::prepare_overhead_axis(GmlFileImporter&, DxfEntity&,
                                                     const GMLObject&) const {
    return {};
}
EntityList DecorationServices::generate_sukl_decoration(GmlFileImporter&, const Points&,
                                                        const std::string&, int, bool,
                                                        const Bulges&) const {
    return {};
}
EntityList DecorationServices::generate_band_decorations(GmlFileImporter&, const std::string&,
                                                         const Points&, const std::string&, int,
                                                         bool, bool, const Bulges&) const {
    return {};
}
EntityList DecorationServices::generate_otda_squares(GmlFileImporter&, const Points&,
                                                     const std::string&, int) const {
    return {};
}
EntityList DecorationServices::generate_otdk_inner(GmlFileImporter&, const Points&,
                                                   const std::string&, int) const {
    return {};
}
EntityList DecorationServices::generate_otdn_polygon_hatches(GmlFileImporter&, const Points&,
                                                             const std::string&, int,
                                                             const Points&) const {
    return {};
}
EntityList DecorationServices::generate_otdp_polygon_deco(GmlFileImporter&, const Points&,
                                                          const std::string&, int) const {
    return {};
}
EntityList DecorationServices::generate_otdt_polygon_deco(GmlFileImporter&, const Points&,
                                                          const std::string&, int) const {
    return {};
}
EntityList DecorationServices::generate_sport_fill_circles(GmlFileImporter&, const std::string&,
                                                           const Points&, const std::string&,
                                                           int) const {
    return {};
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
