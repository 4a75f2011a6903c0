#pragma once

// Stand-in of the host's module `sketchboard.utility_height_merge`: the
// reconciliation of utility elevation points that replace one another.  A
// new elevation point drawn within 0.02 m of the register point of the same
// single parent becomes a new version of that register point: the register
// point takes the new point's attributes, position and geometry kind and
// turns "modified", every reference to the new point is turned to it, and the
// new entity leaves the list.  A replacement that cannot be decided is an
// error ("GESUT: niejednoznaczne zastapienie GES_Rzedna ..."), a merge a
// note ("GESUT: scalono nowa GES_Rzedna ...").
//
// A reference in a gml:id text ("namespace_lokalnyId_version", optionally
// after "#") is turned only where the lokalnyId field equals the new point's
// lokalnyId, so a short lokalnyId never rewrites namespaces, timestamps or
// other identifiers that contain it.  All references are turned in one pass
// over the entities after every parent has been reconciled.

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "host/sheet_items/sheet_items.hpp"

namespace kal::host::utility_height_merge {

/// The name under which deliverables find this module.
inline constexpr const char* MODULE_NAME = "sketchboard.utility_height_merge";

/// (entities, warnings, errors)
using Reconciled = std::tuple<std::vector<sheet_items::EntityPtr>, std::vector<std::string>,
                              std::vector<std::string>>;

/// The text of a gml:id or reference with its lokalnyId field turned from
/// `new_id` to `source_id`; any other text comes back unchanged.
std::string redirect_gml_id_text(const std::string& text, const std::string& new_id,
                                 const std::string& source_id);

/// The entities with each new elevation point that replaces the register point of its single parent
/// merged into that point and every reference turned to it, the merged points left out, with the
/// notes and the errors of replacements that cannot be decided.
Reconciled reconcile_gesut_rzedna_replacements(const std::vector<sheet_items::EntityPtr>& entities);

/// The module object registered under MODULE_NAME; a test may blank the
/// member to reproduce a host that lacks the name.
struct Api {
    std::function<Reconciled(const std::vector<sheet_items::EntityPtr>&)>
        reconcile_gesut_rzedna_replacements =
            utility_height_merge::reconcile_gesut_rzedna_replacements;
};

/// Registers (or replaces) the stand-in under MODULE_NAME and returns it.
std::shared_ptr<Api> register_standin();

} // namespace kal::host::utility_height_merge
