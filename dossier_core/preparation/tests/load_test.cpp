#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/sys/fs.hpp"
#include "dossier_core/detail/host_bindings.hpp"
#include "dossier_core/dossier_core.hpp"

namespace {

namespace dc = kal::dossier_core;

TEST(DossierLoad, BindsTheHostModulesAndFailsWithoutOne) {
    kal::host::database::register_standin();
    kal::host::landuse_ordering::register_standin();
    kal::host::coordinate_rounding::register_standin();
    kal::host::shape_builders::register_standin();
    kal::host::teryt::register_standin();
    kal::host::admin_boundary_checks::register_standin();
    dc::unload_for_tests();
    dc::load();
    EXPECT_NE(dc::detail::bound().shape_builders, nullptr);

    kal::plugin::Registry::instance().remove(kal::host::shape_builders::MODULE_NAME);
    dc::unload_for_tests();
    EXPECT_THROW(dc::load(), kal::ImportError);
    kal::host::shape_builders::register_standin();
    dc::ensure_loaded();
    EXPECT_NE(dc::detail::bound().shape_builders, nullptr);
    dc::unload_for_tests();
}

TEST(DossierLoad, WithoutTheDatabaseOrOneOfItsNamesNothingLoads) {
    kal::host::landuse_ordering::register_standin();
    kal::host::coordinate_rounding::register_standin();
    kal::host::shape_builders::register_standin();
    kal::host::teryt::register_standin();
    kal::host::admin_boundary_checks::register_standin();
    kal::plugin::Registry::instance().remove(kal::host::database::MODULE_NAME);
    dc::unload_for_tests();
    EXPECT_THROW(dc::load(), kal::ImportError);
    // No name of the module is usable: each loads first and fails alike.
    EXPECT_THROW(dc::SZABLONY_DIR(), kal::ImportError);

    auto api = kal::host::database::register_standin();
    api->bez_ciezkich_kolumn_projektu = nullptr;
    dc::unload_for_tests();
    try {
        dc::load();
        ADD_FAILURE() << "loaded without bez_ciezkich_kolumn_projektu";
    } catch (const kal::ImportError& error) {
        EXPECT_STREQ(error.what(),
                     "cannot import name 'bez_ciezkich_kolumn_projektu' from 'database'");
    }

    // The coordinate texts come from the host's rounding module alone.
    kal::host::database::register_standin();
    auto rounding = kal::host::coordinate_rounding::register_standin();
    rounding->format_coordinate = nullptr;
    dc::unload_for_tests();
    try {
        dc::load();
        ADD_FAILURE() << "loaded without format_coordinate";
    } catch (const kal::ImportError& error) {
        EXPECT_STREQ(
            error.what(),
            "cannot import name 'format_coordinate' from 'sketchboard.coordinate_rounding'");
    }
    kal::host::coordinate_rounding::register_standin();

    kal::host::database::register_standin();
    dc::unload_for_tests();
    dc::load();
    EXPECT_NE(dc::detail::bound().database, nullptr);
    EXPECT_EQ(dc::SZABLONY_DIR().filename(), "operat");
    EXPECT_EQ(dc::SZABLONY_DIR().parent_path().filename(), "szablony");
    EXPECT_EQ(dc::SZABLONY_DIR().parent_path().parent_path(), kal::fs::module_dir(dc::MODULE_NAME));
    dc::unload_for_tests();
}

} // namespace

namespace {

TEST(DossierLoad, TheTwoErrorKindsKeepTheirBaseKindsAndMessages) {
    const kal::dossier_core::ProjectDocumentStorageError storage("Projekt nie ma folderu");
    const kal::dossier_core::BrakMapyPorownaniaDlaMdcpError no_map("Brak mapy porównania");
    EXPECT_NE(dynamic_cast<const kal::RuntimeError*>(&storage), nullptr);
    EXPECT_NE(dynamic_cast<const kal::ValueError*>(&no_map), nullptr);
    EXPECT_STREQ(storage.what(), "Projekt nie ma folderu");
    EXPECT_STREQ(no_map.what(), "Brak mapy porównania");
}

} // namespace
