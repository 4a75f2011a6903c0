// The operations of sketch enrichment that other generators provide (the
// linear and profile regenerations, the overhead axis, gate and wicket arcs,
// area symbols by code) until those are built: no entities.

#include <memory>
#include <string>
#include <utility>

#include "sketchboard/feature_bridge/internal.hpp"

namespace kal::sketchboard::feature_bridge::detail {

namespace {

std::shared_ptr<const SketchDecorationServices>& bound_sketch_services() {
    static std::shared_ptr<const SketchDecorationServices> services;
    return services;
}

} // namespace

EntityList SketchDecorationServices::regenerate_bdot_linear(GmlFileImporter&, DxfEntity&) const { return {}; }
EntityList SketchDecorationServices::generate_gate_arcs(GmlFileImporter&, const Points&, const std::string&,
                                                        int) const {
    return {};
}
EntityList SketchDecorationServices::generate_wicket_arc(GmlFileImporter&, const Points&, const std::string&,
                                                         int) const {
    return {};
}
EntityList SketchDecorationServices::generate_fill_symbols_by_code(GmlFileImporter&, const std::string&,
                                                                   const Points&, const std::string&, int) const {
    return {};
}

const SketchDecorationServices& sketch_decoration_services() {
    static const SketchDecorationServices least;
    const auto& bound = bound_sketch_services();
    return bound ? *bound : least;
}

void set_sketch_decoration_services(std::shared_ptr<const SketchDecorationServices> services) {
    bound_sketch_services() = std::move(services);
}

} // namespace kal::sketchboard::feature_bridge::detail
