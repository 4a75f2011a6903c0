#pragma once

// Included by delta_publisher and ledger_schema_outline only; not part of the public API.
//
// The names of delta_publisher that other deliverables call: the change
// report of a modified entity, which the export planner reads line by line
// (its texts are matched literally, "prezentacja graficzna: etykieta" among
// them).

#if !defined(KAL_INSIDE_DELTA_PUBLISHER) && !defined(KAL_INSIDE_DELTA_PUBLISHER_TESTS) &&          \
    !defined(KAL_INSIDE_TOOLS) && !defined(KAL_INSIDE_BENCH) &&                                    \
    !defined(KAL_INSIDE_LEDGER_SCHEMA_OUTLINE)
#error                                                                                             \
    "for kal_delta_publisher and its tests, the tests that use its fixtures, tools/, bench/ and kal_ledger_schema_outline only (docs/layout.md)"
#endif

#include <string>
#include <vector>

#include "host/sheet_items/sheet_items.hpp"

namespace kal::sketchboard::delta_publisher::detail {

/// ChangeReport: the label of a modified object and its change lines (at
/// most five, each kind once), empty when nothing changed.
struct ChangeReport {
    std::string label;
    std::vector<std::string> changes;
};

/// `modified_entity_change_report`: the differences between the entity's
/// current state and its state at import, whatever its status.
ChangeReport modified_entity_change_report(const kal::host::sheet_items::DxfEntity& ent);

} // namespace kal::sketchboard::delta_publisher::detail
