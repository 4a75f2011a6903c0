#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/core/errors.hpp"
#include "common/value/decimal.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "host/coordinate_rounding/coordinate_rounding.hpp"

namespace kal::host::coordinate_rounding {

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

void check_decimals(int decimals) {
    if (decimals < 0) {
        throw ValueError("Liczba miejsc po przecinku nie może być ujemna: " +
                         std::to_string(decimals));
    }
}

void check_finite(double value) {
    if (!std::isfinite(value)) {
        throw ValueError("Współrzędna nie jest liczbą skończoną: " + py::py_repr_float(value));
    }
}

/// Far beyond any precision a double can carry; keeps the exponent texts small.
constexpr int kMaxPlaces = 400;

/// A negative zero ("-0.00", "-0") loses its sign.
std::string without_negative_zero(std::string text) {
    if (!text.empty() && text.front() == '-' &&
        text.find_first_not_of("0.", 1) == std::string::npos) {
        text.erase(0, 1);
    }
    return text;
}

/// The value rounded half to even to `places` decimals, as plain text with
/// exactly that many decimals (none for places <= 0).
std::string rounded_plain(const dec::Decimal& value, int places) {
    if (places > kMaxPlaces || places < -kMaxPlaces) {
        throw ValueError("Niedozwolona liczba miejsc po przecinku: " + std::to_string(places));
    }
    const dec::Decimal exponent = dec::Decimal::parse("1E" + std::to_string(-places));
    std::string text;
    try {
        text = value.quantize(exponent).to_plain();
    } catch (const DecimalInvalidOperation&) {
        // The rounded value would need more than the decimal context's digits.
        // When the value has no digit beyond `places`, rounding changes
        // nothing and padding gives the exact text (always so for a double,
        // whose shortest text has at most 17 digits).
        if (value.exponent() < -static_cast<std::int64_t>(places)) {
            throw ValueError("Liczba " + value.to_string() +
                             " ma zbyt wiele cyfr, by ją zaokrąglić do " + std::to_string(places) +
                             " miejsc po przecinku");
        }
        text = value.to_plain();
        if (places > 0) {
            const std::size_t point = text.find('.');
            const std::size_t have = point == std::string::npos ? 0 : text.size() - point - 1;
            if (point == std::string::npos) {
                text += '.';
            }
            text.append(static_cast<std::size_t>(places) - have, '0');
        }
    }
    return without_negative_zero(std::move(text));
}

/// The decimals of the shortest text that reads back as `value` (finite):
/// "1250" has 0, "2.675" 3, "1.5e-07" 8.
int shortest_decimals(double value) {
    char text[32];
    const auto [end, error] =
        std::to_chars(std::begin(text), std::end(text), value, std::chars_format::scientific);
    if (error != std::errc()) {
        return std::numeric_limits<int>::max();
    }
    const std::string_view written(text, static_cast<std::size_t>(end - text));
    const std::size_t mark = written.find('e');
    const std::string_view mantissa = written.substr(0, mark);
    const std::size_t point = mantissa.find('.');
    const int fraction =
        point == std::string_view::npos ? 0 : static_cast<int>(mantissa.size() - point - 1);
    int exponent = 0;
    const std::string_view digits = written.substr(mark + 1);
    std::from_chars(digits.data() + (digits.front() == '+' ? 1 : 0), digits.data() + digits.size(),
                    exponent);
    return std::max(0, fraction - exponent);
}

std::string format_double(double value, int decimals) {
    check_finite(value);
    return rounded_plain(dec::Decimal::from_double_repr(value), decimals);
}

} // namespace

namespace {

/// Whether a number of at most `places` decimals reads back as `value`,
/// found without writing it: k / 10^places, for the whole number k nearest to
/// value * 10^places, is the double nearest to that decimal (10^places and k
/// are exact, the division is rounded once), so equality means the decimal
/// reads back as `value`.  False says nothing: the text decides then.
bool reads_back_with_places(double value, int places) {
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                         1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (places < 0 || places >= static_cast<int>(std::size(kPowers))) {
        return false;
    }
    const double scale = kPowers[places];
    const double whole = std::nearbyint(value * scale);
    return std::isfinite(whole) && whole / scale == value;
}

} // namespace

double quantize_coordinate(double value, int places) {
    check_finite(value);
    if (reads_back_with_places(value, places)) {
        return value == 0.0 ? 0.0 : value;
    }
    if (places >= 0 && places <= kMaxPlaces && shortest_decimals(value) <= places) {
        // The shortest text already has no digit beyond `places`: rounding
        // only pads it with zeros, and reading that back gives the value.
        return value == 0.0 ? 0.0 : value;
    }
    const double rounded =
        py::py_float(rounded_plain(dec::Decimal::from_double_repr(value), places));
    return rounded == 0.0 ? 0.0 : rounded;
}

Point canonicalize_point(const Point& point, int places) {
    return {quantize_coordinate(point.first, places), quantize_coordinate(point.second, places)};
}

int coordinate_decimal_places(std::string_view token) {
    token = trim(token);
    std::string_view mantissa = token;
    std::int64_t exponent = 0;
    const std::size_t mark = token.find_first_of("eE");
    if (mark != std::string_view::npos) {
        mantissa = token.substr(0, mark);
        std::string_view digits = token.substr(mark + 1);
        if (!digits.empty() && digits.front() == '+') {
            digits.remove_prefix(1);
        }
        std::int64_t parsed = 0;
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
        if (error == std::errc() && end == digits.data() + digits.size()) {
            exponent = parsed;
        }
    }
    std::int64_t fraction = 0;
    const std::size_t point = mantissa.find('.');
    if (point != std::string_view::npos) {
        for (const char c : mantissa.substr(point + 1)) {
            if (c >= '0' && c <= '9') {
                ++fraction;
            }
        }
    }
    const std::int64_t places = fraction - exponent;
    if (places <= 0) {
        return 0;
    }
    return places > MAX_DECIMALS ? MAX_DECIMALS : static_cast<int>(places);
}

std::string format_pos_list(const PointList& coords, int decimals, bool close_ring) {
    check_decimals(decimals);
    std::vector<std::string> pairs;
    pairs.reserve(coords.size() + 1);
    for (const Point& point : coords) {
        pairs.push_back(format_double(point.first, decimals) + " " +
                        format_double(point.second, decimals));
    }
    if (close_ring && !pairs.empty() && pairs.front() != pairs.back()) {
        pairs.push_back(pairs.front());
    }
    std::string text;
    for (const std::string& pair : pairs) {
        if (!text.empty()) {
            text += ' ';
        }
        text += pair;
    }
    return text;
}

std::string format_coordinate(const Value& number_or_text, int decimals) {
    check_decimals(decimals);
    if (number_or_text.is_bool() || number_or_text.is_int()) {
        return rounded_plain(dec::Decimal::from_int(number_or_text.as_int()), decimals);
    }
    if (number_or_text.is_float()) {
        return format_double(number_or_text.as_float(), decimals);
    }
    if (!number_or_text.is_str()) {
        throw TypeError("Współrzędna musi być liczbą albo tekstem liczby, a jest typu " +
                        py::py_repr_text(py::py_type_name(number_or_text)));
    }
    std::string text(trim(number_or_text.as_str()));
    for (char& c : text) {
        if (c == ',') {
            c = '.';
        }
    }
    dec::Decimal parsed;
    try {
        parsed = dec::Decimal::parse(text);
    } catch (const DecimalInvalidOperation&) {
        throw ValueError("Tekst " + py::py_repr_text(number_or_text.as_str()) + " nie jest liczbą");
    }
    if (!parsed.is_finite()) {
        throw ValueError("Tekst " + py::py_repr_text(number_or_text.as_str()) +
                         " nie jest skończoną liczbą");
    }
    return rounded_plain(parsed, decimals);
}

} // namespace kal::host::coordinate_rounding
