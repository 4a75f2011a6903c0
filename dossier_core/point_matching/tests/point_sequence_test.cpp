/*
 * Checks the matching that walks two boundary rings in step, starting at a first common point, the
 * anchor. Rings are spelled as letters, with equal letters at equal places, and the events come
 * back in a short text form. The cases cover rotation, reversal, inserted and dropped points and
 * the lookahead limit. Other tests fix the console text, the tolerance and the treatment of points
 * without usable coordinates.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/value/py.hpp"
#include "dossier_core/dossier_core.hpp"

namespace {

namespace dc = kal::dossier_core;
using kal::Value;
using kal::ValueList;

// A point on a parcel boundary: no identifiers, so only x and y are compared.
Value P(double x, double y) {
    // x is stored as text and y as a number, so each comparison has to read both forms. The text
    // is the float's repr, which gives back the same double.
    return Value::map({{"x", Value(kal::py::py_repr_float(x))}, {"y", Value(y)}});
}

// A ring of points named by letters, each at its own place.
Value ring(const std::string& names) {
    ValueList points;
    for (const char c : names) {
        // "A" lies at (100, 200) and "B" at (110, 200); lower-case letters move to y 250.
        // Different letters are thus at least 10 m apart, far over the 0.01 m tolerance, and only
        // equal letters can meet.
        points.push_back(P(100.0 + 10.0 * (c - 'A'), 200.0 + (c >= 'a' ? 50.0 : 0.0)));
    }
    return Value::list(std::move(points));
}

// Events written short: "m0-3" match, "x0-3" modified, "d2" deleted, "n1" new.
std::string brief(const Value& events) {
    std::string out;
    for (const Value& e : events.elements()) {
        const std::string& typ = e["typ"].as_str();
        if (!out.empty()) {
            out += " ";
        }
        if (typ == "match" || typ == "modified") {
            out += (typ == "match" ? "m" : "x") + std::to_string(e["idx_baz"].as_int()) + "-" +
                   std::to_string(e["idx_now"].as_int());
        } else if (typ == "deleted") {
            out += "d" + std::to_string(e["idx_baz"].as_int());
            EXPECT_FALSE(e.contains("idx_now"));
        } else {
            out += "n" + std::to_string(e["idx_now"].as_int());
            EXPECT_FALSE(e.contains("idx_baz"));
        }
    }
    return out;
}

TEST(point_sequence, ring_cases) {
    struct Case {
        const char* base;
        const char* fresh;
        int lookahead;
        const char* expected;
        const char* note;
    };
    // Events start at the anchor and wrap round, and they name the indexes of the lists as given,
    // also after a reversal. With lookahead 2, "xyz" before B is one point too long to be skipped,
    // so points are replaced one against one, and the shift of three is never made up: d1 n1 to d7
    // n7, then n8 to n10.
    const Case cases[] = {
        {"", "", 5, "", "both empty"},
        {"ABC", "", 5, "d0 d1 d2", "new list empty"},
        {"", "AB", 5, "n0 n1", "base list empty"},
        {"ABCD", "BCDA", 5, "m0-3 m1-0 m2-1 m3-2", "rotated"},
        {"ABCDE", "EDCBA", 5, "m0-4 m1-3 m2-2 m3-1 m4-0", "reversed"},
        {"ABCDE", "CBAED", 5, "m0-2 m1-1 m2-0 m3-4 m4-3", "reversed and rotated"},
        {"ABCD", "AxBy", 5, "m0-0 n1 m1-2 d2 n3 d3", "equal differences keep the forward order"},
        {"ABCDEFGH", "AxyBCDEFGH", 2, "m0-0 n1 n2 m1-3 m2-4 m3-5 m4-6 m5-7 m6-8 m7-9",
         "insertion within lookahead"},
        {"ABCDEFGH", "AxyzBCDEFGH", 2, "m0-0 d1 n1 d2 n2 d3 n3 d4 n4 d5 n5 d6 n6 d7 n7 n8 n9 n10",
         "insertion beyond lookahead"},
        {"ABxyCD", "ABCD", 5, "m0-0 m1-1 d2 d3 m4-2 m5-3", "dropped points within lookahead"},
        {"ABxyCD", "ABCD", 1, "m0-0 m1-1 d2 n2 d3 n3 d4 d5", "dropped points beyond lookahead"},
        {"AByC", "AyBC", 5, "m0-0 n1 m1-2 d2 m3-3", "an insertion wins a tie"},
        {"ABCD", "AxCD", 0, "m0-0 d1 n1 m2-2 m3-3", "lookahead 0 replaces"},
        {"ABCD", "AxCD", -1, "m0-0 d1 n1 m2-2 m3-3", "negative lookahead replaces"},
        {"ABCA", "ABC", 5, "m0-0 m1-1 m2-2 d3", "a repeated closing point is an ordinary point"},
        {"AB", "xy", 5, "d0 d1 n0 n1", "no common point"},
        {"xA", "Ay", 5, "m1-0 d0 n1", "the anchor is the last base point: no second pair, forward"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        kal::console::ConsoleMute mute;
        const Value events =
            dc::dopasuj_punkty_po_sekwencji(ring(c.base), ring(c.fresh), {0.01, true, c.lookahead});
        EXPECT_EQ(brief(events), c.expected);
    }
}

TEST(point_sequence, console_of_a_reversed_ring) {
    // From anchor to second common point the base ring takes 1 step. The new ring takes (3 - 4)
    // mod 5 = 4 steps forward or 1 backward; backward fits better, so the list is reversed and the
    // anchor moves from 4 to 5 - 1 - 4 = 0.
    kal::console::ConsoleCapture capture;
    (void)dc::dopasuj_punkty_po_sekwencji(ring("ABCDE"), ring("EDCBA"));
    EXPECT_EQ(capture.text(), "[DOPASOWANIE] Anchor: baz[0] <-> now[4]\n"
                              "[DOPASOWANIE] Wykryto ODWRÓCONĄ kolejność obwodnicy!\n"
                              "  Bazowy: anchor[0] -> drugi[1] (dystans=1)\n"
                              "  Nowy: anchor[4] -> drugi[3] (forward=4, backward=1)\n"
                              "[DOPASOWANIE] Odwrócono listę nową, nowy anchor na pozycji 0\n"
                              "[DOPASOWANIE] Wynik: 5 matched, 0 modified, 0 deleted, 0 new\n");
}

TEST(point_sequence, console_without_a_second_common_pair) {
    kal::console::ConsoleCapture capture;
    (void)dc::dopasuj_punkty_po_sekwencji(ring("xA"), ring("Ay"));
    EXPECT_EQ(capture.text(), "[DOPASOWANIE] Anchor: baz[1] <-> now[0]\n"
                              "[DOPASOWANIE] Wynik: 1 matched, 0 modified, 1 deleted, 1 new\n");
}

TEST(point_sequence, console_without_an_anchor) {
    kal::console::ConsoleCapture capture;
    EXPECT_EQ(dc::dopasuj_punkty_po_sekwencji(Value::list(), Value::list()), Value::list());
    // Without an anchor the result line has no "modified" count, unlike the line of a normal run.
    EXPECT_EQ(capture.text(), "[DOPASOWANIE] BRAK anchor point - wszystkie punkty nowe/usunięte\n"
                              "[DOPASOWANIE] Wynik: 0 matched, 0 deleted, 0 new\n");
}

TEST(point_sequence, a_long_insertion_before_the_second_common_point_decides_the_orientation) {
    kal::console::ConsoleCapture capture;
    (void)dc::dopasuj_punkty_po_sekwencji(ring("ABC"), ring("AtuvwxyzBC"));
    // A to B is 1 step in the base ring, but 8 forward and 2 backward in the new one. 2 is closer
    // to 1, so the ring counts as reversed although its letters run forward.
    EXPECT_NE(capture.text().find("Wykryto ODWRÓCONĄ"), std::string::npos);
    EXPECT_NE(capture.text().find("(forward=8, backward=2)"), std::string::npos);
}

TEST(point_sequence, pairs_within_tolerance_are_compared_unless_check_attrs_is_off) {
    const Value base = Value::list({P(0.0, 0.0), P(10.0, 0.0), P(10.0, 10.0)});
    const Value fresh = Value::list({P(0.0, 0.0), P(10.008, 0.0), P(10.0, 10.01)});
    {
        kal::console::ConsoleCapture capture;
        const Value events = dc::dopasuj_punkty_po_sekwencji(base, fresh);
        EXPECT_EQ(brief(events), "m0-0 x1-1 x2-2");
        // Only x moved, by 0.008 m, but the position is reported as a whole, so y is listed too.
        EXPECT_EQ(events[1]["zmienione_atrybuty"], Value::list({Value("x"), Value("y")}));
        EXPECT_NE(capture.text().find("    [MODIFIED] Punkt 1 -> 1, zmienione: ['x', 'y']\n"),
                  std::string::npos);
        EXPECT_NE(
            capture.text().find("[DOPASOWANIE] Wynik: 1 matched, 2 modified, 0 deleted, 0 new"),
            std::string::npos);
    }
    kal::console::ConsoleCapture capture;
    EXPECT_EQ(brief(dc::dopasuj_punkty_po_sekwencji(base, fresh, {0.01, false, 5})),
              "m0-0 m1-1 m2-2");
    EXPECT_EQ(capture.text().find("[MODIFIED]"), std::string::npos);
}

TEST(point_sequence, tolerance_is_inclusive_and_a_moved_point_is_deleted_and_new) {
    kal::console::ConsoleMute mute;
    const Value base = Value::list({P(0.0, 0.0), P(10.0, 0.0), P(10.0, 10.0), P(0.0, 10.0)});
    const Value exact = Value::list({P(0.0, 0.01), P(10.0, 0.0), P(10.0, 10.0), P(0.0, 10.0)});
    EXPECT_EQ(brief(dc::dopasuj_punkty_po_sekwencji(base, exact, {0.01, false, 5})),
              "m0-0 m1-1 m2-2 m3-3");
    // 0.02 m is over the tolerance: the point at index 1 is replaced, and the walk goes on in step
    // with the points after it.
    const Value moved = Value::list({P(0.0, 0.0), P(10.0, 0.02), P(10.0, 10.0), P(0.0, 10.0)});
    EXPECT_EQ(brief(dc::dopasuj_punkty_po_sekwencji(base, moved)), "m0-0 d1 n1 m2-2 m3-3");
}

TEST(point_sequence, points_without_usable_coordinates_equal_nothing) {
    kal::console::ConsoleMute mute;
    const Value base = Value::list({Value::map({{"x", Value("0")}}), P(1.0, 1.0), P(2.0, 2.0)});
    const Value fresh = Value::list(
        {P(1.0, 1.0), Value::map({{"x", Value("2,0")}, {"y", Value(2.0)}}), P(2.0, 2.0)});
    const Value before_base = base;
    const Value before_fresh = fresh;
    // Points 1 and 2 of the base match new 0 and 2. That is 1 step in the base and 2 forward or 1
    // backward in the new ring, so the new list is walked as 0, 2, 1. The two unusable points then
    // face each other and end as "d0 n1".
    EXPECT_EQ(brief(dc::dopasuj_punkty_po_sekwencji(base, fresh)), "m1-0 m2-2 d0 n1");
    EXPECT_EQ(base, before_base);
    EXPECT_EQ(fresh, before_fresh);
    // Two points that both lack coordinates are still not equal, and an entry that is no map gives
    // false. A whole list of the wrong type throws instead.
    EXPECT_FALSE(dc::detail::punkty_rowne_coords(Value::map(), Value::map(), 1.0));
    EXPECT_FALSE(dc::detail::punkty_rowne_coords(Value("a"), P(1.0, 1.0), 1.0));
    EXPECT_THROW((void)dc::dopasuj_punkty_po_sekwencji(Value("x"), Value::list()), kal::TypeError);
}

} // namespace
