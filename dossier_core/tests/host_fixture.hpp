#pragma once

// Registers the host stand-ins that dossier_core binds and loads the module
// afresh.

#include "common/core/plugin.hpp"
#include "dossier_core/dossier_core.hpp"
#include "host/coordinate_rounding/coordinate_rounding.hpp"
#include "host/shape_builders/shape_builders.hpp"

namespace host_fixture {

inline void register_standard_hosts() {
    kal::host::coordinate_rounding::register_standin();
    kal::host::shape_builders::register_standin();
}

inline void load_with_standard_hosts() {
    register_standard_hosts();
    kal::dossier_core::unload_for_tests();
    kal::dossier_core::load();
}

} // namespace host_fixture
