// The change count per register over the drawing entities.

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/core/plugin.hpp"
#include "common/text/text.hpp"
#include "host/feature_code_tables/feature_code_tables.hpp"
#include "operat/ledger_schema_outline/ledger_schema_outline.hpp"

namespace kal::operat::ledger_schema_outline {

Value bazy_ze_zmianami(const EntityList& entities) {
    namespace fct = kal::host::feature_code_tables;
    const auto tables = kal::plugin::require_module<fct::Api>(fct::MODULE_NAME);
    const auto& code_to_baza = tables->CODE_TO_BAZA();
    std::vector<std::pair<std::string, std::set<std::string>>> registers;
    for (std::size_t position = 0; position < entities.size(); ++position) {
        const auto& entity = *entities[position];
        if (entity.gml_status != "new" && entity.gml_status != "modified" &&
            entity.gml_status != "deleted") {
            continue;
        }
        const auto found = code_to_baza.find(entity.gml_code);
        if (found == code_to_baza.end() || entity.is_decoration) {
            continue;
        }
        // Upper-cased here, unlike the planner's exact test of the entity view.
        const std::string type = kal::text::upper(entity.entity_type);
        if (type == "TEXT" || type == "MTEXT") {
            continue;
        }
        const std::string identity =
            entity.gml_local_id.empty() ? "#" + std::to_string(position) : entity.gml_local_id;
        auto slot = registers.begin();
        while (slot != registers.end() && slot->first != found->second) {
            ++slot;
        }
        if (slot == registers.end()) {
            registers.emplace_back(found->second, std::set<std::string>{});
            slot = registers.end() - 1;
        }
        slot->second.insert(identity);
    }
    Value counts = Value::map();
    for (const auto& [name, identities] : registers) {
        counts.set(name, Value(static_cast<std::int64_t>(identities.size())));
    }
    return counts;
}

} // namespace kal::operat::ledger_schema_outline
