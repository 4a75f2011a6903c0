/*
 * Checks how GESUT attribute values become register text: code letters, network kinds, split lists
 * and elevation heights. The tests build an object with make, fill its fields, attributes or code,
 * pass it to a swd function and compare what comes back. Two of them run a table of rows through
 * one loop with a fresh object per row, and one covers the value that stops the export with an
 * error.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "sketchboard/schema_writer/tests/source_support.hpp"

namespace {

using namespace schema_writer_test;

class gesut_codes : public SourceTest {};

using Texts = std::vector<std::string>;

} // namespace

// Class and key decide the treatment as much as the value does. The coded keys are trimmed,
// lowercased and cut to the first letter, so "lądowy" gives l, while status comes back with its
// blanks. An unlisted letter also fares differently by class: x survives for the gas pipe, but z
// becomes empty for the device shape.
TEST_F(gesut_codes, code_values_reduce_to_the_registers_letters) {
    struct Case {
        const char* cls;
        const char* gml_code;
        const char* key;
        kal::Value value;
        kal::Value expected;
    };
    // Without a value the linear device falls back on gml_code: sulo gives o and SUXX gives l. The
    // flag wiazka accepts true, 0, 1.0, TAK and Nie, but n and 2 become empty text, not false.
    const Case cases[] = {
        {"GES_PrzewodWodociagowy", "", "typ_przewodu", kal::Value(" L "), kal::Value("l")},
        {"GES_PrzewodWodociagowy", "", "typ_przewodu", kal::Value("otwarty"), kal::Value("o")},
        {"GES_PrzewodWodociagowy", "", "typ_przewodu", kal::Value("lądowy"), kal::Value("l")},
        {"GES_PrzewodWodociagowy", "", "typ_przewodu", kal::Value(""), kal::Value("")},
        {"GES_PrzewodGazowy", "", "typ_przewodu", kal::Value("x"), kal::Value("x")},
        {"GES_UrzadzeniaTowarzyszczaceLiniowe", "", "rodzaj_urzadzenia", kal::Value("Liniowe"),
         kal::Value("l")},
        {"GES_UrzadzeniaTowarzyszczaceLiniowe", "sulo", "rodzaj_urzadzenia", kal::Value(""),
         kal::Value("o")},
        {"GES_UrzadzeniaTowarzyszczaceLiniowe", "SUXX", "rodzaj_urzadzenia", kal::Value(),
         kal::Value("l")},
        {"GES_UrzadzeniaSiecGazowa", "", "rodzaj_urzadzenia", kal::Value(" Zasuwa "),
         kal::Value(" Zasuwa ")},
        {"GES_InneUrzadzeniaTowarzyszace", "", "ksztalt_urzadzenia", kal::Value("Prostokątny"),
         kal::Value("p")},
        {"GES_InneUrzadzeniaTowarzyszace", "", "ksztalt_urzadzenia", kal::Value("z"),
         kal::Value("")},
        {"GES_PrzewodKanalizacyjny", "", "rodzaj", kal::Value("Grawitacyjny"), kal::Value("g")},
        {"GES_PrzewodTelekomunikacyjny", "", "wiazka", kal::Value(true), kal::Value("true")},
        {"GES_PrzewodTelekomunikacyjny", "", "wiazka", kal::Value(0), kal::Value("false")},
        {"GES_PrzewodTelekomunikacyjny", "", "wiazka", kal::Value(1.0), kal::Value("true")},
        {"GES_PrzewodTelekomunikacyjny", "", "wiazka", kal::Value("TAK"), kal::Value("true")},
        {"GES_PrzewodTelekomunikacyjny", "", "wiazka", kal::Value("Nie"), kal::Value("false")},
        {"GES_PrzewodTelekomunikacyjny", "", "wiazka", kal::Value("n"), kal::Value("")},
        {"GES_PrzewodTelekomunikacyjny", "", "wiazka", kal::Value(2), kal::Value("")},
        {"GES_PrzewodTelekomunikacyjny", "", "status", kal::Value(" E "), kal::Value(" E ")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.cls) + " " + c.key + " " + kal::py::py_repr(c.value));
        auto obj = make(c.cls);
        obj->gml_code = c.gml_code;
        EXPECT_EQ(swd::normalize_gesut_attr_value(*obj, c.key, c.value), c.expected);
    }
}

TEST_F(gesut_codes, an_unknown_water_pipe_type_stops_the_export) {
    auto obj = make("GES_PrzewodWodociagowy");
    obj->gml_id = "W1";
    // The inner catch checks the text and rethrows, because EXPECT_THROW must see the exception
    // leave the statement. The message quotes ' x' with its blank, so the raw value is reported,
    // not the trimmed one.
    EXPECT_THROW(
        try {
            swd::normalize_gesut_attr_value(*obj, "typ_przewodu", kal::Value(" x"));
        } catch (const kal::ValueError& e) {
            EXPECT_STREQ(e.what(),
                         "GESUT: nieznany typPrzewodu ' x' dla W1; eksporter nie zamieni go "
                         "automatycznie na 'o'.");
            throw;
        },
        kal::ValueError);
    // With gml_id empty, the message names the object by lokalny_id instead.
    obj->gml_id = "";
    obj->lokalny_id = "L1";
    EXPECT_THROW(
        try {
            swd::normalize_gesut_attr_value(*obj, "typ_przewodu", kal::Value("z"));
        } catch (const kal::ValueError& e) {
            EXPECT_NE(std::string(e.what()).find("' dla L1;"), std::string::npos);
            throw;
        },
        kal::ValueError);
}

TEST_F(gesut_codes, network_kinds_come_from_the_first_candidate_given) {
    auto obj = make("GES_InneUrzadzeniaTowarzyszace");
    // Items shrink to their lowercase first letter, then blanks and repeats drop out in order of
    // first appearance, so the four items here give w and k.
    obj->attributes.set("_rodzaje_sieci", kal::Value::list({"W", "kanalizacyjna", "w", ""}));
    EXPECT_EQ(swd::get_gesut_network_values(*obj), (Texts{"w", "k"}));

    auto text = make("GES_InneUrzadzeniaTowarzyszace");
    EXPECT_EQ(swd::get_gesut_network_values(*text, kal::Value("w;k;x")), (Texts{"w", "k", "x"}));
    // A line break takes over from the semicolon: the items are "w;k" and "e", the first shrinks
    // to w, and k is lost.
    EXPECT_EQ(swd::get_gesut_network_values(*text, kal::Value("w;k\ne")), (Texts{"w", "e"}));
    EXPECT_TRUE(swd::get_gesut_network_values(*text).empty());

    auto empty_set = make("GES_InneUrzadzeniaTowarzyszace");
    // An empty set under _rodzaje_sieci counts as given and ends the search, so the w in the field
    // is not reached.
    empty_set->attributes.set("_rodzaje_sieci", kal::Value::set(kal::ValueList{}));
    empty_set->set_field("rodzaj_sieci", "w");
    EXPECT_TRUE(swd::get_gesut_network_values(*empty_set).empty());

    auto field = make("GES_InneUrzadzeniaTowarzyszace");
    // This empty list and the empty argument are passed over, and the field's t wins over the
    // attribute's e.
    field->attributes.set("rodzaje_sieci", kal::Value::list());
    field->set_field("rodzaj_sieci", "t");
    field->attributes.set("rodzaj_sieci", "e");
    EXPECT_EQ(swd::get_gesut_network_values(*field, kal::Value("")), (Texts{"t"}));
}

TEST_F(gesut_codes, multivalue_texts_split_at_lines_then_semicolons) {
    EXPECT_EQ(swd::split_multivalue_text(kal::Value(" a ; b ;; ")), (Texts{"a", "b"}));
    EXPECT_EQ(swd::split_multivalue_text(kal::Value("a;b\nc")), (Texts{"a;b", "c"}));
    EXPECT_EQ(swd::split_multivalue_text(kal::Value::tuple({" x ", "", 5})), (Texts{"x", "5"}));
    EXPECT_TRUE(swd::split_multivalue_text(kal::Value()).empty());
    EXPECT_EQ(swd::split_multivalue_text(kal::Value(12)), (Texts{"12"}));
}

TEST_F(gesut_codes, heights_have_one_or_two_decimals_rounded_half_to_even) {
    struct Case {
        const char* kind;
        const char* code;
        kal::Value value;
        kal::Value expected;
    };
    // Kind S or code otrs gives two decimals, the other rows one. Ties are judged on the decimal
    // digits: 12.25 becomes 12.2 and 12.35 becomes 12.4, and the double 2.675, stored slightly
    // below that value, still gives 2.68. Text that is no number, empty text and null come back
    // unchanged.
    const Case cases[] = {
        {"", "", kal::Value("123,456"), kal::Value("123.5")},
        {"S", "", kal::Value("123,456"), kal::Value("123.46")},
        {"", "otrs", kal::Value("123,456"), kal::Value("123.46")},
        {"", "", kal::Value("12.25"), kal::Value("12.2")},
        {"", "", kal::Value("12.35"), kal::Value("12.4")},
        {"s", "", kal::Value(2.675), kal::Value("2.68")},
        {"", "", kal::Value(100), kal::Value("100.0")},
        {"", "", kal::Value(" 1.05E1 "), kal::Value("10.5")},
        {"", "", kal::Value("abc"), kal::Value("abc")},
        {"", "", kal::Value(""), kal::Value("")},
        {"", "", kal::Value(), kal::Value()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(kal::py::py_repr(c.value));
        auto obj = make("OT_Rzedna");
        obj->set_field("rodzaj_rzednej", c.kind);
        obj->attributes.set("kodObiektu", c.code);
        EXPECT_EQ(swd::format_bdot_rzedna_value(*obj, c.value), c.expected);
    }
}
