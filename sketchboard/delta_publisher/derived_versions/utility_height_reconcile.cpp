// The module's own reconciliation of replaced utility elevation points: the
// same rules as the host's utility_height_merge, whose operation the export
// calls in its place.

#include <tuple>

#include "host/utility_height_merge/utility_height_merge.hpp"
#include "sketchboard/delta_publisher/derived_versions/detail/derived_versions.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"

namespace kal::sketchboard::delta_publisher::detail {

std::tuple<EntityList, std::vector<std::string>, std::vector<std::string>>
reconcile_gesut_rzedna_replacements(const EntityList& entities) {
    return kal::host::utility_height_merge::reconcile_gesut_rzedna_replacements(entities);
}

} // namespace kal::sketchboard::delta_publisher::detail
