/*
 * Provides three operations that do nothing and registers them as one module object, so that
 * callers find the module and their objects and maps stay unchanged.
 */
#include "host/intake_stamps/intake_stamps.hpp"

#include <memory>

#include "common/core/plugin.hpp"

namespace kal::host::intake_stamps {

void resolve_operat_acceptance_dates(Objects&) {}

void resolve_egib_operat_display(Objects&) {}

void copy_resolved_acceptance_metadata(const kal::Value&, kal::Value&) {}

std::shared_ptr<Api> register_standin() {
    auto api = std::make_shared<Api>();
    kal::plugin::Registry::instance().provide<Api>(MODULE_NAME, api);
    return api;
}

} // namespace kal::host::intake_stamps
