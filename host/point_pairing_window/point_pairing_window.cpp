/*
 * Delegates the comparison of two point records to the dossier core and passes on only the names
 * of the changed attributes; registration publishes that function in a module object under
 * MODULE_NAME.
 */
#include "host/point_pairing_window/point_pairing_window.hpp"

#include "common/core/plugin.hpp"
#include "dossier_core/point_attributes.hpp"

namespace kal::host::point_pairing_window {

std::vector<std::string> get_zmienione_atrybuty(const kal::Value& pkt_baz, const kal::Value& pkt_pula) {
    return kal::dossier_core::detail::porownaj_punkt_wzde(&pkt_baz, pkt_pula).zmienione_atrybuty;
}

std::shared_ptr<Api> register_standin() {
    auto api = std::make_shared<Api>();
    api->get_zmienione_atrybuty = &get_zmienione_atrybuty;
    kal::plugin::Registry::instance().provide(MODULE_NAME, api);
    return api;
}

} // namespace kal::host::point_pairing_window
