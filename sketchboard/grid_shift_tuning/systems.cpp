// Coordinate systems, PL-2000 frames and the pair tests.

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "common/core/errors.hpp"
#include "sketchboard/grid_shift_tuning/grid_shift_tuning.hpp"

namespace kal::sketchboard::grid_shift_tuning {

namespace {

// A fixed set of characters, so the result does not depend on the locale as std::isspace does.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Returns a view into the caller's text, which must outlive it.
std::string_view trim(std::string_view text) {
    while (!text.empty() && is_space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_space(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

} // namespace

// Blank text means 0; anything else must be a number from end to end. " +2177 " gives 2177, while
// "2177x" throws.
int parse_epsg_code(std::string_view text) {
    const std::string_view t = trim(text);
    if (t.empty()) {
        return 0;
    }
    std::string_view digits = t;
    // std::from_chars does not accept a leading plus, so it is taken off first.
    if (digits.front() == '+') {
        digits.remove_prefix(1);
    }
    int value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // ec catches overflow and text with no digits, such as a lone "+"; the end test catches
    // trailing characters.
    if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty()) {
        throw kal::ValueError("Nieprawidlowy kod EPSG: '" + std::string(t) + "'.");
    }
    return value;
}

// Unlike parse_epsg_code, blank text is an error here. from_chars expects a point whatever the
// locale, so "5800000,5" is refused.
double parse_coordinate(std::string_view text) {
    const std::string_view t = trim(text);
    std::string_view digits = t;
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
    }
    double value = 0.0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) {
        throw kal::ValueError("Nieprawidlowa wspolrzedna: '" + std::string(t) + "'.");
    }
    return value;
}

// One code must come from each set, in either order.
bool is_supported_puwg_1965_2000_pair(int source_epsg, int target_epsg) {
    return (PL2000_EPSG.count(source_epsg) && PUWG1965_EPSG.count(target_epsg)) ||
           (PUWG1965_EPSG.count(source_epsg) && PL2000_EPSG.count(target_epsg));
}

bool is_supported_puwg_1965_1992_pair(int source_epsg, int target_epsg) {
    return (PL1992_EPSG.count(source_epsg) && PUWG1965_EPSG.count(target_epsg)) ||
           (PUWG1965_EPSG.count(source_epsg) && PL1992_EPSG.count(target_epsg));
}

// Accepts loose spellings and returns one of the two constants. Run it before passing user text
// on: try_grid_transform does not recognise "pl-etrf89" as PL-ETRF89.
std::string normalize_pl2000_frame(const std::optional<std::string>& value) {
    if (!value) {
        return PL2000_FRAME_DEFAULT;
    }
    const std::string text(trim(*value));
    if (text.empty()) {
        return PL2000_FRAME_DEFAULT;
    }
    std::string key;
    key.reserve(text.size());
    for (const char c : text) {
        if (c == ' ') {
            continue;
        }
        // " pl_etrf 89 " becomes "PL-ETRF89" and, once the prefix is cut, "ETRF89". The unsigned
        // char cast is needed because toupper is undefined for negative values.
        key.push_back(c == '_' ? '-'
                               : static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    if (key.rfind("PL-", 0) == 0) {
        key.erase(0, 3);
    }
    if (key == "ETRF2000") {
        return PL2000_FRAME_ETRF2000;
    }
    if (key == "ETRF89") {
        return PL2000_FRAME_ETRF89;
    }
    // The message quotes the trimmed input, not the rewritten key.
    throw kal::ValueError(std::string("Nieznana rama ukladu PL-2000: '") + text + "'. Dozwolone: " +
                          PL2000_FRAME_ETRF2000 + " (domyslna) albo " + PL2000_FRAME_ETRF89 + ".");
}

} // namespace kal::sketchboard::grid_shift_tuning
