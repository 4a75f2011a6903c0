/*
 * Reads local time through one replaceable process-wide clock pointer and renders dates with a
 * small locale-independent formatter. now() and today() go through current(), which loads an
 * atomic pointer that starts at the system clock. ScopedFixedClock swaps the address of its own
 * clock into that pointer and its destructor stores the former one back, so scopes have to end in
 * the reverse order of their creation. format() takes a finished value and does not touch the
 * clock.
 */
#include "common/sys/clock.hpp"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>

#include "common/core/errors.hpp"

namespace kal::clock {
namespace {

const SystemClock& system_clock() {
    static const SystemClock clock;
    return clock;
}

// The static is built on the first call, so code that runs during another file's static
// initialisation still finds a valid clock.
std::atomic<const Clock*>& current_clock() {
    static std::atomic<const Clock*> clock{&system_clock()};
    return clock;
}

// The width counts digits without the sign and is a minimum: -5 with width 2 gives "-05", and
// 12345 with width 4 stays "12345".
void append_number(std::string& out, long value, int width) {
    if (value < 0) {
        out.push_back('-');
        value = -value;
    }
    const std::string digits = std::to_string(value);
    if (static_cast<int>(digits.size()) < width) {
        out.append(static_cast<std::size_t>(width) - digits.size(), '0');
    }
    out += digits;
}

} // namespace

DateTime SystemClock::now() const {
    const auto stamp = std::chrono::system_clock::now();
    const auto since_epoch = stamp.time_since_epoch();
    // floor() rounds down even before 1970, which keeps the microseconds from going negative:
    // -0.25 s becomes second -1 plus 750000 microseconds.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(since_epoch);
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(since_epoch - seconds).count();
    const std::time_t whole = static_cast<std::time_t>(seconds.count());
    std::tm local{};
    if (localtime_r(&whole, &local) == nullptr) {
        throw OsError("Nie można odczytać czasu lokalnego");
    }
    DateTime out;
    out.year = local.tm_year + 1900;
    out.month = local.tm_mon + 1;
    out.day = local.tm_mday;
    out.hour = local.tm_hour;
    out.minute = local.tm_min;
    // A leap second reads as the last regular second, as Python does.
    out.second = local.tm_sec > 59 ? 59 : local.tm_sec;
    out.microsecond = static_cast<int>(micros);
    out.utc_offset_minutes = static_cast<int>(local.tm_gmtoff / 60);
    return out;
}

const Clock& current() { return *current_clock().load(); }

DateTime now() { return current().now(); }

Date today() { return now().date(); }

// exchange() installs the new clock and hands back the old pointer in one step. m_clock is
// declared before m_previous, so it is complete when its address is published.
ScopedFixedClock::ScopedFixedClock(const DateTime& at)
    : m_clock(at), m_previous(current_clock().exchange(&m_clock)) {}

ScopedFixedClock::~ScopedFixedClock() { current_clock().store(m_previous); }

std::string format(const DateTime& value, const char* pattern) {
    std::string out;
    for (const char* p = pattern; *p != '\0'; ++p) {
        if (*p != '%') {
            out.push_back(*p);
            continue;
        }
        // For a '%' at the very end this reads the terminator, and the '\0' case throws before the
        // loop could step past it.
        const char directive = *++p;
        switch (directive) {
        case 'Y':
            append_number(out, value.year, 4);
            break;
        case 'y':
            // The second modulo keeps a negative year in range: -1 % 100 is -1, plus 100 gives 99.
            append_number(out, ((value.year % 100) + 100) % 100, 2);
            break;
        case 'm':
            append_number(out, value.month, 2);
            break;
        case 'd':
            append_number(out, value.day, 2);
            break;
        case 'H':
            append_number(out, value.hour, 2);
            break;
        case 'M':
            append_number(out, value.minute, 2);
            break;
        case 'S':
            append_number(out, value.second, 2);
            break;
        case 'f':
            append_number(out, value.microsecond, 6);
            break;
        case 'z':
            if (value.utc_offset_minutes) {
                const int minutes = *value.utc_offset_minutes;
                // The sign is written once and both parts use the absolute value: -90 gives
                // "-0130", and -30 gives "-0030" although its hour part is zero.
                out.push_back(minutes < 0 ? '-' : '+');
                append_number(out, std::abs(minutes) / 60, 2);
                append_number(out, std::abs(minutes) % 60, 2);
            }
            break;
        case '%':
            out.push_back('%');
            break;
        case '\0':
            throw ValueError("Niedokończony znacznik formatu daty na końcu: " +
                             std::string(pattern));
        default:
            throw ValueError("Nieobsługiwany znacznik formatu daty: %" + std::string(1, directive));
        }
    }
    return out;
}

std::string format(const Date& value, const char* pattern) {
    DateTime midnight;
    midnight.year = value.year;
    midnight.month = value.month;
    midnight.day = value.day;
    return format(midnight, pattern);
}

} // namespace kal::clock
