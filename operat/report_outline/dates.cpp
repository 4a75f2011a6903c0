// Dates typed by the user, read in the forms the report accepts.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "common/core/errors.hpp"
#include "common/value/py.hpp"
#include "operat/report_outline/detail/internal.hpp"
#include "operat/report_outline/report_outline.hpp"

namespace kal::operat::report_outline {

namespace {

// Reads a date typed in one of a few fixed forms and gives it back as dd.mm.yyyy. parse_date trims
// the text and tries the forms in turn; read_form splits it through digits and separator, which
// move one shared position along the text, and exists then tests the calendar. The forms with a
// four-digit year come first, the one with a two-digit year last, and a text that fits none ends
// in kal::ValueError.
struct Ymd {
    int year = 0;
    int month = 0;
    int day = 0;
};

bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month is tested before it indexes the table. For February the last day depends on the year:
// 29.02.2024 exists, 29.02.2023 does not.
bool exists(const Ymd& date) {
    static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (date.year < 1 || date.month < 1 || date.month > 12 || date.day < 1) {
        return false;
    }
    const int last = kDays[static_cast<std::size_t>(date.month - 1)] +
                     (date.month == 2 && is_leap(date.year) ? 1 : 0);
    return date.day <= last;
}

/// Reads a run of `min`..`max` ASCII digits at `pos`, advancing it.
std::optional<int> digits(std::string_view text, std::size_t& pos, std::size_t min,
                          std::size_t max) {
    std::size_t end = pos;
    int value = 0;
    // `max` also bounds the value, at most four digits here, so the int cannot overflow. A digit
    // beyond it is left in place and makes the caller fail at the separator or at the end of the
    // text.
    while (end < text.size() && end - pos < max && text[end] >= '0' && text[end] <= '9') {
        value = value * 10 + (text[end] - '0');
        ++end;
    }
    if (end - pos < min) {
        return std::nullopt;
    }
    // The position moves only on success; a run that is too short leaves it where it was.
    pos = end;
    return value;
}

bool separator(std::string_view text, std::size_t& pos, char sep) {
    if (pos < text.size() && text[pos] == sep) {
        ++pos;
        return true;
    }
    return false;
}

/// One form: three fields joined by `sep`, the year first or last; the
/// year takes `year_digits` digits.  Nothing may follow the last field.
std::optional<Ymd> read_form(std::string_view text, char sep, bool year_first,
                             std::size_t year_digits) {
    std::size_t pos = 0;
    Ymd date;
    std::optional<int> first;
    std::optional<int> month;
    std::optional<int> last;
    if (year_first) {
        first = digits(text, pos, year_digits, year_digits);
    } else {
        first = digits(text, pos, 1, 2);
    }
    // The calls must run in this order, since each starts where the one before stopped; the short
    // circuit ends at the first that fails.
    if (!first || !separator(text, pos, sep) || !(month = digits(text, pos, 1, 2)) ||
        !separator(text, pos, sep)) {
        return std::nullopt;
    }
    last = year_first ? digits(text, pos, 1, 2) : digits(text, pos, year_digits, year_digits);
    if (!last || pos != text.size()) {
        return std::nullopt;
    }
    date.year = year_first ? *first : *last;
    date.day = year_first ? *last : *first;
    date.month = *month;
    return date;
}

// Holds for 0 to 99 only: 7 gives "07", 31 gives "31".
std::string two_digits(int value) {
    return std::string(1, static_cast<char>('0' + value / 10)) +
           static_cast<char>('0' + value % 10);
}

std::string written(const Ymd& date) {
    return detail::day_month_year(date.day, date.month, date.year);
}

} // namespace

namespace detail {

std::string day_month_year(int day, int month, int year) {
    std::string text = std::to_string(year);
    while (text.size() < 4) {
        text.insert(text.begin(), '0');
    }
    return two_digits(day) + "." + two_digits(month) + "." + text;
}

} // namespace detail

Value parse_date(const Value& text) {
    const std::string t = kal::py::trimmed_text(text);
    struct Form {
        char sep;
        bool year_first;
    };
    // The two forms with a dash cannot both match: "2024-03-05" starts with four digits,
    // "05-03-2024" with two.
    static constexpr std::array<Form, 4> kForms = {
        {{'.', false}, {'-', true}, {'-', false}, {'/', false}}};
    for (const Form& form : kForms) {
        const std::optional<Ymd> date = read_form(t, form.sep, form.year_first, 4);
        if (date && exists(*date)) {
            return Value(written(*date));
        }
    }
    // The two-digit year reads like the platform's: 00-68 in this century,
    // 69-99 in the last one.
    if (std::optional<Ymd> date = read_form(t, '.', false, 2)) {
        // The century is added before the calendar test, because leap years depend on the full
        // year: 29.02.00 becomes 2000 and is accepted, while year 0 would be refused.
        date->year += date->year <= 68 ? 2000 : 1900;
        if (!exists(*date)) {
            throw kal::ValueError("Nie ma takiej daty: " + t + ".");
        }
        return Value(written(*date));
    }
    throw kal::ValueError("Podaj date w formacie dd.mm.rrrr.");
}

} // namespace kal::operat::report_outline
