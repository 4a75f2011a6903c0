/*
 * Checks how land-use rows become labels, side-by-side layouts, decimal precisions and printed
 * areas, using tables of input and expected output. The precision, printing and rounding tests
 * call pure conversions directly, while the label, layout and summing tests run on a fixture with
 * loaded hosts. The layout tests go through a plugin service that returns old and new rows as
 * pairs. One of them swaps that service for a canned answer and reloads the module before each
 * layout call, so registration must come before loading. Failures inside the loops are traced by a
 * note or by the printed input.
 */
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/value/py.hpp"
#include "dossier_core/dossier_core.hpp"
#include "dossier_core/tests/host_fixture.hpp"
#include "host/landuse_ordering/landuse_ordering.hpp"

namespace {

namespace dc = kal::dossier_core;
namespace detail = kal::dossier_core::detail;
using kal::Value;
using Range = detail::ZakresScalenia;

// Builds a row with the three text keys present, even when they are empty strings. The area key is
// added only for a real value, so a row without an area lacks the key instead of holding a null.
// Cases that need a null or a missing key build their map by hand.
Value row(const char* ofu, const char* ozu, const char* ozk, Value area = Value()) {
    Value out = Value::map({{"ofu", ofu}, {"ozu", ozu}, {"ozk", ozk}});
    if (!area.is_none()) {
        out.set("area", std::move(area));
    }
    return out;
}

std::string repr(const Value& value) { return kal::py::py_repr(value); }

// Gives the tests the base fixture's hosts. A replaced ordering service must not outlast its test:
// the test after the canned alignments expects the host's own alignment, and the last canned
// answer makes the layout throw.
class landuse_texts : public host_fixture::LoadedHosts {};

TEST_F(landuse_texts, label_of_a_land_use_row) {
    struct Case {
        Value row;
        Value expected;
    };
    // The label is ofu, a hyphen, then ozu and ozk run together: Br, R and IVa give Br-RIVa. A
    // missing, null or empty ozu adds nothing. Without ozk both the hyphen and ozu are dropped, so
    // R, R and an empty ozk give plain R, and the ofu value comes back with its own type, as the
    // null and the number 5 show. A missing ofu counts as empty text, and upper-case keys are not
    // recognised.
    const std::vector<Case> cases = {
        {row("R", "R", "IVa"), Value("R-RIVa")},
        {row("Br", "R", "IVa"), Value("Br-RIVa")},
        {row("R", "", "IVa"), Value("R-IVa")},
        {Value::map({{"ofu", "R"}, {"ozk", "IVa"}}), Value("R-IVa")},
        {Value::map({{"ofu", "R"}, {"ozu", Value()}, {"ozk", "IVa"}}), Value("R-IVa")},
        {Value::map({{"ozk", "IVa"}}), Value("-IVa")},
        {Value::map({{"ofu", "dr"}}), Value("dr")},
        {row("R", "R", ""), Value("R")},
        {Value::map(), Value("")},
        {Value::map({{"ofu", Value()}}), Value()},
        {Value::map({{"ofu", 5}}), Value(5)},
        {Value::map({{"OFU", "R"}, {"OZK", "IVa"}}), Value("")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(repr(c.row));
        const Value label = dc::formatuj_klasouzytek(c.row);
        EXPECT_EQ(label, c.expected);
        // Type names are compared too, so a label that equals the expected value but has another
        // type still fails.
        EXPECT_EQ(kal::py::py_type_name(label), kal::py::py_type_name(c.expected));
    }
    // A row that is not a map is refused with a type error, unlike an empty map, which gives an
    // empty label.
    EXPECT_THROW(dc::formatuj_klasouzytek(Value::list()), kal::TypeError);
}

/// Registers a `landuse_ordering` whose alignment returns `pairs` and loads
/// the module over it.
void align_as(const Value& pairs) {
    auto api = std::make_shared<kal::host::landuse_ordering::Api>();
    // The lambda holds its own copy of the pairs, so it can be called after this function returns.
    // It ignores both arguments, which is why the rows handed to the layout do not matter in tests
    // that use it.
    api->align_klasouzytki_by_label = [pairs](const Value&, const Value&) { return pairs; };
    kal::plugin::Registry::instance().provide(kal::host::landuse_ordering::MODULE_NAME, api);
    // Unloading and loading come after the registration so that the next layout call uses the new
    // alignment.
    dc::unload_for_tests();
    dc::load();
}

TEST_F(landuse_texts, side_by_side_layout_of_aligned_rows) {
    const Value a = row("R", "R", "IVa");
    const Value b = row("Ps", "", "III");
    const Value c = row("dr", "", "");
    const Value x = row("B", "", "");
    const Value y = row("W", "", "");
    const Value none;
    const auto pair = [](const Value& old_row, const Value& new_row) {
        return Value::tuple({old_row, new_row});
    };
    // Each range is a start row and a row count, not a start and an end: {2, 2} covers rows 2 and
    // 3. Old ranges belong to the first member of each pair, new ranges to the second.
    struct Case {
        const char* note;
        Value aligned;
        std::vector<std::pair<Value, Value>> rows;
        std::vector<Range> old_ranges;
        std::vector<Range> new_ranges;
    };
    // On each side a member spans its own row and the gaps below it, up to the next member or the
    // end. Gaps above the first member are closed by moving it up to row 0. In the case with gaps
    // on both sides, the old side a, gap, b, gap gives {0, 2} and {2, 2}, while x on the new side
    // moves from row 1 to row 0 and spans {0, 4}. A span of one row yields no range, and a side
    // with no member at all is one span over all rows.
    const std::vector<Case> cases = {
        {"nothing aligned: one empty row", Value::list(), {{none, none}}, {}, {}},
        {"old side absent, B; new side X, Y",
         Value::list({pair(none, x), pair(b, y)}),
         {{b, x}, {none, y}},
         {{0, 2}},
         {}},
        {"old side A, absent, C",
         Value::list({pair(a, x), pair(none, y), pair(c, b)}),
         {{a, x}, {none, y}, {c, b}},
         {{0, 2}},
         {}},
        {"one old row aligned to the third of three",
         Value::list({pair(none, a), pair(none, b), pair(c, c)}),
         {{c, a}, {none, b}, {none, c}},
         {{0, 3}},
         {}},
        {"an empty side over three rows",
         Value::list({pair(none, a), pair(none, b), pair(none, c)}),
         {{none, a}, {none, b}, {none, c}},
         {{0, 3}},
         {}},
        {"an empty map is a member, not a gap",
         Value::list({pair(Value::map(), a), pair(none, b)}),
         {{Value::map(), a}, {none, b}},
         {{0, 2}},
         {}},
        {"gaps on both sides",
         Value::list({pair(a, none), pair(none, x), pair(b, none), pair(none, none)}),
         {{a, x}, {none, none}, {b, none}, {none, none}},
         {{0, 2}, {2, 2}},
         {{0, 4}}},
        {"one row with one empty side: no range",
         Value::list({pair(a, none)}),
         {{a, none}},
         {},
         {}},
    };
    for (const Case& c_ : cases) {
        SCOPED_TRACE(c_.note);
        align_as(c_.aligned);
        const detail::RozkladKlasouzytkow layout =
            detail::wzde_rozloz_klasouzytki(Value::list({a}), Value());
        EXPECT_EQ(layout.wiersze, c_.rows);
        EXPECT_EQ(layout.dotychczasowy, c_.old_ranges);
        EXPECT_EQ(layout.nowy, c_.new_ranges);
    }
    // An aligned element must unpack into exactly two members. These have three, one, and a bare
    // row map with three keys, and each ends in a value error.
    for (const Value& bad : {Value::list({Value::tuple({a, b, c})}),
                             Value::list({Value::list({a})}), Value::list({a})}) {
        SCOPED_TRACE(repr(bad));
        align_as(bad);
        EXPECT_THROW(detail::wzde_rozloz_klasouzytki(Value(), Value()), kal::ValueError);
    }
}

TEST_F(landuse_texts, layout_pairs_old_rows_with_new_rows_in_this_order) {
    // The host's alignment: both lists empty, and one old row against three new ones.
    const detail::RozkladKlasouzytkow empty =
        detail::wzde_rozloz_klasouzytki(Value(), Value::list());
    EXPECT_EQ(empty.wiersze, (std::vector<std::pair<Value, Value>>{{Value(), Value()}}));
    EXPECT_TRUE(empty.dotychczasowy.empty());
    EXPECT_TRUE(empty.nowy.empty());

    const Value dr = row("dr", "", "");
    const Value news = Value::list({row("R", "R", "IVa"), row("Ps", "", "III"), dr});
    const detail::RozkladKlasouzytkow layout =
        detail::wzde_rozloz_klasouzytki(Value::list({dr}), news);
    // Stops the test here on a wrong row count, because the lines below index rows 0 and 2.
    ASSERT_EQ(layout.wiersze.size(), 3u);
    EXPECT_EQ(layout.wiersze[0].first, dr) << "the old row moves up to row 0";
    EXPECT_EQ(layout.wiersze[2].second, dr);
    EXPECT_EQ(layout.dotychczasowy, (std::vector<Range>{{0, 3}}));
    EXPECT_TRUE(layout.nowy.empty());

    // With the arguments exchanged the same merge must show up on the new side, so the range lands
    // in the other list.
    const detail::RozkladKlasouzytkow swapped =
        detail::wzde_rozloz_klasouzytki(news, Value::list({dr}));
    EXPECT_EQ(swapped.wiersze[0].second, dr);
    EXPECT_EQ(swapped.nowy, (std::vector<Range>{{0, 3}}));
}

TEST(landuse_precision, decimals_written_in_an_area) {
    struct Case {
        Value area;
        std::optional<int> expected;
    };
    // Counts the digits written after a comma or a dot, trailing zeros included, so "1.50" gives
    // 2. A unit after the number and words before it are passed over, even the dot in "ok.".
    // Floats count as they print: 0.30000000000000004 has 17 places, while 5e-05 prints without a
    // decimal part and gives 0. No number at all gives an empty result, which callers must keep
    // apart from the 0 of a whole number.
    const std::vector<Case> cases = {
        {Value("1.50"), 2},
        {Value("12"), 0},
        {Value("12."), 0},
        {Value("0,1234 ha"), 4},
        {Value("0,123ha"), 3},
        {Value("ok. 0,25 ha"), 2},
        {Value("-3,5"), 1},
        {Value(0.30000000000000004), 17},
        {Value(5e-05), 0},
        {Value(12), 0},
        {Value("ha"), std::nullopt},
        {Value("  "), std::nullopt},
        {Value("abc"), std::nullopt},
        {Value(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(repr(c.area));
        EXPECT_EQ(detail::policz_miejsca_powierzchni(c.area), c.expected);
    }
}

TEST(landuse_precision, precision_of_a_parcel_area) {
    struct Case {
        Value area;
        Value code;
        int default_;
        int expected;
    };
    // Code 1 forces four places and code 2 forces two, whether given as a number or as text with
    // spaces around it. Any other code leaves the choice to the area: more than two written
    // decimals give 4, otherwise 2. The default counts only when the area holds no number, so
    // "0.12" with default 4 still gives 2, while "abc" with default 3 gives 3.
    const std::vector<Case> cases = {
        {Value(0.12), Value("1"), 2, 4},
        {Value("0.1234"), Value("2"), 2, 2},
        {Value(), Value(), 2, 2},
        {Value("abc"), Value(), 3, 3},
        {Value("0.12"), Value(), 4, 2},
        {Value("0.123"), Value(), 2, 4},
        {Value("0.1"), Value(" 1 "), 2, 4},
        {Value("0.1234"), Value(2), 2, 2},
        {Value("0.1234"), Value("3"), 2, 4},
        {Value("0.12"), Value(0), 4, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(repr(c.area) + " " + repr(c.code));
        dc::PrecyzjaPowierzchniDzialkiOptions options;
        options.dokladnosc_reprezentacji_pola = c.code;
        options.default_ = c.default_;
        EXPECT_EQ(dc::precyzja_powierzchni_dzialki(c.area, options), c.expected);
    }
    EXPECT_EQ(dc::precyzja_powierzchni_dzialki(Value()), 2);
}

TEST(landuse_precision, precision_of_land_use_areas) {
    struct Case {
        const char* note;
        Value rows;
        int minimum;
        int expected;
    };
    // One row with more than two decimals lifts the whole list to 4, and the result never drops
    // below the minimum. The second key is read only when area is empty or null: "0.1" beside
    // "0,123" stays at 2. Bare values in the list are ignored even when they have four decimals.
    const std::vector<Case> cases = {
        {"one row with four decimals",
         Value::list({row("R", "", "", Value(0.12)), row("R", "", "", Value("0.1234"))}), 2, 4},
        {"two decimals, minimum 4", Value::list({row("R", "", "", Value("0.12"))}), 4, 4},
        {"two decimals", Value::list({row("R", "", "", Value("0.12"))}), 2, 2},
        {"three decimals", Value::list({row("R", "", "", Value("0,123"))}), 2, 4},
        {"powierzchnia when area is empty",
         Value::list({Value::map({{"area", ""}, {"powierzchnia", "0,123"}})}), 2, 4},
        {"powierzchnia when area is null",
         Value::list({Value::map({{"area", Value()}, {"powierzchnia", "0,123"}})}), 2, 4},
        {"area wins over powierzchnia",
         Value::list({Value::map({{"area", "0.1"}, {"powierzchnia", "0,123"}})}), 2, 2},
        {"rows that are not maps are skipped", Value::list({Value("0.1234"), Value(0.1234)}), 2, 2},
        {"no rows", Value(), 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        dc::PrecyzjaPowierzchniKlasouzytkowOptions options;
        options.minimum = c.minimum;
        EXPECT_EQ(dc::precyzja_powierzchni_klasouzytkow(c.rows, options), c.expected);
    }
    const Value four = Value::list({row("R", "", "", Value("0.1234"))});
    const Value two = Value::list({row("R", "", "", Value("0.12"))});
    // The first precision comes back as given, and only the second is raised by the rows. The next
    // line shows that a 4 in first place does not lift the second.
    EXPECT_EQ(detail::precyzje_klasouzytkow_wzde(2, 2, four), (std::pair<int, int>{2, 4}));
    EXPECT_EQ(detail::precyzje_klasouzytkow_wzde(4, 2, two), (std::pair<int, int>{4, 2}));
    EXPECT_EQ(detail::precyzje_klasouzytkow_wzde(2, 4, Value::list()), (std::pair<int, int>{2, 4}));
}

TEST(landuse_areas_text, hectares_from_a_value) {
    struct Case {
        Value value;
        double expected;
    };
    // The whole text must be a number once a comma is read as a decimal point, with outer spaces
    // allowed. Anything else gives 0.0, including "1,5 ha", although the decimal count above
    // accepts a unit. A boolean also gives 0.0 rather than 1.0, and negative values pass through.
    const std::vector<Case> cases = {
        {Value(0), 0.0},     {Value("1,5"), 1.5},   {Value("1,5 ha"), 0.0}, {Value(), 0.0},
        {Value(""), 0.0},    {Value(" 2.5 "), 2.5}, {Value("1e-3"), 0.001}, {Value("1.234,5"), 0.0},
        {Value(0.25), 0.25}, {Value("abc"), 0.0},   {Value(true), 0.0},     {Value("-0,5"), -0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(repr(c.value));
        EXPECT_EQ(detail::safe_float_ha(c.value), c.expected);
    }
}

TEST_F(landuse_texts, land_use_rows_summed_per_land_use) {
    // The two IVa rows add up to 0.3000, hiding the binary error of 0.1 + 0.2. The IVb rows bring
    // no positive area, so that land use is absent from the result. The text entry is skipped, and
    // the last row takes its area from the second key, loses its extra key and gains empty ozu and
    // ozk.
    const Value items = Value::list({
        row("Ps", "", "III", Value("0,05")),
        row("R", "", "IVa", Value(0.1)),
        Value("nie wiersz"),
        row("R", "", "IVa", Value(0.2)),
        row("R", "", "IVb", Value(0)),
        row("R", "", "IVb", Value("abc")),
        row("R", "", "IVb", Value(-0.5)),
        Value::map({{"ofu", "dr"}, {"area", ""}, {"powierzchnia", "0,3"}, {"extra", 1}}),
    });
    const Value before = items;
    const Value sums = detail::aggregate_klasouzytki_for_wzde(items);
    const Value expected = Value::list({
        Value::map({{"ofu", "Ps"},
                    {"ozu", ""},
                    {"ozk", "III"},
                    {"area", "0.0500"},
                    {"powierzchnia", "0.0500"}}),
        Value::map({{"ofu", "R"},
                    {"ozu", ""},
                    {"ozk", "IVa"},
                    {"area", "0.3000"},
                    {"powierzchnia", "0.3000"}}),
        Value::map({{"ofu", "dr"},
                    {"ozu", ""},
                    {"ozk", ""},
                    {"area", "0.3000"},
                    {"powierzchnia", "0.3000"}}),
    });
    EXPECT_EQ(sums, expected);
    // Key order is checked separately from the map comparison above.
    for (std::size_t i = 0; i < sums.size(); ++i) {
        EXPECT_EQ(sums.at(i).keys(),
                  (std::vector<std::string>{"ofu", "ozu", "ozk", "area", "powierzchnia"}));
    }
    EXPECT_EQ(items, before) << "the input rows are not changed";
    EXPECT_EQ(detail::aggregate_klasouzytki_for_wzde(Value()), Value::list());
    // Four decimals rounded from the double: 0.00005 lies just above the half.
    EXPECT_EQ(
        detail::aggregate_klasouzytki_for_wzde(Value::list({row("R", "", "", Value(0.00005))}))
            .at(0)["area"],
        Value("0.0001"));
    // The double nearest to 0.00015 lies just below the half, so it rounds down to 0.0001, where
    // decimal arithmetic could give 0.0002.
    EXPECT_EQ(
        detail::aggregate_klasouzytki_for_wzde(Value::list({row("R", "", "", Value(0.00015))}))
            .at(0)["area"],
        Value("0.0001"));
}

TEST(landuse_areas_text, printed_area) {
    struct Case {
        Value area;
        Value miejsca;
        Value expected;
    };
    // Without a place count, the written decimals choose between two and four places, as for
    // precision: "0.123" prints as "0,1230". A given count is cut to a whole number and then
    // becomes 4 if above 2, otherwise 2, so 2.9 gives two places and 3 gives four. Exact halves go
    // to the even digit: 0.125 prints 0,12 and 0.375 prints 0,38, while 2.675 is stored just below
    // its half and prints 2,67. An unreadable area or count returns the area as it came, keeping
    // its dot.
    const std::vector<Case> cases = {
        {Value(12), Value(), Value("12,00")},
        {Value("0.5"), Value(), Value("0,50")},
        {Value("0,12345"), Value(), Value("0,1235")},
        {Value("0,12345"), Value(2), Value("0,12")},
        {Value("0.12"), Value(), Value("0,12")},
        {Value("0.123"), Value(), Value("0,1230")},
        {Value("0,1234 ha"), Value(), Value("0,1234")},
        {Value("abc"), Value(), Value("abc")},
        {Value(), Value(), Value("")},
        {Value(""), Value(2), Value("")},
        {Value("-0.001"), Value(2), Value("-0,00")},
        {Value(0.30000000000000004), Value(), Value("0,3000")},
        {Value(0.125), Value(2), Value("0,12")},
        {Value("0.125"), Value(2), Value("0,12")},
        {Value(0.375), Value(2), Value("0,38")},
        {Value(2.675), Value(2), Value("2,67")},
        {Value(0.00005), Value(4), Value("0,0001")},
        {Value(0.00015), Value(4), Value("0,0001")},
        {Value("1.5"), Value(3), Value("1,5000")},
        {Value("1.5"), Value(2.9), Value("1,50")},
        {Value("1.5"), Value("3"), Value("1,5000")},
        {Value("1.5"), Value(0), Value("1,50")},
        {Value("1.5"), Value(-1), Value("1,50")},
        {Value("1.5"), Value("x"), Value("1.5")},
        {Value("1.5"), Value(Value::list()), Value("1.5")},
        {Value("12 500,5"), Value(), Value("12 500,5")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(repr(c.area) + " " + repr(c.miejsca));
        EXPECT_EQ(dc::formatuj_powierzchnie(c.area, c.miejsca), c.expected);
    }
    const Value list = Value::list({1});
    EXPECT_EQ(dc::formatuj_powierzchnie(list), list) << "returned unchanged, whatever its type";
}

TEST(landuse_areas_text, printed_area_with_decimal_places_beyond_a_machine_integer) {
    // Any whole number of places reads: far above 2 gives four decimals, far
    // below gives two; a float so large truncates to such a number too.
    struct Case {
        Value miejsca;
        Value expected;
    };
    // Infinity and NaN have no whole-number value, so they act like an unreadable count and the
    // area comes back as "1.5" with its dot.
    const std::vector<Case> cases = {
        {kal::py::py_int_value("100000000000000000000"), Value("1,5000")},
        {Value("100000000000000000000"), Value("1,5000")},
        {Value(1e300), Value("1,5000")},
        {kal::py::py_int_value("-100000000000000000000"), Value("1,50")},
        {Value(-1e300), Value("1,50")},
        {Value(std::numeric_limits<double>::infinity()), Value("1.5")},
        {Value(std::numeric_limits<double>::quiet_NaN()), Value("1.5")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(repr(c.miejsca));
        EXPECT_EQ(dc::formatuj_powierzchnie(Value("1.5"), c.miejsca), c.expected);
    }
}

// Rows printed at the list's precision sum to their printed sum: the steps
// left over go to the largest remainders, a tie to the earlier row.
TEST(landuse_rounding, largest_remainder_rounding_sums_to_the_printed_sum) {
    struct Case {
        const char* what;
        std::vector<double> values;
        int miejsca;
        std::vector<double> expected;
    };
    // In the first case the rows are 7.75, 13.75, 5.75 and 15.75 steps of 0.01, and their sum is
    // 43 steps. Rounding down gives 40, and the three left over go to the first three rows because
    // all remainders are equal. In the 0.333 case the 0.334 row has the largest remainder and
    // takes the single spare step.
    const std::vector<Case> cases = {
        {"four rows of 0.43 ha, each alone rounding up to 0.44 ha",
         {0.0775, 0.1375, 0.0575, 0.1575},
         2,
         {0.08, 0.14, 0.06, 0.15}},
        {"a tie: the earlier row takes the step", {0.125, 0.125}, 2, {0.13, 0.12}},
        {"the tie's boundary: the larger remainder, though later",
         {0.12499, 0.12501},
         2,
         {0.12, 0.13}},
        {"the tie's boundary the other way", {0.12501, 0.12499}, 2, {0.13, 0.12}},
        {"a sum of an exact half rounds to even, as a printed area", {0.125}, 2, {0.12}},
        {"and up from an odd step", {0.135}, 2, {0.14}},
        {"binary noise is no remainder",
         {0.0618, 0.0684, 0.1506, 0.0392},
         4,
         {0.0618, 0.0684, 0.1506, 0.0392}},
        {"a tie at four decimals", {0.03335, 0.03335}, 4, {0.0334, 0.0333}},
        {"miejsca below 2 prints 2", {0.333, 0.333, 0.334}, 0, {0.33, 0.33, 0.34}},
        {"none", {}, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<double> got =
            detail::zaokraglij_najwiekszymi_resztami(c.values, c.miejsca);
        // The sizes must match before the loop, which indexes both vectors by the same position.
        ASSERT_EQ(got.size(), c.expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            // The comparison allows a few units in the last place, since a value rebuilt from
            // whole steps need not be bit-identical to the literal.
            EXPECT_DOUBLE_EQ(got[i], c.expected[i]) << i;
        }
    }
}

} // namespace
