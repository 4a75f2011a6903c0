#pragma once

// ledger_schema_outline: the planner of the differential GML export step of
// the cadastral update.  Loading binds `decision` of
// operat.ledger_change_outline (loading that module first); without it the
// module does not load (kal::ImportError).  Every other provider is bound
// when the operation that needs it runs.
//
// Built so far: the loading and the change count per register.
// The checks of the export step's answers are in answer_sources.hpp.

#include <string>
#include <vector>

#include "common/value/value.hpp"
#include "host/sheet_items/sheet_items.hpp"
#include "operat/ledger_schema_outline/export_step.hpp"
#include "operat/ledger_schema_outline/new_objects.hpp"
#include "operat/ledger_schema_outline/source_decision.hpp"

namespace kal::operat::ledger_schema_outline {

using EntityPtr = kal::host::sheet_items::EntityPtr;
using EntityList = std::vector<EntityPtr>;

/// `STEP`: the step id of the differential GML export in the work plan.
inline constexpr const char* STEP = "gml_roznicowy";

/// Loads the module: loads operat.ledger_change_outline, binds its
/// `decision`, and registers this module's names under MODULE_NAME.
/// kal::ImportError when ledger_change_outline (or its options module) is
/// missing or lacks `decision`; the module then stays unloaded.
void load();
/// load() unless the module is loaded.
void ensure_loaded();
/// Forgets the loaded state (tests).
void unload_for_tests();

/// `bazy_ze_zmianami`: register key -> the number of distinct changed objects
/// of that register, in the order of each register's first counted entity.
/// An entity counts when its status is "new", "modified" or "deleted", its
/// code is a key of the host's CODE_TO_BAZA (bound at each call), it is no
/// decoration and its upper-cased type is neither "TEXT" nor "MTEXT"; it is
/// identified by its local id, or "#" and its position in the list.
/// kal::ImportError when the code tables cannot be bound.
Value bazy_ze_zmianami(const EntityList& entities);

} // namespace kal::operat::ledger_schema_outline
