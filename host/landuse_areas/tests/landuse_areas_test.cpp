/*
 * Checks how the number of decimal places for an area is chosen, how an area is then written with
 * that many places, and that the module object fetched from the plugin registry gives the same
 * kind of answers as the free functions.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/value/decimal.hpp"
#include "common/value/py.hpp"
#include "host/landuse_areas/landuse_areas.hpp"

namespace la = kal::host::landuse_areas;
using kal::dec::Decimal;

TEST(landuse_areas, accuracy_codes_give_their_places_and_others_read_the_registered_area) {
    struct Case {
        kal::Value code;
        std::optional<kal::Value> pole;
        std::optional<int> places;
    };
    // Codes "2" and "1" decide by themselves, as text, padded text or number. With the other codes
    // the decimals of the area count: "0.125" gives 3, "1,23456" has five but gives 4, and "12"
    // has none, so there is no result.
    const Case cases[] = {
        {kal::Value("2"), std::nullopt, 2},
        {kal::Value(" 1 "), std::nullopt, 4},
        {kal::Value(2), std::nullopt, 2},
        {kal::Value(""), kal::Value("0.125"), 3},
        {kal::Value(), kal::Value("1,23456"), 4},
        {kal::Value("3"), kal::Value("12"), std::nullopt},
        {kal::Value("x"), std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(kal::py::py_repr(c.code));
        EXPECT_EQ(la::miejsca_z_dokladnosci(c.code, c.pole), c.places);
    }
}

TEST(landuse_areas, areas_round_half_to_even_and_keep_their_places) {
    // Parsing from text keeps the ties exact: 0.125 goes down to the even 0.12, 0.135 up to the
    // even 0.14.
    EXPECT_EQ(la::formatuj_powierzchnie_ha(Decimal::parse("0.125"), 2), "0.12");
    EXPECT_EQ(la::formatuj_powierzchnie_ha(Decimal::parse("0.135"), 2), "0.14");
    EXPECT_EQ(la::formatuj_powierzchnie_ha(Decimal::parse("0.5"), 4), "0.5000");
    EXPECT_EQ(la::formatuj_powierzchnie_ha(Decimal::parse("12.5"), 0), "12");
    EXPECT_THROW(la::formatuj_powierzchnie_ha(Decimal::parse("Infinity"), 2), kal::ValueError);
}

TEST(landuse_areas, the_registered_stand_in_answers_like_the_functions) {
    // The registry is reached through one shared instance, so it is reset before and after the
    // test to keep registrations from passing between tests.
    kal::plugin::Registry::instance().reset_for_tests();
    la::register_standin();
    const auto api = kal::plugin::Registry::instance().require<la::Api>(la::MODULE_NAME);
    EXPECT_EQ(api->miejsca_z_dokladnosci(kal::Value("2"), std::nullopt), 2);
    EXPECT_EQ(api->formatuj_powierzchnie_ha(Decimal::parse("1"), 4), "1.0000");
    kal::plugin::Registry::instance().reset_for_tests();
}
