/*
 * Checks the building sheet rules by direct calls, and two of them also through a default-built
 * Api, so nothing has to be registered. The first test uses the process-wide map of remembered
 * choices and therefore empties it before relying on it.
 */
#include <gtest/gtest.h>

#include "host/building_sheet_choices/building_sheet_choices.hpp"

namespace kal::host::building_sheet_choices {
namespace {

TEST(building_sheet_choices, premises_counties_and_remembered_choices) {
    // Choices outlive a test, so without this the check that "0613" has none yet would depend on
    // what ran earlier in the process.
    reset_for_tests();
    EXPECT_EQ(przeslanka(Value::map(), Value::map({{"id_budynku", Value("061304_5.0012.12_BUD")}})),
              Value("brak_identyfikatora"));
    // The identifier was there before the edit, so the first premise does not apply and the flag
    // decides.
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
    // Counties are kept apart: the choice stored for "0613" does not show under "0614".
    EXPECT_EQ(zapamietany("0614"), "");
    reset_for_tests();
    EXPECT_EQ(zapamietany("0613"), "");
    // Ties three tables together: an answer added to ODPOWIEDZI also needs a label in OPISY that
    // is not empty and a branch in opcje_generatora, or this loop fails.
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

TEST(building_sheet_choices, the_precinct_of_a_building_identifier_and_the_identifier_of_a_mode) {
    struct Precinct {
        const char* identifier;
        const char* precinct;
    };
    // The first three are accepted: with a building part, with surrounding blanks, and as a bare
    // precinct. The next two have five and three digits in the last group, then come a "-" in
    // place of "_", a letter among the digits, and texts that are too short.
    for (const Precinct& c : {
             Precinct{"061304_5.0012.12_BUD", "061304_5.0012"},
             Precinct{" 061304_5.0012.12_BUD.1 ", "061304_5.0012"},
             Precinct{"061304_5.0012", "061304_5.0012"},
             Precinct{"061304_5.00123.1", ""},
             Precinct{"061304_5.001.1", ""},
             Precinct{"061304-5.0012.1", ""},
             Precinct{"06130a_5.0012.1", ""},
             Precinct{"BUD_1", ""},
             Precinct{"", ""},
         }) {
        SCOPED_TRACE(c.identifier);
        EXPECT_EQ(obreb_z_identyfikatora(Value(c.identifier)), c.precinct);
    }
    EXPECT_EQ(obreb_z_identyfikatora(Value()), "");
    const Value current("061304_5.0012.12_BUD");
    EXPECT_EQ(identyfikator_wzde(Value("brak"), Value("061304_5.0012"), current), "-");
    EXPECT_EQ(identyfikator_wzde(Value("nowy"), Value("061304_5.0012"), current),
              "061304_5.0012.nowy");
    // "-" stands for an absent precinct, so the result is "nowy" and not "-.nowy".
    EXPECT_EQ(identyfikator_wzde(Value("nowy"), Value("-"), current), "nowy");
    EXPECT_EQ(identyfikator_wzde(Value("zostaw"), Value("061304_5.0012"), current),
              "061304_5.0012.12_BUD");
    EXPECT_EQ(identyfikator_wzde(Value("istniejacy"), Value(""), current), "061304_5.0012.12_BUD");
    // The registered module hands out both.
    const Api api;
    // The Api members wrap the text in a Value, so the expected side is a Value here and plain
    // text above.
    EXPECT_EQ(api.obreb_z_identyfikatora(current), Value("061304_5.0012"));
    EXPECT_EQ(api.identyfikator_wzde(Value("brak"), Value(""), current), Value("-"));
}

} // namespace
} // namespace kal::host::building_sheet_choices
