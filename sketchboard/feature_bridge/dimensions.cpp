// Pipe dimensions of utility objects, read from their free-form attribute
// values ("110", "2x1,5", "DN 110 mm").

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "common/core/errors.hpp"
#include "common/text/re.hpp"
#include "common/text/text.hpp"
#include "common/value/decimal.hpp"
#include "common/value/py.hpp"
#include "sketchboard/feature_bridge/feature_bridge.hpp"

namespace kal::sketchboard::feature_bridge {

namespace {

// Turns loosely typed attribute values into positive numbers and reduces them to the largest one.
// Both lookups walk this key list and feed one shared vector through the collect helpers, which
// parse each value found. Since only the maximum is returned, the order of the keys and a value
// read twice change nothing.
constexpr const char* kDimensionAttrs[] = {"srednica",       "wymiar_pionowy", "wymiar_poprzeczny",
                                           "wymiar_poziomy", "wymiarPionowy",  "wymiarPoziomy"};

// Sign, letters and unit stay outside the token, so "2x1,5" yields "2" and "1,5", and "DN 110 mm"
// yields "110".
const kal::re::Regex& number_token() {
    static const kal::re::Regex pattern(R"(\d+(?:[,.]\d+)?)");
    return pattern;
}

void collect(const kal::Value& value, std::vector<double>& out) {
    const std::vector<double> numbers = GmlFileImporter::_parse_dimension_mm(value);
    out.insert(out.end(), numbers.begin(), numbers.end());
}

// The empty check must come first, because max_element would return the end iterator, which cannot
// be dereferenced.
std::optional<double> largest(const std::vector<double>& numbers) {
    if (numbers.empty()) {
        return std::nullopt;
    }
    return *std::max_element(numbers.begin(), numbers.end());
}

void collect_from_map(const kal::Value& attrs, const char* key, std::vector<double>& out) {
    if (!attrs.is_map()) {
        return;
    }
    if (const kal::Value* value = attrs.find(key)) {
        collect(*value, out);
    }
}

} // namespace

std::vector<double> GmlFileImporter::_parse_dimension_mm(const kal::Value& value) {
    std::vector<double> result;
    if (value.is_none()) {
        return result;
    }
    if (value.is_bool() || value.is_int() || value.is_float()) {
        const double number = value.as_float();
        // Zero and negative numbers are dropped, and so is NaN, for which the comparison is false.
        if (number > 0.0) {
            result.push_back(number);
        }
        return result;
    }
    const std::string text = kal::text::py_strip(kal::py::py_str(value));
    if (text.empty()) {
        return result;
    }
    for (const auto& match : number_token().finditer(text)) {
        std::string token = match.group(0).value_or("");
        // A decimal comma becomes a point before parsing: "1,5" is read as 1.5.
        std::replace(token.begin(), token.end(), ',', '.');
        double number = 0.0;
        try {
            number = kal::dec::Decimal::parse(token).to_double();
        } catch (const kal::Error&) {
            // A token that is not a number is passed over; the others still count.
            continue;
        }
        if (number > 0.0) {
            result.push_back(number);
        }
    }
    return result;
}

std::optional<double>
GmlFileImporter::_get_gesut_dimension_mm(const kal::host::register_features::GMLObject& obj) const {
    // Attributes may be absent, but any other non-map value throws here, whereas the overload
    // taking a map alone returns nothing for it.
    if (!obj.attributes.is_none() && !obj.attributes.is_map()) {
        throw kal::TypeError("atrybuty obiektu nie sa slownikiem");
    }
    std::vector<double> numbers;
    for (const char* key : kDimensionAttrs) {
        // The object's field and the attribute of the same name both count; neither hides the
        // other. A field of 110 and an attribute of "160" give 160.
        if (const std::optional<kal::Value> field = obj.get_field(key)) {
            collect(*field, numbers);
        }
        collect_from_map(obj.attributes, key, numbers);
    }
    return largest(numbers);
}

std::optional<double> GmlFileImporter::_get_gesut_dimension_mm(const kal::Value& attrs) const {
    std::vector<double> numbers;
    for (const char* key : kDimensionAttrs) {
        collect_from_map(attrs, key, numbers);
    }
    return largest(numbers);
}

} // namespace kal::sketchboard::feature_bridge
