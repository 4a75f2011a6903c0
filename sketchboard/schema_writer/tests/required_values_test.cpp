/*
 * Exercises how attribute values are accepted, reshaped or refused on their way into a register
 * feature. Values go through default_egib_attr_value, which hands back the value to write or
 * throws a kal::ValueError whose full Polish text is compared here. For modified objects the
 * answer also depends on a snapshot, the XML of the feature as the register delivered it, stored
 * on the object as an attribute. A gap kept because of that snapshot is noted in a shared list of
 * defects, which pop_source_defect_warnings returns and empties, so the tests drain it right after
 * the calls they check.
 */
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/sys/fs.hpp"
#include "host/register_features/register_features.hpp"
#include "sketchboard/schema_writer/tests/relations_support.hpp"

namespace schema_writer_test {
namespace {

using kal::Value;

// Each snapshot is parsed as a document of its own, so its root element has to declare both
// prefixes; without them the egb: children could not be matched to the register's namespace.
constexpr const char* kEgbNs =
    R"(xmlns:egb="ewidencjaGruntowIBudynkow:1.0" xmlns:gml="http://www.opengis.net/gml/3.2")";

// The children are pasted in unescaped, which lets a case pass self-closed elements, nested
// elements or an entity reference exactly as they should stand in the source.
std::string building_snapshot(const std::string& children) {
    return std::string("<egb:EGB_Budynek ") + kEgbNs + " gml:id=\"B1\">" + children +
           "</egb:EGB_Budynek>";
}

// The snapshot is attached only when with_snapshot is true; snapshot_children alone has no effect.
// With true and no children, the building has a register feature that lacks every child, which is
// different from having no snapshot. The ids B1 and LB1 reappear in the expected messages.
ObjectPtr building(const std::string& change_type, const std::string& snapshot_children = "",
                   bool with_snapshot = false) {
    auto obj = object("EGB_Budynek", "B1", "LB1", change_type);
    if (with_snapshot) {
        obj->attributes.set(rf::SOURCE_FEATURE_XML_ATTR,
                            Value(building_snapshot(snapshot_children)));
    }
    return obj;
}

using required_values = RelationsTest;

TEST_F(required_values, a_parcel_without_any_number_is_refused_never_given_a_placeholder) {
    // Both the required-value rule and the identifier generator agree: no
    // "DZIALKA_..." identifier is ever made for a parcel without a number.
    auto parcel = object("EGB_DzialkaEwidencyjna", "D1", "a-b c");
    register_export({parcel});
    // The generator reports the missing number with an empty text, whereas the required-value rule
    // below throws. A caller of the generator therefore has to check for the empty result itself.
    EXPECT_EQ(swd::generate_egib_parcel_id(*parcel, Value()), "");
    // Two spaces count as no value. The message names the written element idDzialki, not the
    // attribute numer_dzialki that was asked for, and it gives only the gml:id although the parcel
    // has a lokalnyId.
    const std::string message = error_message<kal::ValueError>(
        [&] { swd::default_egib_attr_value(*parcel, "numer_dzialki", Value("  ")); });
    EXPECT_EQ(message,
              "EGIB: EGB_DzialkaEwidencyjna (D1) nie ma wymaganego idDzialki. Eksporter nie "
              "tworzy identyfikatorow zastepczych.");
    EXPECT_EQ(message.find("DZIALKA_"), std::string::npos);
}

// The expected text is put together from the class, the gml:id X1 and the row's suffix, so the
// common start of the messages is checked on each row too.
TEST_F(required_values, blank_required_values_are_refused_with_the_class_and_label) {
    struct Case {
        const char* class_name;
        const char* attr;
        // Part of the rule, not just set-up: idPunktu is demanded even of an unchanged point,
        // while isd and stb are tested on new and modified points because an unchanged one may
        // lack them.
        const char* change_type;
        // Starts with the parenthesis that closes the one opened before X1 in the expected
        // message.
        const char* suffix;
    };
    const Case cases[] = {
        {"EGB_DzialkaEwidencyjna", "dokladnosc_reprezentacji_pola", "new",
         ") nie ma dokladnoscReprezentacjiPola. Wybierz wartosc przed eksportem."},
        {"EGB_DzialkaEwidencyjna", "pole_ewidencyjne", "new",
         ") nie ma poleEwidencyjne. Przeliczenie z geometrii wymaga jawnej decyzji: klucz działki "
         "w recalculate_area_egib_parcel_keys pliku --choices."},
        {"EGB_Budynek", "rodzaj_budynku", "new", ") nie ma rodzajWgKST."},
        {"EGB_KonturKlasyfikacyjny", "ozu", "new", ") nie ma OZU."},
        {"EGB_KonturUzytkuGruntowego", "ofu", "new", ") nie ma OFU."},
        {"EGB_BlokBudynku", "rodzaj_bloku", "new", ") nie ma rodzaju bloku."},
        {"EGB_ObiektTrwaleZwiazanyZBudynkiem", "rodzaj_obiektu", "new",
         ") nie ma rodzaju obiektu."},
        {"EGB_ObrebEwidencyjny", "numer_obrebu", "new", ") nie ma numeru obrebu."},
        {"EGB_ObrebEwidencyjny", "nazwa_obrebu", "new", ") nie ma nazwy obrebu."},
        {"EGB_PunktGraniczny", "id_punktu", "unchanged",
         ") nie ma idPunktu. Eksporter nie tworzy identyfikatorow zastepczych."},
        {"EGB_PunktGraniczny", "isd", "new",
         ") nie ma wymaganego spelnienieWarunkowDokl. Uzupelnij wartosc; eksporter nie moze "
         "przyjac "
         "automatycznie kodu 1."},
        {"EGB_PunktGraniczny", "stb", "modified",
         ") nie ma wymaganego rodzajStabilizacji. Uzupelnij wartosc; eksporter nie moze przyjac "
         "automatycznie kodu 1."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.class_name) + "." + c.attr);
        const auto obj = object(c.class_name, "X1", "", c.change_type);
        EXPECT_EQ(error_message<kal::ValueError>(
                      [&] { swd::default_egib_attr_value(*obj, c.attr, Value(" ")); }),
                  std::string("EGIB: ") + c.class_name + " (X1" + c.suffix);
    }
}

// The limits apply to the area as it will be written, with both ends excluded: 9999999.9999 passes
// and 10000000 does not.
TEST_F(required_values, a_parcel_area_is_a_number_above_zero_and_below_ten_million_hectares) {
    struct Case {
        kal::Value value;
        const char* written; // nullptr: refused
    };
    // No accuracy is set on these parcels and the results have four decimals, so 0.5 becomes
    // 0.5000 and 0.0001 is the smallest area that survives. Infinite and not-a-number values are
    // refused both as text and, for the latter, as a real double.
    const Case cases[] = {
        {Value("NaN"), nullptr},      {Value("inf"), nullptr},
        {Value("abc"), nullptr},      {Value("1234567890123456789012345"), nullptr},
        {Value("-1"), nullptr},       {Value("0"), nullptr},
        {Value("0.00001"), nullptr}, // a positive number, but 0.0000 ha once written
        {Value("10000000"), nullptr}, {Value(std::nan("")), nullptr},
        {Value("0.0001"), "0.0001"},  {Value("9999999.9999"), "9999999.9999"},
        {Value(0.5), "0.5000"},
    };
    for (const auto& c : cases) {
        // The message quotes the refused value in its py_str form, so the same conversion builds
        // the expected text, also for values that are not strings.
        const std::string text = kal::py::py_str(c.value);
        SCOPED_TRACE(text);
        // Modified but without a snapshot, so there is no register text that could be returned in
        // place of the formatted number.
        auto parcel = object("EGB_DzialkaEwidencyjna", "D1", "L1", "modified");
        if (c.written != nullptr) {
            EXPECT_EQ(swd::default_egib_attr_value(*parcel, "pole_ewidencyjne", c.value),
                      Value(c.written));
            continue;
        }
        EXPECT_EQ(error_message<kal::ValueError>(
                      [&] { swd::default_egib_attr_value(*parcel, "pole_ewidencyjne", c.value); }),
                  "EGIB: EGB_DzialkaEwidencyjna (D1, lokalnyId L1): poleEwidencyjne '" + text +
                      "' nie jest liczbą skończoną większą od 0 i mniejszą niż 10^7 ha. Popraw "
                      "wartość przed eksportem; eksporter jej nie zapisze.");
    }
}

// Storeys are optional, so an empty text passes, unlike the required values above; only a value
// that is present has to be a whole number in range.
TEST_F(required_values, storeys_are_whole_numbers_from_zero_below_ten_million) {
    // Text must consist of digits alone: 007 passes, while +3, 1e1 and 3.0 are refused although
    // they denote whole numbers. A double is judged by its value, so the number 2.0 passes where
    // the text 3.0 does not.
    const std::pair<Value, bool> cases[] = {
        {Value(0), true},         {Value("3"), true},    {Value(2.0), true},
        {Value(9999999), true},   {Value(""), true},     {Value(-1), false},
        {Value("2.5"), false},    {Value("NaN"), false}, {Value("abc"), false},
        {Value(10000000), false}, {Value("007"), true},  {Value("1e1"), false},
        {Value("+3"), false},     {Value("3 4"), false}, {Value("3.0"), false},
    };
    const auto house = building("modified");
    for (const auto& [value, passes] : cases) {
        for (const char* attr : {"liczba_kondygnacji", "liczba_kondygnacji_podziemnych"}) {
            SCOPED_TRACE(std::string(attr) + " " + kal::py::py_repr(value));
            if (passes) {
                // Accepted storeys are not normalised: the text 007 comes back as 007, not as 7.
                EXPECT_EQ(swd::default_egib_attr_value(*house, attr, value), value);
                continue;
            }
            // Both attributes share the rule and the wording and differ only in the element named,
            // which tells the user which of the two counts to correct.
            EXPECT_EQ(
                error_message<kal::ValueError>(
                    [&] { swd::default_egib_attr_value(*house, attr, value); }),
                std::string("EGIB: EGB_Budynek (B1, lokalnyId LB1): ") +
                    (std::string(attr) == "liczba_kondygnacji" ? "liczbaKondygnacjiNadziemnych"
                                                               : "liczbaKondygnacjiPodziemnych") +
                    " '" + kal::py::py_str(value) +
                    "' nie jest liczbą całkowitą od 0 do mniej niż 10^7. Popraw wartość przed "
                    "eksportem; eksporter jej nie zapisze.");
        }
    }
}

// The area is rounded to whole square metres before the lower limit is applied, so a small
// positive number can still be refused.
TEST_F(required_values, a_built_up_area_is_a_finite_number_above_zero_square_metres) {
    // A decimal comma is read like a point. The exact half 122.5 gives 122, while 0.6 goes up to
    // 1. The value 0.4 would be written as 0 and is refused. At the top, 9999999 passes and
    // 10000000 does not.
    const std::pair<Value, const char*> cases[] = {
        {Value("122,5"), "122"}, {Value(0.6), "1"},          {Value("9999999"), "9999999"},
        {Value("NaN"), nullptr}, {Value(-5), nullptr},       {Value("1e30"), nullptr},
        {Value(0), nullptr},     {Value("0.4"), nullptr},    {Value("abc"), nullptr},
        {Value("inf"), nullptr}, {Value(10000000), nullptr},
    };
    const auto house = building("new");
    for (const auto& [value, written] : cases) {
        SCOPED_TRACE(kal::py::py_repr(value));
        if (written != nullptr) {
            EXPECT_EQ(swd::default_egib_attr_value(*house, "powierzchnia_zabudowy", value),
                      Value(written));
            continue;
        }
        EXPECT_EQ(error_message<kal::ValueError>([&] {
                      swd::default_egib_attr_value(*house, "powierzchnia_zabudowy", value);
                  }),
                  "EGIB: EGB_Budynek (B1, lokalnyId LB1): powZabudowy '" + kal::py::py_str(value) +
                      "' nie jest liczbą skończoną większą od 0 i mniejszą niż 10^7 m². Popraw "
                      "wartość przed eksportem; eksporter jej nie zapisze.");
    }
}

TEST_F(required_values, values_that_pass_are_returned_as_given_or_shaped) {
    // The point is unchanged, which is what lets its empty isd and stb through; the same gaps are
    // refused on a new or modified point.
    const auto point = object("EGB_PunktGraniczny", "P1", "", "unchanged");
    // A missing value keeps its kind: none stays none and, on the next line, an empty text stays
    // an empty text.
    EXPECT_TRUE(swd::default_egib_attr_value(*point, "isd", Value()).is_none());
    EXPECT_EQ(swd::default_egib_attr_value(*point, "stb", Value("")), Value(""));
    const auto house = building("new");
    // A blank building identifier is reduced to the empty text instead of being refused, in
    // contrast to a point's idPunktu.
    EXPECT_EQ(swd::default_egib_attr_value(*house, "id_budynku", Value("  ")), Value(""));
    // Trimming serves only the test for blankness here; the spaces around 110 are still in the
    // returned value.
    EXPECT_EQ(swd::default_egib_attr_value(*house, "rodzaj_budynku", Value(" 110 ")),
              Value(" 110 "));
    EXPECT_EQ(swd::default_egib_attr_value(*house, "powierzchnia_zabudowy", Value("122,5")),
              Value("122"));
    EXPECT_EQ(swd::default_egib_attr_value(*house, "liczba_kondygnacji", Value(3)), Value(3));
    // A class without rules passes everything.
    const auto address = object("EGB_AdresNieruchomosci", "A1");
    EXPECT_TRUE(swd::default_egib_attr_value(*address, "ulica", Value()).is_none());
}

// Three things must hold together for a gap to be kept: the object is modified, it has a snapshot,
// and the element is absent or empty there. Each block below changes one of them.
TEST_F(required_values, a_modified_object_keeps_a_gap_its_register_feature_has) {
    const auto absent = building("modified", "<egb:idBudynku>1</egb:idBudynku>", true);
    EXPECT_EQ(swd::default_egib_attr_value(*absent, "rodzaj_budynku", Value("")), Value(""));
    // Asked a second time on purpose: the list checked next holds one entry, so repeating the
    // question does not repeat the warning.
    EXPECT_EQ(swd::default_egib_attr_value(*absent, "rodzaj_budynku", Value("")), Value(""));
    EXPECT_EQ(sw::pop_source_defect_warnings(),
              (std::vector<std::string>{
                  "EGB_Budynek B1: w pliku z zasobu rodzajWgKST nie wystepuje. Nowa "
                  "wersja zachowuje to tak jak w zasobie - zglos to do PODGiK."}));

    // White space alone counts as empty. The defect is worded differently from the absent case,
    // and only this one is listed because the earlier pop emptied the list.
    const auto empty = building("modified", "<egb:rodzajWgKST>  </egb:rodzajWgKST>", true);
    EXPECT_EQ(swd::default_egib_attr_value(*empty, "rodzaj_budynku", Value()), Value());
    EXPECT_EQ(
        sw::pop_source_defect_warnings(),
        (std::vector<std::string>{"EGB_Budynek B1: w pliku z zasobu rodzajWgKST jest pusty. Nowa "
                                  "wersja zachowuje to tak jak w zasobie - zglos to do PODGiK."}));

    // The register holds 110 here, so a blank value would lose data in the new version; the
    // ordinary refusal applies.
    const auto filled = building("modified", "<egb:rodzajWgKST>110</egb:rodzajWgKST>", true);
    EXPECT_EQ(error_message<kal::ValueError>(
                  [&] { swd::default_egib_attr_value(*filled, "rodzaj_budynku", Value("")); }),
              "EGIB: EGB_Budynek (B1) nie ma rodzajWgKST.");
    // This snapshot lacks the element just as in the first block, but a new object gets no
    // allowance from it.
    const auto fresh = building("new", "", true);
    EXPECT_THROW(swd::default_egib_attr_value(*fresh, "rodzaj_budynku", Value("")),
                 kal::ValueError);
    // Neither refusal above may leave a defect behind, since a defect is noted only for a gap that
    // is actually kept.
    EXPECT_TRUE(sw::pop_source_defect_warnings().empty());
}

TEST_F(required_values, an_unchanged_registered_area_is_written_as_the_register_wrote_it) {
    auto parcel = object("EGB_DzialkaEwidencyjna", "D1", "L1", "modified");
    parcel->set_field("numer_dzialki", Value("061304_5.0012.7"));
    // An accuracy of 2 gives two decimals, so any result with four decimals below must come from
    // the register's own text.
    parcel->set_field("dokladnosc_reprezentacji_pola", Value("2"));
    parcel->attributes.set(rf::SOURCE_FEATURE_XML_ATTR,
                           Value(std::string("<egb:EGB_DzialkaEwidencyjna ") + kEgbNs +
                                 "><egb:poleEwidencyjne> 0.1230 </egb:poleEwidencyjne>"
                                 "</egb:EGB_DzialkaEwidencyjna>"));
    // The comparison is by number: 0,123 equals 0.1230, so the register's text is returned without
    // its surrounding spaces but with its last zero. Formatting it afresh would give 0.12 and
    // change an area nobody edited.
    EXPECT_EQ(swd::default_egib_attr_value(*parcel, "pole_ewidencyjne", Value("0,123")),
              Value("0.1230"));
    // 0.1251 differs from the registered 0.1230, so it is formatted with the parcel's accuracy and
    // becomes 0.13.
    EXPECT_EQ(swd::default_egib_attr_value(*parcel, "pole_ewidencyjne", Value("0.1251")),
              Value("0.13"));
    // The snapshot is still attached, yet for a new parcel it is ignored and 0.123 is shortened to
    // 0.12.
    parcel->change_type = "new";
    EXPECT_EQ(swd::default_egib_attr_value(*parcel, "pole_ewidencyjne", Value("0.123")),
              Value("0.12"));
}

TEST_F(required_values, source_child_text_reads_the_first_direct_child) {
    auto parcel = object("EGB_DzialkaEwidencyjna", "D1", "L1", "modified");
    const std::string source =
        std::string("<egb:EGB_DzialkaEwidencyjna ") + kEgbNs +
        "><egb:poleEwidencyjne/><egb:poleEwidencyjne>1.5</egb:poleEwidencyjne>"
        "<egb:idDzialki> 1/2 </egb:idDzialki></egb:EGB_DzialkaEwidencyjna>";
    // The snapshot is placed among the original attributes only. The text reader finds it there,
    // which the last expectation of this test contrasts with the allowance.
    parcel->set_field("original_attributes",
                      Value::map({{rf::SOURCE_FEATURE_XML_ATTR, Value(source)}}));
    EXPECT_EQ(swd::source_feature_child_text(*parcel, "idDzialki"),
              std::optional<std::string>("1/2"));
    // The first poleEwidencyjne is empty, and the search does not go on to the second one with
    // 1.5. An empty and an absent child both give nullopt, so this function cannot tell them
    // apart.
    EXPECT_EQ(swd::source_feature_child_text(*parcel, "poleEwidencyjne"), std::nullopt);
    EXPECT_EQ(swd::source_feature_child_text(*parcel, "brak"), std::nullopt);
    // The allowance reads only the current attributes, not the original ones.
    EXPECT_FALSE(swd::keep_source_missing_value(*parcel, "idDzialki"));
}

// Two questions are put to the same snapshot: may the gap be kept, and was the element there but
// empty. An absent element answers yes and no, an empty one yes to both.
TEST_F(required_values, source_children_decide_both_the_allowance_and_the_kept_empty_element) {
    struct Case {
        const char* name;
        std::string snapshot; // "" leaves the object without one
        bool keep;            // keep_source_missing_value
        bool present_and_empty;
        const char* defect_word; // nullptr: no defect recorded
    };
    // Only direct children count, so a value nested in egb:blok leaves the element absent. With
    // several children of the name, a single filled one is enough to deny the allowance, and a
    // child that holds an element is not empty even without text.
    const std::vector<Case> cases = {
        {"no snapshot", "", false, false, nullptr},
        {"not well-formed", "<egb:EGB_Budynek", false, false, nullptr},
        {"absent", building_snapshot("<egb:idBudynku>1</egb:idBudynku>"), true, false,
         "nie wystepuje"},
        {"only deeper down",
         building_snapshot("<egb:blok><egb:rodzajWgKST>110</egb:rodzajWgKST></egb:blok>"), true,
         false, "nie wystepuje"},
        {"self-closed", building_snapshot("<egb:rodzajWgKST/>"), true, true, "jest pusty"},
        {"white space", building_snapshot("<egb:rodzajWgKST> \n </egb:rodzajWgKST>"), true, true,
         "jest pusty"},
        {"filled", building_snapshot("<egb:rodzajWgKST>110</egb:rodzajWgKST>"), false, false,
         nullptr},
        {"empty then filled",
         building_snapshot("<egb:rodzajWgKST/><egb:rodzajWgKST>110</egb:rodzajWgKST>"), false,
         false, nullptr},
        {"holding an element", building_snapshot("<egb:rodzajWgKST><egb:x/></egb:rodzajWgKST>"),
         false, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto house = object("EGB_Budynek", "B1", "LB1", "modified");
        if (!c.snapshot.empty()) {
            house->attributes.set(rf::SOURCE_FEATURE_XML_ATTR, Value(c.snapshot));
        }
        // Asked before keep_source_missing_value so that the empty list on the next line proves
        // this query records nothing; only the allowance writes defects.
        EXPECT_EQ(swd::source_child_present_and_empty(*house, "rodzajWgKST"), c.present_and_empty);
        EXPECT_TRUE(sw::pop_source_defect_warnings().empty());
        EXPECT_EQ(swd::keep_source_missing_value(*house, "rodzajWgKST"), c.keep);
        const auto defects = sw::pop_source_defect_warnings();
        if (c.defect_word) {
            EXPECT_EQ(defects, (std::vector<std::string>{
                                   std::string("EGB_Budynek B1: w pliku z zasobu rodzajWgKST ") +
                                   c.defect_word +
                                   ". Nowa wersja zachowuje to tak jak w zasobie - zglos to do "
                                   "PODGiK."}));
        } else {
            EXPECT_TRUE(defects.empty());
        }
    }
}

TEST_F(required_values, multivalue_texts_split_at_lines_else_at_semicolons) {
    struct Case {
        Value value;
        std::vector<std::string> parts;
    };
    // One line break anywhere turns semicolons into ordinary characters, so a;b and c;d stay
    // whole. The separator U+2028 breaks lines as well. Parts are trimmed and blank ones dropped,
    // and list items are taken one by one, with the number 5 becoming text.
    const Case cases[] = {
        {Value(" 12 ;  34 "), {"12", "34"}},
        {Value("a;b\nc;d"), {"a;b", "c;d"}},
        {Value("x\r\ny\u2028z"), {"x", "y", "z"}},
        {Value("   "), {}},
        {Value(), {}},
        {Value::list({Value(" a "), Value(" "), Value(5)}), {"a", "5"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(kal::py::py_repr(c.value));
        EXPECT_EQ(swd::split_multivalue_text(c.value), c.parts);
    }
}

} // namespace
} // namespace schema_writer_test

namespace schema_writer_test {
namespace {

TEST_F(required_values, source_snapshots_are_read_without_resolving_external_entities) {
    // A snapshot travels on the object from outside; its reading must not
    // open files or the network on the snapshot's say.
    const auto secret = std::filesystem::temp_directory_path() / "kal_relations_secret.txt";
    // The file really exists, so a parser that did resolve the entity would deliver TAJNE and fail
    // the test, rather than pass merely because nothing could be opened.
    kal::fs::write_file_bytes(secret, "TAJNE");
    // The entity appears both as element text and inside an attribute, so that the text reader and
    // the relation reader each meet it.
    const std::string snapshot =
        "<!DOCTYPE egb:EGB_Budynek [<!ENTITY sekret SYSTEM \"file://" + secret.string() + "\">]>" +
        building_snapshot("<egb:rodzajWgKST>&sekret;</egb:rodzajWgKST>"
                          "<egb:dzialkaZabudowana xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                          "xlink:href=\"&sekret;\"/>");
    auto house = building("modified");
    house->attributes.set(rf::SOURCE_FEATURE_XML_ATTR, Value(snapshot));
    const auto text = swd::source_feature_child_text(*house, "rodzajWgKST");
    // The hardened parser does not load the entity; the snapshot counts as
    // unusable rather than as a register feature holding the file's content.
    EXPECT_EQ(text, std::nullopt);
    EXPECT_TRUE(swd::source_relation_state(*house, "dzialkaZabudowana").is_none());
    // With an unusable snapshot the gap is not excused, the same outcome as for the snapshot that
    // is not well-formed.
    EXPECT_FALSE(swd::keep_source_missing_value(*house, "rodzajWgKST"));
    // Reached even after a failed check, because EXPECT macros do not leave the test; an ASSERT
    // above would leave the file behind.
    std::filesystem::remove(secret);
}

} // namespace
} // namespace schema_writer_test
