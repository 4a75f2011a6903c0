// The label entities of placed objects.

#include "sketchboard/sheet_declutter/internal.hpp"

#include "common/core/errors.hpp"

namespace kal::sketchboard::sheet_declutter::detail {

EntityPtr make_label_entity(const ObjectInfo& object) {
    EntityPtr label = kal::host::sheet_items::make_entity();
    label->entity_type = "TEXT";
    label->layer = object.gml_code + "_OPIS";
    label->color = object.label_color;
    label->points = {{object.placed_x, object.placed_y}};
    label->text_content = object.label_text;
    label->text_height = object.label_height;
    label->text_rotation = object.placed_rotation;
    label->text_valign = object.label_valign;
    label->gml_code = object.gml_code;
    return label;
}

void shorten_egde_labels(std::vector<EntityPtr>&) { throw kal::NotImplementedError("shorten_egde_labels"); }

std::tuple<std::vector<EntityPtr>, std::vector<EntityPtr>, std::vector<EntityPtr>> separate_geometry_labels(
    const std::vector<EntityPtr>&) {
    throw kal::NotImplementedError("separate_geometry_labels");
}

std::vector<EntityPtr> build_label_entities(const std::vector<ObjectInfo>&) {
    throw kal::NotImplementedError("build_label_entities");
}

} // namespace kal::sketchboard::sheet_declutter::detail
