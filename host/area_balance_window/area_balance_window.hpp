#pragma once

// Stand-in of the host's module `sketchboard.area_balance_window`: the
// land-use balance window of the drawing editor.  The planner uses one of
// its operations, the fitting of a parcel's land-use rows to its area.
//
// Reference rule of this stand-in (the host owns the real one): the rows
// are scaled in proportion to their raw areas ("pow_raw_ha") and brought to
// whole steps of 0.0001 ha by largest remainders (ties to the earlier row),
// so that the fitted areas add up to the target rounded to 0.0001 ha.  Rows
// whose raw areas sum to no positive area share nothing: each gets 0.0,
// except that the whole target goes to the first row.  A negative raw area
// counts as 0.

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "common/value/value.hpp"

namespace kal::host::area_balance_window {

/// The name under which deliverables find this module.
inline constexpr const char* MODULE_NAME = "sketchboard.area_balance_window";

/// The step of the fitted areas, in hectares.
inline constexpr double FIT_STEP_HA = 0.0001;

/// `wyrownaj_klasouzytki`: (row, fitted area in ha) for each row, in order.
/// kal::TypeError for a row that is not a map; kal::KeyError for a row
/// without "pow_raw_ha"; kal::ValueError for a target that is not finite or
/// is negative.
std::vector<std::pair<Value, double>> wyrownaj_klasouzytki(const std::vector<Value>& rows,
                                                           double pole_ha);

/// The module's operations as the registry hands them out.  A test may blank
/// one to reproduce a module that lacks it.
struct Api {
    std::function<std::vector<std::pair<Value, double>>(const std::vector<Value>&, double)>
        wyrownaj_klasouzytki = area_balance_window::wyrownaj_klasouzytki;
};

/// Registers (or replaces) the stand-in under MODULE_NAME.
void register_standin();

} // namespace kal::host::area_balance_window
