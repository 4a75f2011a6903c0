// The non-versioned differential export: the new, modified and deleted
// objects of one register as complete features in one file.

#include <filesystem>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/sys/fs.hpp"
#include "common/xml/xml.hpp"
#include "host/register_features/register_features.hpp"
#include "sketchboard/schema_writer/detail/internal.hpp"
#include "sketchboard/schema_writer/drivers.hpp"
#include "sketchboard/schema_writer/exports.hpp"
#include "sketchboard/schema_writer/relations.hpp"
#include "sketchboard/schema_writer/shared_with_delta_publisher.hpp"

namespace kal::sketchboard::schema_writer {

namespace rf = kal::host::register_features;

namespace {

// The match is exact. An object of any other change type is never written itself, but it still
// joins the context list that fills the lookup maps.
bool is_change(const std::string& change_type) {
    return change_type == "new" || change_type == "modified" || change_type == "deleted";
}

/// The partial reset of this export: the object maps are rebuilt once the
/// objects are known, so an export that finds nothing to write leaves them.
void reset_for_differential(std::optional<bool> gesut_legacy_relations) {
    auto& state = shared::export_state();
    state.geom_counter = 0;
    state.export_gml_id_by_local_id = {};
    state.export_gml_ids_by_type = {};
    state.export_contour_topology_cache.clear();
    state.export_used_gml_ids.clear();
    state.export_prepared_feature_ids.clear();
    // An empty optional keeps whatever relation setting the shared state already holds; only an
    // explicit true or false replaces it.
    if (gesut_legacy_relations) {
        state.export_gesut_legacy_relations = *gesut_legacy_relations;
    }
}

} // namespace

bool export_differential_gml(const std::vector<GMLObjectPtr>& objects, const std::string& file_path,
                             GMLNamespace register_namespace,
                             const DifferentialExportOptions& options) {
    // Like the other exports, never over a source GML file the caller names.
    ensure_gml_targets_do_not_overwrite_sources({file_path}, options.protected_paths);
    // Taken before the reset, because everything from there on rewrites export state shared with
    // the other exports; it is held until the function returns.
    const shared::ExportRunGuard running;
    reset_for_differential(options.gesut_legacy_relations);
    if (!LXML_AVAILABLE()) {
        kal::console::warning(std::string("[EXPORT GML] Brak biblioteki ") +
                              detail::XML_LIBRARY_NAME + "!");
        return false;
    }
    const std::string prefix = NS_PREFIX(register_namespace);

    std::vector<GMLObjectPtr> changed;
    std::vector<GMLObjectPtr> context;
    // The two lists overlap: new and modified objects go into both, deleted ones only into
    // changed, the rest only into context. One new, one deleted and one unchanged object give two
    // entries in each list. Null entries and objects of other registers are dropped.
    for (const auto& obj : objects) {
        if (!obj || obj->namespace_ != register_namespace) {
            continue;
        }
        if (is_change(obj->change_type)) {
            changed.push_back(obj);
        }
        if (obj->change_type != "deleted") {
            context.push_back(obj);
        }
    }
    // Tested before address objects are created, so those alone never cause an export. Returning
    // here leaves the target file untouched.
    if (changed.empty()) {
        kal::console::progress("[EXPORT GML] Brak zmian w " +
                               std::string(rf::value(register_namespace)));
        return false;
    }
    if (register_namespace == rf::GMLNamespace::EGIB) {
        // Created address objects join the changed list, so they are written as features and
        // included in the count reported at the end.
        for (const auto& created : shared::ensure_egib_address_objects(context)) {
            changed.push_back(created);
        }
    }

    // The union of both lists by object identity, context first, so that no object is prepared
    // twice. With context A, B and changed A, C the result is A, B, C; C is typically a deleted
    // object.
    std::vector<GMLObjectPtr> prepared;
    std::unordered_set<const rf::GMLObject*> seen;
    for (const auto* list : {&context, &changed}) {
        for (const auto& obj : *list) {
            if (seen.insert(obj.get()).second) {
                prepared.push_back(obj);
            }
        }
    }
    shared::prepare_objects_for_export(prepared);

    // The maps are keyed by or filled with gml_id, so they are built after the preparation and
    // before any feature element, whose builders work from this shared state. Most are built from
    // context, which keeps deleted objects out of the lookups.
    auto& state = shared::export_state();
    state.export_gml_id_by_local_id = shared::build_local_id_export_map(context);
    state.export_gml_ids_by_type = {};
    state.export_objects_by_type = {};
    state.export_object_by_gml_id = {};
    for (const auto& obj : context) {
        if (!obj->gml_id.empty()) {
            state.export_object_by_gml_id.set(obj->gml_id, obj);
        }
    }
    shared::register_export_objects(context);
    for (const auto& obj : changed) {
        state.export_gml_ids_by_type[obj->object_type].push_back(obj->gml_id);
    }

    auto document = shared::new_export_document("DIFF-EXPORT-1", std::nullopt, options.srs_name);
    const auto root = document.root();
    for (const auto& obj : changed) {
        kal::xml::append(root, shared::build_feature_element(*obj, prefix, options.srs_name));
        // A deleted object is still written as a full feature, but gets no generated presentation.
        // For the others the presentation, if there is one, directly follows its feature.
        if (obj->change_type == "deleted") {
            continue;
        }
        if (const auto presentation =
                shared::build_generated_presentation_member(*obj, prefix, options.srs_name)) {
            kal::xml::append(root, *presentation);
        }
    }

    // Written beside the target and renamed into place, so that a failed
    // write never leaves a half-written target.
    const kal::fs::Path target = std::filesystem::absolute(kal::fs::Path(file_path));
    kal::fs::TempFile temporary = kal::fs::make_temp_file_beside(target, ".gml-export-", ".part");
    temporary.write(kal::xml::write_document(document));
    // Closing comes before the rename, so the content is complete in the file when it takes the
    // target's name. The mode is set in between, so the target never appears with the temporary
    // file's private permissions.
    temporary.close();
    detail::give_published_mode(temporary.path(), target);
    temporary.commit(target);

    kal::console::progress("[EXPORT GML] Roznicowy eksport: " + std::to_string(changed.size()) +
                           " zmian do " + file_path);
    return true;
}

} // namespace kal::sketchboard::schema_writer
