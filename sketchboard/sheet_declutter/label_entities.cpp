// The list operations around placement: parcel-number shortening, the split
// of a clipped sheet into geometry, old and preserved labels, and the label
// entities of placed objects.

#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "sketchboard/sheet_declutter/detail/internal.hpp"

namespace kal::sketchboard::sheet_declutter::detail {

namespace {

bool is_label(const Entity& entity) {
    return entity.entity_type == "TEXT" || entity.entity_type == "MTEXT";
}

/// Whether the label is tied to parent objects, so that it stays as drawn.
bool has_parent_link(const Entity& entity) {
    if (!entity.gml_attributes.is_map())
        return false;
    const kal::Value* link = entity.gml_attributes.find("linked_parent_local_ids");
    return link != nullptr && kal::py::truthy(*link);
}

} // namespace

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

void shorten_egde_labels(std::vector<EntityPtr>& entities) {
    for (EntityPtr& entity : entities) {
        if (!is_label(*entity))
            continue;
        const std::string text = kal::text::py_strip(entity->text_content);
        if (text.empty() || text.find('.') == std::string::npos)
            continue;
        const std::size_t last_dot = text.rfind('.');
        // A text with an underscore and at least two dots reads as a parcel
        // number whatever its code (e.g. a district prefix glued to it).
        const bool parcel_number =
            entity->gml_code == "EGDE" ||
            (text.find('_') != std::string::npos && text.find('.') != last_dot);
        if (!parcel_number)
            continue;
        // The replaced entity stays as it was: other lists may hold it.
        EntityPtr shortened = entity->clone();
        shortened->text_content = text.substr(last_dot + 1);
        entity = std::move(shortened);
    }
}

std::tuple<std::vector<EntityPtr>, std::vector<EntityPtr>, std::vector<EntityPtr>>
separate_geometry_labels(const std::vector<EntityPtr>& entities) {
    std::vector<EntityPtr> geometry_entities;
    std::vector<EntityPtr> old_labels;
    std::vector<EntityPtr> preserved_labels;
    for (const EntityPtr& entity : entities) {
        if (!is_label(*entity)) {
            geometry_entities.push_back(entity);
        } else if (entity->gml_code == "GES_Rzedna" || has_parent_link(*entity) ||
                   entity->gml_code.empty()) {
            // Elevation labels, linked labels and labels of no object stay.
            preserved_labels.push_back(entity);
        } else {
            old_labels.push_back(entity);
        }
    }
    return {std::move(geometry_entities), std::move(old_labels), std::move(preserved_labels)};
}

std::vector<EntityPtr> build_label_entities(const std::vector<ObjectInfo>& objects) {
    std::vector<EntityPtr> labels;
    for (const ObjectInfo& object : objects) {
        if (!object.placed)
            continue;
        // The placement registered the label's footprint under this very
        // entity; handing it on lets a later stage retire label and footprint
        // together by identity.
        labels.push_back(object.label_entity ? object.label_entity : make_label_entity(object));
    }
    return labels;
}

} // namespace kal::sketchboard::sheet_declutter::detail
