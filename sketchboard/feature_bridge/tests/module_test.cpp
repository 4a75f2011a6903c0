/*
 * Checks what loading the bridge demands of the host modules and what it takes from them. Each
 * failure case breaks one module or one name, reads the error text through load_error, and
 * registers the host again before the next, so that exactly one thing is absent at a time. The
 * last test shows that the default scale is fixed by the load and not looked up later.
 */
#include <string>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "sketchboard/feature_bridge/tests/fixture.hpp"

namespace fb = kal::sketchboard::feature_bridge;
using fb::testing::BridgeTest;

namespace {

// An empty result means the load succeeded. Exceptions other than ImportError pass through and
// fail the test.
std::string load_error() {
    try {
        fb::load();
    } catch (const kal::ImportError& e) {
        return e.what();
    }
    return "";
}

} // namespace

TEST_F(BridgeTest, LoadsWithEveryModuleAndRecordsTheGeometryLibrary) {
    EXPECT_NO_THROW(fb::load());
    EXPECT_TRUE(fb::geometry_available());
    EXPECT_EQ(fb::default_drawing_scale(), 500);
}

TEST_F(BridgeTest, AMissingModuleOfTheRequiredStepsFailsTheLoad) {
    for (const char* module :
         {"sketchboard.sheet_items", "sketchboard.register_features", "sketchboard.intake_stamps",
          "sketchboard.topo_symbology", "sketchboard.map_ratio", "sketchboard.fill_void_cleanup",
          "sketchboard.polygon_holes", "sketchboard.coordinate_rounding",
          "sketchboard.arc_vertices"}) {
        // Restores the module removed in the previous round; otherwise the error could name that
        // one instead.
        fb::testing::register_host();
        kal::plugin::Registry::instance().remove(module);
        EXPECT_EQ(load_error(), std::string("No module named '") + module + "'") << module;
    }
}

TEST_F(BridgeTest, AMissingNameOfTheRequiredStepsFailsTheLoad) {
    // A listed name counts as absent once it is erased from the module's set of names.
    kal::host::sheet_items::register_standin()->names.erase("DxfEntity");
    EXPECT_EQ(load_error(), "cannot import name 'DxfEntity' from 'sketchboard.sheet_items'");

    fb::testing::register_host();
    kal::host::register_features::register_standin()->names.erase("OT_Rzedna");
    EXPECT_EQ(load_error(), "cannot import name 'OT_Rzedna' from 'sketchboard.register_features'");

    fb::testing::register_host();
    // For a function, a null entry counts as an absent name.
    kal::host::map_ratio::register_standin()->symbol_scale_factor = nullptr;
    EXPECT_EQ(load_error(),
              "cannot import name 'symbol_scale_factor' from 'sketchboard.map_ratio'");

    fb::testing::register_host();
    // A scale of 0 is treated like a name that is not there, so the load ends with an import error
    // and not with a zero scale.
    kal::host::map_ratio::register_standin()->DEFAULT_DRAWING_SCALE = 0;
    EXPECT_EQ(load_error(),
              "cannot import name 'DEFAULT_DRAWING_SCALE' from 'sketchboard.map_ratio'");

    fb::testing::register_host();
    kal::host::polygon_holes::register_standin()->gml_ne_rings_to_dxf_xy = nullptr;
    EXPECT_EQ(load_error(),
              "cannot import name 'gml_ne_rings_to_dxf_xy' from 'sketchboard.polygon_holes'");

    fb::testing::register_host();
    kal::host::coordinate_rounding::register_standin()->canonicalize_entity_geometry_inplace =
        nullptr;
    EXPECT_EQ(load_error(), "cannot import name 'canonicalize_entity_geometry_inplace' from "
                            "'sketchboard.coordinate_rounding'");

    fb::testing::register_host();
    kal::host::intake_stamps::register_standin()->resolve_egib_operat_display = nullptr;
    EXPECT_EQ(load_error(),
              "cannot import name 'resolve_egib_operat_display' from 'sketchboard.intake_stamps'");

    fb::testing::register_host();
    kal::host::topo_symbology::register_standin()->get_dxf_lineweight = nullptr;
    EXPECT_EQ(load_error(),
              "cannot import name 'get_dxf_lineweight' from 'sketchboard.topo_symbology'");

    fb::testing::register_host();
    kal::host::fill_void_cleanup::register_standin()->remove_surface_patterns_in_holes = nullptr;
    EXPECT_EQ(load_error(), "cannot import name 'remove_surface_patterns_in_holes' from "
                            "'sketchboard.fill_void_cleanup'");

    fb::testing::register_host();
    // With everything registered again the load succeeds, so the errors above came from the single
    // name taken away.
    EXPECT_EQ(load_error(), "");
}

TEST_F(BridgeTest, TheAliasNamesTheImporterClassAndTheInserterHasItsLayer) {
    fb::RegisterReader reader;
    // The assignment compiles only while a RegisterReader is a GmlFileImporter.
    const fb::GmlFileImporter* importer = &reader;
    EXPECT_EQ(importer->drawing_scale, 500);
    EXPECT_STREQ(fb::GmlDataInserter::LAYER_NAME, "GML_DANE");
    EXPECT_STREQ(fb::GmlDataInserter{}.LAYER_NAME, "GML_DANE");
}

TEST_F(BridgeTest, TheDefaultScaleIsTheOneOfTheLoad) {
    fb::load();
    kal::host::map_ratio::register_standin()->DEFAULT_DRAWING_SCALE = 1000;
    // The host already says 1000, but importers keep getting the 500 taken at the last load until
    // load() runs again.
    EXPECT_EQ(fb::GmlFileImporter().drawing_scale, 500);
    fb::load();
    EXPECT_EQ(fb::GmlFileImporter().drawing_scale, 1000);
}
