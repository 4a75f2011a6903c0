/*
 * Checks how building data is turned into what a change list shows: the address, the storeys, the
 * kind, the empty state, and the numbers of the surveyed points along an outline. The plain
 * conversions run through tables of inputs and expected results. The outline tests build points
 * and vertices as map values and pin the rules for tolerance, ties, repeats, closing and skipped
 * vertices on small examples. A seeded random test then compares the library's matching with a
 * plain search written here. The tests share helpers but no changing state, so their order does
 * not matter.
 */
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "common/value/json.hpp"
#include "common/value/value.hpp"
#include "dossier_core/change_lists/building_change_list.hpp"
#include "dossier_core/preparation/state.hpp"

namespace {

namespace dc = kal::dossier_core;
using kal::Value;
using Numbers = std::vector<std::string>;

// The distance expected for a skipped vertex when there is no point to measure to.
constexpr double INF = std::numeric_limits<double>::infinity();

// Covers three routes: a map is read by key, a text holding a JSON object is read like that map,
// and other text is split into street and number. Anything else, such as the number 17 or a list,
// gives two empty texts.
TEST(building_address, is_read_from_a_map_its_json_or_a_street_and_number_text) {
    struct Case {
        const char* what;
        Value input;
        Value ulica;
        Value numer;
    };
    const Value polna = Value::map({{"ulica", "Polna"}, {"numer", "5"}});
    // In the text route "ul. Polna 5, Warszawa" loses its prefix and what follows the comma, then
    // splits into Polna and 5. "[1, 2]" takes the same route although it is valid JSON, because it
    // is no object: the cut at the comma leaves "[1" as the street. The quoted JSON case has bare
    // quotes inside its outer pair, so it can be parsed only once that pair is removed.
    const std::vector<Case> cases = {
        {"absent", Value(), "", ""},
        {"empty text", Value(""), "", ""},
        {"map", polna, "Polna", "5"},
        {"json", Value(R"({"ulica": "Polna", "numer": "5"})"), "Polna", "5"},
        {"quoted json", Value(R"("{"ulica": "Polna", "numer": "5"}")"), "Polna", "5"},
        {"street text", Value("ul. Polna 5, Warszawa"), "Polna", "5"},
        {"quoted text", Value("\"Polna 5\""), "Polna", "5"},
        {"ul. without blank", Value("ul.Polna 5"), "Polna", "5"},
        {"street alone", Value("Polna"), "Polna", ""},
        {"two-word street", Value("Nowa Wieś 12A/3"), "Nowa Wieś", "12A/3"},
        {"json number", Value("12"), "12", ""},
        {"json list", Value("[1, 2]"), "[1", ""},
        {"blanks", Value("   "), "", ""},
        {"map without the keys", Value::map({{"miasto", "X"}}), "", ""},
        {"number", Value(17), "", ""},
        {"list", Value::list({"Polna", "5"}), "", ""},
        // A map's values are taken as they are, a number or null included.
        {"map of other values", Value::map({{"ulica", Value()}, {"numer", 12}}), Value(), 12},
        {"json of other values", Value(R"({"ulica": null, "numer": 7})"), Value(), 7},
        {"padded json values stay padded", Value(R"({"ulica": " Polna ", "numer": "5 "})"),
         " Polna ", "5 "},
        {"double blank before the number", Value("Polna  5"), "Polna", "5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Value address = dc::parsuj_adres_budynku(c.input);
        // The checks below index the result by key, so a result that is no map ends the test here.
        ASSERT_TRUE(address.is_map());
        // The list fixes the order of the keys as well as their presence, for empty input too.
        EXPECT_EQ(address.keys(), (std::vector<std::string>{"obreb", "teryt", "ulica", "numer"}));
        EXPECT_EQ(address["obreb"], Value(""));
        EXPECT_EQ(address["teryt"], Value(""));
        EXPECT_EQ(address["ulica"], c.ulica);
        EXPECT_EQ(address["numer"], c.numer);
    }
}

TEST(building_address, storeys_pass_through_and_only_absence_becomes_a_dash) {
    EXPECT_EQ(dc::kondygnacje_lub_kreska(Value()), Value("-"));
    EXPECT_EQ(dc::kondygnacje_lub_kreska(Value("")), Value("-"));
    // Zero and false are values, not absence: a test by truthiness would turn them into a dash.
    // The text of one blank below stays too, so nothing is trimmed.
    EXPECT_EQ(dc::kondygnacje_lub_kreska(Value(0)), Value(0));
    EXPECT_EQ(dc::kondygnacje_lub_kreska(Value(3)), Value(3));
    EXPECT_EQ(dc::kondygnacje_lub_kreska(Value("2")), Value("2"));
    EXPECT_EQ(dc::kondygnacje_lub_kreska(Value(" ")), Value(" "));
    EXPECT_EQ(dc::kondygnacje_lub_kreska(Value(false)), Value(false));
}

Value point(const char* id, double x, double y) {
    return Value::map({{"id", id}, {"x", x}, {"y", y}});
}
Value vertex(double x, double y) { return Value::map({{"x", x}, {"y", y}}); }

/// Four corners of a 10 m square far from the origin, each with a surveyed
/// point 4 mm off, and a decoy 2 cm away from each corner.
Value square_points() {
    // Point d1 stands before 1 in the list but lies 20 mm from the first corner, against 4 mm for
    // 1. Taking the first point within reach instead of the nearest could therefore give d1. The
    // coordinates run to millions, so the 4 mm offsets also have to survive the arithmetic at that
    // size.
    return Value::list({point("d1", 5000000.02, 6000000.0), point("1", 5000000.004, 6000000.0),
                        point("2", 5000010.0, 6000000.004), point("3", 5000010.0, 6000010.004),
                        point("d3", 5000010.0, 6000010.02), point("4", 5000000.004, 6000010.0)});
}

TEST(building_outline, a_closed_outline_keeps_its_closing_and_an_open_one_is_closed) {
    const Value closed =
        Value::list({vertex(5000000, 6000000), vertex(5000010, 6000000), vertex(5000010, 6000010),
                     vertex(5000000, 6000010), vertex(5000000, 6000000)});
    // The fifth vertex repeats the first and matches point 1 again. The numbers already end as
    // they begin, so no further 1 is added.
    EXPECT_EQ(
        dc::dopasuj_kontur_budynku_do_txt(closed, square_points(), dc::TOLERANCJA_KONTURU_WZDE_M),
        (Numbers{"1", "2", "3", "4", "1"}));
    // One outline mixes the accepted forms of a vertex: a list, a tuple, a list of texts with a
    // third value, and a map. The third value, 12.5, plays no part in the match. The numbers 1, 2,
    // 3, 4 do not end with the first, so a closing 1 is added.
    const Value open =
        Value::list({Value::list({5000000, 6000000}), Value::tuple({5000010, 6000000}),
                     Value::list({"5000010", "6000010", "12.5"}), vertex(5000000, 6000010)});
    EXPECT_EQ(
        dc::dopasuj_kontur_budynku_do_txt(open, square_points(), dc::TOLERANCJA_KONTURU_WZDE_M),
        (Numbers{"1", "2", "3", "4", "1"}));
}

TEST(building_outline, a_point_exactly_at_the_tolerance_matches_and_one_a_hair_further_does_not) {
    const double tol = dc::TOLERANCJA_KONTURU_WZDE_M;
    // The next double above the tolerance, so the test leaves no gap between the last distance
    // that matches and the first that does not.
    const double beyond = std::nextafter(tol, 1.0);
    // Each offset lies along one axis from a vertex coordinate of 0, so the distance is exactly
    // tol or beyond. Added to a large coordinate, the offset would be rounded and the limit would
    // blur.
    const Value points = Value::list({point("A", tol, 0.0), point("B", 10.0, beyond),
                                      point("C", 10.0, 10.0), point("D", -beyond, 10.0)});
    const Value outline = Value::list({vertex(0, 0), vertex(10, 0), vertex(10, 10), vertex(0, 10)});
    std::vector<dc::SkippedVertex> skipped;
    // A and C match, B and D do not. Two numbers are fewer than the three an outline needs, so
    // there is no result, yet the skipped vertices are still reported.
    EXPECT_EQ(dc::dopasuj_kontur_budynku_do_txt(outline, points, tol, &skipped), std::nullopt);
    ASSERT_EQ(skipped.size(), 2U);
    // An entry holds the x and y of the vertex and the distance to its nearest point, compared
    // here as exact doubles.
    EXPECT_EQ(skipped[0], std::make_tuple(10.0, 0.0, beyond));
    EXPECT_EQ(skipped[1], std::make_tuple(0.0, 10.0, beyond));

    // The vertices lie on one line and still give an outline: what counts is the number of matched
    // points, not an area. The offsets go to both sides, so the sign of a difference must not
    // matter.
    const Value three = Value::list({vertex(0, 0), vertex(0, 10), vertex(0, 20)});
    const Value near =
        Value::list({point("A", tol, 0.0), point("C", -tol, 10.0), point("E", tol, 20.0)});
    EXPECT_EQ(dc::dopasuj_kontur_budynku_do_txt(three, near, tol), (Numbers{"A", "C", "E", "A"}));
}

TEST(building_outline, equally_near_points_give_the_earlier_one) {
    // The offsets 0.005 and -0.005 give the same square, so the tie is exact and rounding cannot
    // decide it.
    const Value points = Value::list({point("first", 0.0, 0.005), point("second", 0.0, -0.005),
                                      point("2", 10, 0), point("3", 10, 10)});
    // Both candidates are 5 mm off the first vertex: the first in the list wins.
    EXPECT_EQ(dc::dopasuj_kontur_budynku_do_txt(
                  Value::list({vertex(0, 0), vertex(10, 0), vertex(10, 10)}), points,
                  dc::TOLERANCJA_KONTURU_WZDE_M),
              (Numbers{"first", "2", "3", "first"}));
}

TEST(building_outline, consecutive_repeats_go_but_a_number_coming_back_later_stays) {
    const Value points = Value::list({point("A", 0, 0), point("B", 10, 0), point("C", 10, 10)});
    const Value twice =
        Value::list({vertex(0, 0), vertex(0.001, 0), vertex(10, 0), vertex(0, 0), vertex(10, 10)});
    // The five vertices match A, A, B, A, C. Only the adjacent pair shrinks, which leaves A, B, A,
    // C, and the closing A follows. Removing repeats across the whole list would give A, B, C and
    // lose the return to A.
    EXPECT_EQ(dc::dopasuj_kontur_budynku_do_txt(twice, points, dc::TOLERANCJA_KONTURU_WZDE_M),
              (Numbers{"A", "B", "A", "C", "A"}));
    // A, A, B shrinks to two numbers: nothing.
    EXPECT_EQ(dc::dopasuj_kontur_budynku_do_txt(
                  Value::list({vertex(0, 0), vertex(0, 0.001), vertex(10, 0)}), points,
                  dc::TOLERANCJA_KONTURU_WZDE_M),
              std::nullopt);
    // Two matched vertices only: nothing.
    EXPECT_EQ(dc::dopasuj_kontur_budynku_do_txt(
                  Value::list({vertex(0, 0), vertex(10, 0), vertex(50, 50)}), points,
                  dc::TOLERANCJA_KONTURU_WZDE_M),
              std::nullopt);
}

TEST(building_outline, without_points_every_vertex_is_skipped_at_infinity) {
    std::vector<dc::SkippedVertex> skipped;
    const Value outline = Value::list({vertex(1, 2), vertex(3, 4), vertex(5, 6)});
    EXPECT_EQ(dc::dopasuj_kontur_budynku_do_txt(outline, Value::list(),
                                                dc::TOLERANCJA_KONTURU_WZDE_M, &skipped),
              std::nullopt);
    // The vertices are listed in outline order, and the list is filled although the call returns
    // nothing.
    EXPECT_EQ(skipped, (std::vector<dc::SkippedVertex>{{1, 2, INF}, {3, 4, INF}, {5, 6, INF}}));
}

TEST(building_outline, an_unreadable_vertex_voids_the_outline_and_an_unreadable_point_is_ignored) {
    const Value points = Value::list({point("A", 0, 0), point("B", 10, 0), point("C", 10, 10)});
    const Value good = Value::list({vertex(0, 0), vertex(10, 0), vertex(10, 10)});
    // Three maps whose x is no number: a null, a decimal comma and a word.
    for (const Value& bad :
         {Value::map({{"x", Value()}, {"y", 0}}), Value::map({{"x", "10,0"}, {"y", 0}}),
          Value::map({{"x", "dziesiec"}, {"y", 0}})}) {
        Value outline = good;
        // The bad vertex follows three good ones that would make an outline by themselves, so an
        // empty result can only come from the bad one.
        outline.push_back(bad);
        std::vector<dc::SkippedVertex> skipped;
        EXPECT_EQ(dc::dopasuj_kontur_budynku_do_txt(outline, points, dc::TOLERANCJA_KONTURU_WZDE_M,
                                                    &skipped),
                  std::nullopt);
        // An unreadable vertex is not reported as skipped: the list is for vertices that were read
        // but found no point near enough.
        EXPECT_TRUE(skipped.empty());
    }
    // A vertex of one value, or a word, is passed over and not listed as skipped.
    std::vector<dc::SkippedVertex> skipped;
    // These two odd items offer no pair of coordinates at all. They are dropped and the rest still
    // gives A, B, C, unlike a map with an unreadable coordinate, which voids the whole outline.
    const Value with_odd =
        Value::list({Value::list({1.0}), vertex(0, 0), Value("x"), vertex(10, 0), vertex(10, 10)});
    EXPECT_EQ(dc::dopasuj_kontur_budynku_do_txt(with_odd, points, dc::TOLERANCJA_KONTURU_WZDE_M,
                                                &skipped),
              (Numbers{"A", "B", "C", "A"}));
    EXPECT_TRUE(skipped.empty());
    // A point with a word for a coordinate, or no map, is passed over; the
    // others still count, and a point without coordinates stands at 0, 0.
    const Value noisy =
        Value::list({Value::map({{"id", "W"}, {"x", "slowo"}, {"y", 10}}), Value("P"),
                     Value::map({{"id", "O"}}), point("B", 10, 0), point("C", 10, 10)});
    EXPECT_EQ(dc::dopasuj_kontur_budynku_do_txt(good, noisy, dc::TOLERANCJA_KONTURU_WZDE_M),
              (Numbers{"O", "B", "C", "O"}));
    // A point without an id is numbered "?"; texts of numbers read as numbers.
    const Value texts = Value::list(
        {Value::map({{"x", " 0.0 "}, {"y", "0"}}), point("B", 10, 0), point("C", 10, 10)});
    EXPECT_EQ(dc::dopasuj_kontur_budynku_do_txt(good, texts, dc::TOLERANCJA_KONTURU_WZDE_M),
              (Numbers{"?", "B", "C", "?"}));
}

TEST(building_outline, the_default_tolerance_is_ten_metres) {
    // A lies 9.5 m from the first vertex, so it is found only if the omitted argument stands for
    // at least that distance. B and C lie exactly on their vertices.
    const Value points = Value::list({point("A", 9.5, 0), point("B", 20, 0), point("C", 20, 10)});
    EXPECT_EQ(dc::dopasuj_kontur_budynku_do_txt(
                  Value::list({vertex(0, 0), vertex(20, 0), vertex(20, 10)}), points),
              (Numbers{"A", "B", "C", "A"}));
}

/// The plain search: every vertex against every point, first nearest kept.
std::optional<Numbers> plain_search(const std::vector<std::pair<double, double>>& outline,
                                    const std::vector<std::pair<double, double>>& pts, double tol,
                                    std::vector<dc::SkippedVertex>& skipped) {
    // The numbers are positions in pts, so the test that compares them must give each point its
    // position as id.
    Numbers numbers;
    for (const auto& [x, y] : outline) {
        double best = INF;
        // The size of pts is no valid index and so marks that no point was found.
        std::size_t nearest = pts.size();
        for (std::size_t i = 0; i < pts.size(); ++i) {
            const double d = std::sqrt((pts[i].first - x) * (pts[i].first - x) +
                                       (pts[i].second - y) * (pts[i].second - y));
            // The strict comparison keeps the earlier of two equally near points, the rule the
            // library is held to.
            if (d < best) {
                best = d;
                nearest = i;
            }
        }
        // The limit itself still matches, as in the tolerance test above.
        if (nearest < pts.size() && best <= tol) {
            numbers.push_back(std::to_string(nearest));
        } else {
            skipped.emplace_back(x, y, best);
        }
    }
    Numbers unique;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (i == 0 || numbers[i] != numbers[i - 1]) {
            unique.push_back(numbers[i]);
        }
    }
    // The count after shrinking decides as well: A, A, B has three numbers but only two remain, so
    // there is no outline.
    if (numbers.size() < 3 || unique.size() < 3) {
        return std::nullopt;
    }
    // An outline whose last number is already the first is closed and gets no second copy.
    if (unique.front() != unique.back()) {
        unique.push_back(unique.front());
    }
    return unique;
}

TEST(building_outline, the_indexed_search_gives_what_the_plain_search_gives) {
    // The fixed seed repeats the same rounds on each run, so a failure can be reproduced. Another
    // standard library may draw other values, since the distributions are not fixed by the
    // standard.
    std::mt19937 random(55);
    std::uniform_real_distribution<double> offset(-0.03, 0.03);
    std::uniform_int_distribution<int> grid(0, 40);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        // Every third round uses 0.02 and the others the library's constant, so the search is
        // tried with more than one tolerance.
        const double tol = round % 3 == 0 ? 0.02 : dc::TOLERANCJA_KONTURU_WZDE_M;
        std::vector<std::pair<double, double>> pts;
        Value points = Value::list();
        for (int i = 0; i < 400; ++i) {
            // Points on a coarse lattice, jittered, with exact duplicates.
            const double x = 7400000.0 + grid(random) * 0.05 + (i % 7 == 0 ? 0.0 : offset(random));
            // The lattice step is 5 cm and the jitter reaches 3 cm, more than half a step, so
            // points of neighbouring nodes can mix. Where i divides by 35, neither coordinate is
            // jittered and the point sits on its node.
            const double y = 5600000.0 + grid(random) * 0.05 + (i % 5 == 0 ? 0.0 : offset(random));
            pts.emplace_back(x, y);
            points.push_back(point(std::to_string(i).c_str(), x, y));
            if (i % 11 == 0) {
                // An exact twin forces a tie, which the earlier number must win.
                pts.emplace_back(x, y);
                points.push_back(point(std::to_string(i + 1).c_str(), x, y));
                // The twin has taken the number i + 1, so the counter moves past it. Ids thus stay
                // equal to positions in pts: 0 and its twin 1 are followed by 2. Without this step
                // the expected numbers would not fit the ids.
                ++i;
            }
        }
        std::vector<std::pair<double, double>> outline;
        Value geometry = Value::list();
        for (int v = 0; v < 30; ++v) {
            // The draw goes up to 40, so the index is at most 360 and stays within the 400 points.
            const std::pair<double, double>& near = pts[static_cast<std::size_t>(grid(random)) * 9];
            // Half the offset is at most 1.5 cm on each axis, about 2.1 cm in all. A vertex can
            // thus end up just beyond the 0.02 tolerance from its chosen point, so both outcomes
            // are possible.
            const double x = near.first + offset(random) / 2.0;
            const double y = near.second + offset(random) / 2.0;
            outline.emplace_back(x, y);
            geometry.push_back(vertex(x, y));
        }
        std::vector<dc::SkippedVertex> expected_skipped;
        const std::optional<Numbers> expected = plain_search(outline, pts, tol, expected_skipped);
        std::vector<dc::SkippedVertex> skipped;
        EXPECT_EQ(dc::dopasuj_kontur_budynku_do_txt(geometry, points, tol, &skipped), expected);
        // The distances are compared as exact doubles, so the library has to reach the same value
        // as the plain formula, not merely one close to it.
        EXPECT_EQ(skipped, expected_skipped);
    }
}

TEST(building_kind, kst_text_of_codes_letters_and_names) {
    struct Case {
        Value rodzaj;
        const char* text;
    };
    // A known code, given as text or as a number, gets its letter, and a known name gets its code
    // and letter. Names are matched with their case: "Mieszkalny" becomes 110 (m), "mieszkalny"
    // stays as it is. A lone M is lowered. Null, empty text, 0 and false give a dash, unlike the
    // storeys, where 0 is kept. What is not recognised passes through as text, including " 110"
    // with its blank and the floating 110.0.
    const std::vector<Case> cases = {
        {Value("110"), "110 (m)"},
        {Value(104), "104 (s)"},
        {Value("101"), "101 (p)"},
        {Value("m"), "m"},
        {Value("M"), "m"},
        {Value("g"), "g"},
        {Value("Mieszkalny"), "110 (m)"},
        {Value("Wiata"), "109 (i)"},
        {Value("Szklarnia/tunel foliowy"), "104 (s)"},
        {Value("Garaż"), "108 (g)"},
        {Value("Handlowo-uslugowy"), "103 (h)"},
        {Value("mieszkalny"), "mieszkalny"},
        {Value("?"), "?"},
        {Value("-"), "-"},
        {Value(""), "-"},
        {Value(), "-"},
        {Value(0), "-"},
        {Value(false), "-"},
        {Value("x"), "x"},
        {Value("111"), "111"},
        {Value(" 110"), " 110"},
        {Value(110.0), "110.0"},
    };
    for (const Case& c : cases) {
        // The JSON form keeps the type visible in a failure message: the text "0" and the number 0
        // look different.
        SCOPED_TRACE(kal::json::dumps(c.rodzaj));
        EXPECT_EQ(dc::format_kst(c.rodzaj), c.text);
    }
}

TEST(building_state, the_empty_state_is_a_dash_in_every_value_and_an_empty_address) {
    const Value empty = dc::empty_building_state();
    EXPECT_EQ(empty.keys(), (std::vector<std::string>{"id", "pow_zab", "kond_nadz", "kond_podz",
                                                      "rodzaj", "adres"}));
    for (const char* key : {"id", "pow_zab", "kond_nadz", "kond_podz", "rodzaj"}) {
        EXPECT_EQ(empty[key], Value("-")) << key;
    }
    // The address is a map without keys, not a dash and not the four-key map that
    // parsuj_adres_budynku gives for absent input. Code that reads it must allow for missing keys.
    EXPECT_EQ(empty["adres"], Value::map());
}

} // namespace
