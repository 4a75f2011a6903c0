/*
 * Covers the text helpers of the report: reading numbers and point names, formatting the control
 * line, normalising dates and descriptions, and finding sentence kinds in a description. The
 * control line brings the first two together, as its cases contain decimal commas and prefixed
 * point names. Most tests compare exact strings, so spaces, signs and rounding are part of what
 * they fix. The warnings tests work on state shared by the whole process and reset it on both
 * sides.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/value/py.hpp"
#include "dossier_core/dossier_core.hpp"
#include "dossier_core/preparation/preparation.hpp"

namespace {

namespace dc = kal::dossier_core;
namespace dd = kal::dossier_core::detail;
using kal::Value;

TEST(ReportTextUtils, BoundaryPointDisplayNumber) {
    // The name is taken from after the last dot and loses one PG prefix in any letter case,
    // together with a dot or spaces after it. Where nothing would remain, the prefix stays: "  PG
    // " gives PG, and 12.PG comes back whole. Null, blank text, false and 0 all become a question
    // mark.
    const std::vector<std::pair<Value, std::string>> cases = {
        {Value("146501_1.0001.PG17"), "17"},
        {Value("PG 12"), "12"},
        {Value("pg.7"), "7"},
        {Value("146501_1.0001.pG  5 "), "5"},
        // Only one prefix is removed.
        {Value("PGPG3"), "PG3"},
        // "PG" elsewhere stays.
        {Value("1.12PG"), "12PG"},
        {Value("12.PG"), "12.PG"},
        {Value("  PG  "), "PG"},
        {Value("0001. 44 "), "44"},
        {Value(17), "17"},
        {Value(), "?"},
        {Value(""), "?"},
        {Value("   "), "?"},
        {Value(false), "?"},
        {Value(0), "?"},
    };
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(kal::py::py_repr(value));
        EXPECT_EQ(dd::sprawozdanie_pg_display_id(value), expected);
    }
}

TEST(ReportTextUtils, NumbersWithADecimalCommaAreReadAndUnreadableOnesGiveZero) {
    // A comma is read as the decimal point, so 1.234,5 has two points and is unreadable, as is a
    // number with a space inside or a unit after it. The boolean true gives 0, not 1.
    const std::vector<std::pair<Value, double>> cases = {
        {Value("0,015"), 0.015},    {Value("  -1,5 "), -1.5}, {Value("2.5"), 2.5},
        {Value("1e-3"), 0.001},     {Value(-0.02), -0.02},    {Value(3), 3.0},
        {Value("1.234,5"), 0.0},    {Value("1 234,5"), 0.0},  {Value("12 m"), 0.0},
        {Value(""), 0.0},           {Value(), 0.0},           {Value(true), 0.0},
        {Value::list({1, 2}), 0.0},
    };
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(kal::py::py_repr(value));
        EXPECT_DOUBLE_EQ(dd::sprawozdanie_float(value), expected);
    }
    // Infinity and NaN count as readable and pass through, so a caller cannot take the result to
    // be finite.
    EXPECT_TRUE(std::isinf(dd::sprawozdanie_float(Value("-inf"))));
    EXPECT_TRUE(std::isnan(dd::sprawozdanie_float(Value("nan"))));
}

// Names the pair type so that nested braces holding integers, texts and doubles convert to Value.
Value record(std::initializer_list<std::pair<std::string, Value>> items) {
    return Value::map(items);
}

TEST(ReportTextUtils, BoundaryPointControlLine) {
    // In the first case dL is the root of 0.0009 + 0.0004, about 0.036, shown as 0,04. A dl of 0
    // is kept, while an empty one with 0.3 and 0.4 gives 0,50. 0.125 is an exact tie and rounds to
    // 0,12; the double stored for 0.135 lies slightly above it and gives 0,14. The picket number
    // is not trimmed, but a 0 there becomes a question mark, and a blank operat drops the
    // brackets.
    const std::vector<std::pair<Value, std::string>> cases = {
        // dX shows the record's dy and dY its dx; dL is the length of both.
        {record({{"pikieta_nr", 12},
                 {"pg_id", "146501_1.0001.PG17"},
                 {"pg_operat", " P.1234.2020.55 "},
                 {"dx", "0,03"},
                 {"dy", -0.02}}),
         "  12--- 17 : dX=-0,02 dY=0,03 dL=0,04 (P.1234.2020.55)"},
        // A stored dL of 0 stays; an empty one is computed.
        {record({{"pikieta_nr", "7"}, {"pg_id", "PG3"}, {"dx", 0.3}, {"dy", 0.4}, {"dl", 0}}),
         "  7--- 3 : dX=0,40 dY=0,30 dL=0,00"},
        {record({{"pikieta_nr", "7"}, {"pg_id", "PG3"}, {"dx", 0.3}, {"dy", 0.4}, {"dl", ""}}),
         "  7--- 3 : dX=0,40 dY=0,30 dL=0,50"},
        {record(
             {{"pikieta_nr", "7"}, {"pg_id", "PG3"}, {"dx", "0,3"}, {"dy", "0,4"}, {"dl", "0,07"}}),
         "  7--- 3 : dX=0,40 dY=0,30 dL=0,07"},
        // Half to even from the stored double; a small negative keeps its sign.
        {record({{"pikieta_nr", " 5 "},
                 {"pg_id", "1.PG9"},
                 {"dx", 0.125},
                 {"dy", -0.004},
                 {"dl", 0.135}}),
         "   5 --- 9 : dX=-0,00 dY=0,12 dL=0,14"},
        // Nothing known: question marks, zeros, no operat.
        {record({}), "  ?--- ? : dX=0,00 dY=0,00 dL=0,00"},
        {record({{"pikieta_nr", 0}, {"pg_operat", "   "}, {"dx", "abc"}, {"dy", "1,2,3"}}),
         "  ?--- ? : dX=0,00 dY=0,00 dL=0,00"},
    };
    for (const auto& [pk, expected] : cases) {
        SCOPED_TRACE(kal::py::py_repr(pk));
        EXPECT_EQ(dd::format_sprawozdanie_pomiar_pg_line(pk), expected);
    }
}

TEST(ReportTextUtils, LengthOfLargeDeviationsDoesNotOverflow) {
    // Squaring half of the largest double overflows, yet the true length is about 0.71 of the
    // maximum and fits. A plain root of the sum of squares would therefore print inf here.
    const double big = std::numeric_limits<double>::max() / 2;
    const std::string line =
        dd::format_sprawozdanie_pomiar_pg_line(record({{"dx", big}, {"dy", big}}));
    EXPECT_EQ(line.find("inf"), std::string::npos) << line;
}

TEST(ReportTextUtils, CompletionDateErrorQuotesTheTextAsALiteral) {
    struct Case {
        Value value;
        std::string shown;
    };
    // The text is trimmed, then quoted like a Python literal: single quotes by default, double
    // ones if it holds just a single quote, and a backslash before the single quote if it holds
    // both kinds. Backslashes are doubled and a tab is written as \t, while Polish letters stay.
    // 31.02.2024 has the right shape but is no real day, so it fails too.
    const std::vector<Case> cases = {
        {Value(" 31.02.2024 "), "'31.02.2024'"},   {Value("5/3/2024"), "'5/3/2024'"},
        {Value("5.3.2024 r'"), "\"5.3.2024 r'\""}, {Value("'5.3' \"r\""), "'\\'5.3\\' \"r\"'"},
        {Value("C:\\daty"), "'C:\\\\daty'"},       {Value("5.3\t2024"), "'5.3\\t2024'"},
        {Value("piąty marca"), "'piąty marca'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        try {
            static_cast<void>(dc::normalizuj_date_zakonczenia(c.value));
            ADD_FAILURE() << "no error";
        } catch (const kal::ValueError& error) {
            EXPECT_EQ(std::string(error.what()),
                      "Niepoprawna data zakończenia prac: " + c.shown + " (oczekiwano dd.mm.rrrr)");
        }
    }
    EXPECT_EQ(dc::normalizuj_date_zakonczenia(Value("5.3.2024")), Value("05.03.2024"));
    EXPECT_EQ(dc::normalizuj_date_zakonczenia(Value("2024-03-05")), Value("05.03.2024"));
    // Blank text means that no date was given and yields null instead of the error.
    EXPECT_EQ(dc::normalizuj_date_zakonczenia(Value(" \t ")), Value());
}

TEST(ReportTextUtils, DescriptionNormalisation) {
    // The section sign becomes "par. " with its space, dashes become hyphens, and every run of
    // whitespace, the no-break space included, shrinks to one space. The letter Ł has no Unicode
    // decomposition, so stripping combining marks would not turn it into l. False counts as empty,
    // but the number 12 is kept as text.
    const std::vector<std::pair<Value, std::string>> cases = {
        {Value("Zgodnie z §8 ust. 2 – NIE wykonano mapy porównania"),
         "zgodnie z par. 8 ust. 2 - nie wykonano mapy porownania"},
        {Value("Łąka"), "laka"},
        {Value("ĄĆĘŃÓŚŹŻ ąćęńóśźż"), "acenoszz acenoszz"},
        {Value("  a\t\nb\u00a0—c  "), "a b -c"},
        // Compatibility forms are decomposed: the ligature and the superscript.
        {Value("\ufb01rma m\u00b2"), "firma m2"},
        {Value(), ""},
        {Value(false), ""},
        {Value(12), "12"},
    };
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(kal::py::py_repr(value));
        EXPECT_EQ(dd::normalizuj_tekst_sprawozdania(value), expected);
    }
}

struct KindCase {
    const char* opis;
    const char* rodzaj;
    bool expected;
};

TEST(ReportTextUtils, SentenceKindsInTheUsersDescription) {
    // These are raw descriptions, so capitals, Polish letters and the section sign must be
    // normalised before matching. Near misses mark the bounds: 8.25 is not 8.2, RTKX is not RTK, a
    // dash between the control measurement and its verb breaks the match, and a mention of
    // boundary points excludes it.
    const KindCase cases[] = {
        {"Zgodnie z par. 8 ust. 2 nie wykonywano mapy", "brak_mapy_porownania", true},
        {"Zgodnie z par.8.2 rozporządzenia", "brak_mapy_porownania", true},
        {"Zgodnie z § 8.2 rozporządzenia", "brak_mapy_porownania", true},
        {"Zgodnie z §8.25 rozporządzenia", "brak_mapy_porownania", false},
        {"Nie sporządzono mapy porównania z terenem.", "brak_mapy_porownania", true},
        {"Wykonano pomiar kontrolny punktów granicznych", "pomiar_kontrolny", false},
        {"Pomiar kontrolny wykonano na punktach osnowy", "pomiar_kontrolny", true},
        {"POMIAR KONTROLNY OSNOWY PRZEPROWADZONO w terenie", "pomiar_kontrolny", true},
        {"Pomiar kontrolny – wykonano", "pomiar_kontrolny", false},
        {"Pomiar sytuacyjny przeprowadzono w dniach 3-4 maja", "data_pomiaru", true},
        {"Data pomiaru: 3 maja", "data_pomiaru", true},
        {"Zastosowane technologie: GNSS", "technologia", true},
        {"Metodą RTK", "technologia", true},
        {"Metodą RTKX", "technologia", false},
        {"Sporządzono wykazy zmian danych ewidencyjnych", "wykazy", true},
        {"Zaktualizowano bazę EGiB", "zmiany_baz", true},
        {"Wykonano pomiar sytuacyjno-wysokościowy", "zakres_pomiaru", true},
        {"Wykonano pomiar wysokościowy", "zakres_pomiaru", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.rodzaj) + ": " + c.opis);
        EXPECT_EQ(dd::opis_zawiera_zdanie(Value(c.opis), c.rodzaj), c.expected);
    }
}

TEST(ReportTextUtils, AnEmptyDescriptionHoldsNoKindAndAnUnknownKindIsAnError) {
    for (const char* kind : {"data_pomiaru", "technologia", "pomiar_kontrolny",
                             "brak_mapy_porownania", "wykazy", "zmiany_baz", "zakres_pomiaru"}) {
        SCOPED_TRACE(kind);
        EXPECT_FALSE(dd::opis_zawiera_zdanie(Value(), kind));
        EXPECT_FALSE(dd::opis_zawiera_zdanie(Value(" \n\t "), kind));
    }
    try {
        // The text would fit data_pomiaru, but the kind must match a full name; data alone is
        // unknown. The error message is the key in quotes.
        static_cast<void>(dd::opis_zawiera_zdanie(Value("Data pomiaru: dziś"), "data"));
        ADD_FAILURE() << "no error";
    } catch (const kal::KeyError& error) {
        EXPECT_EQ(std::string(error.what()), "'data'");
    }
}

// The list of warnings belongs to the module and not to a test, so it is cleared before, against
// leftovers, and after, so that nothing leaks into later tests.
class ReportWarnings : public ::testing::Test {
protected:
    void SetUp() override { dd::module_state().reset_for_tests(); }
    void TearDown() override { dd::module_state().reset_for_tests(); }
};

TEST_F(ReportWarnings, TheListIsOneObjectThatTheHostEmpties) {
    std::vector<std::string>& list = dd::ostrzezenia_sprawozdania();
    list.push_back("pierwsze");
    list.push_back("drugie");
    EXPECT_EQ(dc::pobierz_ostrzezenia_sprawozdania(),
              (std::vector<std::string>{"pierwsze", "drugie"}));
    // The first call handed over the warnings and emptied the list, so a second one finds nothing.
    EXPECT_TRUE(dc::pobierz_ostrzezenia_sprawozdania().empty());
    // The same list takes the warnings of the next report.
    EXPECT_EQ(&dd::ostrzezenia_sprawozdania(), &list);
    // Uses the reference taken at the start, which works because the list is emptied in place and
    // not replaced.
    list.push_back("trzecie");
    EXPECT_EQ(dc::pobierz_ostrzezenia_sprawozdania(), (std::vector<std::string>{"trzecie"}));
}

} // namespace
