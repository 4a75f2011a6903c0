/*
 * Each registration builds a fresh Api and shares it between the plugin registry and the caller.
 */
#include "host/admin_boundary_checks/admin_boundary_checks.hpp"

#include "common/core/plugin.hpp"

namespace kal::host::admin_boundary_checks {

std::shared_ptr<Api> register_standin() {
    auto api = std::make_shared<Api>();
    kal::plugin::Registry::instance().provide(MODULE_NAME, api);
    return api;
}

} // namespace kal::host::admin_boundary_checks
