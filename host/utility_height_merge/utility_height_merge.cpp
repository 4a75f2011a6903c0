#include "host/utility_height_merge/utility_height_merge.hpp"

#include <memory>

#include "common/core/plugin.hpp"

namespace kal::host::utility_height_merge {

Reconciled reconcile_gesut_rzedna_replacements(const std::vector<sheet_items::EntityPtr>& entities) {
    return {entities, {}, {}};
}

std::shared_ptr<Api> register_standin() {
    auto api = std::make_shared<Api>();
    kal::plugin::Registry::instance().provide<Api>(MODULE_NAME, api);
    return api;
}

} // namespace kal::host::utility_height_merge
