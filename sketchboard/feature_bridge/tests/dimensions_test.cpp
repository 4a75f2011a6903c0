/*
 * Checks how millimetre dimensions are read from utility attributes, in two stages. Each table
 * value first goes through the static parser, which turns one value into a list of numbers. The
 * importer is then asked for a single dimension, given either a plain attribute map or a whole
 * object, and answers nothing when no usable number is found.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/value/value.hpp"
#include "host/register_features/register_features.hpp"
#include "sketchboard/feature_bridge/tests/fixture.hpp"

namespace fb = kal::sketchboard::feature_bridge;
using fb::testing::BridgeTest;
using Importer = fb::GmlFileImporter;
using kal::Value;

// Numbers and texts are treated differently: the number -5 yields nothing, while the text "-5"
// yields 5.0 because the sign is not read as part of it. A comma or a point opens the fraction
// only once, so "1,2,3" splits into 1.2 and 3.0.
TEST(UtilityDimensions, ParsingCases) {
    struct Case {
        Value value;
        std::vector<double> expected;
    };
    const Case cases[] = {
        {Value(), {}},
        {Value(0), {}},
        {Value(-5), {}},
        {Value(""), {}},
        {Value("   "), {}},
        {Value(110), {110.0}},
        {Value(12.5), {12.5}},
        {Value("110"), {110.0}},
        {Value("DN 110 mm"), {110.0}},
        {Value("2x1,5"), {2.0, 1.5}},
        {Value("110/90"), {110.0, 90.0}},
        {Value("0,0"), {}},
        {Value("-5"), {5.0}},
        {Value("1.000,5"), {1.0, 5.0}},
        {Value("1,2,3"), {1.2, 3.0}},
        {Value("brak"), {}},
        // Arabic-Indic digits are digits too
        {Value("\xd9\xa1\xd9\xa2"), {12.0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Importer::_parse_dimension_mm(c.value), c.expected);
    }
}

TEST_F(BridgeTest, TheLargestDimensionOverTheSixAttributes) {
    const Importer importer;
    EXPECT_EQ(importer._get_gesut_dimension_mm(
                  Value::map({{"srednica", "160"}, {"wymiarPoziomy", "200"}})),
              std::optional<double>(200.0));
    // The text gives 2.0 and 1.5, so 110 stays the largest.
    EXPECT_EQ(importer._get_gesut_dimension_mm(
                  Value::map({{"srednica", 110}, {"wymiar_poziomy", "2x1,5"}})),
              std::optional<double>(110.0));
    EXPECT_EQ(importer._get_gesut_dimension_mm(Value::map({{"dlugosc", 50}})), std::nullopt);
    EXPECT_EQ(
        importer._get_gesut_dimension_mm(Value::map({{"srednica", 0}, {"wymiarPionowy", "brak"}})),
        std::nullopt);

    const auto features = kal::host::register_features::register_standin();
    auto conduit = features->make("GES_Przewod");
    // Field and attribute map are both sources: 110 from the map wins over 90 here, and the field
    // answers once the map is empty.
    conduit->set_field("srednica", Value(90));
    conduit->attributes = Value::map({{"srednica", "110"}});
    EXPECT_EQ(importer._get_gesut_dimension_mm(*conduit), std::optional<double>(110.0));
    conduit->attributes = Value::map();
    EXPECT_EQ(importer._get_gesut_dimension_mm(*conduit), std::optional<double>(90.0));
    conduit->set_field("srednica", Value());
    EXPECT_EQ(importer._get_gesut_dimension_mm(*conduit), std::nullopt);
}
