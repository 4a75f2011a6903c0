// Removal of subject elements from a carried-over feature.

#include "host/owner_field_scrub/owner_field_scrub.hpp"

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/core/plugin.hpp"
#include "common/xml/xml.hpp"
#include "host/guarded_markup/guarded_markup.hpp"

namespace kal::host::owner_field_scrub {

namespace {

// Forwards the interface call to the free function. The namespace qualifier is needed, as the bare
// name would find this member and call itself.
class Standin final : public Api {
public:
    std::pair<std::string, int> strip_subject_attributes_from_feature_xml(
        const std::string& feature_xml,
        const std::set<std::string>& attribute_names) const override {
        return owner_field_scrub::strip_subject_attributes_from_feature_xml(feature_xml,
                                                                            attribute_names);
    }
};

} // namespace

// Works in two passes, collecting first and removing afterwards, so the tree does not change while
// it is being walked. The count covers the topmost removed elements, not what they contained.
std::pair<std::string, int>
strip_subject_attributes_from_feature_xml(const std::string& feature_xml,
                                          const std::set<std::string>& attribute_names) {
    // With no names the text is returned before parsing, so even a malformed one comes back
    // without an error.
    if (attribute_names.empty()) {
        return {feature_xml, 0};
    }
    const auto document =
        kal::xml::parse(feature_xml, kal::host::guarded_markup::safe_xml_parser());
    const kal::xml::Element root = document.root();
    std::vector<kal::xml::Element> doomed;
    // The nesting check below relies on an ancestor being visited before its descendants. Names
    // are compared without their prefix, so egb:pesel matches "pesel".
    for (const auto& element : root.iter_descendants()) {
        if (attribute_names.count(element.local_name()) == 0) {
            continue;
        }
        // An element inside one already removed goes with it.
        bool inside_doomed = false;
        for (auto up = element.parent(); up && !inside_doomed; up = up->parent()) {
            for (const auto& taken : doomed) {
                inside_doomed = inside_doomed || taken == *up;
            }
        }
        if (!inside_doomed) {
            doomed.push_back(element);
        }
    }
    // The input itself is returned, since writing the parsed tree out again could change its
    // bytes.
    if (doomed.empty()) {
        return {feature_xml, 0};
    }
    for (const auto& element : doomed) {
        // The removed element's tail is the indentation before the next
        // sibling; dropping it with the element keeps the layout tidy.
        kal::xml::remove(element);
    }
    return {kal::xml::serialize_element(root, false), static_cast<int>(doomed.size())};
}

void register_standin() {
    kal::plugin::Registry::instance().provide<Api>(MODULE_NAME, std::make_shared<Standin>());
}

} // namespace kal::host::owner_field_scrub
