// Loading of the module: the bindings to the host modules, in their order.

#include <optional>
#include <utility>

#include "common/core/plugin.hpp"
#include "dossier_core/dossier_core.hpp"
#include "dossier_core/internal.hpp"

namespace kal::dossier_core {

namespace detail {

namespace {

std::optional<Bindings> g_bindings;

} // namespace

const Bindings& bound() {
    ensure_loaded();
    return *g_bindings;
}

} // namespace detail

void load() {
    detail::g_bindings.reset();
    detail::Bindings b;
    b.coordinate_rounding =
        kal::plugin::require_module<kal::host::coordinate_rounding::Api>(kal::host::coordinate_rounding::MODULE_NAME);
    b.shape_builders = kal::plugin::require_module<kal::host::shape_builders::Api>(kal::host::shape_builders::MODULE_NAME);
    detail::g_bindings = std::move(b);
}

void ensure_loaded() {
    if (!detail::g_bindings) {
        load();
    }
}

void unload_for_tests() {
    detail::g_bindings.reset();
}

} // namespace kal::dossier_core
