/*
 * Finds the feature elements of an XML tree and works out from each one's tag and descendants
 * which model it belongs to, what identifies it, whether it is still current and which object code
 * it carries. The functions share no state and can be called in any order. What cannot be told
 * comes back as an empty value instead of an exception raised here, so callers must test for
 * emptiness.
 */
#include <set>

#include "common/text/text.hpp"
#include "conformance/adjacency_audit/adjacency_audit.hpp"
#include "conformance/predicate_library/shared_with_conformance.hpp"

namespace kal::conformance::adjacency_audit {

std::vector<kal::xml::Element> iter_feature_objects(const kal::xml::Element& root) {
    std::vector<kal::xml::Element> features;
    std::set<std::size_t> seen; // node identities
    root.walk([&](const kal::xml::Element& node) {
        const auto local = node.local_name_view();
        bool holder = local == "featureMember" || local == "featureMembers";
        // A bare "member" counts only under FeatureCollection or featureMembers, because elements
        // of that name also occur inside aggregate geometries, whose children are not features.
        if (local == "member") {
            const auto parent = node.parent();
            holder = parent && (parent->local_name_view() == "FeatureCollection" ||
                                parent->local_name_view() == "featureMembers");
        }
        if (holder) {
            for (const auto& child : node.element_children()) {
                if (seen.insert(child.hash()).second) {
                    features.push_back(child);
                }
            }
        }
        return true;
    });
    return features;
}

std::string feature_model(std::string_view feature_type) {
    if (feature_type.starts_with("OT_")) {
        return "BDOT500";
    }
    if (feature_type.starts_with("GES_")) {
        return "GESUT";
    }
    if (feature_type == "EGB_Budynek") {
        return "EGIB";
    }
    return {};
}

Identity feature_state_identity(const kal::xml::Element& feature) {
    const std::string klass = local_name(feature.local_name_view());
    const std::string lid = descendant_text(feature, {"lokalnyId"});
    if (!lid.empty()) {
        return {descendant_text(feature, {"przestrzenNazw"}), klass, lid};
    }
    const std::string gml_id = kal::conformance::predicate_library::detail::get_gml_id(feature);
    if (!gml_id.empty()) {
        return {"gml:id", gml_id};
    }
    return {};
}

std::pair<bool, bool> feature_lifecycle_state(const kal::xml::Element& feature) {
    const std::string version_end =
        descendant_text(feature, {"koniecWersjaObiekt", "koniecWersjiObiektu"});
    const std::string object_end = descendant_text(feature, {"koniecObiekt"});
    // The first flag means current, the second means the object itself has ended. A feature with
    // only a version end gives {false, false}: this version is superseded, yet the object is not
    // closed.
    return {version_end.empty() && object_end.empty(), !object_end.empty()};
}

std::string feature_object_code(const kal::xml::Element& feature, std::string_view feature_type) {
    if (feature_type != "OT_Komunikacja") {
        return {};
    }
    const std::string kind = descendant_text(feature, {"rodzajObiektu"});
    if (kind.empty()) {
        return {};
    }
    // Taking a code point instead of a byte keeps a multi-byte UTF-8 letter whole; "jezdnia" gives
    // "OTKJ".
    return "OTK" + kal::text::upper(kal::text::first_code_point(kind));
}

} // namespace kal::conformance::adjacency_audit
