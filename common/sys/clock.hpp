#pragma once

// The one source of "now": code asks kal::clock::now() (or a Clock it was
// given), so tests fix the time with ScopedFixedClock.  format() writes the
// strftime subset the documents and files use, independent of the C locale.

#include <string>

#include "common/value/datetime.hpp"

namespace kal::clock {

class Clock {
public:
    virtual ~Clock() = default;
    /// The local date-time, with the local UTC offset set.
    virtual DateTime now() const = 0;
};

/// The operating system's clock in the local time zone.
class SystemClock final : public Clock {
public:
    DateTime now() const override;
};

/// Always answers the time it was given.
class FixedClock final : public Clock {
public:
    explicit FixedClock(const DateTime& at) : m_at(at) {}
    DateTime now() const override { return m_at; }

private:
    DateTime m_at;
};

/// The clock in use: the system clock unless a ScopedFixedClock is active.
const Clock& current();

/// current().now().
DateTime now();

/// The date of now().
Date today();

/// Makes `at` the current time for the whole process while it lives; nested
/// scopes restore the clock that was current before them.
class ScopedFixedClock {
public:
    explicit ScopedFixedClock(const DateTime& at);
    ~ScopedFixedClock();
    ScopedFixedClock(const ScopedFixedClock&) = delete;
    ScopedFixedClock& operator=(const ScopedFixedClock&) = delete;

private:
    FixedClock m_clock;
    const Clock* m_previous;
};

/// strftime for %Y (four digits at least), %m, %d, %H, %M, %S, %y, %f
/// (microseconds, six digits), %z ("+0100"; empty without an offset) and %%.
/// Throws ValueError for any other directive.
std::string format(const DateTime& value, const char* pattern);
/// The same for a date; the time directives read midnight.
std::string format(const Date& value, const char* pattern);

} // namespace kal::clock
