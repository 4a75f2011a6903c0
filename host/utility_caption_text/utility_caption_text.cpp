/*
 * Builds the label from two halves, diameter and material, each read from the first of two
 * attribute keys that holds a usable text. The diameter is rewritten as a number where it can be
 * read as one. An empty text stands for a missing half, and the joining step relies on that.
 */
#include "host/utility_caption_text/utility_caption_text.hpp"

#include <cmath>
#include <memory>
#include <string>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"

namespace kal::host::utility_caption_text {

namespace {

// Expects a map, which the caller has checked. An empty text or "None" under the first key does
// not end the search; the second key is still tried.
std::string first_text(const Value& attrs, const char* first, const char* second) {
    for (const char* key : {first, second}) {
        const Value* value = attrs.find(key);
        if (value != nullptr) {
            const std::string text = kal::py::trimmed_text(*value);
            if (!text.empty() && text != "None") {
                return text;
            }
        }
    }
    return "";
}

std::string diameter_text(const std::string& raw) {
    std::string text = raw;
    for (auto& c : text) {
        if (c == ',') {
            c = '.';
        }
    }
    try {
        const double number = kal::py::py_float(text);
        // The limit keeps the cast within the range of long long. "100.0" becomes "100", while
        // 12.5 and whole numbers from 1e15 on go to the branch below.
        if (std::isfinite(number) && number == std::floor(number) && std::fabs(number) < 1e15) {
            return std::to_string(static_cast<long long>(number));
        }
        if (std::isfinite(number)) {
            return kal::py::py_repr_float(number);
        }
    } catch (const kal::ValueError&) {
        // A text that is no number is shown as it is given.
    }
    // Infinities and NaN end here too. The untouched input is returned, so "1,2,3" keeps its
    // commas.
    return raw;
}

} // namespace

std::string gesut_label_text(const std::string& /*code*/, const Value& attrs,
                             const std::optional<std::string>& /*geometry*/) {
    if (!attrs.is_map()) {
        return "";
    }
    const std::string diameter = first_text(attrs, "srednica", "srednica_nominalna");
    const std::string material = first_text(attrs, "material", "rodzaj_materialu");
    std::string label;
    if (!diameter.empty()) {
        label = "DN " + diameter_text(diameter);
    }
    if (!material.empty()) {
        label += (label.empty() ? "" : " ") + material;
    }
    return label;
}

std::shared_ptr<Api> register_standin() {
    auto api = std::make_shared<Api>();
    kal::plugin::Registry::instance().provide<Api>(MODULE_NAME, api);
    return api;
}

} // namespace kal::host::utility_caption_text
