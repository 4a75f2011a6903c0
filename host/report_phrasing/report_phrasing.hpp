#pragma once

// Stand-in of the host's module `operat.report_phrasing`: the sentence of
// the technical report on the date of the survey.
//
// Rules of this stand-in (the host owns the real ones): a date or date-time
// is written "%d.%m.%Y"; any other single value is its text form, trimmed; a
// list or tuple gives the dates of its items in order, empty ones and
// repeats dropped.  One date gives "Pomiar wykonano w dniu <date>.", more
// give "Pomiar wykonano w dniach <dates joined by ", ">."; an absent value,
// a blank text or a list without dates gives null (no sentence).

#include <functional>

#include "common/value/value.hpp"

namespace kal::host::report_phrasing {

/// The name under which deliverables find this module.
inline constexpr const char* MODULE_NAME = "operat.report_phrasing";

/// `zdanie_daty_pomiaru`: the survey-date sentence, or null.
Value zdanie_daty_pomiaru(const Value& data_pomiaru);

/// The module's members as the registry hands them out.  A test may blank a
/// member to reproduce a module that lacks it.
struct Api {
    std::function<Value(const Value&)> zdanie_daty_pomiaru = report_phrasing::zdanie_daty_pomiaru;
};

/// Registers (or replaces) the stand-in under MODULE_NAME.
void register_standin();

} // namespace kal::host::report_phrasing
