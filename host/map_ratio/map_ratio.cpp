#include "host/map_ratio/map_ratio.hpp"

#include <memory>

#include "common/core/plugin.hpp"

namespace kal::host::map_ratio {

std::shared_ptr<Api> register_standin() {
    auto api = std::make_shared<Api>();
    kal::plugin::Registry::instance().provide<Api>(MODULE_NAME, api);
    return api;
}

} // namespace kal::host::map_ratio
