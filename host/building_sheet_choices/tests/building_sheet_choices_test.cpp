#include <gtest/gtest.h>

#include "host/building_sheet_choices/building_sheet_choices.hpp"

namespace kal::host::building_sheet_choices {
namespace {

TEST(building_sheet_choices, premises_counties_and_remembered_choices) {
    reset_for_tests();
    EXPECT_EQ(przeslanka(Value::map(), Value::map({{"id_budynku", Value("061304_5.0012.12_BUD")}})),
              Value("brak_identyfikatora"));
    EXPECT_EQ(przeslanka(Value::map({{"id_budynku", Value("B")}}),
                         Value::map({{"nieujawniony", Value(true)}})),
              Value("oznaczony_nieujawniony"));
    EXPECT_EQ(przeslanka(Value::map({{"id_budynku", Value("B")}}),
                         Value::map({{"id_budynku", Value("B")}})),
              Value(false));
    EXPECT_EQ(powiat_z_identyfikatora(Value("061304_5.0012.12_BUD")), "0613");
    EXPECT_EQ(powiat_z_identyfikatora(Value("")), "");
    EXPECT_EQ(powiat_z_identyfikatora(Value("ab12_1")), "");
    EXPECT_EQ(zapamietany("0613"), "");
    zapamietaj("0613", "nowy");
    EXPECT_EQ(zapamietany("0613"), "nowy");
    EXPECT_EQ(zapamietany("0614"), "");
    reset_for_tests();
    EXPECT_EQ(zapamietany("0613"), "");
    for (const std::string& value : ODPOWIEDZI()) {
        bool labelled = false;
        for (const auto& [key, label] : OPISY()) {
            labelled = labelled || (key == value && !label.empty());
        }
        EXPECT_TRUE(labelled) << value;
        EXPECT_TRUE(opcje_generatora(Value(value)).is_map());
    }
    EXPECT_TRUE(opcje_generatora(std::nullopt).is_none());
    EXPECT_STREQ(PREFIKS_DECYZJI, "bud_stan:");
}

} // namespace
} // namespace kal::host::building_sheet_choices
