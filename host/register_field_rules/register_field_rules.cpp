// Network kinds and equal-height findings of utility objects.

#include "host/register_field_rules/register_field_rules.hpp"

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/text/text.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"

namespace kal::host::register_field_rules {

namespace {

// Largest difference at which two heights still count as equal: 100.0 and 100.0004 do, 100.0 and
// 100.01 do not.
constexpr double kEqualHeightTolerance = 0.0005;

// Reads a height from a number or a text, and gives nothing for a missing key, None, a boolean or
// any other type. Booleans are turned away before the number test, so True cannot pass as a height
// of 1.
std::optional<double> height_of(const kal::Value* value) {
    if (!value || value->is_none() || value->is_bool()) {
        return std::nullopt;
    }
    if (value->is_number()) {
        return value->as_float();
    }
    if (!value->is_str()) {
        return std::nullopt;
    }
    try {
        kal::py::FloatOptions options;
        options.comma_as_point = true;
        const double number = kal::py::py_float(value->as_str(), options);
        // A text that parses to an infinity or NaN is no usable height and is treated like
        // unreadable text.
        return std::isfinite(number) ? std::optional<double>(number) : std::nullopt;
    } catch (const kal::ValueError&) {
        return std::nullopt;
    }
}

// Strips before comparing, so " k " and "k" are one item. The first occurrence keeps its place,
// which leaves the result in reading order.
void add_item(kal::Value& result, const std::string& raw) {
    const std::string item = kal::text::py_strip(raw);
    if (!item.empty() && !result.includes(kal::Value(item))) {
        result.push_back(kal::Value(item));
    }
}

// Passes each call on to the free function or constant of the same name. The namespace qualifier
// is needed: inside the class the bare name finds the member itself, so a function would call
// itself without end.
class Standin final : public Api {
public:
    const std::vector<std::string>& GESUT_NETWORK_ATTRIBUTE_KEYS() const override {
        return register_field_rules::GESUT_NETWORK_ATTRIBUTE_KEYS();
    }
    std::string RZEDNA_ROWNA_RZEDNA_DOLU() const override {
        return register_field_rules::RZEDNA_ROWNA_RZEDNA_DOLU;
    }
    kal::Value gesut_network_values(const kal::Value& attributes) const override {
        return register_field_rules::gesut_network_values(attributes);
    }
    kal::Value gesut_equal_single_and_bottom(const kal::Value& attributes) const override {
        return register_field_rules::gesut_equal_single_and_bottom(attributes);
    }
    std::string gesut_equal_heights_message(const kal::Value& attributes, const kal::Value& finding,
                                            const std::string& local_id) const override {
        return register_field_rules::gesut_equal_heights_message(attributes, finding, local_id);
    }
};

} // namespace

const std::vector<std::string>& GESUT_NETWORK_ATTRIBUTE_KEYS() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const std::vector<std::string> keys = {"_rodzaje_sieci", "rodzaje_sieci", "rodzaj_sieci",
                                                  "rodzajSieci"};
    return keys;
}

kal::Value gesut_network_values(const kal::Value& attributes) {
    kal::Value result = kal::Value::list();
    if (!attributes.is_map()) {
        return result;
    }
    for (const auto& key : GESUT_NETWORK_ATTRIBUTE_KEYS()) {
        const kal::Value* value = attributes.find(key);
        if (!value || !kal::py::truthy(*value)) {
            continue;
        }
        if (value->is_sequence() || value->is_set()) {
            for (const auto& item : value->elements()) {
                // A None item is skipped here because py_str would turn it into the text "None",
                // which would pass as a network kind.
                if (!item.is_none()) {
                    add_item(result, kal::py::py_str(item));
                }
            }
        } else {
            std::string text = kal::py::py_str(*value);
            // Every separator becomes a line break, so one split is enough. "w; k,\ne" turns into
            // "w", " k", "" and "e"; add_item strips the second and drops the empty one.
            for (const char* separator : {";", ",", "\r", "\n"}) {
                text = kal::text::replace_all(text, separator, "\n");
            }
            for (const auto& part : kal::text::py_split(text, "\n")) {
                add_item(result, part);
            }
        }
        // A key wins only if it yielded an item. A text such as " ; " is truthy but leaves the
        // result empty, so the next key is still tried.
        if (!result.empty()) {
            break;
        }
    }
    return result;
}

kal::Value gesut_equal_single_and_bottom(const kal::Value& attributes) {
    if (!attributes.is_map()) {
        return {};
    }
    const auto single = height_of(attributes.find("rzedna"));
    const auto bottom = height_of(attributes.find("rzedna_dolu"));
    if (!single || !bottom || std::fabs(*single - *bottom) > kEqualHeightTolerance) {
        return {};
    }
    // The finding carries the parsed numbers, not the original values: the text "100,0004" comes
    // back as the number 100.0004.
    return kal::Value::map({{"rzedna", kal::Value(*single)}, {"rzedna_dolu", kal::Value(*bottom)}});
}

std::string gesut_equal_heights_message(const kal::Value& /*attributes*/, const kal::Value& finding,
                                        const std::string& local_id) {
    // Gives "?" when the finding is not a map or lacks the key, so the message can be built even
    // without a proper finding.
    const auto text = [&](const char* key) {
        const kal::Value* value = finding.is_map() ? finding.find(key) : nullptr;
        return value ? kal::py::py_str(*value) : std::string("?");
    };
    return "GESUT: rzedna " + local_id + " ma rzedna pojedyncza " + text("rzedna") +
           " rowna rzednej dolu " + text("rzedna_dolu") +
           "; sprawdz, czy obie wartosci sa potrzebne.";
}

void register_standin() {
    // Standin is local to this file, so callers reach it only through the Api interface.
    kal::plugin::Registry::instance().provide<Api>(MODULE_NAME, std::make_shared<Standin>());
}

} // namespace kal::host::register_field_rules
