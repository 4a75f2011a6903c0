// The attribute comparison of the point pairing window.

#include "host/point_pairing_window/point_pairing_window.hpp"

#include <string>

#include "common/core/plugin.hpp"
#include "common/value/py.hpp"

namespace kal::host::point_pairing_window {

namespace {

std::string attribute_text(const kal::Value& record, const char* name) {
    if (!record.is_map()) {
        return "";
    }
    const std::string text = kal::py::trimmed_text(record.get_or(name));
    return text == "-" ? std::string() : text;
}

} // namespace

kal::Value get_zmienione_atrybuty(const kal::Value& punkt_bazowy, const kal::Value& punkt_nowy) {
    kal::Value changed = kal::Value::list();
    for (const char* name : COMPARED_ATTRIBUTES) {
        if (attribute_text(punkt_bazowy, name) != attribute_text(punkt_nowy, name)) {
            changed.push_back(kal::Value(name));
        }
    }
    return changed;
}

std::shared_ptr<Api> register_standin() {
    auto api = std::make_shared<Api>();
    kal::plugin::Registry::instance().provide<Api>(MODULE_NAME, api);
    return api;
}

} // namespace kal::host::point_pairing_window
