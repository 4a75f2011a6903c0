#include "host/config/config.hpp"

#include <memory>
#include <utility>

#include "common/core/plugin.hpp"

namespace kal::host::config {

void register_standin(Settings settings) {
    kal::plugin::Registry::instance().provide<Api>(
        MODULE_NAME, std::make_shared<StandinConfig>(std::move(settings)));
}

} // namespace kal::host::config
