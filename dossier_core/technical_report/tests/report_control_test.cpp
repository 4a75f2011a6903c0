// The control-measurement sentence: its four forms, the choice of the saved
// record, the deviations and the warnings.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/value/py.hpp"
#include "dossier_core/dossier_core.hpp"
#include "host/building_sheet_choices/building_sheet_choices.hpp"
#include "host/sheet_items/sheet_items.hpp"
#include "operat/ledger_change_outline/ledger_change_outline.hpp"
#include "operat/report_outline/detail/bound_by_name.hpp"
#include "operat/report_outline/report_outline.hpp"

namespace {

namespace dc = kal::dossier_core;
namespace dd = kal::dossier_core::detail;
namespace ro = kal::operat::report_outline;
using kal::Value;

// Carries no leading space and no full stop, because the control-network form continues with a
// tolerance in parentheses while the detail form ends right after it. Each expected string adds
// its own separators.
const std::string SIEDEM_KM =
    "znajdującym się w odległości nie większej niż 7 km od punktów będących przedmiotem pomiaru";
// Stops before any punctuation, since what follows varies: a dash and the kind, the surveyed
// point's number in parentheses, or directly the comma before the distance clause.
const std::string SZCZEGOL = "Pomiar kontrolny wykonano na jednoznacznie zidentyfikowanym "
                             "szczególe terenowym I grupy dokładnościowej";
// Starts with a space because it is appended after the full stop of a finished sentence.
const std::string ODCHYLKI = " Uzyskane odchyłki względem współrzędnych z bazy danych: ";
// The detail form ends its deviation list with this full text even when dH is not among the listed
// deviations. The boundary form instead drops the dH part when the record has no usable register
// height.
const std::string TOLERANCJA_Z_H = " (dopuszczalne: dX, dY \u2264 0,12 m, dH \u2264 0,09 m).";
const std::string BRAK_NUMERU = "Pomiar kontrolny na szczególe I grupy: brak numeru pikiety.";
const std::string BRAK_RODZAJU = "Pomiar kontrolny na szczególe I grupy: brak rodzaju szczegółu.";

// Expected warning when no deviation could be obtained for the point. `nr` is the number as the
// sentence shows it, or "?" when none is known.
std::string bez_odchylek(const std::string& nr) {
    return "Pomiar kontrolny na szczególe I grupy (pikieta " + nr +
           "): brak zapisanego pomiaru kontrolnego z odchyłkami - zdanie bez oceny odchyłek, "
           "uzupełnij wynik "
           "kontroli.";
}

// The boundary-point counterpart of `bez_odchylek`, with the number outside parentheses and the
// same "?" for an unknown one.
std::string graniczny_bez_odchylek(const std::string& nr) {
    return "Pomiar kontrolny na punkcie granicznym " + nr +
           ": brak zapisanego pomiaru z odchyłkami - zdanie bez oceny odchyłek, uzupełnij wynik "
           "kontroli.";
}

// Lets the case tables nest braced key and value pairs without naming the pair type. A null entry
// is written as `Value()`, which differs from leaving the key out.
Value map(std::initializer_list<std::pair<std::string, Value>> items) { return Value::map(items); }

/// The report outline module loaded as the host loads it.
class ControlSentence : public ::testing::Test {
protected:
    // Unloading comes before loading, so a module provided or loaded by an earlier test cannot
    // answer in this one. The two registrations are done before `ro::load()`.
    void SetUp() override {
        kal::host::sheet_items::register_standin();
        kal::host::building_sheet_choices::register_standin();
        kal::operat::ledger_change_outline::unload_for_tests();
        ro::unload_for_tests();
        ro::load();
    }
    // Also removes any `ModuleApi` a test has put into the registry under the report outline's
    // name, so the replacement does not outlive that test.
    void TearDown() override {
        ro::unload_for_tests();
        kal::operat::ledger_change_outline::unload_for_tests();
    }
};

// `zdanie` is the whole expected sentence, compared exactly, so spacing and punctuation count.
struct FormCase {
    const char* name;
    Value dane;
    std::string zdanie;
};

// Only the exact texts "ogolne" and "osnowa" select their own forms. A missing kind, a differently
// cased one or input that is not a map ends in the detail form.
TEST_F(ControlSentence, TheKindOfMeasurementChoosesTheForm) {
    const std::string osnowa = "Pomiar kontrolny wykonano na punkcie osnowy geodezyjnej o numerze ";
    // The control-network form writes its tolerances with a decimal point and no space before the
    // unit, unlike the decimal comma in the deviation sentences.
    const std::string pelna = " (dx, dy\u22640.12m, dh\u22640.09m).";
    // Expected only when `h_punktu_osnowy` is present and null. An absent key or a height of 0
    // keeps the dh tolerance, so testing the value for truth would break those two cases.
    const std::string bez_h = " (dx, dy\u22640.12m).";
    // The detail form with neither kind nor number: both optional parts vanish together with their
    // separators.
    const std::string szczegol = SZCZEGOL + ", " + SIEDEM_KM + ".";
    // The point number goes into the control-network form as it is. " 7 " therefore leaves doubled
    // spaces around the 7, and a missing number leaves two spaces in a row. The detail form
    // differs, as it trims its number.
    const std::vector<FormCase> cases = {
        {"ogolne", map({{"typ_pomiaru", "ogolne"}, {"nr_punktu_osnowy", "12"}}),
         std::string(dc::ZDANIE_OGOLNE_POMIARU_KONTROLNEGO)},
        {"osnowa without the height key",
         map({{"typ_pomiaru", "osnowa"}, {"nr_punktu_osnowy", "1201"}}),
         osnowa + "1201 " + SIEDEM_KM + pelna},
        {"osnowa with a null height",
         map({{"typ_pomiaru", "osnowa"}, {"nr_punktu_osnowy", 1201}, {"h_punktu_osnowy", Value()}}),
         osnowa + "1201 " + SIEDEM_KM + bez_h},
        {"osnowa with the height 0",
         map({{"typ_pomiaru", "osnowa"}, {"nr_punktu_osnowy", "1201"}, {"h_punktu_osnowy", 0}}),
         osnowa + "1201 " + SIEDEM_KM + pelna},
        {"osnowa without a number", map({{"typ_pomiaru", "osnowa"}}),
         osnowa + " " + SIEDEM_KM + pelna},
        {"osnowa number untrimmed", map({{"typ_pomiaru", "osnowa"}, {"nr_punktu_osnowy", " 7 "}}),
         osnowa + " 7  " + SIEDEM_KM + pelna},
        {"osnowa ignores saved records",
         map({{"typ_pomiaru", "osnowa"},
              {"nr_punktu_osnowy", "3"},
              {"pomiary_kontrolne", Value::list({map({{"gml_kod", "EGPG"}, {"dx", 0.01}})})}}),
         osnowa + "3 " + SIEDEM_KM + pelna},
        {"no kind", map({{"nr_punktu_kontrolnego", "5"}, {"rodzaj_szczegolu", "hydrant"}}),
         SZCZEGOL + " \u2013 hydrant (pikieta nr 5), " + SIEDEM_KM + "."},
        {"szczegol",
         map({{"typ_pomiaru", "szczegol"},
              {"nr_punktu_kontrolnego", "5"},
              {"rodzaj_szczegolu", "hydrant"}}),
         SZCZEGOL + " \u2013 hydrant (pikieta nr 5), " + SIEDEM_KM + "."},
        {"kind compared as exact text", map({{"typ_pomiaru", "Ogolne"}}), szczegol},
        {"not a map", Value("ogolne"), szczegol},
    };
    for (const FormCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> warnings;
        EXPECT_EQ(dc::zdanie_pomiaru_kontrolnego(c.dane, &warnings), c.zdanie);
        // The kind is read only from a map, because one case passes plain text as the whole input.
        // For that case `typ` stays null and the check on warnings is skipped.
        const Value typ = c.dane.is_map() ? c.dane.get_or("typ_pomiaru") : Value();
        // These two forms must not warn at all. The detail form does warn on incomplete data, and
        // its exact warnings are compared in the tests below.
        if (typ == Value("ogolne") || typ == Value("osnowa")) {
            EXPECT_TRUE(warnings.empty());
        }
    }
}

// Fixes the order of the warnings: number first, then kind, then deviations. With no number known,
// the last one shows "?".
TEST_F(ControlSentence, DetailWithoutAnythingWarnsThreeTimesInOrder) {
    std::vector<std::string> warnings;
    const dd::ZdanieKontroli out = dd::zdanie_pomiaru_kontrolnego_szczegolu(map({}), &warnings);
    EXPECT_EQ(out.zdanie, SZCZEGOL + ", " + SIEDEM_KM + ".");
    EXPECT_TRUE(out.pomiar.is_none());
    EXPECT_EQ(warnings, (std::vector<std::string>{BRAK_NUMERU, BRAK_RODZAJU, bez_odchylek("?")}));
    // Warnings already in the list stay; without a list they are dropped.
    EXPECT_EQ(dd::zdanie_pomiaru_kontrolnego_szczegolu(map({}), &warnings).zdanie, out.zdanie);
    // The function appends and never clears the caller's list, so three warnings from the first
    // call and three from the second make six.
    EXPECT_EQ(warnings.size(), 6U);
    EXPECT_EQ(dd::zdanie_pomiaru_kontrolnego_szczegolu(map({})).zdanie, out.zdanie);
    EXPECT_EQ(dc::zdanie_pomiaru_kontrolnego(map({})), out.zdanie);
}

// `zdanie` and `warnings` are both compared whole, so an extra warning or a changed order fails
// the case.
struct DetailCase {
    const char* name;
    Value dane;
    std::string zdanie;
    std::vector<std::string> warnings;
    /// Index in `pomiary_kontrolne` of the record returned, or none.
    std::optional<std::size_t> record;
};

// Covers which saved record is used, where the number and kind come from when the input lacks
// them, and which deviations are listed.
TEST_F(ControlSentence, DetailSentenceFromTheSavedRecord) {
    // Each deviation takes a different route. dX is the stored text "0.04", although the
    // coordinates differ by 9.0 - 1.0 = 8. dY is 10.02 - 10.0 = 0.02. dH is the text "100.5" less
    // 100.47, which gives 0.03.
    const Value pelny = map({{"pikieta_nr", " 12 "},
                             {"dx", "0.04"},
                             {"pikieta_x", 9.0},
                             {"gml_x", 1.0},
                             {"pikieta_y", 10.02},
                             {"gml_y", 10.0},
                             {"pikieta_h", "100.5"},
                             {"gml_h", 100.47},
                             {"gml_kod", "BUBD"},
                             {"gml_opis", "budynek"}});
    const std::string pelne_odchylki =
        ODCHYLKI + "dX = +0,04 m, dY = +0,02 m, dH = +0,03 m" + TOLERANCJA_Z_H;
    // With a number given, the last record of that number is used, and no other record replaces it
    // when none matches. Without a number, the last entry that is a map is used, skipping the text
    // and the list after it, and supplies the number. A kind given in the input loses surrounding
    // blanks and dashes; without one it is built from `gml_kod` and `gml_opis` as "BUBD
    // (budynek)". When some but not all deviations exist, the warning names those that were found.
    const std::vector<DetailCase> cases = {
        {"a number matches the trimmed text of pikieta_nr",
         map({{"nr_punktu_kontrolnego", 12},
              {"pomiary_kontrolne", Value::list({pelny, map({{"pikieta_nr", "13"}})})}}),
         SZCZEGOL + " \u2013 BUBD (budynek) (pikieta nr 12), " + SIEDEM_KM + "." + pelne_odchylki,
         {},
         0},
        {"a given number no record has",
         map({{"nr_punktu_kontrolnego", " 99 "},
              {"rodzaj_szczegolu", "słup"},
              {"pomiary_kontrolne", Value::list({pelny})}}),
         SZCZEGOL + " \u2013 słup (pikieta nr 99), " + SIEDEM_KM + ".",
         {bez_odchylek("99")},
         std::nullopt},
        {"the latest of the same number wins",
         map({{"nr_punktu_kontrolnego", "5"},
              {"rodzaj_szczegolu", "hydrant"},
              {"pomiary_kontrolne",
               Value::list(
                   {map({{"pikieta_nr", "5"}, {"dx", 0.01}, {"dy", 0.01}, {"dh", 0.01}}),
                    map({{"pikieta_nr", "5"}, {"dx", -0.1}, {"dy", 0}, {"dh", 1234.5}})})}}),
         SZCZEGOL + " \u2013 hydrant (pikieta nr 5), " + SIEDEM_KM + "." + ODCHYLKI +
             "dX = -0,10 m, dY = +0,00 m, dH = +1234,50 m" + TOLERANCJA_Z_H,
         {},
         1},
        {"without a number the last map is used and gives the number",
         map({{"pomiary_kontrolne",
               Value::list(
                   {pelny,
                    map({{"pikieta_nr", "8"}, {"gml_kod", "SUSL"}, {"dx", 0.02}, {"dy", 0.01}}),
                    Value("nie mapa"), Value::list({1, 2})})}}),
         SZCZEGOL + " \u2013 SUSL (pikieta nr 8), " + SIEDEM_KM + "." + ODCHYLKI +
             "dX = +0,02 m, dY = +0,01 m" + TOLERANCJA_Z_H,
         {"Pomiar kontrolny na szczególe I grupy: niepełne odchyłki (dX, dY) - sprawdź wysokość "
          "H."},
         1},
        {"a decimal comma and a zero coordinate make no deviation",
         map({{"rodzaj_szczegolu", " \u2013 narożnik budynku \u2014 "},
              {"pomiary_kontrolne", Value::list({map({{"pikieta_nr", 4},
                                                      {"dx", "0,04"},
                                                      {"pikieta_x", "5000.10"},
                                                      {"gml_x", 5000.05},
                                                      {"pikieta_y", 7000.0},
                                                      {"gml_y", 0},
                                                      {"pikieta_h", 0.5}})})}}),
         SZCZEGOL + " \u2013 narożnik budynku (pikieta nr 4), " + SIEDEM_KM + "." + ODCHYLKI +
             "dX = +0,05 m" + TOLERANCJA_Z_H,
         {"Pomiar kontrolny na szczególe I grupy: niepełne odchyłki (dX) - sprawdź wysokość H."},
         0},
        {"a description alone, in parentheses",
         map({{"pomiary_kontrolne",
               Value::list(
                   {map({{"pikieta_nr", "2"}, {"gml_opis", "studnia"}, {"dh", "-0.0001"}})})}}),
         SZCZEGOL + " \u2013 (studnia) (pikieta nr 2), " + SIEDEM_KM + "." + ODCHYLKI +
             "dH = -0,00 m" + TOLERANCJA_Z_H,
         {"Pomiar kontrolny na szczególe I grupy: niepełne odchyłki (dH) - sprawdź wysokość H."},
         0},
        {"neither code nor description",
         map({{"pomiary_kontrolne", Value::list({map({{"pikieta_nr", "3"}, {"dx", "x"}})})}}),
         SZCZEGOL + " (pikieta nr 3), " + SIEDEM_KM + ".",
         {BRAK_RODZAJU, bez_odchylek("3")},
         std::nullopt},
    };
    for (const DetailCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> warnings;
        const dd::ZdanieKontroli out = dd::zdanie_pomiaru_kontrolnego_szczegolu(c.dane, &warnings);
        EXPECT_EQ(out.zdanie, c.zdanie);
        EXPECT_EQ(warnings, c.warnings);
        // A record is returned only when it gave at least one deviation. In the last case the
        // record still supplies the number 3, but its dx "x" is not a number, so the result
        // carries none.
        if (c.record) {
            EXPECT_EQ(out.pomiar, c.dane["pomiary_kontrolne"].at(*c.record));
        } else {
            EXPECT_TRUE(out.pomiar.is_none()) << kal::py::py_repr(out.pomiar);
        }
    }
}

// A stored deviation that reads as a finite number wins. Otherwise the result is the surveyed
// coordinate minus the register one, and nothing when either of them is unusable.
TEST(ControlDeviation, StoredDeviationFirstThenTheDifference) {
    struct Case {
        const char* name;
        Value pk;
        std::optional<double> expected;
    };
    // Zero means different things by place: a stored 0 is a real deviation of 0.0, while a
    // coordinate of 0, even as the text "0.0", counts as absent. A decimal comma does not parse,
    // so stored "0,04" falls back to 9.0 - 1.0 = 8.0. An infinite stored value falls back the same
    // way, and an empty text with "9" and "1.5" gives 7.5.
    const std::vector<Case> cases = {
        {"stored number", map({{"dx", 0.04}, {"pikieta_x", 9.0}, {"gml_x", 1.0}}), 0.04},
        {"stored zero", map({{"dx", 0}, {"pikieta_x", 9.0}, {"gml_x", 1.0}}), 0.0},
        {"stored text with blanks", map({{"dx", " -0.04 "}}), -0.04},
        {"stored exponent", map({{"dx", "4e-2"}}), 0.04},
        {"stored comma", map({{"dx", "0,04"}, {"pikieta_x", 9.0}, {"gml_x", 1.0}}), 8.0},
        {"stored empty", map({{"dx", ""}, {"pikieta_x", "9"}, {"gml_x", "1.5"}}), 7.5},
        {"stored null", map({{"dx", Value()}, {"pikieta_x", 9.0}, {"gml_x", 1.0}}), 8.0},
        {"stored infinity", map({{"dx", "inf"}, {"pikieta_x", 9.0}, {"gml_x", 1.0}}), 8.0},
        {"a zero surveyed value", map({{"pikieta_x", "0.0"}, {"gml_x", 1.0}}), std::nullopt},
        {"a zero register value", map({{"pikieta_x", 1.0}, {"gml_x", 0}}), std::nullopt},
        {"a comma coordinate", map({{"pikieta_x", "1,5"}, {"gml_x", 1.0}}), std::nullopt},
        {"a missing coordinate", map({{"pikieta_x", 1.5}}), std::nullopt},
        {"nothing", map({}), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The three keys are passed in: the stored deviation, the surveyed coordinate and the
        // register coordinate, subtracted in that order.
        const auto got = dd::odchylka_pomiaru(c.pk, "dx", "pikieta_x", "gml_x");
        // An assertion that stops the test here, because the comparison below dereferences
        // `c.expected` whenever `got` holds a value.
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            EXPECT_DOUBLE_EQ(*got, *c.expected);
        }
    }
}

// The sign comes from the value before rounding, so -0.0001 becomes "-0,00 m" and a plain zero
// gets a plus. Thousands are not grouped.
TEST(ControlDeviation, DeviationTextAlwaysSigned) {
    // The rounding cases depend on the binary value. 0.125 is stored exactly, so it is a true tie
    // and goes to the even digit, 0,12. 0.135 and 0.005 are stored slightly above their decimal
    // form, so they round away from zero to 0,14 and 0,01.
    const std::vector<std::pair<double, std::string>> cases = {
        {0.034, "+0,03 m"},   {-0.1, "-0,10 m"},  {0.0, "+0,00 m"},   {1234.5, "+1234,50 m"},
        {-0.0001, "-0,00 m"}, {0.125, "+0,12 m"}, {0.135, "+0,14 m"}, {-0.005, "-0,01 m"},
    };
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(expected);
        EXPECT_EQ(dd::format_odchylki_m(value), expected);
    }
}

// `pk` is a single saved record; the test wraps it in the list that the detail function reads.
struct BoundaryCase {
    const char* name;
    Value pk;
    std::string zdanie;
    std::vector<std::string> warnings;
    // True when the record gave a deviation and must come back in `pomiar`; false when `pomiar`
    // must be null.
    bool carries_record;
};

// Run through the detail function, so it also shows that a record recognised as a boundary point
// switches the sentence to the boundary form.
TEST_F(ControlSentence, BoundaryPointSentence) {
    // This wording is the default when the record says nothing about stabilisation. The boolean
    // false removes the word, while the text "nie" does not.
    const std::string stabilizowany =
        "Pomiar kontrolny wykonano na stabilizowanym punkcie granicznym";
    const std::string koniec = " (szczegół terenowy I grupy dokładnościowej).";
    // A record counts as a boundary point by the code EGPG, whatever its case and surrounding
    // blanks, or by a true or non-zero `punkt_graniczny`. `gml_h` governs dH: absent, 0 or empty,
    // it removes dH from both the list and the tolerance, even when `dh` is stored. With "88.1"
    // and no height deviation, the tolerance still names dH. Unlike the detail form, an incomplete
    // set of deviations brings no warning here.
    const std::vector<BoundaryCase> cases = {
        {"lower-case code with blanks, no height",
         map({{"gml_kod", " egpg "},
              {"nr_punktu", " PG17 "},
              {"dx", 0.01},
              {"dy", -0.02},
              {"dh", 0.5}}),
         stabilizowany + " nr PG17" + koniec + ODCHYLKI +
             "dX = +0,01 m, dY = -0,02 m (dopuszczalne: dX, dY \u2264 0,12 m).",
         {},
         true},
        {"not stabilised, with a height",
         map({{"punkt_graniczny", true},
              {"stabilizowany", false},
              {"gml_nr", "1.PG3"},
              {"dx", 0.01},
              {"dy", 0.02},
              {"pikieta_h", 120.53},
              {"gml_h", 120.5}}),
         "Pomiar kontrolny wykonano na punkcie granicznym nr 1.PG3" + koniec + ODCHYLKI +
             "dX = +0,01 m, dY = +0,02 m, dH = +0,03 m (dopuszczalne: dX, dY \u2264 0,12 m, dH "
             "\u2264 0,09 m).",
         {},
         true},
        {"height zero leaves dH out",
         map({{"gml_kod", "EGPG"},
              {"nr_punktu", "5"},
              {"stabilizowany", "nie"},
              {"dx", 0.01},
              {"dh", 0.02},
              {"gml_h", 0}}),
         stabilizowany + " nr 5" + koniec + ODCHYLKI +
             "dX = +0,01 m (dopuszczalne: dX, dY \u2264 0,12 m).",
         {},
         true},
        {"a height without its deviation still names dH",
         map({{"gml_kod", "EGPG"}, {"nr_punktu", "5"}, {"dy", 0.03}, {"gml_h", "88.1"}}),
         stabilizowany + " nr 5" + koniec + ODCHYLKI +
             "dY = +0,03 m (dopuszczalne: dX, dY \u2264 0,12 m, dH \u2264 0,09 m).",
         {},
         true},
        {"the surveyed point's number, no deviations",
         map({{"gml_kod", "EGPG"}, {"pikieta_nr", " 31 "}, {"gml_h", ""}}),
         stabilizowany + " nr 31" + koniec,
         {graniczny_bez_odchylek("31")},
         false},
        {"no number anywhere",
         map({{"punkt_graniczny", 1}}),
         stabilizowany + koniec,
         {"Pomiar kontrolny na punkcie granicznym: brak numeru punktu.",
          graniczny_bez_odchylek("?")},
         false},
    };
    for (const BoundaryCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> warnings;
        // The kind "płot" appears in none of the expected sentences, which shows that the boundary
        // form ignores it. No number is given either, so the record is picked as the last map in
        // the list.
        const dd::ZdanieKontroli out = dd::zdanie_pomiaru_kontrolnego_szczegolu(
            map({{"rodzaj_szczegolu", "płot"}, {"pomiary_kontrolne", Value::list({c.pk})}}),
            &warnings);
        EXPECT_EQ(out.zdanie, c.zdanie);
        EXPECT_EQ(warnings, c.warnings);
        EXPECT_EQ(out.pomiar, c.carries_record ? c.pk : Value());
    }
    // The record's own numbers come before the surveyed point's.
    std::vector<std::string> warnings;
    // Called directly to separate the two number sources: "G2" in the record wins over the passed
    // "P9".
    EXPECT_EQ(
        dd::zdanie_kontroli_na_punkcie_granicznym(map({{"gml_nr", "G2"}}), "P9", warnings).zdanie,
        stabilizowany + " nr G2" + koniec);
    // With no number in the record the passed one is used, and it is trimmed like the record's
    // own.
    EXPECT_EQ(dd::zdanie_kontroli_na_punkcie_granicznym(map({}), " P9 ", warnings).zdanie,
              stabilizowany + " nr P9" + koniec);
}

// Replaces the module in the registry between calls and expects each call to use the current one.
// Keeping the function or the module from an earlier call would fail here.
TEST_F(ControlSentence, TheBoundaryPointQuestionIsAskedByNameAtEachCall) {
    auto& registry = kal::plugin::Registry::instance();
    // The record has neither a boundary code nor a boundary flag, so the form depends on the
    // replaced operation's answer alone.
    const Value dane =
        map({{"nr_punktu_kontrolnego", "4"},
             {"rodzaj_szczegolu", "słup"},
             {"pomiary_kontrolne", Value::list({map({{"pikieta_nr", "4"}, {"dx", 0.01}})})}});
    const std::string graniczny =
        "Pomiar kontrolny wykonano na stabilizowanym punkcie granicznym nr 4";
    const std::string szczegol = SZCZEGOL + " \u2013 słup (pikieta nr 4)";

    auto api = std::make_shared<ro::ModuleApi>();
    // Answers true for any record, which turns an ordinary detail record into a boundary point.
    // Its number 4 then comes from `pikieta_nr`.
    api->kontrola_na_punkcie_granicznym = [](const Value&) { return true; };
    registry.provide<ro::ModuleApi>(ro::MODULE_NAME, api);
    // `rfind` with position 0 can match only at the start, so this checks the beginning of the
    // sentence and leaves the deviations after it aside.
    EXPECT_EQ(dc::zdanie_pomiaru_kontrolnego(dane).rfind(graniczny, 0), 0U);
    // A second object is provided instead of changing the first, so a caller still holding the old
    // pointer would keep answering true and fail the next check.
    auto other = std::make_shared<ro::ModuleApi>();
    other->kontrola_na_punkcie_granicznym = [](const Value&) { return false; };
    registry.provide<ro::ModuleApi>(ro::MODULE_NAME, other);
    EXPECT_EQ(dc::zdanie_pomiaru_kontrolnego(dane).rfind(szczegol, 0), 0U);

    // A failure of the operation reaches the caller.
    auto failing = std::make_shared<ro::ModuleApi>();
    // The return type is spelled out because a lambda whose body only throws would otherwise be
    // deduced as returning void.
    failing->kontrola_na_punkcie_granicznym = [](const Value&) -> bool {
        throw kal::ValueError("awaria");
    };
    registry.provide<ro::ModuleApi>(ro::MODULE_NAME, failing);
    EXPECT_THROW(static_cast<void>(dc::zdanie_pomiaru_kontrolnego(dane)), kal::ValueError);

    // A module that lacks the name.
    registry.provide<ro::ModuleApi>(ro::MODULE_NAME, std::make_shared<ro::ModuleApi>());
    // A try block is used instead of `EXPECT_THROW` so the message can be compared too. The module
    // is present but its operation is unset, which must be reported as an import error naming the
    // operation, not surface as a failed call of an empty function.
    try {
        static_cast<void>(dc::zdanie_pomiaru_kontrolnego(dane));
        ADD_FAILURE() << "no error";
    } catch (const kal::ImportError& error) {
        EXPECT_STREQ(
            error.what(),
            "cannot import name 'kontrola_na_punkcie_granicznym' from 'operat.report_outline'");
    }
}

// Complements the test above: there the module is present without the name, here the module itself
// is absent, and the message differs accordingly.
TEST_F(ControlSentence, WithoutTheReportOutlineModuleTheLoadFailureReachesTheCaller) {
    // Undoes the load done in `SetUp`. `TearDown` unloads again, so the test can finish with the
    // module loaded or not.
    ro::unload_for_tests();
    // The saved record matters, since the boundary question is asked only once a record has been
    // chosen.
    const Value dane =
        map({{"pomiary_kontrolne", Value::list({map({{"pikieta_nr", "4"}, {"dx", 0.01}})})}});
    std::vector<std::string> warnings;
    try {
        static_cast<void>(dc::zdanie_pomiaru_kontrolnego(dane, &warnings));
        ADD_FAILURE() << "no error";
    } catch (const kal::ImportError& error) {
        EXPECT_STREQ(error.what(), "No module named 'operat.report_outline'");
    }
    // The inner function lets the same error through, so neither level turns an absent module into
    // an ordinary detail sentence.
    EXPECT_THROW(static_cast<void>(dd::zdanie_pomiaru_kontrolnego_szczegolu(dane, &warnings)),
                 kal::ImportError);
    // This input has no kind and only dX, which would bring warnings in a normal run. The list
    // staying empty after both calls shows that the question is asked before any warning is added.
    EXPECT_TRUE(warnings.empty());
    // Without a record nothing is asked.
    EXPECT_EQ(dc::zdanie_pomiaru_kontrolnego(
                  map({{"nr_punktu_kontrolnego", "4"}, {"rodzaj_szczegolu", "słup"}})),
              SZCZEGOL + " \u2013 słup (pikieta nr 4), " + SIEDEM_KM + ".");
    // Loading it again makes the sentence available.
    ro::load();
    // The number 4 comes from the record, and no kind stands before it because neither the input
    // nor the record has one.
    EXPECT_EQ(dc::zdanie_pomiaru_kontrolnego(dane).rfind(SZCZEGOL + " (pikieta nr 4)", 0), 0U);
}

// Calls the control-network form directly and without the fixture, as this form needs only the
// point number.
TEST(ControlSentenceNumbers, PointNumbersAsText) {
    // A whole float is written as its digits; another keeps Python's form.
    EXPECT_NE(dc::zdanie_pomiaru_kontrolnego_osnowy(Value(12.0)).find("o numerze 12 znajdującym"),
              std::string::npos);
    // The decimal point is kept here, unlike the comma in deviation texts, because this is a
    // point's number and not a measurement.
    EXPECT_NE(dc::zdanie_pomiaru_kontrolnego_osnowy(Value(12.5)).find("o numerze 12.5 "),
              std::string::npos);
    // A number 0 is treated as no number: nothing is written, and the spaces on both sides remain,
    // hence the two in a row.
    EXPECT_NE(dc::zdanie_pomiaru_kontrolnego_osnowy(Value(0)).find("o numerze  znajdującym"),
              std::string::npos);
}

} // namespace
