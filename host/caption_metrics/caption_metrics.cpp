#include "host/caption_metrics/caption_metrics.hpp"

#include <cstddef>
#include <memory>
#include <string>

#include "common/core/plugin.hpp"

namespace kal::host::caption_metrics {

Value shape_text(const std::string& text) {
    std::size_t code_points = 0;
    for (const char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0U) != 0x80U) {
            ++code_points;
        }
    }
    const double right = static_cast<double>(code_points) * ADVANCE;
    return Value::map({{"inkBounds", Value::list({Value(0.0), Value(0.0), Value(right), Value(1.0)})}});
}

std::shared_ptr<Api> register_standin() {
    auto api = std::make_shared<Api>();
    kal::plugin::Registry::instance().provide<Api>(MODULE_NAME, api);
    return api;
}

} // namespace kal::host::caption_metrics
