#pragma once

// Calendar values as the register data carries them: a date, and a naive
// local date-time that may carry a fixed offset from UTC.  Their text forms are
// Python's str(), isoformat() and repr(), because those texts end up in
// messages, documents and JSON.

#include <optional>
#include <string>

namespace kal {

/// A calendar date (proleptic Gregorian; the fields are not validated).
struct Date {
    int year = 1;
    int month = 1;
    int day = 1;

    constexpr Date() = default;
    constexpr Date(int year_, int month_, int day_) : year(year_), month(month_), day(day_) {}

    bool operator==(const Date&) const = default;

    /// "2024-01-05" (Python str(date)).
    std::string str() const;
    /// "2024-01-05" (same as str()).
    std::string isoformat() const;
    /// "datetime.date(2024, 1, 5)".
    std::string repr() const;
};

/// A local date-time with an optional fixed offset from UTC in minutes.
/// Equality is field-wise (the structural ==); Python's equality of two aware
/// values at the same instant is kal::py::py_eq's business.
struct DateTime {
    int year = 1;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int microsecond = 0;
    std::optional<int> utc_offset_minutes = std::nullopt;

    constexpr DateTime() = default;
    /// Trailing fields may be left out (a naive midnight by default).
    constexpr DateTime(int year_, int month_, int day_, int hour_ = 0, int minute_ = 0,
                       int second_ = 0, int microsecond_ = 0,
                       std::optional<int> utc_offset_minutes_ = std::nullopt)
        : year(year_), month(month_), day(day_), hour(hour_), minute(minute_), second(second_),
          microsecond(microsecond_), utc_offset_minutes(utc_offset_minutes_) {}

    bool operator==(const DateTime&) const = default;

    /// The date part.
    Date date() const { return Date{year, month, day}; }
    /// "2024-01-05 10:00:00", with ".ffffff" only when microsecond is non-zero
    /// and "+01:00" only when an offset is set (Python str(datetime)).
    std::string str() const;
    /// As str() with `separator` between date and time ("2024-01-05T10:00:00").
    std::string isoformat(char separator = 'T') const;
    /// "datetime.datetime(2024, 1, 5, 10, 0)"; seconds and microseconds appear
    /// only when non-zero, the offset as "tzinfo=datetime.timezone(...)".
    std::string repr() const;
};

} // namespace kal
