// The events of one mapping split into the event lists of single parcels.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/value/json.hpp"
#include "dossier_core/point_matching/point_matching.hpp"

namespace {

namespace dc = kal::dossier_core;
namespace detail = kal::dossier_core::detail;
using kal::Value;
using kal::json::parse;

/// A mapping over its common lists, split for single parcels.
struct Mapping {
    // The positions in this list are what idx_baz of the common events refers to. The split
    // replaces them with positions in the parcel's own list.
    Value base_points = Value::list();
    // idx_now refers to positions here, and it keeps that meaning in a parcel's events.
    Value new_points = Value::list();
    Value events = Value::list();
    // Maps the position of a new point, written as a text key, to the numbers of the parcels it is
    // listed for.
    Value point_parcels = Value::map();
    // Maps a parcel number to its new boundary as a sequence of [x, y] vertices, in walking order.
    Value boundary_orders = Value::map();
    // Maps an old parcel to the parcels it was divided into; it takes effect together with
    // tryb_podzialu.
    Value relacje = Value::map();
    bool tryb_podzialu = false;

    /// The parcel's events as JSON text, and the console lines of the split.
    struct Split {
        std::string events;
        std::string console;
    };

    // Runs the steps in the order they depend on each other: index the common events, fill the
    // context, read the parcel's own points from the stored text, then derive its events. The
    // capture comes first so that the console lines of all these steps are kept.
    Split split(const Value& numer, const std::string& stored) const {
        kal::console::ConsoleCapture capture;
        const detail::MappingEventIndex index =
            detail::index_mapping_events(events, base_points, new_points);
        detail::ParcelSplitContext context;
        // The context holds plain pointers to the index and to both lists, so these must outlive
        // the call to parcel_events; here they are a local and members of this object.
        context.index = &index;
        context.base_points = &base_points;
        context.new_points = &new_points;
        context.point_parcels = detail::read_point_parcels(point_parcels);
        context.boundary_orders = detail::read_boundary_orders(boundary_orders);
        context.tryb_podzialu = tryb_podzialu;
        context.relacje = relacje;
        // The positions in the list made by parcel_base_points are the ones that idx_baz of the
        // result counts.
        const Value out =
            detail::parcel_events(numer, detail::parcel_base_points(parse(stored), numer), context);
        return {kal::json::dumps(out), capture.text()};
    }
};

// Parcel 12: the square (0,0) (10,0) (10,10) (0,10), stored as a closed ring.
const char* kParcel12 = R"([{"nr": "A", "x": 0, "y": 0}, {"nr": "B", "x": "10.00", "y": "0"},
    {"nr": "C", "x": 10.0, "y": 10}, {"nr": "D", "x": "0", "y": "10"}, {"nr": "A", "x": 0, "y": 0}])";

Value point(double x, double y, const char* nr) {
    return Value::map({{"nr_w_operacie", Value(nr)}, {"x", Value(x)}, {"y", Value(y)}});
}

/// The common base list: neighbours' points around parcel 12's C at 7 and A at 2.
Mapping common_mapping() {
    Mapping m;
    // Positions here differ from those in the parcel on purpose: A is 2 here and 0 in parcel 12, B
    // 4 and 1, C 7 and 2, D 6 and 3. An index passed through without conversion would show at
    // once.
    m.base_points = Value::list({point(50, 50, "S0"), point(51, 50, "S1"), point(0, 0, "A"),
                                 point(52, 50, "S3"), point(10, 0, "B"), point(53, 50, "S5"),
                                 point(0, 10, "D"), point(10, 10, "C")});
    // C' lies 4 mm and 1 mm off C, so pairing by position has to bear small differences. N1, at 4,
    // has no base counterpart.
    m.new_points = Value::list({point(0, 0, "A'"), point(10, 0, "B'"), point(10.004, 10.001, "C'"),
                                point(0, 10, "D'"), point(5, 0, "N1"), point(50, 50, "S0'")});
    return m;
}

TEST(parcel_split, a_closed_ring_of_five_is_four_points_by_their_positions) {
    Mapping m = common_mapping();
    // The deleted event carries no idx_now, which is why the console below counts four decisions
    // but three new positions.
    m.events = parse(R"([{"typ": "match", "idx_baz": 2, "idx_now": 0},
                         {"typ": "modified", "idx_baz": 4, "idx_now": 1, "zmienione_atrybuty": ["spd"]},
                         {"typ": "match", "idx_baz": 7, "idx_now": 2},
                         {"typ": "deleted", "idx_baz": 6}])");
    const Mapping::Split split = m.split(Value("12"), kParcel12);
    // Each idx_baz is now the parcel's own position, 2, 4, 7 and 6 having become 0, 1, 2 and 3.
    // The ring's fifth point repeats A and yields no event of its own.
    EXPECT_EQ(split.events,
              R"([{"typ": "match", "idx_baz": 0, "idx_now": 0}, )"
              R"({"typ": "modified", "idx_baz": 1, "idx_now": 1, "zmienione_atrybuty": ["spd"]}, )"
              R"({"typ": "match", "idx_baz": 2, "idx_now": 2}, {"typ": "deleted", "idx_baz": 3}])");
    EXPECT_EQ(split.console, "[MULTI WZDE] Finalne wydarzenia: 4\n"
                             "[MULTI WZDE] decision_map: 4, new_coord_to_event: 3\n");
}

TEST(parcel_split, the_closing_point_goes_only_when_both_texts_repeat) {
    struct Case {
        // The lists also cover the ends of the range: a single point is its own first and last and
        // still stays, and an empty list gives no points.
        const char* stored;
        std::size_t kept;
    };
    // 10 and 10.0 are different texts: such a ring keeps its last point.
    for (const Case& c : {Case{R"([{"x": 1, "y": 2}, {"x": 3, "y": 4}, {"x": 1, "y": 2}])", 2},
                          Case{R"([{"x": 1, "y": 2}, {"x": 3, "y": 4}, {"x": 1, "y": 5}])", 3},
                          Case{R"([{"x": 1, "y": 2}, {"x": 3, "y": 4}, {"x": 7, "y": 2}])", 3},
                          Case{R"([{"x": 10, "y": 2}, {"x": 3, "y": 4}, {"x": 10.0, "y": 2}])", 3},
                          Case{R"([{"x": 1, "y": 2}])", 1}, Case{R"([])", 0}}) {
        SCOPED_TRACE(c.stored);
        // The closing point is still in the list that parcel_base_points returns; dropping it is a
        // separate step.
        const std::vector<Value> points =
            detail::without_closing_point(detail::parcel_base_points(parse(c.stored), Value("1")));
        EXPECT_EQ(points.size(), c.kept);
    }
}

TEST(parcel_split, along_the_new_boundary_events_are_reindexed_and_unreached_points_end_deleted) {
    Mapping m = common_mapping();
    // The order walks C, B, then a neighbour's point S0 and a vertex without event.
    m.boundary_orders =
        parse(R"({"12": [[10.0, 10.0], [10.0, 0.0], [50.0, 50.0], [77.0, 77.0], [10.0, 10.0]],
                                  "13": [[0.0, 0.0]]})");
    // B's event says deleted but names new point 1. Since the walk reaches (10, 0), B comes out as
    // a match. A's match has no effect, because (0, 0) is not on the order of parcel 12.
    m.events = parse(R"([{"typ": "match", "idx_baz": 7, "idx_now": 2},
                         {"typ": "deleted", "idx_baz": 4, "idx_now": 1},
                         {"typ": "match", "idx_baz": 0, "idx_now": 5},
                         {"typ": "match", "idx_baz": 2, "idx_now": 0}])");
    // Base 0 of the common list is a neighbour's point, so the vertex at (50, 50) adds nothing for
    // parcel 12, just as (77, 77), which has no event, adds nothing.
    const Mapping::Split split = m.split(Value("12"), kParcel12);
    // C twice (its entry occurs twice); A and D gone, in ascending position.
    EXPECT_EQ(split.events,
              R"([{"typ": "match", "idx_baz": 2, "idx_now": 2}, )"
              R"({"typ": "match", "idx_baz": 1, "idx_now": 1}, )"
              R"({"typ": "match", "idx_baz": 2, "idx_now": 2}, )"
              R"({"typ": "deleted", "idx_baz": 0}, {"typ": "deleted", "idx_baz": 3}])");
    // The first line counts the common events handed in, four, and not the five that the parcel
    // ends with.
    EXPECT_EQ(split.console, "[MULTI WZDE] Finalne wydarzenia: 4\n"
                             "[MULTI WZDE] decision_map: 4, new_coord_to_event: 4\n"
                             "  [DELETED] Bazowy 0 (A) usunięty z działki 12\n"
                             "  [DELETED] Bazowy 3 (D) usunięty z działki 12\n");
}

TEST(parcel_split, a_new_point_joins_the_parcels_it_is_listed_for) {
    Mapping m = common_mapping();
    // Appended to the six common new points, N2 gets position 6, the key used for it below.
    m.new_points.push_back(point(10, 5, "N2"));
    // N1 (5, 0) lies on the boundary of 12 and 13; N2 (10, 5) is listed for 13 only.
    m.point_parcels = parse(R"({"4": ["12", "13"], "6": ["13"]})");
    // The order of 12 passes through (10, 5) although N2 is not listed for 12. Being on the
    // boundary is therefore not enough: the listing must name the parcel too.
    m.boundary_orders = parse(R"({"12": [[0.0, 0.0], [5.0, 0.0], [10.0, 0.0], [10.0, 5.0]],
                                  "13": [[5.0, 0.0], [10.0, 5.0]]})");
    // N2 enters as new_podzialowy and leaves the split as plain new.
    m.events = parse(R"([{"typ": "match", "idx_baz": 2, "idx_now": 0}, {"typ": "new", "idx_now": 4},
                         {"typ": "new_podzialowy", "idx_now": 6}, {"typ": "match", "idx_baz": 4, "idx_now": 1}])");
    const Mapping::Split parcel12 = m.split(Value("12"), kParcel12);
    // The walk sets the order, so N1 stands between A and B. Its idx_now stays 4, since the list
    // of new points is shared and only base positions are converted.
    EXPECT_EQ(parcel12.events,
              R"([{"typ": "match", "idx_baz": 0, "idx_now": 0}, {"typ": "new", "idx_now": 4}, )"
              R"({"typ": "match", "idx_baz": 1, "idx_now": 1}, )"
              R"({"typ": "deleted", "idx_baz": 2}, {"typ": "deleted", "idx_baz": 3}])");
    EXPECT_NE(parcel12.console.find("  [NEW] Punkt N1 nowy w działce 12\n"), std::string::npos);
    // The parcel's single stored point is off the walk, so it is reported as deleted after the two
    // new points.
    const Mapping::Split parcel13 = m.split(Value("13"), R"([{"nr": "Q", "x": 20, "y": 20}])");
    EXPECT_EQ(parcel13.events, R"([{"typ": "new", "idx_now": 4}, {"typ": "new", "idx_now": 6}, )"
                               R"({"typ": "deleted", "idx_baz": 0}])");
    EXPECT_NE(parcel13.console.find("  [NEW] Punkt N2 nowy w działce 13\n"), std::string::npos);
}

TEST(parcel_split, without_an_order_every_base_point_goes_through_its_decision) {
    Mapping m = common_mapping();
    // E lands at position 8 of the common list. Its empty x is no number, so it cannot be found by
    // its position on the plane.
    m.base_points.push_back(
        Value::map({{"nr_w_operacie", Value("E")}, {"x", Value("")}, {"y", Value("0")}}));
    // Two events on B: the later decides.  "new" with a base point pairs it; a
    // new point alone is never added without an order.
    m.events = parse(R"([{"typ": "new", "idx_baz": 2},
                         {"typ": "deleted", "idx_baz": 4}, {"typ": "modified", "idx_baz": 4, "idx_now": 1},
                         {"typ": "match", "idx_baz": 7, "idx_now": 2}, {"typ": "deleted", "idx_baz": 6},
                         {"typ": "new", "idx_now": 4}, {"typ": "match", "idx_baz": 8, "idx_now": 3}])");
    const char* stored = R"([{"nr": "A", "x": 0, "y": 0}, {"nr": "B", "x": "10.00", "y": "0"},
        {"nr": "C", "x": 10.0, "y": 10}, {"nr": "D", "x": "0", "y": "10"}, {"nr": "E", "x": "", "y": "0"}])";
    const Mapping::Split split = m.split(Value("12"), stored);
    // A's event names no new point, yet the result pairs it with 0, the new point at the same
    // place. B's modified event has no attribute list and receives an empty one. E ends deleted
    // although event 8 says match, because its x cannot be read.
    EXPECT_EQ(split.events,
              R"([{"typ": "match", "idx_baz": 0, "idx_now": 0}, )"
              R"({"typ": "modified", "idx_baz": 1, "idx_now": 1, "zmienione_atrybuty": []}, )"
              R"({"typ": "match", "idx_baz": 2, "idx_now": 2}, )"
              R"({"typ": "deleted", "idx_baz": 3}, {"typ": "deleted", "idx_baz": 4}])");
    // Five base points have events but four decisions are kept: the two events on B share one
    // entry, and E, without a readable x, gets none.
    EXPECT_EQ(split.console, "[MULTI WZDE] Finalne wydarzenia: 7\n"
                             "[MULTI WZDE] decision_map: 4, new_coord_to_event: 4\n");
}

TEST(parcel_split, a_base_point_without_number_is_never_reached_on_the_walk) {
    Mapping m = common_mapping();
    m.boundary_orders = parse(R"({"12": [[0.0, 0.0], [10.0, 0.0]]})");
    m.events = parse(
        R"([{"typ": "match", "idx_baz": 2, "idx_now": 0}, {"typ": "match", "idx_baz": 4, "idx_now": 1}])");
    // The third stored point lacks nr but has readable coordinates, so the walk reaches it and B's
    // event takes position 2. The second has an empty x, is never met and ends deleted. Its empty
    // nr is printed as "?".
    const Mapping::Split split = m.split(
        Value("12"),
        R"([{"nr": "A", "x": 0, "y": 0}, {"nr": "", "x": "", "y": "0"}, {"x": 10, "y": 0}])");
    EXPECT_EQ(split.events,
              R"([{"typ": "match", "idx_baz": 0, "idx_now": 0}, )"
              R"({"typ": "match", "idx_baz": 2, "idx_now": 1}, {"typ": "deleted", "idx_baz": 1}])");
    EXPECT_NE(split.console.find("  [DELETED] Bazowy 1 (?) usunięty z działki 12\n"),
              std::string::npos);
}

/// Old parcel 5, the square (0,0)-(10,10), became 5/1 (the west half) and 5/2.
Mapping divided_mapping() {
    Mapping m;
    m.tryb_podzialu = true;
    m.relacje = parse(R"({"5": ["5/1", "5/2"]})");
    // Old parcel 5 is the whole base list here, so common and parcel positions coincide, and these
    // tests turn on which points are taken rather than on the conversion of indexes.
    m.base_points =
        Value::list({point(0, 0, "A"), point(10, 0, "B"), point(10, 10, "C"), point(0, 10, "D")});
    // The coordinates are texts here, while the orders below hold numbers, so the two must meet by
    // value. P1 to Z take positions 4 to 8, which the events and the listing refer to.
    m.new_points = parse(
        R"([{"nr_w_operacie": "A", "x": "0", "y": "0"}, {"nr_w_operacie": "B", "x": "10", "y": "0"},
        {"nr_w_operacie": "C", "x": "10", "y": "10"}, {"nr_w_operacie": "D", "x": "0", "y": "10"},
        {"nr_w_operacie": "P1", "x": "5", "y": "0"}, {"nr_w_operacie": "P2", "x": "5", "y": "10"},
        {"nr_w_operacie": "W4", "x": "-0.04", "y": "5"}, {"nr_w_operacie": "W6", "x": "-0.06", "y": "6"},
        {"nr_w_operacie": "Z", "x": "5", "y": "-0.04"}])");
    m.events = parse(
        R"([{"typ": "match", "idx_baz": 0, "idx_now": 0}, {"typ": "match", "idx_baz": 1, "idx_now": 1},
        {"typ": "match", "idx_baz": 2, "idx_now": 2}, {"typ": "match", "idx_baz": 3, "idx_now": 3},
        {"typ": "new_podzialowy", "idx_now": 4}, {"typ": "new_podzialowy", "idx_now": 5},
        {"typ": "new", "idx_now": 6}, {"typ": "new", "idx_now": 7}, {"typ": "new", "idx_now": 8}])");
    // P1 and P2 are listed for 5/1 and 5/2, not for 5 itself. Z, at 8, is listed for parcel 7
    // alone, although the order of 5/1 passes through it.
    m.point_parcels = parse(
        R"({"4": ["5/1", "5/2"], "5": ["5/1", "5/2"], "6": ["5/1"], "7": ["5/1"], "8": ["7"]})");
    // Parcel 5 has no order of its own, which the expansion into 5/1 and 5/2 depends on.
    m.boundary_orders = parse(R"({
        "5/1": [[0.0, 0.0], [5.0, 0.0], [5.0, 10.0], [0.0, 10.0], [-0.04, 5.0], [-0.06, 6.0], [5.0, -0.04]],
        "5/2": [[5.0, 0.0], [10.0, 0.0], [10.0, 10.0], [5.0, 10.0]]})");
    return m;
}

TEST(parcel_split,
     a_divided_parcel_walks_its_new_parcels_and_takes_new_points_near_its_old_boundary) {
    const Mapping m = divided_mapping();
    const char* stored =
        R"([{"nr": "A", "x": 0, "y": 0}, {"nr": "B", "x": 10, "y": 0}, {"nr": "C", "x": 10, "y": 10},
        {"nr": "D", "x": 0, "y": 10}, {"nr": "A", "x": 0, "y": 0}])";
    // All four corners are reached through the two new parcels, so nothing is deleted and the
    // console shows no such line.
    const Mapping::Split split = m.split(Value("5"), stored);
    // 5/1's order, then B and C of 5/2 (5,0 and 5,10 already taken).  W4
    // lies 0.04 m outside the west edge and joins; W6, 0.06 m out, does not;
    // Z is near but listed for another parcel.
    EXPECT_EQ(split.events,
              R"([{"typ": "match", "idx_baz": 0, "idx_now": 0}, {"typ": "new", "idx_now": 4}, )"
              R"({"typ": "new", "idx_now": 5}, {"typ": "match", "idx_baz": 3, "idx_now": 3}, )"
              R"({"typ": "new", "idx_now": 6}, {"typ": "match", "idx_baz": 1, "idx_now": 1}, )"
              R"({"typ": "match", "idx_baz": 2, "idx_now": 2}])");
    EXPECT_EQ(split.console, "[MULTI WZDE] Finalne wydarzenia: 9\n"
                             "[MULTI WZDE] decision_map: 4, new_coord_to_event: 9\n"
                             "  [NEW] Punkt P1 nowy w działce 5\n"
                             "  [NEW] Punkt P2 nowy w działce 5\n"
                             "  [NEW] Punkt W4 nowy w działce 5\n");
}

TEST(parcel_split, the_division_expansion_needs_division_mode_an_entry_and_no_order_of_its_own) {
    const char* stored =
        R"([{"x": 0, "y": 0}, {"x": 10, "y": 0}, {"x": 10, "y": 10}, {"x": 0, "y": 10}])";
    // The result when the expansion does not run: each corner keeps its own decision and no new
    // point is added, since there is no order to walk.
    const std::string all_through_decisions = R"([{"typ": "match", "idx_baz": 0, "idx_now": 0}, )"
                                              R"({"typ": "match", "idx_baz": 1, "idx_now": 1}, )"
                                              R"({"typ": "match", "idx_baz": 2, "idx_now": 2}, )"
                                              R"({"typ": "match", "idx_baz": 3, "idx_now": 3}])";
    Mapping off = divided_mapping();
    off.tryb_podzialu = false;
    EXPECT_EQ(off.split(Value("5"), stored).events, all_through_decisions);
    Mapping no_entry = divided_mapping();
    // An empty list under "5" counts as no entry, and the entry of another old parcel is not used
    // in its place.
    no_entry.relacje = parse(R"({"5": [], "6": ["5/1"]})");
    EXPECT_EQ(no_entry.split(Value("5"), stored).events, all_through_decisions);
    // Its own order wins: only 5's vertices are walked, no cover applies.
    Mapping own = divided_mapping();
    // W6 is both on this order and, by the next line, listed for 5. It joins although it lies 0.06
    // m outside, the distance that kept it out when the expansion ran.
    own.boundary_orders.set("5", parse("[[0.0, 0.0], [-0.06, 6.0]]"));
    own.point_parcels.set("7", parse(R"(["5"])"));
    EXPECT_EQ(
        own.split(Value("5"), stored).events,
        R"([{"typ": "match", "idx_baz": 0, "idx_now": 0}, {"typ": "new", "idx_now": 7}, )"
        R"({"typ": "deleted", "idx_baz": 1}, {"typ": "deleted", "idx_baz": 2}, {"typ": "deleted", "idx_baz": 3}])");
    // A base list that makes no polygon leaves the cover out: W6 joins.
    const Mapping::Split line =
        divided_mapping().split(Value("5"), R"([{"x": 0, "y": 0}, {"x": 10, "y": 0}])");
    // Two stored points enclose no area, so there is no old outline to measure a distance from,
    // and the listing and the walk alone decide.
    EXPECT_NE(line.events.find(R"({"typ": "new", "idx_now": 7})"), std::string::npos);
}

TEST(parcel_split, malformed_events_and_mapping_values_fail) {
    struct Case {
        const char* events;
        const char* what;
    };
    // Every case starts from a copy of this mapping, so no fault carries over into the next one.
    const Mapping base = common_mapping();
    // Each fault of an event met by the indexing or by the derivation.
    for (const Case& c : {Case{R"([{"typ": "match", "idx_baz": 9, "idx_now": 0}])", "IndexError"},
                          Case{R"([{"typ": "match", "idx_baz": 0, "idx_now": 6}])", "IndexError"},
                          Case{R"([{"typ": "match", "idx_baz": -1, "idx_now": 0}])", "IndexError"},
                          Case{R"([{"typ": "match", "idx_baz": "2", "idx_now": 0}])", "TypeError"},
                          Case{R"([{"idx_baz": 2, "idx_now": 0}])", "KeyError"},
                          Case{R"([{"typ": "modified", "idx_baz": 2}])", "KeyError"},
                          Case{R"([{"typ": "match", "idx_baz": 8, "idx_now": 0}])", "KeyError"}}) {
        SCOPED_TRACE(c.events);
        Mapping m = base;
        // This ninth point has x but no y. It makes position 8 valid as an index, so the last case
        // fails on the missing key, and 9 becomes the first position past the end. A position of
        // -1 is refused too and does not count from the end.
        m.base_points.push_back(Value::map({{"x", Value(1.0)}}));
        m.events = parse(c.events);
        // A case that raises nothing keeps this word and fails the comparison with a readable
        // message.
        std::string raised = "nothing";
        try {
            m.split(Value("12"), kParcel12);
        } catch (const kal::IndexError&) {
            raised = "IndexError";
        } catch (const kal::KeyError&) {
            raised = "KeyError";
        } catch (const kal::TypeError&) {
            raised = "TypeError";
        }
        EXPECT_EQ(raised, c.what);
    }
    EXPECT_THROW(detail::read_point_parcels(parse(R"({"1.5": ["12"]})")), kal::ValueError);
    EXPECT_THROW(detail::read_point_parcels(parse(R"({"x": ["12"]})")), kal::ValueError);
    // Blanks around the number are accepted: " 7" is stored under the key 7, whereas "1.5" and "x"
    // are refused as they are not whole numbers.
    EXPECT_EQ(detail::read_point_parcels(parse(R"({" 7": ["12"]})")).count(7), 1u);
    // A null list of numbers fails the split's reading; read as no parcel it is an empty set.
    EXPECT_THROW(detail::read_point_parcels(parse(R"({"3": null})")), kal::TypeError);
    // With the second argument true, a null listing becomes an empty set, so the point belongs to
    // no parcel; by default the same input throws.
    EXPECT_EQ(detail::read_point_parcels(parse(R"({"3": null})"), true).at(3), Value::set());
    // A vertex must hold exactly two values; three and one are both refused.
    EXPECT_THROW(detail::read_boundary_orders(parse(R"({"12": [[1.0, 2.0, 3.0]]})")),
                 kal::ValueError);
    EXPECT_THROW(detail::read_boundary_orders(parse(R"({"12": [[1.0]]})")), kal::ValueError);
    // A coordinate that is no number never fails: the vertex meets nothing.
    EXPECT_EQ(detail::read_boundary_orders(parse(R"({"12": [["a", 2.0]]})")).at("12").size(), 1u);
}

} // namespace
