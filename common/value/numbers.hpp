#pragma once

// Numbers to and from text exactly as Python does it, independent of the
// process locale (only std::to_chars / std::from_chars are used).  Register
// files, documents and stored JSON depend on these texts byte for byte.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kal::py {

struct FloatOptions {
    /// Read a decimal comma as a point (every ',' becomes '.').
    bool comma_as_point = false;
    /// Refuse "inf", "nan" and texts whose value overflows to infinity.
    bool reject_nonfinite = false;
};

/// Python float(text): surrounding Python white space, an optional sign,
/// digits with an optional point, an optional exponent, single underscores
/// between digits, decimal digits of any script, and "inf"/"infinity"/"nan" in
/// any case.  ValueError "could not convert string to float: '<repr>'" otherwise
/// (the repr is of the text after any comma replacement).
double py_float(std::string_view text, const FloatOptions& options = {});

/// Python int(text) in base 10: surrounding white space, an optional sign,
/// single underscores between digits, decimal digits of any script.
/// ValueError "invalid literal for int() with base 10: '<repr>'"; a value
/// outside int64 raises OverflowError.
std::int64_t py_int(std::string_view text);
/// The text of Python int(text) in base 10 as py_int(text) reads it, of any
/// length: an optional "-" and ASCII digits, leading zeros kept.  ValueError
/// as py_int(text).
std::string py_int_digits(std::string_view text);
// Spelled out so that a literal does not also match py_int(const Value&).
inline std::int64_t py_int(const char* text) { return py_int(std::string_view(text)); }
inline std::int64_t py_int(const std::string& text) { return py_int(std::string_view(text)); }

/// Python repr(float): the shortest text that reads back to the same double;
/// exponent form when the decimal exponent is below -4 or at least 16
/// ("1e-05", "1e+16", "1.5e+16"), otherwise positional with ".0" for whole
/// values; "inf", "-inf", "nan".
std::string py_repr_float(double value);

/// The fewest places, at most `max_places` (0 to 9), of a decimal that reads
/// back as `value`, for 1e-3 <= |value| < 1e15; nothing outside that range,
/// or once |value| * 10^places reaches 2^50.  Below that bound a unit of the
/// last place is more than four units of the value's last bit, so at most one
/// decimal of those places reads back, the rounded product is its whole
/// number k (off by far less than a half), and k / 10^places, both exact,
/// divides to the double nearest to the decimal: each answer is exact.
std::optional<int> fewest_places(double value, int max_places);

/// "%.nf": correctly rounded from the exact binary value (0.125 -> "0.12",
/// 2.675 -> "2.67"); negative zero keeps its "-"; "inf", "-inf", "nan".
/// ValueError when `decimals` is negative.
std::string fixed(double value, int decimals);

/// "%+.nf": as fixed() with a sign always written.
std::string signed_fixed(double value, int decimals);

/// Python round(value, decimals): the double nearest to the correctly rounded
/// decimal text (0.0625 at 3 -> 0.062, 100.005 at 2 -> 100.0).  Negative
/// `decimals` round to tens, hundreds, ... half to even.
double py_round(double value, int decimals);

/// Half to even to a whole number (122.5 -> 122.0, 123.5 -> 124.0).
double round_half_even(double value);

/// Floored modulo x - m*floor(x/m), with a negative zero result made 0.0.
/// ZeroDivisionError "float modulo" when m is zero.
double floor_mod(double x, double m);

} // namespace kal::py
