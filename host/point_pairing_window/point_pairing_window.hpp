#pragma once

// Stand-in of the host's module `point_pairing_window`: of the manual point
// pairing dialog's module, the attribute comparison the division matching of
// boundary points uses (`get_zmienione_atrybuty`).  Deliverables look it up
// by its module name in kal::plugin::Registry at each call; removing the
// name reproduces a host that lacks the module, a blanked member one that
// lacks the name.
//
// The comparison is pure: the names of the attributes whose values differ
// between a base point and a point of the new pool, as the second result of
// dossier_core's point comparison gives them.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/value/value.hpp"

namespace kal::host::point_pairing_window {

/// The name under which deliverables find this module.
inline constexpr const char* MODULE_NAME = "point_pairing_window";

/// (base point, pool point) -> the names of the differing attributes, in
/// the order of the comparison.
using GetZmienioneAtrybuty =
    std::function<std::vector<std::string>(const kal::Value& pkt_baz, const kal::Value& pkt_pula)>;

/// The module object: a member blanked reproduces a host without the name.
struct Api {
    GetZmienioneAtrybuty get_zmienione_atrybuty;
};

/// The stand-in's comparison.
std::vector<std::string> get_zmienione_atrybuty(const kal::Value& pkt_baz, const kal::Value& pkt_pula);

/// Registers the stand-in under MODULE_NAME (replacing an earlier one) and returns it.
std::shared_ptr<Api> register_standin();

} // namespace kal::host::point_pairing_window
