// Multipoint groups of older projects.

#include <map>
#include <string>
#include <vector>

#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "host/scatter_set_rules/scatter_set_rules.hpp"

namespace kal::host::scatter_set_rules {

namespace {

constexpr const char* kGroupAttr = "_multipoint_group_id";

} // namespace

EntityList normalize_legacy_multipoints(const EntityList& entities, bool /*strict*/) {
    return entities;
}

std::vector<std::string> incomplete_multipoint_ids(const EntityList& entities) {
    std::vector<std::string> order;
    std::map<std::string, int> members;
    for (const auto& ent : entities) {
        // Null entities and entities whose attributes are not a map belong to no group and are
        // passed over.
        if (!ent || !ent->gml_attributes.is_map()) {
            continue;
        }
        // Trimming makes " C " and "C" the same group, and an id of blanks alone counts as none.
        const std::string group =
            kal::text::py_strip(kal::py::text_or_empty(ent->gml_attributes.get_or(kGroupAttr)));
        if (group.empty()) {
            continue;
        }
        // The map starts a new id at 0, so only its first member adds it to the order; the map
        // itself would sort the ids. For B, A, A, C the counts are 1, 2, 1 and the result is B, C.
        if (members[group]++ == 0) {
            order.push_back(group);
        }
    }
    std::vector<std::string> incomplete;
    for (const auto& group : order) {
        if (members[group] < 2) {
            incomplete.push_back(group);
        }
    }
    return incomplete;
}

} // namespace kal::host::scatter_set_rules
