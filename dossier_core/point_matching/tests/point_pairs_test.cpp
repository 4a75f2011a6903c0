/*
 * Checks how index pairs chosen by hand become matching events, and how such pairs are carried
 * from an older mapping record into a freshly computed one. The first tests turn JSON pairs into
 * events and see bad pairs refused. The others build an older manual record and a new automatic
 * one over the same points, change one detail and call the carrying, which either rewrites both
 * event lists of the new record or leaves that record as it was. Its return value and the dumped
 * record are checked together.
 */
#include <string>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/value/json.hpp"
#include "dossier_core/point_matching/point_matching.hpp"

namespace {

namespace dc = kal::dossier_core;
using kal::Value;
using kal::json::parse;

/// A GML point at (x, y) with full register attributes.
Value gml_point(const char* x, const char* y, const char* stb = "2") {
    // The full_id follows from x, so points with different x also have different identifiers. The
    // expected lists of changed attributes below never name full_id, which shows that it is not
    // compared.
    return Value::map({{"full_id", Value(std::string("PL.") + x)},
                       {"id", Value("")},
                       {"id_punktu", Value("")},
                       {"nr_w_operacie", Value("")},
                       {"x", Value(x)},
                       {"y", Value(y)},
                       {"spd", Value("1")},
                       {"isd", Value("1")},
                       {"stb", Value(stb)},
                       {"operat", Value("P.1")},
                       {"w_gml", Value(true)}});
}

std::string events_of(const Value& base, const Value& now, const char* pairs) {
    return kal::json::dumps(dc::detail::wydarzenia_z_par_punktow(base, now, parse(pairs)));
}

// Empty pairs leave every point unpaired, even those at the same place: this path does no matching
// of its own. Given pairs keep the order in which they were written, so base 1 comes before base 0
// in the second check.
TEST(point_pairs, events_follow_the_pairs_then_unpaired_base_then_unpaired_new) {
    const Value base = Value::list({gml_point("1", "1"), gml_point("2", "2")});
    const Value now =
        Value::list({gml_point("2", "2", "9"), gml_point("1", "1"), gml_point("3", "3")});
    EXPECT_EQ(
        events_of(base, now, "[]"),
        R"([{"typ": "deleted", "idx_baz": 0}, {"typ": "deleted", "idx_baz": 1}, )"
        R"({"typ": "new", "idx_now": 0}, {"typ": "new", "idx_now": 1}, {"typ": "new", "idx_now": 2}])");
    EXPECT_EQ(events_of(base, now, "[[1, 0], [0, 1]]"),
              R"([{"typ": "modified", "idx_baz": 1, "idx_now": 0, "zmienione_atrybuty": ["stb"]}, )"
              R"({"typ": "match", "idx_baz": 0, "idx_now": 1}, {"typ": "new", "idx_now": 2}])");
    EXPECT_EQ(events_of(Value::list(), Value::list(), "[]"), "[]");
}

// Indexes must be real integers within their list, and each may be used once on its side. The
// texts, the truth value and 1.0 check that nothing is converted quietly into an index.
TEST(point_pairs, bad_pairs_are_refused_with_one_message) {
    const Value base = Value::list({gml_point("1", "1"), gml_point("2", "2")});
    const Value now = Value::list({gml_point("1", "1"), gml_point("2", "2")});
    const char* bad[] = {
        "[[0, 0], [0, 0]]", // a pair repeated
        "[[0, 0], [0, 1]]", // a base index used twice
        "[[0, 1], [1, 1]]", // a new index used twice
        "[[2, 0]]",         // base index equal to the list's length
        "[[0, 2]]",         // new index equal to the list's length
        "[[-1, 0]]",        // a negative index
        "[[0, -1]]",
        "[[\"1\", 0]]", // an index as a text
        "[[1.0, 0]]",   // an index written 1.0
        "[[0, 1.0]]",
        "[[true, 0]]", // a truth value is no index
        "[[null, 0]]",
    };
    for (const char* pairs : bad) {
        SCOPED_TRACE(pairs);
        // The message is checked along with the type, so the exception is caught by hand. One of
        // another type leaves the catch and fails the test as well.
        try {
            events_of(base, now, pairs);
            ADD_FAILURE() << "accepted";
        } catch (const kal::ValueError& error) {
            EXPECT_STREQ(error.what(), "Niepoprawne pary mapowania punktow");
        }
    }
    // The last valid indexes pass.
    EXPECT_NO_THROW(events_of(base, now, "[[1, 1], [0, 0]]"));
    // A pair that is not a pair fails before any index is looked at.
    for (const char* pairs : {"[[0]]", "[[0, 1, 1]]", "[5]"}) {
        SCOPED_TRACE(pairs);
        EXPECT_THROW(events_of(base, now, pairs), kal::TypeError);
    }
}

/// A mapping record of the manual run over two base and three new points.
Value manual_record() {
    // There is no "tryb_automatyczny" key here, and a record without it is treated as manual. The
    // pairs cross over on purpose, base 0 with new 1 and base 1 with new 0, so carried pairs can't
    // be confused with the automatic ones.
    Value record = Value::map();
    record.set("unique_base_points", Value::list({gml_point("1", "1"), gml_point("2", "2")}));
    record.set("all_new_points",
               Value::list({gml_point("1", "1"), gml_point("2", "2", "9"), gml_point("3", "3")}));
    record.set("wzde_new_points", record["all_new_points"]);
    record.set("wydarzenia", parse(R"([{"typ": "match", "idx_baz": 0, "idx_now": 1},
        {"typ": "match", "idx_baz": 1, "idx_now": 0}, {"typ": "new", "idx_now": 2}])"));
    record.set("wydarzenia_wzde_punktow", record["wydarzenia"]);
    return record;
}

/// A freshly computed automatic record over the same points.
Value automatic_record() {
    Value record = manual_record();
    // Differs from the manual events in its pairs and in the "new_podzialowy" mark on new point 2,
    // which the older record knows only as "new".
    record.set("wydarzenia", parse(R"([{"typ": "match", "idx_baz": 0, "idx_now": 0},
        {"typ": "modified", "idx_baz": 1, "idx_now": 1, "zmienione_atrybuty": ["stb"]},
        {"typ": "new_podzialowy", "idx_now": 2}])"));
    record.set("wydarzenia_wzde_punktow", record["wydarzenia"]);
    record.set("tryb_automatyczny", Value(true));
    return record;
}

TEST(point_pairs, manual_pairs_are_carried_and_division_marks_kept) {
    Value nowe = automatic_record();
    // The older events supply only the pairs; their kinds are worked out again. Base 0 at (1, 1)
    // with stb "2" meets new 1 at (2, 2) with stb "9", so the older "match" becomes "modified" in
    // x, y and stb. The mark on new point 2 comes from the new record.
    ASSERT_TRUE(dc::detail::przenies_reczne_pary_mapowania(manual_record(), nowe));
    // The older pairs cross the points over, so both pairs compare as moved.
    const std::string carried =
        R"([{"typ": "modified", "idx_baz": 0, "idx_now": 1, "zmienione_atrybuty": ["x", "y", "stb"]}, )"
        R"({"typ": "modified", "idx_baz": 1, "idx_now": 0, "zmienione_atrybuty": ["x", "y"]}, )"
        R"({"typ": "new_podzialowy", "idx_now": 2}])";
    EXPECT_EQ(kal::json::dumps(nowe["wydarzenia"]), carried);
    EXPECT_EQ(kal::json::dumps(nowe["wydarzenia_wzde_punktow"]), carried);
    EXPECT_EQ(nowe["tryb_automatyczny"], Value(false));
    EXPECT_TRUE(nowe["tryb_automatyczny"].is_bool());
}

// True does not mean that pairs were moved: an automatic older record has no manual choice to
// keep, so the call succeeds and the new record keeps its own events and mode.
TEST(point_pairs, an_older_automatic_record_carries_nothing) {
    Value nowe = automatic_record();
    Value stare = manual_record();
    stare.set("tryb_automatyczny", Value(true));
    EXPECT_TRUE(dc::detail::przenies_reczne_pary_mapowania(stare, nowe));
    EXPECT_EQ(kal::json::dumps(nowe), kal::json::dumps(automatic_record()));
}

// Old indexes mean something only if the points at those positions are still the same. Coordinates
// are compared as numbers, so "1e0" and " 2 " pass, while 0.001 m, a decimal comma or a word
// refuses the carrying.
TEST(point_pairs, points_at_other_places_stop_the_carrying_and_leave_the_record) {
    struct Case {
        const char* what;
        const char* list;
        std::size_t index;
        Value x;
        bool carried;
    };
    const Case cases[] = {
        {"the same number as text and number", "all_new_points", 0, Value(1), true},
        {"blanks around the text", "unique_base_points", 1, Value(" 2 "), true},
        {"moved by 0.001 m", "all_new_points", 2, Value("3.001"), false},
        {"exponent form of the same value", "unique_base_points", 0, Value("1e0"), true},
        {"1.0 as text against the text 1", "all_new_points", 0, Value("1.0"), true},
        {"a decimal comma", "all_new_points", 0, Value("1,0"), false},
        {"a word", "unique_base_points", 0, Value("abc"), false},
        {"an absent value", "all_new_points", 1, Value(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Value stare = manual_record();
        Value points = stare[c.list];
        Value point = points[c.index];
        point.set("x", c.x);
        // The changed point goes back into the list and the list back into the record, since the
        // edits were made on local values.
        points.mutable_elements()[c.index] = point;
        stare.set(c.list, points);
        // Both lists of new points get the same change, so the record stays consistent in itself
        // and the case tests just one difference.
        if (std::string(c.list) == "all_new_points") {
            stare.set("wzde_new_points", points);
        }
        Value nowe = automatic_record();
        EXPECT_EQ(dc::detail::przenies_reczne_pary_mapowania(stare, nowe), c.carried);
        if (!c.carried) {
            EXPECT_EQ(kal::json::dumps(nowe), kal::json::dumps(automatic_record()));
        }
    }
}

TEST(point_pairs, coordinates_one_nanometre_apart_are_the_same_place) {
    // The limit includes 1e-9 itself. The other side is 0, so the difference is exactly the number
    // written; next to a larger coordinate rounding could push it over the limit.
    for (const auto& [x, carried] :
         {std::pair<const char*, bool>{"1e-9", true}, {"1.1e-9", false}}) {
        SCOPED_TRACE(x);
        Value stare = manual_record();
        Value nowe = automatic_record();
        Value points = Value::list({gml_point("0", "5"), gml_point("2", "2")});
        // The new record takes the list while x is still "0" and the older one takes it after the
        // edit, so the two differ in that single value.
        nowe.set("unique_base_points", points);
        points.mutable_elements()[0].set("x", Value(x));
        stare.set("unique_base_points", points);
        EXPECT_EQ(dc::detail::przenies_reczne_pary_mapowania(stare, nowe), carried);
    }
    // A point without `x` on both sides is the same place by text, without one
    // on one side it is not.
    Value stare = manual_record();
    Value nowe = automatic_record();
    Value points = stare["unique_base_points"];
    points.mutable_elements()[0].erase("x");
    stare.set("unique_base_points", points);
    EXPECT_FALSE(dc::detail::przenies_reczne_pary_mapowania(stare, nowe));
    nowe.set("unique_base_points", points);
    EXPECT_TRUE(dc::detail::przenies_reczne_pary_mapowania(stare, nowe));
}

TEST(point_pairs, lists_of_other_lengths_or_a_failing_second_list_change_nothing) {
    Value stare = manual_record();
    // Two new points against three: positions can no longer be compared one to one, so the
    // carrying is refused.
    Value fewer = stare["all_new_points"];
    fewer.mutable_elements().pop_back();
    stare.set("all_new_points", fewer);
    stare.set("wzde_new_points", fewer);
    Value nowe = automatic_record();
    EXPECT_FALSE(dc::detail::przenies_reczne_pary_mapowania(stare, nowe));
    EXPECT_EQ(kal::json::dumps(nowe), kal::json::dumps(automatic_record()));

    // The first list passes; the second pairs a point beyond its own list.
    stare = manual_record();
    // Index 7 lies beyond the three points. The main list alone would be valid, yet it must stay
    // unwritten too: both lists have to succeed before the new record is touched.
    stare.set("wydarzenia_wzde_punktow",
              parse(R"([{"typ": "match", "idx_baz": 0, "idx_now": 7}])"));
    nowe = automatic_record();
    EXPECT_FALSE(dc::detail::przenies_reczne_pary_mapowania(stare, nowe));
    EXPECT_EQ(kal::json::dumps(nowe), kal::json::dumps(automatic_record()));

    // Without its own list the older record's main events are carried, and a
    // new record without `wzde_new_points` indexes `all_new_points`.
    stare = manual_record();
    stare.erase("wydarzenia_wzde_punktow");
    stare.erase("wzde_new_points");
    nowe = automatic_record();
    nowe.erase("wzde_new_points");
    ASSERT_TRUE(dc::detail::przenies_reczne_pary_mapowania(stare, nowe));
    EXPECT_EQ(kal::json::dumps(nowe["wydarzenia_wzde_punktow"]),
              kal::json::dumps(nowe["wydarzenia"]));

    // A point that is not a record is the caller's fault.
    stare = manual_record();
    // Two entries, as many as the new record has, so the lengths agree and the entries themselves
    // cause the error. It is thrown, unlike a mere difference, which returns false.
    stare.set("unique_base_points", Value::list({Value(1), Value(2)}));
    nowe = automatic_record();
    EXPECT_THROW(dc::detail::przenies_reczne_pary_mapowania(stare, nowe), kal::TypeError);
}

} // namespace
