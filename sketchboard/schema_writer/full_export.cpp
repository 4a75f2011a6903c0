// The full export of one register and the combined full export into one
// file: selection, identifiers, the export state's reference maps, the
// document with its members, and the validated write.

#include <algorithm>
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/xml/xml.hpp"
#include "host/register_features/register_features.hpp"
#include "host/scatter_set_rules/scatter_set_rules.hpp"
#include "sketchboard/schema_writer/detail/internal.hpp"
#include "sketchboard/schema_writer/drivers.hpp"
#include "sketchboard/schema_writer/exports.hpp"
#include "sketchboard/schema_writer/relations.hpp"
#include "sketchboard/schema_writer/shared_with_delta_publisher.hpp"

namespace kal::sketchboard::schema_writer {

namespace rf = kal::host::register_features;

namespace detail {

namespace {

const std::vector<rf::GMLNamespace>& all_registers() {
    static const std::vector<rf::GMLNamespace> registers = {
        rf::GMLNamespace::EGIB, rf::GMLNamespace::BDOT500, rf::GMLNamespace::GESUT,
        rf::GMLNamespace::PRPOG};
    return registers;
}

// Objects whose stored texts are read ahead at a time: enough to keep the
// threads busy, few enough that their trees are a small part of the export.
constexpr std::size_t kReadAheadObjects = 2048;

/// The stored texts the member loop will read for selection[first, first +
/// count), each flagged when it is written as it stands (wrapped as a member).
std::vector<std::pair<kal::Value, bool>>
texts_read_ahead(const std::vector<GMLObjectPtr>& selection, std::size_t first, std::size_t count) {
    std::vector<std::pair<kal::Value, bool>> texts;
    const std::size_t end = std::min(selection.size(), first + count);
    for (std::size_t i = first; i < end; ++i) {
        if (!selection[i]) {
            continue;
        }
        const GMLObject& obj = *selection[i];
        const std::string& change_type = obj.change_type;
        if (change_type != "unchanged" && change_type != "supporting" &&
            change_type != "historical") {
            continue;
        }
        if (is_raw_passthrough(obj) || register_prefix(obj).empty()) {
            continue;
        }
        const kal::Value* snapshot = given_attribute(obj, source_feature_xml_attr());
        if (!snapshot) {
            continue;
        }
        const bool edited =
            change_type == "historical" || obj.object_type == "EGB_DzialkaEwidencyjna";
        texts.emplace_back(*snapshot, !edited);
        if (change_type != "historical") {
            for (auto& text : stored_xml_texts(obj, source_presentation_xmls_attr())) {
                texts.emplace_back(std::move(text), true);
            }
        }
    }
    return texts;
}

void print_missing_library() {
    kal::console::warning(std::string("[EXPORT GML] Brak biblioteki ") + XML_LIBRARY_NAME + "!");
}

} // namespace

void write_full_export(std::vector<GMLObjectPtr>& selection, const std::string& file_path,
                       const std::string& srs_name,
                       const std::vector<rf::GMLNamespace>& checked_namespaces,
                       bool skip_unknown_register) {
    // Each stored text is parsed once for its outline and once where it is
    // written, both on several threads.
    StoredXmlStore stored;
    stored.read_outlines(verbatim_source_texts(selection));
    prepare_objects_for_export(selection);
    reserve_source_snapshot_ids(selection);

    ExportState& state = export_state();
    state.export_gml_id_by_local_id = build_local_id_export_map(selection);
    state.export_gml_ids_by_type = {};
    state.export_objects_by_type = {};
    state.export_object_by_gml_id = {};
    for (const auto& obj : selection) {
        if (!obj->gml_id.empty()) {
            state.export_object_by_gml_id.set(obj->gml_id, obj);
        }
    }
    // Only now can relations resolve: the resolvers look objects up here.
    std::vector<GMLObjectPtr> built;
    built.reserve(selection.size());
    for (const auto& obj : selection) {
        if (is_raw_passthrough(*obj)) {
            continue;
        }
        state.export_gml_ids_by_type[obj->object_type].push_back(obj->gml_id);
        built.push_back(obj);
    }
    register_export_objects(built);

    auto document = new_export_document("EXPORT-1", calculate_bbox(selection), srs_name);
    {
        const auto root = document.root();
        for (std::size_t i = 0; i < selection.size(); ++i) {
            if (i % kReadAheadObjects == 0) {
                // The next window is read while this one is written.
                if (i == 0) {
                    stored.read_ahead(texts_read_ahead(selection, i, kReadAheadObjects));
                } else {
                    stored.use_background();
                }
                if (i + kReadAheadObjects < selection.size()) {
                    stored.read_ahead_in_background(
                        texts_read_ahead(selection, i + kReadAheadObjects, kReadAheadObjects));
                }
            }
            const GMLObjectPtr& obj = selection[i];
            if (is_raw_passthrough(*obj)) {
                kal::xml::append(root, build_raw_passthrough_member(*obj));
                continue;
            }
            const std::string prefix = register_prefix(*obj);
            if (prefix.empty()) {
                if (skip_unknown_register) {
                    continue;
                }
                throw kal::KeyError("'" + obj->object_type + "'");
            }
            ensure_label_position(*obj);
            // Also for objects written from their source snapshot.
            validate_supported_export_class(*obj, prefix);
            if (auto snapshot = build_source_snapshot_member(*obj)) {
                // Each member is a document of its own, read for this write
                // alone: its tree moves into the export's.
                kal::xml::append_taken(root, std::move(*snapshot));
                for (auto& presentation : build_source_presentation_members(*obj)) {
                    kal::xml::append_taken(root, std::move(presentation));
                }
                continue;
            }
            kal::xml::append(root, build_feature_element(*obj, prefix, srs_name));
            if (const auto presentation =
                    build_generated_presentation_member(*obj, prefix, srs_name)) {
                kal::xml::append(root, *presentation);
            }
        }

        namespace ssr = kal::host::scatter_set_rules;
        kal::plugin::Registry::instance()
            .require<ssr::Api>(ssr::MODULE_NAME)
            ->validate_multipoint_export(root);
    }
    // No handle on the tree is left, so that it is freed beside the check.
    write_validated_full_tree(std::move(document), file_path, checked_namespaces);
}

bool export_full_gml_unguarded(const std::vector<GMLObjectPtr>& objects,
                               const std::string& file_path, rf::GMLNamespace register_namespace,
                               const std::string& srs_name,
                               std::optional<bool> gesut_legacy_relations) {
    reset_export_state(ExportReset::schema_writer_export, gesut_legacy_relations);
    if (!LXML_AVAILABLE()) {
        print_missing_library();
        return false;
    }
    std::vector<GMLObjectPtr> selection;
    for (const auto& obj : objects) {
        if (obj && obj->namespace_ == register_namespace && obj->change_type != "deleted") {
            selection.push_back(obj);
        }
    }
    if (selection.empty()) {
        kal::console::progress("[EXPORT GML] Brak obiektow " +
                               std::string(rf::value(register_namespace)) + " do eksportu");
        return false;
    }
    reject_modified_full_objects(selection);
    if (register_namespace == rf::GMLNamespace::EGIB) {
        ensure_egib_address_objects(selection);
    }
    write_full_export(selection, file_path, srs_name, {register_namespace}, false);
    kal::console::progress("[EXPORT GML] Wyeksportowano " + std::to_string(selection.size()) +
                           " obiektow do " + file_path);
    return true;
}

} // namespace detail

bool export_full_gml(const std::vector<GMLObjectPtr>& objects, const std::string& file_path,
                     GMLNamespace register_namespace, const std::string& srs_name,
                     std::optional<bool> gesut_legacy_relations) {
    const shared::ExportRunGuard running;
    return detail::export_full_gml_unguarded(objects, file_path, register_namespace, srs_name,
                                             gesut_legacy_relations);
}

bool export_full_gml_combined(const std::vector<GMLObjectPtr>& objects,
                              const std::string& file_path, const CombinedExportOptions& options) {
    // Before the export state is touched: a refused target leaves the state
    // of an earlier export intact.
    ensure_gml_targets_do_not_overwrite_sources({file_path}, options.protected_paths);
    const shared::ExportRunGuard running;
    shared::reset_export_state(shared::ExportReset::schema_writer_export,
                               options.gesut_legacy_relations);
    if (!LXML_AVAILABLE()) {
        detail::print_missing_library();
        return false;
    }
    const std::vector<rf::GMLNamespace> requested_list =
        options.namespaces ? *options.namespaces : detail::all_registers();
    const std::set<rf::GMLNamespace> requested(requested_list.begin(), requested_list.end());

    std::vector<GMLObjectPtr> selection;
    std::vector<rf::GMLNamespace> held;
    for (const auto& obj : objects) {
        if (!obj || !obj->namespace_ || requested.count(*obj->namespace_) == 0 ||
            obj->change_type == "deleted") {
            continue;
        }
        if (std::find(held.begin(), held.end(), *obj->namespace_) == held.end()) {
            held.push_back(*obj->namespace_);
        }
        selection.push_back(obj);
    }
    if (held.size() > 1) {
        throw kal::ValueError(
            "Jeden plik GML moze zawierac tylko jedna baze. Wybierz zapis do osobnych plikow.");
    }
    if (selection.empty()) {
        kal::console::progress("[EXPORT GML] Brak obiektow do eksportu w jednym pliku");
        return false;
    }
    shared::reject_modified_full_objects(selection);
    if (requested.count(rf::GMLNamespace::EGIB) != 0) {
        shared::ensure_egib_address_objects(selection);
    }
    // The schema check is asked for the register the file holds, not for
    // every requested one: an EGiB file is never checked against a foreign
    // register's schema.
    detail::write_full_export(selection, file_path, options.srs_name, held, true);
    kal::console::progress("[EXPORT GML] Wyeksportowano " + std::to_string(selection.size()) +
                           " obiektow do jednego pliku " + file_path);
    return true;
}

} // namespace kal::sketchboard::schema_writer
