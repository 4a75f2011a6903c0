/*
 * Turns the text of GML position lists into pairs of x and y. The text is cut at white space, each
 * token becomes a double by a quick reading of plain decimals or else by the general one, and the
 * flat list of values is then grouped by the dimension. For an element, the dimension is first
 * looked up on it and its ancestors.
 */
#include <charconv>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "common/core/errors.hpp"
#include "common/value/numbers.hpp"
#include "conformance/shape_readers/shape_readers.hpp"

namespace kal::conformance::shape_readers {

namespace {

// Compares with fixed characters, so the result does not depend on the locale, and a negative char
// is harmless, which std::isspace would not allow.
bool is_space(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

/// The value of a token of the plain form "-ddd.ddd" (the sign and the
/// fraction optional), as coordinates are written; none for any other form.
/// Both this and the general reading round correctly, so they agree.
std::optional<double> plain_decimal(std::string_view token) noexcept {
    // A longer token is not an error: it goes to the general reading.
    constexpr std::size_t LONGEST = 40;
    if (token.empty() || token.size() > LONGEST) {
        return std::nullopt;
    }
    std::size_t i = token[0] == '-' ? 1 : 0;
    const std::size_t whole = i;
    while (i < token.size() && is_digit(token[i])) {
        ++i;
    }
    // At least one digit must stand before the point, so "-" and ".5" are left to the general
    // reading, which accepts the second and refuses the first.
    if (i == whole) {
        return std::nullopt;
    }
    if (i < token.size() && token[i] == '.') {
        const std::size_t fraction = ++i;
        while (i < token.size() && is_digit(token[i])) {
            ++i;
        }
        if (i == fraction) {
            return std::nullopt;
        }
    }
    if (i != token.size()) {
        return std::nullopt;
    }
    double value = 0.0;
    // std::from_chars would also take "1e3", "inf" and "nan"; the scan above has already sent
    // those away, so what arrives here is digits with an optional sign and fraction.
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (error != std::errc() || end != token.data() + token.size()) {
        return std::nullopt;
    }
    return value;
}

double read_value(std::string_view token) {
    if (const auto plain = plain_decimal(token)) {
        return *plain;
    }
    try {
        return kal::py::py_float(token);
    } catch (const kal::ValueError&) {
        throw kal::ValueError("Nieprawidlowa wspolrzedna w liscie polozen: '" + std::string(token) +
                              "'");
    }
}

} // namespace

std::vector<Position> parse_pos_list(std::string_view text, std::size_t dimension) {
    // Keeps the division below from dividing by zero and the index of y inside its own position.
    if (dimension < 2) {
        throw kal::ValueError("Nieprawidlowy wymiar polozen: " + std::to_string(dimension) +
                              " (potrzebne sa co najmniej wspolrzedne x i y)");
    }
    std::vector<double> values;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_space(text[i])) {
            ++i;
        }
        std::size_t start = i;
        while (i < text.size() && !is_space(text[i])) {
            ++i;
        }
        // White space at the end of the text leaves start equal to i, and no empty token is read.
        if (i > start) {
            values.push_back(read_value(text.substr(start, i - start)));
        }
    }
    // Whole division drops the incomplete rest: seven values at dimension 3 give two positions,
    // taken from indexes 0, 1 and 3, 4.
    const std::size_t count = values.size() / dimension;
    std::vector<Position> result;
    result.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
        result.emplace_back(values[k * dimension], values[k * dimension + 1]);
    }
    return result;
}

std::size_t position_dimension(const kal::xml::Element& positions) {
    // Starts at the element itself and climbs, so the nearest attribute wins.
    for (std::optional<kal::xml::Element> node = positions; node; node = node->parent()) {
        const auto written = node->get("srsDimension");
        if (!written) {
            continue;
        }
        std::string_view text = *written;
        while (!text.empty() && is_space(text.front())) {
            text.remove_prefix(1);
        }
        while (!text.empty() && is_space(text.back())) {
            text.remove_suffix(1);
        }
        std::size_t dimension = 0;
        const auto [end, error] =
            std::from_chars(text.data(), text.data() + text.size(), dimension);
        // The whole text must be used up: "2.5" stops at the point, and "-3" fails because an
        // unsigned number takes no sign.
        if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
            dimension < 2) {
            throw kal::ValueError("Nieprawidlowy wymiar polozen srsDimension: '" + *written + "'");
        }
        return dimension;
    }
    return 2;
}

// The dimension is found before the text is read, so a wrong srsDimension throws even for an empty
// list.
std::vector<Position> parse_pos_list(const kal::xml::Element& positions) {
    return parse_pos_list(positions.text_or_empty(), position_dimension(positions));
}

} // namespace kal::conformance::shape_readers
