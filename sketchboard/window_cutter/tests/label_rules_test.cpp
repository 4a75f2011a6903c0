/*
 * Checks the rules that turn an object's code and attributes into a label text, and those for text
 * height, colour and line codes. The functions need no drawing: a code goes in, with attributes
 * for the text, and a missing text comes back as an empty optional. The fixture registers the map
 * ratio because text heights depend on it, and the last test takes it away to show that texts and
 * colours do not.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/value/value.hpp"
#include "host/map_ratio/map_ratio.hpp"
#include "sketchboard/window_cutter/clipping.hpp"
#include "sketchboard/window_cutter/tests/fixture.hpp"

namespace kal::sketchboard::window_cutter {
namespace {

class label_rules : public kal::sketchboard::window_cutter::testing::ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        kal::host::map_ratio::register_standin();
    }
};

using kal::Value;

// An empty optional means that the object gets no label. Value::map() and Value() both occur as
// attributes, so a rule has to cope with an empty map as well as with no map at all.
TEST_F(label_rules, label_texts) {
    struct Case {
        const char* code;
        Value attributes;
        std::optional<std::string> text;
    };
    const Value water = Value::map({{"typ_przewodu", "rozdzielczy"},
                                    {"srednica", "150 mm"},
                                    {"zrodlo", "O"},
                                    {"eksploatacja", "c"}});
    // The variants must be independent copies: if set changed water too, its own row would no
    // longer give "wr150".
    Value unused = water;
    unused.set("eksploatacja", "n");
    Value measured = water;
    measured.set("zrodlo", "pomiar");
    // Several rows cover fallbacks. An empty numer_dzialki gives way to the part of the identifier
    // after its last dot, so "146513_8.0001.123/4" yields "123/4". A storey count of "0" is left
    // out, while 3 is appended to "m". An elevation with a decimal comma is read as a number and
    // rounded, "123,456" to "123.46", but text that is no number passes unchanged.
    const Case cases[] = {
        {"", Value::map(), std::nullopt},
        {"OTBR", Value::map(), "rmp"},
        {"EGDE",
         Value::map({{"numer_dzialki", ""}, {"identyfikator_dzialki", "146513_8.0001.123/4"}}),
         "123/4"},
        {"EGDE", Value::map({{"numer_dzialki", "12/3"}}), "12/3"},
        {"EGBU", Value(), std::nullopt},
        {"EGBU", Value::map({{"rodzaj_budynku", "m"}, {"liczba_kondygnacji", 3}}), "m3"},
        {"EGBU", Value::map({{"rodzaj_budynku", "m"}, {"liczba_kondygnacji", "0"}}), "m"},
        {"EGBU", Value::map({{"liczba_kondygnacji", 2}}), "2"},
        {"OTBU", Value::map({{"liczba_kondygnacji", 2}}), std::nullopt},
        {"OTBU", Value::map({{"rodzaj_kst", "h"}, {"liczba_kondygnacji_nadziemnych", 4}}), "h4"},
        {"EGKK", Value::map({{"ozu", "R"}, {"ozk", "IIIa"}}), "R-IIIa"},
        {"EGKK", Value::map({{"OFU", "B"}}), "B"},
        {"EGUG", Value::map({{"OZU", "Ls"}}), "Ls"},
        {"EGPG", Value::map({{"id_punktu", "P.1234"}}), "1234"},
        {"SUWP", water, "wr150"},
        {"SUWP", unused, "wr150-niecz."},
        {"SUWP", measured, "wrP150"},
        {"SUWP", Value::map({{"status", "p"}}), "proj.w"},
        {"SUEP", Value::map({{"przebieg", "n"}, {"status", "i"}}), std::nullopt},
        {"SUEP", Value::map({{"przebieg", "n"}, {"status", "p"}}), "proj.e"},
        {"SUEP", Value::map({{"typ_przewodu", "niskiego"}}), "eN"},
        {"SUGP", Value::map(), "gs"},
        {"SUKP", Value::map({{"wymiar_pionowy", 1.2}, {"wymiar_poprzeczny", 0.8}}), "ko1.2/0.8"},
        {"SUTP", Value::map({{"typ_przewodu", "inny"}}), "t"},
        {"SUTU", Value::map(), "t"},
        {"SUKM", Value::map(), "kl"},
        {"SUKL", Value::map(), std::nullopt},
        {"OTRN", Value::map({{"rzedna", "123,456"}}), "123.46"},
        {"OTRN", Value::map({{"rzedna", "ok. 12"}}), "ok. 12"},
        {"OTKS", Value::map({{"rodzaj_obiektu", "n"}}),
         "per"}, // listed without label, answered by its prefix rule
        {"OTKX", Value::map({{"rodzaj_obiektu", "q"}}), std::nullopt},
        {"OTOO", Value::map(), std::nullopt},
        {"OTWP", Value(), "w."},
        {"OTWI", Value::map({{"informacja_dodatkowa", "studnia"}}), "studnia"},
        {"EGJE", Value::map({{"identyfikator", "146513_8"}, {"nazwa", "Gmina"}}), "146513_8 Gmina"},
        {"EGOE", Value::map({{"numer", ""}, {"nazwa", ""}}), std::nullopt},
        {"XXXX", Value::map(), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(reconstruct_label_text(c.code, c.attributes), c.text)
            << c.code << " " << c.text.value_or("-");
    }
}

// The heights fit a size per code multiplied by the ratio over 1000: 1.75 at 500 is 3.5 * 0.5, and
// 0.375 at 250 is 1.5 * 0.25. An unknown code such as SUPW gets the same colour 7 as an empty one.
TEST_F(label_rules, heights_colours_and_line_codes) {
    EXPECT_DOUBLE_EQ(get_label_text_height("", 500), 0.75);
    EXPECT_DOUBLE_EQ(get_label_text_height("EGDE", 1000), 2.0);
    EXPECT_DOUBLE_EQ(get_label_text_height("EGJE", 500), 1.75);
    EXPECT_DOUBLE_EQ(get_label_text_height("EGPG", 250), 0.375);
    EXPECT_DOUBLE_EQ(get_label_text_height("OTBU"), 1.0);
    EXPECT_EQ(get_label_aci_color(""), 7);
    EXPECT_EQ(get_label_aci_color("EGUG"), 94);
    EXPECT_EQ(get_label_aci_color("EGKK"), 3);
    EXPECT_EQ(get_label_aci_color("SUWP"), 5);
    EXPECT_EQ(get_label_aci_color("SUPW"), 7);
    EXPECT_FALSE(is_line_code(""));
    EXPECT_TRUE(is_line_code("SUXN"));
    // Being a line code and having a label text are separate matters: SUKL is a line code without
    // a text, while SUTU has the text "t" and is no line code.
    EXPECT_TRUE(is_line_code("SUKL"));
    EXPECT_FALSE(is_line_code("SUTU"));
}

TEST_F(label_rules, without_map_ratio_only_the_height_fails) {
    // The reset also clears what the other rules may need, so the module's own services are
    // registered again and the map ratio alone stays absent.
    kal::plugin::Registry::instance().reset_for_tests();
    kal::sketchboard::window_cutter::testing::register_module_standins();
    EXPECT_THROW(get_label_text_height("EGDE"), kal::ImportError);
    EXPECT_EQ(reconstruct_label_text("EGKK", Value::map({{"ozu", "R"}})), "R");
    EXPECT_EQ(get_label_aci_color("EGKK"), 3);
}

} // namespace
} // namespace kal::sketchboard::window_cutter
