#pragma once

// Shared among ledger_change_outline's own sources only.

#if !defined(KAL_INSIDE_LEDGER_CHANGE_OUTLINE)
#error "for kal_ledger_change_outline and its tests only (docs/layout.md)"
#endif

#include <memory>

#include "host/area_balance_window/area_balance_window.hpp"
#include "host/building_sheet_choices/building_sheet_choices.hpp"
#include "host/ellipsoid_area/ellipsoid_area.hpp"
#include "host/landuse_areas/landuse_areas.hpp"
#include "host/planning_adapter/planning_adapter.hpp"
#include "operat/ledger_change_outline/ledger_change_outline.hpp"

namespace kal::operat::ledger_change_outline::detail {

/// What loading binds.
struct Bindings {
    std::shared_ptr<const kal::host::building_sheet_choices::Api> building_sheet_choices;
};

/// The bindings of the loaded module (loading it first when needed).
const Bindings& bound();

/// The planning bridge, bound at each call; kal::ImportError when missing.
std::shared_ptr<const kal::host::planning_adapter::Api> planning_adapter();

/// Whether a value is in a text list (exact comparison).
bool in_list(const TextList& list, std::string_view text);

/// Whether a text begins with one of the prefixes.
bool has_prefix(const TextList& prefixes, std::string_view text);

/// The host language's float() of a value: numbers and numeric texts;
/// kal::TypeError for other kinds.
double float_of(const Value& value);

} // namespace kal::operat::ledger_change_outline::detail
