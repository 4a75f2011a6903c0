/*
 * Reads coordinates given as numbers or texts and turns them into rounded pairs that serve as hash
 * keys. The variants that take values hand their numbers down to the one that takes two doubles,
 * so rounding is done in one place. A coordinate that cannot be read comes back as an empty
 * result.
 */
#include <cmath>
#include <functional>

#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "dossier_core/point_matching/point_matching.hpp"

namespace kal::dossier_core {

std::optional<double> coordinate_number(const Value& value) {
    if (!value.is_number() && !value.is_str()) {
        return std::nullopt;
    }
    const std::optional<double> number = py::float_or_none(value);
    // A NaN in a key would never equal itself, so an entry stored under it could not be found
    // again.
    if (!number || !std::isfinite(*number)) {
        return std::nullopt;
    }
    return number;
}

std::size_t CoordinateKeyHash::operator()(const CoordinateKey& key) const noexcept {
    // Equal keys must hash alike: -0.0 == 0.0, so both hash as 0.0.
    const double x = key.x == 0.0 ? 0.0 : key.x;
    const double y = key.y == 0.0 ? 0.0 : key.y;
    const std::size_t hx = std::hash<double>{}(x);
    const std::size_t hy = std::hash<double>{}(y);
    // The shifts make the order count, so (1, 2) and (2, 1) normally hash differently.
    return hx ^ (hy + 0x9e3779b97f4a7c15ULL + (hx << 6) + (hx >> 2));
}

double round_coordinate(double value, int decimals) { return py::py_round(value, decimals); }

CoordinateKey coordinate_key(double x, double y) {
    // Rounding is a grid, not a tolerance: 10.006 and 10.014 both give 10.01, but 10.004 gives
    // 10.0.
    return CoordinateKey{round_coordinate(x, 2), round_coordinate(y, 2)};
}

std::optional<CoordinateKey> coordinate_key(const Value& x, const Value& y) {
    const std::optional<double> nx = coordinate_number(x);
    if (!nx) {
        return std::nullopt;
    }
    const std::optional<double> ny = coordinate_number(y);
    if (!ny) {
        return std::nullopt;
    }
    return coordinate_key(*nx, *ny);
}

std::optional<CoordinateKey> coordinate_key_of_point(const Value& pkt) {
    if (!pkt.is_map()) {
        return std::nullopt;
    }
    const Value* x = pkt.find("x");
    const Value* y = pkt.find("y");
    if (x == nullptr || y == nullptr) {
        return std::nullopt;
    }
    return coordinate_key(*x, *y);
}

Value coordinate_key_value(const CoordinateKey& key) {
    return Value::tuple({Value(key.x), Value(key.y)});
}

} // namespace kal::dossier_core
