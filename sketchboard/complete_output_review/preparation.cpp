/*
 * Prepares project objects for a full export and finds the ones whose heights stand on their own.
 * One function stamps the origin on an object and blanks the source of the formal classes. The
 * other reads an object without changing it and answers whether a height is written inline while
 * no elevation point is linked.
 */
#include <string>
#include <string_view>

#include "common/value/py.hpp"
#include "common/value/value.hpp"
#include "host/register_features/register_features.hpp"
#include "sketchboard/complete_output_review/complete_output_review.hpp"

namespace kal::sketchboard::complete_output_review {

namespace {

using kal::host::register_features::GMLObject;

// A value that is there but falsy, such as an empty list, counts as absent.
bool is_present(const std::optional<kal::Value>& value) {
    return value.has_value() && kal::py::truthy(*value);
}

// Zero, "0" and false count as an elevation; only a missing value, None and
// the empty text do not.
bool holds_elevation(const kal::Value& attributes, std::string_view key) {
    const auto* value = attributes.find(key);
    return value != nullptr && !value->is_none() && !(value->is_str() && value->as_str().empty());
}

} // namespace

void prepare_project_object_for_full_export(GMLObject& gml_obj) {
    const std::string_view class_name = gml_obj.object_type;
    if (class_name.starts_with("GES_") || class_name.starts_with("OT_")) {
        // The field is set to the empty text and not removed, so a later read still finds it;
        // other classes keep their value.
        gml_obj.set_field("zrodlo", "");
    }
    gml_obj.set_field("_export_origin", "project");
}

bool has_unlinked_inline_gesut_height(const GMLObject& gml_obj) {
    const std::string_view class_name = gml_obj.object_type;
    // The prefix test also turns away an empty class name.
    if (!class_name.starts_with("GES_") || class_name == "GES_Rzedna") {
        return false;
    }
    // Static because `attributes` below may refer to it until the function returns.
    static const kal::Value empty_map = kal::Value::map();
    const kal::Value& attributes =
        gml_obj.attributes.is_map() && kal::py::truthy(gml_obj.attributes) ? gml_obj.attributes
                                                                           : empty_map;

    // The export keeps the identities of linked points under
    // "_linked_rzedna_identities" and may leave the local ids empty; either
    // list is a link.
    const auto attribute = [&](std::string_view key) -> std::optional<kal::Value> {
        const auto* value = attributes.find(key);
        return value == nullptr ? std::nullopt : std::optional<kal::Value>(*value);
    };
    // A link may sit on the object or in its attributes, under either name; one non-empty list is
    // enough. With rzedna_dna 0 and an empty id list the answer is true.
    const bool linked = is_present(gml_obj.get_field("linked_rzedna_local_ids")) ||
                        is_present(attribute("linked_rzedna_local_ids")) ||
                        is_present(attribute("_linked_rzedna_identities")) ||
                        is_present(gml_obj.get_field("_linked_rzedna_identities"));

    bool inline_elevation = false;
    for (const auto key : {"rzedna_gory", "rzedna_dolu", "rzedna_dna"}) {
        if (holds_elevation(attributes, key)) {
            inline_elevation = true;
            break;
        }
    }
    return inline_elevation && !linked;
}

} // namespace kal::sketchboard::complete_output_review
