#include "tools/commands.hpp"

#include "host/config/config.hpp"
#include "host/coordinate_rounding/coordinate_rounding.hpp"
#include "host/feature_code_tables/feature_code_tables.hpp"
#include "host/register_features/register_features.hpp"
#include "host/schema_gate/schema_gate.hpp"
#include "host/sheet_items/sheet_items.hpp"

namespace kal::tools {

void register_host_standins() {
    // Each host module's stand-in registers itself here as it lands.
    host::schema_gate::register_standin();
    host::register_features::register_standin();
    host::sheet_items::register_standin();
    host::coordinate_rounding::register_standin();
    host::config::register_standin();
    host::feature_code_tables::register_standin();
}

} // namespace kal::tools
