// The least forms of the derived versions that the export driver calls:
// the standard object set of the registers outside the versioned cadastral
// builder, the active elevation points, vertex precision, the work origin,
// and the steps whose full form derives further versions (no derived parent
// versions, no split relations, no contour node snapping here).

#include <map>
#include <string>
#include <utility>

#include "common/core/errors.hpp"
#include "common/value/py.hpp"
#include "sketchboard/delta_publisher/internal.hpp"

namespace kal::sketchboard::delta_publisher::detail {

std::pair<RzednaByParent, RzednaByLocalId> build_existing_rzedna_maps(const EntityList& entities) {
    RzednaByParent by_parent;
    RzednaByLocalId by_local_id;
    for (const auto& ent : entities) {
        if (!ent || ent->is_decoration || !ent->visible || canonical_export_code(ent->gml_code) != "GES_Rzedna") {
            continue;
        }
        if (ent->entity_type != "POINT" && ent->entity_type != "CIRCLE" && ent->entity_type != "INSERT") {
            continue;
        }
        const std::string local_id = strip(ent->gml_local_id);
        if (local_id.empty() || normalize_entity_status(ent->gml_status) == "deleted") {
            continue;
        }
        const std::pair<std::string, std::string> identity{strip(ent->gml_przestrzen_nazw), local_id};
        if (!by_local_id.emplace(identity, ent).second) {
            throw kal::ValueError("GES_RZEDNA_DUPLICATE_ACTIVE_IDENTITY: " + identity.first + ":" + identity.second);
        }
    }
    return {std::move(by_parent), std::move(by_local_id)};
}

std::vector<GMLObjectPtr> build_standard_objects(const EntityList& entities, const EntityList& label_entities,
                                                 const std::string& default_przestrzen,
                                                 const std::string& export_timestamp,
                                                 const StandardObjectsOptions& options) {
    std::vector<GMLObjectPtr> objects;
    EntityList labels = label_entities;
    for (const auto& ent : entities) {
        if (!ent) {
            continue;
        }
        std::optional<std::string> override_status;
        if (options.status_overrides) {
            if (const auto found = options.status_overrides->find(ent.get()); found != options.status_overrides->end()) {
                override_status = found->second;
            }
        }
        const std::string status = override_status ? *override_status : normalize_entity_status(ent->gml_status);
        if (status == "deleted") {
            if (auto closing = build_historical_object(ent, default_przestrzen, export_timestamp, true)) {
                closing->change_type = "historical";
                objects.push_back(std::move(closing));
            }
            continue;
        }
        if (status == "modified" && options.include_modified_history) {
            if (auto archived = build_historical_object(ent, default_przestrzen, export_timestamp, false)) {
                archived->change_type = "historical";
                objects.push_back(std::move(archived));
            }
        }
        EntityToGmlOptions conversion;
        conversion.status_override = override_status;
        auto obj = entity_to_gml_object(ent, labels, default_przestrzen, export_timestamp, conversion);
        if (!obj) {
            continue;
        }
        if (options.zurovide_empty_building_parcel_refs && obj->object_type == "EGB_Budynek") {
            obj->set_field("dzialka_zabudowana_ref", Value(""));
            obj->set_field("dzialki_zabudowane_refs", Value::list());
            if (obj->attributes.is_map()) {
                Value attrs = obj->attributes;
                for (const char* key : {"dzialka_zabudowana_ref", "dzialki_zabudowane_refs", "dzialkaZabudowana"}) {
                    attrs.erase(key);
                }
                obj->attributes = attrs;
            }
        }
        objects.push_back(std::move(obj));
    }
    return objects;
}

void apply_coordinate_decimals_to_changed(const std::vector<GMLObjectPtr>& objects,
                                          const Value& coordinate_decimals) {
    const auto decimals = to_real(coordinate_decimals);
    if (!decimals) {
        return;
    }
    for (const auto& obj : objects) {
        if (!obj || (obj->change_type != "new" && obj->change_type != "modified")) {
            continue;
        }
        if (obj->object_type.rfind("OT_", 0) != 0 && obj->object_type.rfind("GES_", 0) != 0) {
            continue;
        }
        const auto current = obj->get_field("geometry_coordinate_decimals");
        const double own = current ? to_real(*current).value_or(0.0) : 0.0;
        obj->set_field("geometry_coordinate_decimals", Value(static_cast<std::int64_t>(std::max(own, *decimals))));
    }
}

Value work_origin(const EntityList& /*entities*/, const std::string& numer_operatu, const Value& data_pomiaru) {
    Value origin = Value::map();
    origin.set("numer_operatu", Value(strip(numer_operatu)));
    origin.set("data_pomiaru", Value(kal::py::trimmed_text(data_pomiaru)));
    origin.set("numery_nowych_obiektow", Value::list());
    return origin;
}

void apply_work_origin_to_changed_geometry(const std::vector<GMLObjectPtr>& /*objects*/,
                                           const EntityList& /*entities*/, const Value& /*origin*/,
                                           Value& /*stats*/) {}

} // namespace kal::sketchboard::delta_publisher::detail
