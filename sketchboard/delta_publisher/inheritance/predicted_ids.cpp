// The namespace an entity is exported under and the gml:id it will carry in
// this export, fixed in advance so that relations written before the target's
// new version exist already name it.

#include <string>

#include "sketchboard/delta_publisher/clusters/detail/clusters.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"
#include "sketchboard/delta_publisher/inheritance/detail/inheritance.hpp"

namespace kal::sketchboard::delta_publisher::detail {

// Predicts the gml:id of an entity as namespace, local identifier and version joined by
// underscores. The entity's own namespace is preferred to the default, and with neither the
// prediction is empty. The status decides where the other two parts come from, and a status
// override replaces the entity's own status for that choice.
std::string resolve_entity_export_przestrzen(const Entity& ent,
                                             std::string_view default_przestrzen) {
    if (!ent.gml_przestrzen_nazw.empty()) {
        return ent.gml_przestrzen_nazw;
    }
    return std::string(default_przestrzen);
}

std::string predict_entity_export_gml_id(Entity& ent, std::string_view default_przestrzen,
                                         std::string_view export_timestamp,
                                         const std::optional<std::string>& status_override) {
    const std::string przestrzen = resolve_entity_export_przestrzen(ent, default_przestrzen);
    if (przestrzen.empty()) {
        return {};
    }
    const std::string status =
        normalize_entity_status(status_override ? *status_override : ent.gml_status);
    std::string local_id;
    std::string version(export_timestamp);
    // A new entity may still lack a local identifier, so ensure_entity_local_id supplies it here;
    // this is why the entity is not const.
    if (status == "new") {
        local_id = ensure_entity_local_id(ent);
    } else {
        local_id = ent.gml_local_id;
        // These statuses keep the version the entity already has. Others, such as modified, take
        // the export timestamp, as does one of these without a version.
        if ((status == "deleted" || status == "historical" || status == "supporting") &&
            !ent.gml_version_id.empty()) {
            version = ent.gml_version_id;
        }
    }
    if (!local_id.empty() && !version.empty()) {
        // A gml:id is an XML ID and may not contain colons, so a time such as 10:20:30 is written
        // as 10-20-30.
        for (auto& c : version) {
            if (c == ':') {
                c = '-';
            }
        }
        return przestrzen + "_" + local_id + "_" + version;
    }
    // Reached when the local identifier or the version is empty. The stored identifiers are then
    // returned as they are, without the namespace.
    if (!ent.gml_version_id.empty()) {
        return ent.gml_version_id;
    }
    return ent.gml_local_id;
}

} // namespace kal::sketchboard::delta_publisher::detail
