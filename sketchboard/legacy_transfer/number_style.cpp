// Coordinate number style: a geometry taken from the new element is written
// the way the register wrote the geometry it replaces (the same count of
// decimals, trailing zeros kept or dropped alike), so that a changed object
// does not change the look of its coordinates.

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "common/core/errors.hpp"
#include "common/text/text.hpp"
#include "common/value/numbers.hpp"
#include "sketchboard/legacy_transfer/detail/internal.hpp"

namespace kal::sketchboard::legacy_transfer::detail {

namespace {

/// The most decimals a rewritten number may carry: beyond that the values
/// are not register coordinates, and the geometry is left as built.
constexpr int MAX_DECIMALS = 6;
constexpr double TOLERANCE = 1e-9;

bool is_coordinate_element(const xml::Element& element) {
    const std::string name = element.local_name();
    return name == "pos" || name == "posList" || name == "coordinates";
}

std::vector<xml::Element> coordinate_elements(const xml::Element& element) {
    std::vector<xml::Element> found;
    for (const auto& node : element.iter(xml::Nodes::elements)) {
        if (is_coordinate_element(node)) {
            found.push_back(node);
        }
    }
    return found;
}

/// Decimals of a source token: the characters after its first point.
int token_decimals(const std::string& token) {
    const auto point = token.find('.');
    if (point == std::string::npos) {
        return 0;
    }
    return static_cast<int>(text::code_point_len(std::string_view(token).substr(point + 1)));
}

bool fits(const std::vector<double>& values, int decimals) {
    return std::all_of(values.begin(), values.end(), [decimals](double value) {
        // A non-finite value never fits, so such a geometry stays as built.
        return std::isfinite(value) &&
               std::fabs(py::py_round(value, decimals) - value) <= TOLERANCE;
    });
}

/// In a trimmed style the fraction loses its trailing zeros, down to `fewest`.
std::string trim_fraction(const std::string& number, int fewest) {
    const auto point = number.find('.');
    if (point == std::string::npos) {
        return number;
    }
    std::string fraction = number.substr(point + 1);
    while (!fraction.empty() && fraction.back() == '0') {
        fraction.pop_back();
    }
    while (static_cast<int>(fraction.size()) < fewest) {
        fraction.push_back('0');
    }
    const std::string whole = number.substr(0, point);
    return fraction.empty() ? whole : whole + "." + fraction;
}

} // namespace

std::optional<NumberStyle> number_style(const xml::Element& element) {
    std::optional<NumberStyle> style;
    for (const auto& node : coordinate_elements(element)) {
        for (const auto& token : text::py_split(node.text_or_empty())) {
            if (token.find_first_of("eE") != std::string::npos) {
                return std::nullopt;
            }
            const int decimals = token_decimals(token);
            if (!style) {
                style = NumberStyle{decimals, decimals};
            } else {
                style->first = std::max(style->first, decimals);
                style->second = std::min(style->second, decimals);
            }
        }
    }
    return style;
}

void apply_number_style(const xml::Element& element, const NumberStyle& style) {
    const auto [most, fewest] = style;
    const bool trimmed = fewest < most;
    const auto collected = coordinate_elements(element);

    std::vector<std::vector<double>> values_per_element;
    std::vector<double> all_values;
    for (const auto& node : collected) {
        std::vector<double> values;
        for (const auto& token : text::py_split(node.text_or_empty())) {
            try {
                values.push_back(py::py_float(token));
            } catch (const ValueError&) {
                return; // not a number: the geometry stays as the new element has it
            }
        }
        all_values.insert(all_values.end(), values.begin(), values.end());
        values_per_element.push_back(std::move(values));
    }

    int needed = 0;
    while (!fits(all_values, needed)) {
        if (++needed > MAX_DECIMALS) {
            return;
        }
    }
    const int decimals = std::max(most, needed);

    // Every text is converted before any is written, so the geometry changes
    // as a whole or not at all.
    std::vector<std::string> texts;
    texts.reserve(collected.size());
    for (const auto& values : values_per_element) {
        std::vector<std::string> numbers;
        for (const double value : values) {
            std::string number = py::fixed(value, decimals);
            if (trimmed) {
                number = trim_fraction(number, fewest);
            }
            numbers.push_back(std::move(number));
        }
        texts.push_back(text::join(numbers, " "));
    }
    for (std::size_t index = 0; index < collected.size(); ++index) {
        collected[index].set_text(texts[index]);
    }
}

} // namespace kal::sketchboard::legacy_transfer::detail
