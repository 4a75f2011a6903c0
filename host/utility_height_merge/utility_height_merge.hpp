#pragma once

// Stand-in of the host's module `sketchboard.utility_height_merge`: the
// reconciliation of utility elevation points that replace one another.  The
// differential export binds it when it loads; the reconciliation itself
// belongs to the export's derived versions, which are not built yet, so this
// stand-in hands the entities back as they are, with no warning and no error.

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
using Reconciled =
    std::tuple<std::vector<sheet_items::EntityPtr>, std::vector<std::string>, std::vector<std::string>>;

/// `reconcile_gesut_rzedna_replacements`
Reconciled reconcile_gesut_rzedna_replacements(const std::vector<sheet_items::EntityPtr>& entities);

/// The module object registered under MODULE_NAME; a test may blank the
/// member to reproduce a host that lacks the name.
struct Api {
    std::function<Reconciled(const std::vector<sheet_items::EntityPtr>&)>
        reconcile_gesut_rzedna_replacements = utility_height_merge::reconcile_gesut_rzedna_replacements;
};

/// Registers (or replaces) the stand-in under MODULE_NAME and returns it.
std::shared_ptr<Api> register_standin();

} // namespace kal::host::utility_height_merge
