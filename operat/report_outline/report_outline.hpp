#pragma once

// report_outline: the planner of the technical-report step of the cadastral
// update.  Loading binds `decision` of operat.ledger_change_outline
// (loading that module first); without it the module does not load
// (kal::ImportError).  Every other provider is bound when the operation that
// needs it runs.
//
// The topic headers: the tables and the control network, the decisions of
// the step, the report data and remarks.

#include <string>

#include "common/value/value.hpp"
#include "operat/report_outline/control_network.hpp"
#include "operat/report_outline/report_data.hpp"
#include "operat/report_outline/report_decisions.hpp"

namespace kal::operat::report_outline {

/// `STEP`: the step id of the technical report in the work plan.
inline constexpr const char* STEP = "sprawozdanie";

/// Loads the module: loads operat.ledger_change_outline, binds its
/// `decision`, and registers this module's names under MODULE_NAME.
/// kal::ImportError when ledger_change_outline (or its options module) is
/// missing or lacks `decision`; the module then stays unloaded.
void load();
/// load() unless the module is loaded.
void ensure_loaded();
/// Forgets the loaded state (tests).
void unload_for_tests();

/// `parse_date`: a date typed by the user, written "dd.mm.rrrr".  The text
/// form of the value (the empty text for an empty value), trimmed, is read
/// whole as day.month.year, year-month-day, day-month-year or
/// day/month/year (one or two digits for day and month, four for the year;
/// the first form naming an existing date wins), else as d.m.yy with a
/// two-digit year (00-68 in 2000-2068, 69-99 in 1969-1999).
/// kal::ValueError "Podaj date w formacie dd.mm.rrrr." when no form reads
/// it; a d.m.yy text naming no existing date fails with
/// kal::ValueError "Nie ma takiej daty: <text>.".
Value parse_date(const Value& text);

/// `fmt_date`: a date or date-time written dd.mm.yyyy, another value that
/// is set as its text form, a value that is not set as the empty text.
std::string fmt_date(const Value& value);

} // namespace kal::operat::report_outline
