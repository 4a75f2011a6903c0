/*
 * Checks that load binds the registered host modules and throws ImportError once one is removed,
 * then recovers through ensure_loaded after it is registered again.
 */
#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "dossier_core/dossier_core.hpp"
#include "dossier_core/internal.hpp"

namespace {

namespace dc = kal::dossier_core;

TEST(DossierLoad, BindsTheHostModulesAndFailsWithoutOne) {
    kal::host::landuse_ordering::register_standin();
    kal::host::coordinate_rounding::register_standin();
    kal::host::shape_builders::register_standin();
    dc::unload_for_tests();
    dc::load();
    EXPECT_NE(dc::detail::bound().shape_builders, nullptr);

    kal::plugin::Registry::instance().remove(kal::host::shape_builders::MODULE_NAME);
    // Unloading first makes load bind anew instead of keeping the pointers from the earlier load.
    dc::unload_for_tests();
    EXPECT_THROW(dc::load(), kal::ImportError);
    kal::host::shape_builders::register_standin();
    dc::ensure_loaded();
    EXPECT_NE(dc::detail::bound().shape_builders, nullptr);
    dc::unload_for_tests();
}

} // namespace
