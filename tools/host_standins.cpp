#include "tools/commands.hpp"

namespace kal::tools {

void register_host_standins() {
    // Each host module's stand-in registers itself here as it lands.
}

} // namespace kal::tools
