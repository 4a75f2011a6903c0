// The binding of feature_bridge's decoration operations, and the least
// importer used until the host installs its own.

#include "sketchboard/window_cutter/decoration_importer.hpp"

#include <utility>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"

namespace kal::sketchboard::window_cutter {

namespace {

using kal::host::sheet_items::EntityPtr;

DecorationImporterFactory& installed() {
    static DecorationImporterFactory factory;
    return factory;
}

std::size_t& binds() {
    static std::size_t count = 0;
    return count;
}

EntityPtr polyline_decoration(const XYList& points, const std::string& layer, int color, bool closed) {
    EntityPtr decoration = kal::host::sheet_items::make_entity();
    decoration->entity_type = "LWPOLYLINE";
    decoration->points = points;
    decoration->is_closed = closed;
    decoration->layer = layer;
    decoration->color = color;
    decoration->is_decoration = true;
    return decoration;
}

class LeastImporter final : public DecorationImporter {
public:
    std::vector<EntityPtr> enrich_sketched_entity(const EntityPtr& entity) override {
        EntityPtr decoration = polyline_decoration(entity->points, entity->layer, entity->color, entity->is_closed);
        decoration->gml_code = entity->gml_code;
        decoration->decoration_of = entity;
        if (decoration->gml_status.empty() && !entity->gml_status.empty()) {
            decoration->gml_status = entity->gml_status;
        }
        return {decoration};
    }
    std::vector<EntityPtr> generate_sukl_decoration(const XYList& points, const std::string& layer, int color_aci,
                                                    bool, const std::optional<std::vector<double>>&) override {
        return {polyline_decoration(points, layer, color_aci, false)};
    }
    std::vector<EntityPtr> generate_band_decorations(const std::string&, const XYList& dxf_points,
                                                     const std::string& layer, int color_aci, bool is_closed, bool,
                                                     const std::optional<std::vector<double>>&) override {
        return {polyline_decoration(dxf_points, layer, color_aci, is_closed)};
    }
};

} // namespace

void set_decoration_importer_factory(DecorationImporterFactory factory) { installed() = std::move(factory); }

DecorationImporterFactory least_decoration_importer() {
    return [](int) -> std::unique_ptr<DecorationImporter> { return std::make_unique<LeastImporter>(); };
}

DecorationImporterFactory failing_decoration_importer() {
    return [](int) -> std::unique_ptr<DecorationImporter> {
        throw kal::ImportError(kal::plugin::Registry::missing_module_message("sketchboard.feature_bridge"));
    };
}

std::unique_ptr<DecorationImporter> make_decoration_importer(int drawing_scale) {
    ++binds();
    const DecorationImporterFactory factory = installed() ? installed() : least_decoration_importer();
    return factory(drawing_scale);
}

std::size_t decoration_importer_binds() { return binds(); }

} // namespace kal::sketchboard::window_cutter
