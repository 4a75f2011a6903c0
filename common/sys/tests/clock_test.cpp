/*
 * Checks date formatting against fixed sample values, then the swapping of the current clock, then
 * the system clock by ranges alone, since its reading changes from run to run. The free functions
 * now(), today() and current() share one current clock, which a ScopedFixedClock replaces until
 * its scope ends. Formatting cases build their input directly and leave that clock alone.
 */
#include <cstdlib>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/sys/clock.hpp"

namespace kal::clock {
namespace {

// Single-digit fields and a five-digit microsecond make missing zero padding show: %f must give
// "012345", not "12345".
DateTime sample(std::optional<int> offset) {
    DateTime at;
    at.year = 2024;
    at.month = 3;
    at.day = 5;
    at.hour = 7;
    at.minute = 8;
    at.second = 9;
    at.microsecond = 12345;
    at.utc_offset_minutes = offset;
    return at;
}

// Code under test takes the clock it is given.
std::string stamp(const Clock& clock) { return format(clock.now(), "%Y-%m-%d %H:%M:%S"); }

TEST(clock, format_writes_the_supported_directives) {
    struct Case {
        const char* pattern;
        std::optional<int> offset;
        std::string expected;
    };
    // Offsets are minutes: -90 is one hour thirty west, so %z gives "-0130"; with no offset it
    // gives nothing.
    const Case cases[] = {
        {"%Y-%m-%dT%H:%M:%S", 60, "2024-03-05T07:08:09"},
        {"%Y-%m-%d %H:%M:%S", 60, "2024-03-05 07:08:09"},
        {"%Y%m%d%H%M%S", 60, "20240305070809"},
        {"%d.%m.%Y", 60, "05.03.2024"},
        {"%Y-%m-%d %H:%M", 60, "2024-03-05 07:08"},
        {"%y|%f", 60, "24|012345"},
        {"%z", 60, "+0100"},
        {"%z", -90, "-0130"},
        {"%z", std::nullopt, ""},
        {"100%% dnia %d", std::nullopt, "100% dnia 05"},
        {"", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(format(sample(c.offset), c.pattern), c.expected);
    }
    // A bare Date formats with a zero time, and a three-digit year is padded to four.
    EXPECT_EQ(format(Date{987, 12, 31}, "%d.%m.%Y %H:%M"), "31.12.0987 00:00");
}

TEST(clock, format_rejects_directives_it_does_not_know) {
    EXPECT_THROW(format(sample(0), "%a"), ValueError);
    EXPECT_THAT([] { format(sample(0), "%Y %a"); },
                testing::ThrowsMessage<ValueError>(
                    testing::StrEq("Nieobsługiwany znacznik formatu daty: %a")));
    // A lone % at the end of the pattern is an error too, not literal text.
    EXPECT_THROW(format(sample(0), "%Y%"), ValueError);
}

TEST(clock, fixed_clock_scopes_nest_and_restore) {
    const DateTime first = sample(60);
    DateTime second = sample(120);
    second.day = 6;
    {
        const ScopedFixedClock fixed(first);
        EXPECT_EQ(now(), first);
        EXPECT_EQ(today(), (Date{2024, 3, 5}));
        EXPECT_EQ(stamp(current()), "2024-03-05 07:08:09");
        {
            const ScopedFixedClock inner(second);
            EXPECT_EQ(now(), second);
        }
        EXPECT_EQ(now(), first);
    }
    // Holds only if no fixed clock was installed before the test began.
    EXPECT_NE(dynamic_cast<const SystemClock*>(&current()), nullptr);
    EXPECT_EQ(stamp(FixedClock(second)), "2024-03-06 07:08:09");
}

TEST(clock, system_clock_gives_a_local_time_with_an_offset) {
    const DateTime at = SystemClock().now();
    EXPECT_GE(at.year, 2024);
    EXPECT_GE(at.month, 1);
    EXPECT_LE(at.month, 12);
    EXPECT_GE(at.day, 1);
    EXPECT_LE(at.day, 31);
    EXPECT_LT(at.hour, 24);
    EXPECT_LT(at.second, 60);
    EXPECT_LT(at.microsecond, 1'000'000);
    // ASSERT ends the test here, so the next line never dereferences an empty optional.
    ASSERT_TRUE(at.utc_offset_minutes.has_value());
    EXPECT_LE(std::abs(*at.utc_offset_minutes), 14 * 60);
}

} // namespace
} // namespace kal::clock
