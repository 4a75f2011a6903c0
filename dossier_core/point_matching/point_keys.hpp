#pragma once

// The one coordinate key of boundary points: every matcher, the mapping input,
// the mapping record's boundary orders and the parcel split key points through
// these functions, so that keys built on either side meet.

#include <cstddef>
#include <optional>

#include "common/value/value.hpp"

namespace kal::dossier_core {

/// A coordinate value as a number: a number (bools count as 0 and 1) or a text
/// in decimal-point notation (sign, exponent and surrounding blanks allowed).
/// Nothing for an absent value, an empty text, letters, a decimal comma, any
/// other kind, and for a value that is not finite.
std::optional<double> coordinate_number(const Value& value);

/// The pair (x, y), each rounded to 2 decimals.  Compared by value; -0.0 and
/// 0.0 are the same key.
struct CoordinateKey {
    double x = 0.0;
    double y = 0.0;

    friend bool operator==(const CoordinateKey& a, const CoordinateKey& b) noexcept {
        return a.x == b.x && a.y == b.y;
    }
};

struct CoordinateKeyHash {
    std::size_t operator()(const CoordinateKey& key) const noexcept;
};

/// `value` rounded to `decimals` the way Python's round() does it: to the
/// nearest multiple of 10^-decimals of the exact stored double, halfway cases
/// to the even digit (0.125 -> 0.12, 0.375 -> 0.38, 100.005 -> 100.0, whose
/// double lies below the half).
double round_coordinate(double value, int decimals);

/// The key of two numbers already read.
CoordinateKey coordinate_key(double x, double y);

/// The key of two coordinate values; nothing when either does not convert
/// (coordinate_number), so a point without `x` or `y` has no key.
std::optional<CoordinateKey> coordinate_key(const Value& x, const Value& y);

/// The key of a point record from its `x` and `y`; a missing key gives no key.
std::optional<CoordinateKey> coordinate_key_of_point(const Value& pkt);

/// The key as the pair value (x, y), a tuple of two floats.
Value coordinate_key_value(const CoordinateKey& key);

} // namespace kal::dossier_core
