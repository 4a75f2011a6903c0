/*
 * Builds the text forms of dates and date-times by appending zero-padded fields to a string. The
 * str() and isoformat() forms share date_text() and append_padded(), while repr() writes plain
 * numbers as constructor arguments. Fields are written as they stand, without range checks. An
 * offset that is set, even to zero, shows up in the text; an unset one leaves no trace.
 */
#include "common/value/datetime.hpp"

#include <cstdlib>
#include <string>

namespace kal {

namespace {

// The width counts digits only, not the sign: -5 at width 4 gives "-0005". A value with more
// digits than the width is written in full.
void append_padded(std::string& out, int value, int width) {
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

std::string date_text(int year, int month, int day) {
    std::string out;
    append_padded(out, year, 4);
    out.push_back('-');
    append_padded(out, month, 2);
    out.push_back('-');
    append_padded(out, day, 2);
    return out;
}

// Python writes a UTC offset as +HH:MM; a negative offset is the sign of the
// whole offset, not of the hours alone.
std::string offset_text(int minutes) {
    std::string out;
    out.push_back(minutes < 0 ? '-' : '+');
    // Splitting the magnitude keeps the minutes positive: -90 gives "-01:30".
    const int magnitude = std::abs(minutes);
    append_padded(out, magnitude / 60, 2);
    out.push_back(':');
    append_padded(out, magnitude % 60, 2);
    return out;
}

// repr(datetime.timezone(...)): the fixed-offset zone as Python 3 shows it; a
// zero offset is the UTC singleton.
std::string timezone_repr(int minutes) {
    if (minutes == 0) {
        return "datetime.timezone.utc";
    }
    // timedelta normalises to days and a non-negative seconds field.
    const long long total = static_cast<long long>(minutes) * 60;
    // C++ division truncates toward zero, so a negative offset leaves negative seconds to be fixed
    // up. For -90 minutes the total is -5400: days 0 and seconds -5400 become days -1 and seconds
    // 81000.
    long long days = total / 86400;
    long long seconds = total % 86400;
    if (seconds < 0) {
        seconds += 86400;
        days -= 1;
    }
    std::string args;
    if (days != 0) {
        args = "days=" + std::to_string(days);
    }
    if (seconds != 0) {
        if (!args.empty()) {
            args += ", ";
        }
        args += "seconds=" + std::to_string(seconds);
    }
    return "datetime.timezone(datetime.timedelta(" + args + "))";
}

} // namespace

std::string Date::str() const { return date_text(year, month, day); }

std::string Date::isoformat() const { return date_text(year, month, day); }

std::string Date::repr() const {
    return "datetime.date(" + std::to_string(year) + ", " + std::to_string(month) + ", " +
           std::to_string(day) + ")";
}

std::string DateTime::str() const { return isoformat(' '); }

std::string DateTime::isoformat(char separator) const {
    std::string out = date_text(year, month, day);
    out.push_back(separator);
    append_padded(out, hour, 2);
    out.push_back(':');
    append_padded(out, minute, 2);
    out.push_back(':');
    append_padded(out, second, 2);
    // Six digits keep the place value: 5 microseconds are ".000005".
    if (microsecond != 0) {
        out.push_back('.');
        append_padded(out, microsecond, 6);
    }
    if (utc_offset_minutes) {
        out += offset_text(*utc_offset_minutes);
    }
    return out;
}

std::string DateTime::repr() const {
    std::string out = "datetime.datetime(" + std::to_string(year) + ", " + std::to_string(month) +
                      ", " + std::to_string(day) + ", " + std::to_string(hour) + ", " +
                      std::to_string(minute);
    // The arguments are positional, so a non-zero microsecond forces the second out even when it
    // is 0.
    if (microsecond != 0) {
        out += ", " + std::to_string(second) + ", " + std::to_string(microsecond);
    } else if (second != 0) {
        out += ", " + std::to_string(second);
    }
    if (utc_offset_minutes) {
        out += ", tzinfo=" + timezone_repr(*utc_offset_minutes);
    }
    out.push_back(')');
    return out;
}

} // namespace kal
