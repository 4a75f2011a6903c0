// Label entities of the register presentations (see label_matching.hpp).

#include <cmath>

#include "common/value/py.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"
#include "sketchboard/delta_publisher/label_matching/detail/label_matching.hpp"

namespace kal::sketchboard::delta_publisher {

// Builds a new text entity for each non-text entity whose stored label position can be read, in
// the order given. The source entities are only read; those without a usable position produce no
// label.
EntityList presentation_label_entities(const EntityList& entities) {
    EntityList labels;
    for (const auto& ent : entities) {
        if (!ent || ent->entity_type == "TEXT" || ent->entity_type == "MTEXT") {
            continue;
        }
        const Value& attrs = detail::map_or_empty(ent->gml_attributes);
        const auto position = detail::normalize_label_point_ne(attrs.get_or("label_position"));
        if (!position) {
            continue;
        }
        auto label = kal::host::sheet_items::make_entity();
        label->entity_type = "TEXT";
        label->layer = ent->gml_code.empty() ? std::string("GML_OPIS") : ent->gml_code + "_OPIS";
        label->gml_code = ent->gml_code;
        label->gml_status = ent->gml_status;
        // The stored position is northing first while drawing points are easting first, hence the
        // swap: a northing of 200 and easting of 100 become the point (100, 200).
        label->points = {{position->second, position->first}};
        label->text_content = kal::py::trimmed_text(attrs.get_or("label_text"));
        if (const auto rotation = detail::to_real(attrs.get_or("label_rotation"))) {
            // The stored angle is in radians and turns the opposite way to the drawing's degrees,
            // so half of pi becomes -90. Without a readable angle the new entity keeps its initial
            // rotation.
            label->text_rotation = -*rotation * 180.0 / M_PI;
        }
        Value label_attrs = Value::map();
        label_attrs.set("label_parent_local_id", Value(ent->gml_local_id));
        const std::string parent_gml_id = detail::entity_parent_gml_id_for_label(*ent);
        // The key is left out rather than stored empty when the parent has no id to give.
        if (!parent_gml_id.empty()) {
            label_attrs.set("label_parent_gml_id", Value(parent_gml_id));
        }
        if (const Value* justification = attrs.find("label_justification")) {
            label_attrs.set("label_justification", *justification);
        }
        label->gml_attributes = label_attrs;
        // The copy above must come before this move, which empties label_attrs. Attributes and
        // points equal their originals, so the new label starts without a difference of its own.
        label->gml_original_attributes = std::move(label_attrs);
        label->gml_original_points = label->points;
        label->from_gml = ent->from_gml;
        labels.push_back(std::move(label));
    }
    return labels;
}

} // namespace kal::sketchboard::delta_publisher
