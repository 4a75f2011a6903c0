#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "sketchboard/feature_bridge/tests/fixture.hpp"

namespace fb = kal::sketchboard::feature_bridge;
using fb::testing::BridgeTest;

TEST_F(BridgeTest, ConstructionWithoutArgumentsGivesTheDefaults) {
    const fb::GmlFileImporter importer;
    EXPECT_EQ(importer.drawing_scale, 500);
    EXPECT_TRUE(importer.mpzp_area_fill);
    EXPECT_FALSE(importer.require_etykieta_for_gesut_rzedna_labels);
    EXPECT_FALSE(importer.include_historical);
    EXPECT_EQ(importer.imported_epsg, 0);
    EXPECT_TRUE(importer._gml_objects.empty());
    EXPECT_EQ(importer._hidden_gesut_rzedna_labels, 0);
    EXPECT_TRUE(importer.last_import_errors.empty());
    EXPECT_TRUE(importer.last_presentation_diagnostics.empty());
    EXPECT_EQ(importer.last_source_program, "");
    EXPECT_EQ(importer.last_source_version, "");
    // Has to hold before the next line reads the value as a map, hence ASSERT. The summary is an
    // empty map before the first import, not a null value.
    ASSERT_TRUE(importer.last_import_summary.is_map());
    EXPECT_EQ(importer.last_import_summary.as_map().size(), 0u);
    EXPECT_TRUE(importer.detect_model_2015);
    EXPECT_TRUE(importer.model_2015_entities.empty());
    EXPECT_FALSE(importer.model_2015_report.has_value());
}

TEST_F(BridgeTest, OnePositionalScaleAndNamedFlags) {
    const fb::GmlFileImporter at_1000(1000);
    EXPECT_EQ(at_1000.drawing_scale, 1000);
    EXPECT_TRUE(at_1000.mpzp_area_fill);

    const fb::GmlFileImporter flagged(250, {.mpzp_area_fill = false,
                                            .require_etykieta_for_gesut_rzedna_labels = true,
                                            .include_historical = true});
    EXPECT_EQ(flagged.drawing_scale, 250);
    EXPECT_FALSE(flagged.mpzp_area_fill);
    EXPECT_TRUE(flagged.require_etykieta_for_gesut_rzedna_labels);
    EXPECT_TRUE(flagged.include_historical);

    // With no scale argument the options stand alone and the scale stays at 500.
    const fb::GmlFileImporter named_only({.include_historical = true});
    EXPECT_EQ(named_only.drawing_scale, 500);
    EXPECT_TRUE(named_only.include_historical);
}

TEST_F(BridgeTest, ARefusedScaleEndsConstructionWithThePolicysError) {
    // Zero and negative scales are both refused, so no importer object comes into being.
    EXPECT_THROW(fb::GmlFileImporter(0), kal::ValueError);
    EXPECT_THROW(fb::GmlFileImporter(-1000), kal::ValueError);
}

TEST_F(BridgeTest, TheConversionsFollowTheScaleAtEveryCall) {
    fb::GmlFileImporter importer;
    EXPECT_DOUBLE_EQ(importer._scale_500(1.5), 1.5);
    EXPECT_DOUBLE_EQ(importer._scale_label_500(2.0), 2.0);
    EXPECT_DOUBLE_EQ(importer._symbol_factor(), 1.0);
    // The scale is a public field, and changing it must take effect without a new importer: 1000
    // against 500 gives a factor of 2, so 1.5 becomes 3.0.
    importer.drawing_scale = 1000;
    EXPECT_DOUBLE_EQ(importer._scale_500(1.5), 3.0);
    EXPECT_DOUBLE_EQ(importer._scale_label_500(2.0), 4.0);
    EXPECT_DOUBLE_EQ(importer._symbol_factor(), 2.0);
}

TEST_F(BridgeTest, TheConversionsPassThePolicysArgumentsInOrder) {
    auto ratio = kal::host::map_ratio::register_standin();
    // The formulas are asymmetric so that swapped arguments or a mixed-up function would show.
    // With length 3 and scale 2000 the first gives 3 * 1000 + 2000 = 5000 and the second 3 * 100 +
    // 2000 = 2300.
    ratio->scale_length_from_500 = [](double value, int scale) { return value * 1000.0 + scale; };
    ratio->scale_label_length_from_500 = [](double value, int scale) {
        return value * 100.0 + scale;
    };
    ratio->symbol_scale_factor = [](int scale) { return scale + 0.5; };
    // Comes after the replacements are in place and before the importer is made.
    fb::load();
    const fb::GmlFileImporter importer(2000);
    EXPECT_DOUBLE_EQ(importer._scale_500(3.0), 5000.0);
    EXPECT_DOUBLE_EQ(importer._scale_label_500(3.0), 2300.0);
    EXPECT_DOUBLE_EQ(importer._symbol_factor(), 2000.5);
}
