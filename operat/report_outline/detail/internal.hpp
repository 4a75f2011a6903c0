#pragma once

// Shared among report_outline's own sources only.

#if !defined(KAL_INSIDE_REPORT_OUTLINE)
#error "for kal_report_outline and its tests only (docs/layout.md)"
#endif

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/value/value.hpp"

namespace kal::operat::report_outline::detail {

/// What loading binds.
struct Bindings {
    /// `decision` of operat.ledger_change_outline.
    std::function<Value(const std::string&, const std::string&, const std::string&,
                        const std::string&, const Value&, const Value&, const std::string&)>
        decision;
};

/// The bindings of the loaded module (loading it first when needed).
const Bindings& bound();

/// `OFU_LEGAL_BASIS`: land-use code -> the legal basis quoted after the
/// sentence on a newly separated land use of that code.
const std::vector<std::pair<std::string, std::string>>& OFU_LEGAL_BASIS();

/// `ma_wartosc`: whether the value reads as a number (a number, a flag, a
/// text with a decimal point) that is not zero; false for null, a text that
/// is no number and a value of another kind.
bool ma_wartosc(const Value& value);

/// The value under `key` of a context map; null when the key is absent or
/// the context is no map (a missing key reads as not set).
Value context_value(const Value& ctx, std::string_view key);

/// A date written "dd.mm.yyyy": two-digit day and month, four-digit year.
std::string day_month_year(int day, int month, int year);

/// `fmt_date`: a date or date-time written dd.mm.yyyy, another value that
/// is set as its text form, a value that is not set as the empty text.
std::string fmt_date(const Value& value);

} // namespace kal::operat::report_outline::detail
