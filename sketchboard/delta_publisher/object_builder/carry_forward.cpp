// Carry-forward of a modified feature: the new version is merged with the
// feature the register delivered, group by group, against a baseline built
// from the object's state at import, so that everything the user did not
// change stays as the register wrote it.  The baseline build leaves no trace
// in schema_writer's export state.

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "common/xml/xml.hpp"
#include "host/height_links/height_links.hpp"
#include "sketchboard/delta_publisher/change_analysis/detail/change_analysis.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"
#include "sketchboard/delta_publisher/object_builder/detail/object_builder.hpp"
#include "sketchboard/legacy_transfer/legacy_transfer.hpp"
#include "sketchboard/schema_writer/schema_writer.hpp"
#include "sketchboard/schema_writer/shared_with_delta_publisher.hpp"

namespace kal::sketchboard::delta_publisher::detail {

namespace {

namespace sw = kal::sketchboard::schema_writer;

std::string local_id_of(const std::string& href) {
    std::size_t start = 0;
    while (start < href.size() && href[start] == '#') {
        ++start;
    }
    return extract_local_id_from_href(Value(href.substr(start)));
}

bool empty_value(const std::optional<Value>& value) {
    return !value || value->is_none() || (value->is_str() && value->as_str().empty());
}

std::optional<Value> field_then_attribute(const GMLObject& obj, const std::string& key) {
    std::optional<Value> value = obj.get_field(key);
    if (empty_value(value)) {
        const Value& attrs = map_or_empty(obj.attributes);
        if (const Value* found = attrs.find(key)) {
            value = *found;
        } else {
            value.reset();
        }
    }
    return value;
}

/// The identity and life cycle of the new version, so that they never count as a change.
void copy_identity(GMLObject& copy, const GMLObject& obj) {
    copy.gml_id = obj.gml_id;
    copy.lokalny_id = obj.lokalny_id;
    copy.przestrzen_nazw = obj.przestrzen_nazw;
    copy.wersja_id = obj.wersja_id;
    copy.start_obiekt = obj.start_obiekt;
    copy.start_wersja_obiekt = obj.start_wersja_obiekt;
    copy.koniec_obiekt = obj.koniec_obiekt;
    copy.koniec_wersja_obiekt = obj.koniec_wersja_obiekt;
    copy.change_type = obj.change_type;
    copy.is_new = obj.is_new;
    copy.is_modified = obj.is_modified;
}

bool has_child(const kal::xml::Element& member) { return !member.element_children().empty(); }

} // namespace

std::set<std::string> borrow_missing_values(GMLObject& baseline_obj, const GMLObject& obj) {
    std::set<std::string> borrowed;
    for (const auto& [type, pairs] : sw::ATTRIBUTE_MAPPING()) {
        if (type != obj.object_type) {
            continue;
        }
        for (const auto& [key, element] : pairs) {
            const std::optional<Value> baseline_value = field_then_attribute(baseline_obj, key);
            const std::optional<Value> new_value = field_then_attribute(obj, key);
            if (!empty_value(baseline_value) || empty_value(new_value)) {
                continue;
            }
            Value attrs = baseline_obj.attributes.is_map() ? baseline_obj.attributes : Value::map();
            attrs.set(key, *new_value);
            baseline_obj.attributes = std::move(attrs);
            if (baseline_obj.has_field(key) && !GMLObject::is_core_field(key)) {
                baseline_obj.set_field(key, *new_value);
            }
            borrowed.insert(element);
        }
        break;
    }
    return borrowed;
}

namespace {

using SourceHrefs = std::vector<std::pair<std::string, std::string>>;

/// One reference resolved: the version written now of a target that gets
/// one, else the source's own reference to that lokalnyId.  Each reference
/// of a source element is matched on its own, so that a lone reference never
/// takes the whole text of an element that joins several by "|".
std::string resolve_carried_href(const std::string& href, bool from_source,
                                 const SourceHrefs& source_hrefs) {
    const std::string prefix = !href.empty() && href.front() == '#' ? "#" : "";
    std::size_t start = 0;
    while (start < href.size() && href[start] == '#') {
        ++start;
    }
    const std::string raw = href.substr(start);
    const std::string local_id = extract_local_id_from_href(Value(raw));
    if (local_id.empty()) {
        return href;
    }
    auto& state = sw::shared::export_state();
    const std::string* found_id = state.export_gml_id_by_local_id.find(local_id);
    const std::string gml_id = found_id ? *found_id : std::string();
    GMLObjectPtr target;
    if (!gml_id.empty()) {
        if (const GMLObjectPtr* found = state.export_object_by_gml_id.find(gml_id)) {
            target = *found;
        }
    }
    const bool versioned =
        target && (target->change_type == "modified" || target->change_type == "new");
    if (from_source) {
        return versioned && gml_id != raw ? prefix + gml_id : href;
    }
    if (versioned) {
        return href;
    }
    for (const auto& [source_href, unused] : source_hrefs) {
        for (const auto& part : joined_href_parts(source_href)) {
            if (local_id_of(part) == local_id) {
                return part;
            }
        }
    }
    return href;
}

} // namespace

std::string carry_href_resolver(const std::string& href, bool from_source,
                                const SourceHrefs& source_hrefs) {
    if (is_version_free_urn_href(Value(href))) {
        return href;
    }
    // An element that joins several references by "|": each is resolved on
    // its own and the element stays one.
    if (href.find('|') == std::string::npos) {
        return resolve_carried_href(href, from_source, source_hrefs);
    }
    std::vector<std::string> parts;
    for (const auto& part : joined_href_parts(href)) {
        parts.push_back(is_version_free_urn_href(Value(part))
                            ? part
                            : resolve_carried_href(part, from_source, source_hrefs));
    }
    return kal::text::join(parts, "|");
}

std::optional<kal::xml::Element>
carry_forward_member(const GMLObject& obj, std::string_view ns_prefix, std::string_view srs_name) {
    loaded_state();
    // 1. Baseline and snapshot.
    const GMLObjectPtr baseline = object_field(obj, "_carry_baseline");
    const Value snapshot = map_or_empty(obj.attributes).get_or(bound().SOURCE_FEATURE_XML_ATTR);
    if (!baseline || !kal::py::truthy(snapshot)) {
        return std::nullopt;
    }
    // 2. The source feature, read with the hardened parser; a refused snapshot counts as missing.
    const auto reading = read_source_snapshot(snapshot, true);
    if (!reading->parsed || !reading->document) {
        return std::nullopt;
    }
    const kal::xml::Element source_feature = reading->document->root();
    // 3. Same class.
    if (source_feature.local_name() != obj.object_type) {
        return std::nullopt;
    }
    // 4. The baseline copy with the new version's identity.
    const GMLObjectPtr copy = baseline->clone_deep();
    Value copy_attrs = copy->attributes.is_map() ? copy->attributes : Value::map();
    copy_attrs.set("_carry_baseline_state", Value(true));
    copy_identity(*copy, obj);
    // 5. The new object's internal keys and label placement, but not its
    // elevation-point relation identities.
    namespace hl = kal::host::height_links;
    const auto heights = kal::plugin::require_module<hl::Api>(hl::MODULE_NAME);
    std::set<std::string> relation_keys;
    for (const auto& [relation, key] : heights->IDENTITIES()) {
        relation_keys.insert(key);
    }
    for (const auto& [key, value] : map_or_empty(obj.attributes).as_map()) {
        if (relation_keys.count(key) != 0 || copy_attrs.contains(key)) {
            continue;
        }
        if (key.rfind('_', 0) == 0 || key.rfind("label_", 0) == 0) {
            copy_attrs.set(key, value);
        }
    }
    copy->attributes = std::move(copy_attrs);
    // 6. Groups forced from the new element.
    std::set<std::string> force_new;
    if (kal::py::truthy(obj.get_field("_carry_geometry_changed").value_or(Value()))) {
        force_new.insert("geometria");
    }
    const Value rows = obj.get_field("klasouzytki").value_or(Value());
    const Value baseline_rows = copy->get_field("klasouzytki").value_or(Value());
    if (kal::py::truthy(rows) && !kal::py::truthy(baseline_rows)) {
        copy->set_field("klasouzytki", rows);
        force_new.insert("klasouzytek");
    }
    // 7-8. The baseline element, the export state restored on every way out.
    std::optional<kal::xml::Element> baseline_element;
    {
        const sw::shared::ExportStateSnapshot restore;
        try {
            baseline_element = sw::shared::build_feature_element(*copy, ns_prefix, srs_name);
        } catch (const kal::ValueError&) {
            // Values the copy lacks are borrowed and the build tried again; else no baseline.
            const auto borrowed = borrow_missing_values(*copy, obj);
            if (!borrowed.empty()) {
                force_new.insert(borrowed.begin(), borrowed.end());
                try {
                    baseline_element =
                        sw::shared::build_feature_element(*copy, ns_prefix, srs_name);
                } catch (const kal::Error&) {
                    // No baseline: step 10 writes the new element as it is.
                    baseline_element.reset();
                } catch (const std::exception&) {
                    // As above: no baseline.
                    baseline_element.reset();
                }
            }
        } catch (const kal::Error&) {
            // No baseline: step 10 writes the new element as it is.
            baseline_element.reset();
        } catch (const std::exception&) {
            // As above: no baseline.
            baseline_element.reset();
        }
    }
    // 9. The new element, on the restored state.
    kal::xml::Element new_element = sw::shared::build_feature_element(obj, ns_prefix, srs_name);
    // 10.
    if (!baseline_element || !has_child(*baseline_element) || !has_child(new_element)) {
        return new_element;
    }
    const kal::xml::Element baseline_feature = baseline_element->element_children().front();
    const kal::xml::Element new_feature = new_element.element_children().front();
    // 11. The identifier rewriter of this call.
    const std::string gml_id_name = bound().schema_writer.ns("gml", "id");
    const std::string source_id = source_feature.get(gml_id_name).value_or("");
    const std::string new_id = new_feature.get(gml_id_name).value_or("");
    const auto rewrite_id = [source_id, new_id](const std::string& old_id) {
        std::string candidate = old_id;
        if (!source_id.empty() && !new_id.empty() && old_id.find(source_id) != std::string::npos) {
            candidate.clear();
            std::size_t at = 0;
            std::size_t hit = 0;
            while ((hit = old_id.find(source_id, at)) != std::string::npos) {
                candidate += old_id.substr(at, hit - at) + new_id;
                at = hit + source_id.size();
            }
            candidate += old_id.substr(at);
        } else if (!new_id.empty()) {
            candidate = old_id + "." + new_id;
        }
        const std::string unique = sw::shared::make_unique_gml_id(candidate);
        sw::shared::export_state().export_used_gml_ids.insert(unique);
        return unique;
    };
    // 12. The merge.
    kal::sketchboard::legacy_transfer::MergeOptions merge_options;
    merge_options.href_resolver = carry_href_resolver;
    merge_options.force_new = force_new;
    merge_options.id_rewriter = rewrite_id;
    kal::xml::Element merged = kal::sketchboard::legacy_transfer::merge_new_version(
        source_feature, baseline_feature, new_feature, merge_options);
    // 13. The merged feature in the new member.
    kal::xml::remove(new_feature);
    kal::xml::append_taken(new_element, std::move(merged));
    forget_source_snapshot_tree(snapshot);
    return new_element;
}

} // namespace kal::sketchboard::delta_publisher::detail
