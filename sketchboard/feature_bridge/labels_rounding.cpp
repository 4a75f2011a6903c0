// The short label of planned utility objects and the decimal rounding of
// label values.

#include <cctype>
#include <string>

#include "common/value/decimal.hpp"
#include "common/value/value.hpp"
#include "sketchboard/feature_bridge/feature_bridge.hpp"

namespace kal::sketchboard::feature_bridge {

namespace {

bool empty_value(const kal::Value* value) {
    if (value == nullptr || value->is_none()) {
        return true;
    }
    if (value->is_str()) {
        return value->as_str().empty();
    }
    if (value->is_sequence()) {
        return value->elements().empty();
    }
    return false;
}

const kal::Value* lookup(const kal::Value& attrs, const char* key) {
    return attrs.is_map() ? attrs.find(key) : nullptr;
}

char network_letter_of(const kal::Value* value) {
    if (value == nullptr || !value->is_str()) {
        return '\0';
    }
    const std::string& text = value->as_str();
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    if (i == text.size()) {
        return '\0';
    }
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
    for (const char letter : {'w', 'k', 'e', 'g', 'c', 't', 's', 'x'}) {
        if (c == letter) {
            return c;
        }
    }
    return '\0';
}

char code_letter(const std::string& code) {
    if (code.size() < 3) {
        return '\0';
    }
    switch (std::toupper(static_cast<unsigned char>(code[2]))) {
    case 'W':
        return 'w';
    case 'K':
        return 'k';
    case 'E':
        return 'e';
    case 'G':
        return 'g';
    case 'C':
        return 'c';
    case 'T':
        return 't';
    case 'S':
        return 's';
    case 'N':
        return 'x';
    default:
        return '\0';
    }
}

} // namespace

std::string _projected_gesut_label(const std::string& code, const kal::Value& attrs) {
    const kal::Value* value = lookup(attrs, "rodzaj_sieci");
    if (empty_value(value)) {
        value = lookup(attrs, "rodzajSieci");
    }
    if (empty_value(value)) {
        value = lookup(attrs, "_rodzaje_sieci");
        if (empty_value(value)) {
            value = lookup(attrs, "rodzaje_sieci");
        }
        if (value != nullptr && value->is_sequence() && !value->elements().empty()) {
            value = &value->elements().front();
        }
    }
    char letter = network_letter_of(value);
    if (letter == '\0') {
        letter = code_letter(code);
    }
    std::string label = "proj.";
    if (letter != '\0') {
        label += letter;
    }
    return label;
}

double _geo_round(const kal::Value& value, double precision) {
    const kal::dec::Decimal number = value.is_str()
                                         ? kal::dec::Decimal::parse(value.as_str())
                                         : kal::dec::Decimal::from_double_repr(value.as_float());
    if (precision == 1.0) {
        return number.quantize(kal::dec::Decimal::parse("0.1")).to_double();
    }
    if (precision == 2.0) {
        return number.quantize(kal::dec::Decimal::parse("0.01")).to_double();
    }
    return number.to_double();
}

} // namespace kal::sketchboard::feature_bridge
