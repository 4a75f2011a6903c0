/*
 * Answers each style query with a constant, whatever the code, and publishes an Api whose members
 * default to these three functions in the plugin registry.
 */
#include "host/topo_symbology/topo_symbology.hpp"

#include <memory>
#include <string>

#include "common/core/plugin.hpp"

namespace kal::host::topo_symbology {

int get_dxf_color_aci(const std::string&) { return 7; }

std::string get_dxf_linetype(const std::string&) { return "CONTINUOUS"; }

int get_dxf_lineweight(const std::string&) { return -1; }

std::shared_ptr<Api> register_standin() {
    auto api = std::make_shared<Api>();
    kal::plugin::Registry::instance().provide<Api>(MODULE_NAME, api);
    return api;
}

} // namespace kal::host::topo_symbology
