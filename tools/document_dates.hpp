#pragma once

// The dates the document commands take on the command line: --data-dokumentu
// of every kind that prints a date and --data-zakonczenia of the cover.
// Each is read as the completion date of the work is read (day.month.year
// or year-month-day, one or two digits for day and month, a four-digit
// year, a date of the calendar) and handed on as dd.mm.rrrr.

#include <optional>
#include <string>

namespace kal::tools {

/// The forms a date option takes, as its refusal names them.
inline constexpr const char* DATE_FORMS = "dd.mm.rrrr albo rrrr-mm-dd";

/// Reads the value of the date option `option` in place, as dd.mm.rrrr: the
/// sentence of its refusal (the option, the value and both forms) when it is
/// no date of the calendar in one of the forms; nothing when it was read.
std::optional<std::string> read_date_option(const std::string& option, std::string& value);

/// The line that says a document printed the completion date `printed`
/// taken from `source` instead of --data-dokumentu `given`: "kalviron
/// document <kind>: wydrukowano datę ...".
std::string overridden_date_line(const std::string& kind, const std::string& printed,
                                 const std::string& source, const std::string& given);

} // namespace kal::tools
