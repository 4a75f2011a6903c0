/*
 * Registers an Api whose default function leaves the entities untouched. Each registration makes a
 * new Api, so a function replaced on an earlier one does not carry over.
 */
#include "host/height_caption_sharing/height_caption_sharing.hpp"

#include <memory>

#include "common/core/plugin.hpp"

namespace kal::host::height_caption_sharing {

void share_imported_height_presentations(EntityList& /*entities*/,
                                         const HistoricalIds& /*historical_ids*/) {}

std::shared_ptr<Api> register_standin() {
    auto api = std::make_shared<Api>();
    kal::plugin::Registry::instance().provide<Api>(MODULE_NAME, api);
    return api;
}

} // namespace kal::host::height_caption_sharing
