#pragma once

// Stand-in of the host's module `sketchboard.owner_field_scrub`: removes the
// data of the register's subjects (owners, holders) from a feature that an
// export carries over from the source file, when the user exports without
// subject data.
//
// Rule of this stand-in (the host owns the real one): every element of the
// feature, at any depth below its root, whose local name is one of the given
// names is removed together with its content.  A text with nothing to remove
// comes back byte for byte.

#include <memory>
#include <set>
#include <string>
#include <utility>

namespace kal::host::owner_field_scrub {

/// The name under which the module is registered in kal::plugin::Registry.
inline constexpr const char* MODULE_NAME = "sketchboard.owner_field_scrub";

/// `strip_subject_attributes_from_feature_xml`: the feature text without the
/// named elements, and how many were removed.  The text is read with the
/// hardened parser; kal::XmlSyntaxError for a text that is not well-formed.
std::pair<std::string, int>
strip_subject_attributes_from_feature_xml(const std::string& feature_xml,
                                          const std::set<std::string>& attribute_names);

/// The module's interface as the registry hands it out.
class Api {
public:
    virtual ~Api() = default;
    virtual std::pair<std::string, int> strip_subject_attributes_from_feature_xml(
        const std::string& feature_xml, const std::set<std::string>& attribute_names) const = 0;
};

/// Registers (or replaces) the stand-in under MODULE_NAME.
void register_standin();

} // namespace kal::host::owner_field_scrub
