#pragma once

// Stand-in of the host's module `sketchboard.height_caption_sharing`: the
// sharing of elevation presentations between imported entities.  The host
// lets entities of co-located heights share one caption; this stand-in
// shares nothing and leaves the entities as they are.

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/sheet_items/sheet_items.hpp"

namespace kal::host::height_caption_sharing {

/// The name under which deliverables find this module.
inline constexpr const char* MODULE_NAME = "sketchboard.height_caption_sharing";

using EntityList = std::vector<sheet_items::EntityPtr>;
/// The local ids (or gml:ids) of the objects with an end of version or of object.
using HistoricalIds = std::set<std::string>;

/// `share_imported_height_presentations`: acts on the entities in place.
void share_imported_height_presentations(EntityList& entities, const HistoricalIds& historical_ids);

/// The module object registered under MODULE_NAME; a test may blank or
/// replace the function.
struct Api {
    std::function<void(EntityList&, const HistoricalIds&)> share_imported_height_presentations =
        height_caption_sharing::share_imported_height_presentations;
};

/// Registers (or replaces) the stand-in under MODULE_NAME and returns it.
std::shared_ptr<Api> register_standin();

} // namespace kal::host::height_caption_sharing
