#include "conformance/shape_readers/shape_readers.hpp"

#include <cmath>
#include <string>

#include "common/core/errors.hpp"
#include "common/value/numbers.hpp"

namespace kal::conformance::shape_readers {

namespace {

bool is_space(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

double read_value(std::string_view token) {
    try {
        return kal::py::py_float(token);
    } catch (const kal::ValueError&) {
        throw kal::ValueError("Nieprawidlowa wspolrzedna w liscie polozen: '" + std::string(token) + "'");
    }
}

} // namespace

std::vector<Position> parse_pos_list(std::string_view text) {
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
        if (i > start) {
            values.push_back(read_value(text.substr(start, i - start)));
        }
    }
    std::vector<Position> result;
    result.reserve(values.size() / 2);
    for (std::size_t k = 0; k + 1 < values.size(); k += 2) {
        result.emplace_back(values[k], values[k + 1]);
    }
    return result;
}

} // namespace kal::conformance::shape_readers
