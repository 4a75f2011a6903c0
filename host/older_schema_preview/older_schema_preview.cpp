/*
 * Answers without reading its arguments: no path has markers and each preview is an empty list
 * with total 0; register_standin publishes both answers through a fresh Api.
 */
#include "host/older_schema_preview/older_schema_preview.hpp"

#include <memory>

#include "common/core/plugin.hpp"

namespace kal::host::older_schema_preview {

bool has_model_2015_markers(const std::string& /*path*/) { return false; }

Preview build_model_2015_background(const std::string& /*path*/, int /*drawing_scale*/) {
    return {EntityList{}, kal::Value::map({{"total", kal::Value(0)}})};
}

std::shared_ptr<Api> register_standin() {
    auto api = std::make_shared<Api>();
    kal::plugin::Registry::instance().provide<Api>(MODULE_NAME, api);
    return api;
}

} // namespace kal::host::older_schema_preview
