/*
 * Checks the text forms of kal::DateTime and kal::Date against what Python prints for the same
 * values, then the step from a date with time to its date and the equality of two such values.
 * Braces fill a DateTime with year, month, day, hour, minute, second, microsecond and offset in
 * minutes, in that order, and parts left off the end count as not given.
 */
#include <string>

#include <gtest/gtest.h>

#include "common/value/datetime.hpp"

namespace {

TEST(datetime, text_forms_follow_python) {
    // An offset of -330 minutes is -19800 seconds, which Python's timedelta keeps as one day back
    // plus 86400 - 19800 = 66600 seconds.
    const struct {
        kal::DateTime value;
        const char* str;
        const char* iso;
        const char* repr;
    } cases[] = {
        {{2024, 1, 5, 10},
         "2024-01-05 10:00:00",
         "2024-01-05T10:00:00",
         "datetime.datetime(2024, 1, 5, 10, 0)"},
        {{2024, 1, 5, 10, 0, 5},
         "2024-01-05 10:00:05",
         "2024-01-05T10:00:05",
         "datetime.datetime(2024, 1, 5, 10, 0, 5)"},
        {{2024, 1, 5, 10, 0, 0, 123},
         "2024-01-05 10:00:00.000123",
         "2024-01-05T10:00:00.000123",
         "datetime.datetime(2024, 1, 5, 10, 0, 0, 123)"},
        {{2024, 1, 5, 10, 0, 0, 0, 60},
         "2024-01-05 10:00:00+01:00",
         "2024-01-05T10:00:00+01:00",
         "datetime.datetime(2024, 1, 5, 10, 0, "
         "tzinfo=datetime.timezone(datetime.timedelta(seconds=3600)))"},
        {{2024, 1, 5, 10, 0, 0, 500, -330},
         "2024-01-05 10:00:00.000500-05:30",
         "2024-01-05T10:00:00.000500-05:30",
         "datetime.datetime(2024, 1, 5, 10, 0, 0, 500, "
         "tzinfo=datetime.timezone(datetime.timedelta(days=-1, seconds=66600)))"},
        {{2024, 1, 5, 10, 0, 0, 0, 0},
         "2024-01-05 10:00:00+00:00",
         "2024-01-05T10:00:00+00:00",
         "datetime.datetime(2024, 1, 5, 10, 0, tzinfo=datetime.timezone.utc)"},
        {{5, 1, 5, 1, 2, 3},
         "0005-01-05 01:02:03",
         "0005-01-05T01:02:03",
         "datetime.datetime(5, 1, 5, 1, 2, 3)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.str);
        EXPECT_EQ(c.value.str(), c.str);
        EXPECT_EQ(c.value.isoformat(), c.iso);
        EXPECT_EQ(c.value.repr(), c.repr);
    }
    const kal::Date date{2024, 1, 5};
    EXPECT_EQ(date.str(), "2024-01-05");
    EXPECT_EQ(date.isoformat(), "2024-01-05");
    EXPECT_EQ(date.repr(), "datetime.date(2024, 1, 5)");
    EXPECT_EQ((kal::DateTime{2024, 1, 5, 10}).date(), date);
    // An offset of 0 means UTC and is not the same as no offset, so the two differ although their
    // clock fields agree.
    EXPECT_NE((kal::DateTime{2024, 1, 5, 10, 0, 0, 0, 0}), (kal::DateTime{2024, 1, 5, 10}));
}

} // namespace
