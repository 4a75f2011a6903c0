// The building kind, land-use row, area and storeys as the change lists made
// from drawing change records print them.

#include <string>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "dossier_core/drawing_lists/drawing_building_formatters.hpp"
#include "dossier_core/parcels/parcels.hpp"

namespace kal::dossier_core::detail {
namespace {

// Writing the inputs as JSON text lets a case tell a missing key, a null and an empty string
// apart.
Value js(const char* text) { return kal::json::parse(text); }

// Empty, null, zero and false values all print as a dash. The whole number 104 and the text "104"
// both give "104 (s)", while 104.0 comes back as "104.0": a float is not taken for a code even
// when its value equals one.
TEST(drawing_building_formatters, kst_codes_and_letters_show_side_by_side) {
    struct Case {
        Value value;
        const char* shown;
    };
    const Case cases[] = {
        {Value(), "-"},
        {Value(""), "-"},
        {Value(0), "-"},
        {Value(false), "-"},
        {Value("-"), "-"},
        // Each code of the table with its letter, as text and as number.
        {Value("101"), "101 (p)"},
        {Value("102"), "102 (t)"},
        {Value("103"), "103 (h)"},
        {Value("104"), "104 (s)"},
        {Value(104), "104 (s)"},
        {Value("105"), "105 (b)"},
        {Value("106"), "106 (z)"},
        {Value("107"), "107 (k)"},
        {Value("108"), "108 (g)"},
        {Value("109"), "109 (i)"},
        {Value(110), "110 (m)"},
        // One letter in either case gives its code.
        {Value("S"), "104 (s)"},
        {Value("s"), "104 (s)"},
        {Value("P"), "101 (p)"},
        {Value("m"), "110 (m)"},
        // Anything else comes back unchanged, neither trimmed nor lower-cased.
        {Value("ss"), "ss"},
        {Value("x"), "x"},
        {Value(" p"), " p"},
        {Value("111"), "111"},
        {Value("100"), "100"},
        {Value(104.0), "104.0"},
        {Value(" 104"), " 104"},
        {Value("budynek mieszkalny"), "budynek mieszkalny"},
    };
    for (const Case& c : cases) {
        // The repr keeps quotes around texts, so a failure tells the text "104" from the number
        // 104.
        SCOPED_TRACE(kal::py::py_repr(c.value));
        EXPECT_EQ(mapuj_rodzaj_kst(c.value), c.shown);
    }
}

// The dash stands only when something follows the first part: "B" alone stays "B". A null or empty
// part adds nothing. In the last case the upper-case "OZU" is not read, so "R" and "IVb" join
// directly to "R-IVb".
TEST(drawing_building_formatters, a_land_use_row_reads_its_lower_case_keys_only) {
    struct Case {
        const char* row;
        const char* shown;
    };
    const Case cases[] = {
        {R"({"ofu": "R", "ozu": "R", "ozk": "IIIa"})", "R-RIIIa"},
        {R"({"ofu": "Ls", "ozu": "Ls", "ozk": ""})", "Ls-Ls"},
        {R"({"ofu": "Ls", "ozu": "Ls", "ozk": null})", "Ls-Ls"},
        {R"({"ofu": "B"})", "B"},
        {R"({"ofu": "dr", "ozu": ""})", "dr"},
        {R"({})", ""},
        {R"({"OFU": "R", "OZU": "R", "OZK": "IIIa"})", ""},
        {R"({"ofu": "R", "OZU": "R", "ozk": "IVb"})", "R-IVb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(formatuj_wiersz_klasouzytkow(js(c.row)), c.shown);
    }
    // A null row counts as a row without keys and gives an empty text, not an error.
    EXPECT_EQ(formatuj_wiersz_klasouzytkow(Value()), "");
}

// Coordinates are in metres, so 20 by 10 gives 200 m2, and divided by 10000 that is 0.02 ha.
// Neither the direction of the outline nor a repeated closing point changes the result. Fewer than
// three points, or a coordinate that is no number, gives 0 instead of an error.
TEST(drawing_building_formatters, the_area_of_outline_points_is_the_shoelace_in_hectares) {
    struct Case {
        const char* points;
        double hectares;
    };
    const Case cases[] = {
        {"[[0, 0], [1, 0], [1, 1], [0, 1]]", 0.0001},
        {"[[0, 0], [1, 0], [1, 1], [0, 1], [0, 0]]", 0.0001},
        {"[[0, 0], [0, 1], [1, 1], [1, 0]]", 0.0001},
        {R"([{"x": 0, "y": 0}, {"x": 1, "y": 0}, {"x": 1, "y": 1}, {"x": 0, "y": 1}])", 0.0001},
        {"[[0, 0], [20, 0], [20, 10], [0, 10]]", 0.02},
        {"[[0, 0], [1, 0]]", 0.0},
        {R"([[0, 0], [1, 0], ["a", 1]])", 0.0},
        {"[[0, 0], [1, 0], [0, 0]]", 0.0},
        {"[]", 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.points);
        // The division by 10000 is not exact in binary, hence a tolerance, kept far below the
        // smallest non-zero area expected here, 0.0001.
        EXPECT_NEAR(oblicz_powierzchnie_z_punktow(js(c.points)), c.hectares, 1e-15);
    }
}

// The above-ground count wins unless it is missing, empty or a numeric zero; then the general
// count is used. With 0 and 3 the result is 3. The text "0" is not a numeric zero, so it is kept
// even beside another count. When neither field holds a usable value the result is a dash.
TEST(drawing_building_formatters, storeys_prefer_a_count_other_than_zero) {
    struct Case {
        const char* attrs;
        const char* shown;
    };
    const Case cases[] = {
        {R"({"liczba_kondygnacji_nadziemnych": 0, "liczba_kondygnacji": 3})", "3"},
        {R"({"liczba_kondygnacji_nadziemnych": 0.0, "liczba_kondygnacji": "3"})", "'3'"},
        {R"({"liczba_kondygnacji_nadziemnych": "0"})", "'0'"},
        {R"({"liczba_kondygnacji_nadziemnych": "0", "liczba_kondygnacji": 0})", "'0'"},
        {R"({"liczba_kondygnacji_nadziemnych": "", "liczba_kondygnacji": null})", "'-'"},
        {R"({"liczba_kondygnacji_nadziemnych": "2", "liczba_kondygnacji": 5})", "'2'"},
        {R"({"liczba_kondygnacji_nadziemnych": " 2 "})", "' 2 '"},
        {R"({"liczba_kondygnacji": 4})", "4"},
        {R"({})", "'-'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attrs);
        // The repr shows that a stored number stays a number and a text a text.
        EXPECT_EQ(kal::py::py_repr(kondygnacje_wzde(js(c.attrs))), c.shown);
    }
    // Unlike a land-use row, null attributes are refused: callers must pass a map, even an empty
    // one, which gives the dash.
    EXPECT_THROW(kondygnacje_wzde(Value()), kal::TypeError);
}

} // namespace
} // namespace kal::dossier_core::detail
