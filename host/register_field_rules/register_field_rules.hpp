#pragma once

// Stand-in of the host's module `sketchboard.register_field_rules`: rules on
// the attribute values of utility-network (GESUT) objects.
//
// Rules of this stand-in (the host owns the real ones):
// - the network kinds of an object come from the keys of
//   GESUT_NETWORK_ATTRIBUTE_KEYS, the first key holding a value winning; a
//   list, tuple or set is taken item by item, a text is split at ";", ","
//   and line breaks; items are stripped, blanks and repeats dropped;
// - a single height counts as equal to the bottom height when both read as
//   numbers (a decimal comma accepted) within half a millimetre.

#include <memory>
#include <string>
#include <vector>

#include "common/value/value.hpp"

namespace kal::host::register_field_rules {

/// The name under which the module is registered in kal::plugin::Registry.
inline constexpr const char* MODULE_NAME = "sketchboard.register_field_rules";

/// The diagnostic code of an elevation point whose single height equals its bottom height.
inline constexpr const char* RZEDNA_ROWNA_RZEDNA_DOLU = "RZEDNA_ROWNA_RZEDNA_DOLU";

/// The attribute keys that carry network kinds, in the order they are read.
const std::vector<std::string>& GESUT_NETWORK_ATTRIBUTE_KEYS();

/// `gesut_network_values`: the network kinds of an attribute map (None or a
/// non-map counts as empty), as a list of texts; empty when there are none.
kal::Value gesut_network_values(const kal::Value& attributes);

/// `gesut_equal_single_and_bottom`: a finding (a map with the two heights
/// under "rzedna" and "rzedna_dolu") when they count as equal, else None.
kal::Value gesut_equal_single_and_bottom(const kal::Value& attributes);

/// `gesut_equal_heights_message`: the warning text of a finding.
std::string gesut_equal_heights_message(const kal::Value& attributes, const kal::Value& finding,
                                        const std::string& local_id);

/// The module's interface as the registry hands it out.
class Api {
public:
    virtual ~Api() = default;
    virtual const std::vector<std::string>& GESUT_NETWORK_ATTRIBUTE_KEYS() const = 0;
    virtual std::string RZEDNA_ROWNA_RZEDNA_DOLU() const = 0;
    virtual kal::Value gesut_network_values(const kal::Value& attributes) const = 0;
    virtual kal::Value gesut_equal_single_and_bottom(const kal::Value& attributes) const = 0;
    virtual std::string gesut_equal_heights_message(const kal::Value& attributes,
                                                    const kal::Value& finding,
                                                    const std::string& local_id) const = 0;
};

/// Registers (or replaces) the stand-in under MODULE_NAME.
void register_standin();

} // namespace kal::host::register_field_rules
