// The module object of window_cutter: its own operations under the names
// other deliverables bind.

#include "sketchboard/window_cutter/detail/bound_by_name.hpp"

#include "sketchboard/window_cutter/clipping.hpp"

namespace kal::sketchboard::window_cutter {

// Fills a table of callables so that other code can reach the cutting and labelling functions
// through one object. The lambdas capture nothing and only pass their arguments on, so the table
// holds no state of its own apart from a pointer to a set of codes. Each call builds a separate
// table, so replacing an entry in one leaves the others unchanged.
std::shared_ptr<ModuleApi> make_module_api() {
    auto api = std::make_shared<ModuleApi>();
    api->classify_and_clip = [](const std::vector<EntityPtr>& entities,
                                const kal::geom::Geometry& extent, int drawing_scale,
                                const std::function<bool()>& is_cancelled) {
        return classify_and_clip(entities, extent, drawing_scale, is_cancelled);
    };
    api->LabelCollisionIndex = [] { return window_cutter::LabelCollisionIndex(); };
    api->label_footprint = [](double x, double y, const std::string& text, double text_height,
                              double rotation) {
        // Rotation is the only label option that a caller can choose through this entry.
        return label_footprint(x, y, text, text_height, LabelFootprintOptions{rotation});
    };
    api->entity_to_shapely = [](const Entity& entity) { return entity_to_geometry(entity); };
    api->flatten_geometry = [](const kal::geom::Geometry* geometry) {
        return flatten_geometry(geometry);
    };
    api->line_angle_at_point = [](const kal::geom::Geometry& line, double fraction) {
        return line_angle_at_point(line, fraction);
    };
    api->reconstruct_label_text = [](const std::string& code, const kal::Value& attributes) {
        return reconstruct_label_text(code, attributes);
    };
    api->get_label_text_height = [](const std::string& code, int drawing_scale) {
        return get_label_text_height(code, drawing_scale);
    };
    api->get_label_aci_color = [](const std::string& code) { return get_label_aci_color(code); };
    // This is the address of the object that NO_LABEL_CODES() returns by reference, not a copy, so
    // that object must outlive the table.
    api->NO_LABEL_CODES = &NO_LABEL_CODES();
    api->generate_klasouzytki = [](const std::vector<EntityPtr>& entities,
                                   const kal::geom::Geometry& extent,
                                   const KlasouzytkiGenerationOptions& options) {
        return generate_klasouzytki(entities, extent, options);
    };
    return api;
}

} // namespace kal::sketchboard::window_cutter
