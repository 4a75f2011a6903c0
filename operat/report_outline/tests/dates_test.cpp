// Dates typed by the user.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/value/value.hpp"
#include "operat/report_outline/report_outline.hpp"

namespace kal::operat::report_outline {
namespace {

// Runs parse_date over tables of typed values and checks its three outcomes: the date rewritten as
// dd.mm.yyyy, a ValueError stating the expected format, and a ValueError naming the date that does
// not exist. A DateCase pairs one typed value with the text expected back. The rows are
// independent, because each call gets one Value and the loops carry nothing from row to row.
struct DateCase {
    Value typed;
    std::string written;
};

TEST(dates, every_accepted_form_is_written_day_month_four_digit_year) {
    const std::vector<DateCase> cases = {
        {Value("5.3.2024"), "05.03.2024"},
        {Value("05.03.2024"), "05.03.2024"},
        {Value("  05.03.2024 \t"), "05.03.2024"},
        {Value("2024-03-05"), "05.03.2024"},
        {Value("2024-3-5"), "05.03.2024"},
        {Value("05-03-2024"), "05.03.2024"},
        {Value("05/03/2024"), "05.03.2024"},
        {Value("29.02.2024"), "29.02.2024"},
        {Value("31.12.1999"), "31.12.1999"},
        // Two-digit years: 68 is the last of this century, 69 the first of the last.
        {Value("05.03.24"), "05.03.2024"},
        {Value("5.3.00"), "05.03.2000"},
        {Value("05.03.68"), "05.03.2068"},
        {Value("05.03.69"), "05.03.1969"},
        {Value("05.03.99"), "05.03.1999"},
        // A date value reads through its text form.
        {Value(kal::Date(2024, 3, 5)), "05.03.2024"},
    };
    for (const DateCase& c : cases) {
        SCOPED_TRACE(c.written);
        EXPECT_EQ(parse_date(c.typed), Value(c.written));
    }
}

TEST(dates, texts_no_form_reads_are_refused_with_the_format) {
    const std::vector<Value> refused = {
        Value(),
        Value(""),
        Value("   "),
        Value("2024.03.05"),
        Value("30.02.2024"),
        Value("29.02.2023"),
        Value("5.3.024"),
        Value("05.13.2024"),
        Value("00.03.2024"),
        Value("05.03.2024r"),
        Value("105.03.2024"),
        Value("05.03.20245"),
        Value("05,03,2024"),
        Value("2024-03-05 10:00"),
        Value("05.03.2"),
        Value("05.03.0000"),
    };
    for (const Value& text : refused) {
        SCOPED_TRACE(text.is_str() ? text.as_str() : "null");
        try {
            parse_date(text);
            // FAIL returns from the test body, so the first text wrongly accepted ends the loop
            // and the trace tells which one it was.
            FAIL() << "accepted";
        } catch (const kal::ValueError& error) {
            EXPECT_STREQ(error.what(), "Podaj date w formacie dd.mm.rrrr.");
        }
    }
}

// The length of the year picks the message: 31.02.24 is quoted back as a date that does not exist,
// while 30.02.2024 gets the format hint.
TEST(dates, a_two_digit_year_naming_no_date_fails_with_its_own_message) {
    for (const std::string text : {"31.02.24", "00.01.24", "29.02.23"}) {
        SCOPED_TRACE(text);
        try {
            parse_date(Value(text));
            FAIL() << "accepted";
        } catch (const kal::ValueError& error) {
            EXPECT_EQ(std::string(error.what()), "Nie ma takiej daty: " + text + ".");
        }
    }
    // A leap day of a two-digit year that has one is a date.
    EXPECT_EQ(parse_date(Value("29.02.24")), Value("29.02.2024"));
}

} // namespace
} // namespace kal::operat::report_outline
