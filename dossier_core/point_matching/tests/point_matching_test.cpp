/*
 * Checks how points of a base list are paired with points of a new list, how parcel points are
 * gathered and merged by place, and how division points are told apart from other new points. The
 * matching tests build lists with M, run the automatic matcher and compare its events in the short
 * form of brief, while expect_coverage makes sure that no position is lost or used twice. The
 * expected texts fix the order of events too, so swapping two matching steps fails here.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/value/json.hpp"
#include "dossier_core/dossier_core.hpp"

namespace {

namespace dc = kal::dossier_core;
using kal::Value;
using kal::ValueList;

// A MappingPoint as the matcher reads it (texts; no identifiers unless given).
Value M(const std::string& x, const std::string& y, const std::string& full_id = "",
        const std::string& id = "") {
    return Value::map({{"full_id", Value(full_id)},
                       {"id", Value(id)},
                       {"id_punktu", Value(id)},
                       {"x", Value(x)},
                       {"y", Value(y)},
                       {"w_gml", Value(false)}});
}

// Prints events in list order: "m0-3" pairs base 0 with new 3 unchanged, "x" is a modified pair,
// "d" a deleted base point, "n" a new point and "p" whatever kind is left. The index a kind needs
// is read without a check.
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
        } else {
            out += (typ == "new" ? "n" : "p") + std::to_string(e["idx_now"].as_int());
        }
    }
    return out;
}

// Every base and every new position named exactly once.
void expect_coverage(const Value& events, std::size_t base, std::size_t fresh) {
    // at() throws on an index outside the list, also on a negative one, which the cast makes huge.
    // A forgotten position leaves 0 and a repeated one gives 2, so both differ from the ones
    // expected below.
    std::vector<int> b(base, 0);
    std::vector<int> n(fresh, 0);
    for (const Value& e : events.elements()) {
        if (e.contains("idx_baz")) {
            ++b.at(static_cast<std::size_t>(e["idx_baz"].as_int()));
        }
        if (e.contains("idx_now")) {
            ++n.at(static_cast<std::size_t>(e["idx_now"].as_int()));
        }
    }
    EXPECT_EQ(b, std::vector<int>(base, 1));
    EXPECT_EQ(n, std::vector<int>(fresh, 1));
}

// The cases fix the order of the steps: pairs by identifier, pairs by coordinates, unmatched base
// points, unmatched new points. Hence "m1-1 m0-0": the points at index 1 share the full_id "Q",
// those at index 0 meet only by place.
TEST(point_matching, automatic_matching_cases) {
    struct Case {
        ValueList base;
        ValueList fresh;
        const char* expected;
        const char* note;
    };
    // Being paired and being unchanged are separate questions: 0.004 m gives a match, 0.007 m a
    // modified pair, and beyond 0.01 m no pair forms by place. In the equal-distance case both
    // base points lie 0.0078125 m away, a power of two and exact in binary, so rounding can't
    // decide the tie. In the greedy case new point 0 takes the base point from 0.009 m, although
    // new point 1 lies 0.001 m from it.
    const Case cases[] = {
        {{}, {}, "", "both empty"},
        {{M("1", "1"), M("2", "2")}, {}, "d0 d1", "no new points"},
        {{}, {M("1", "1"), M("2", "2")}, "n0 n1", "no base points"},
        {{M("0", "0", "PL.5")}, {M("5", "0", "PL.5")}, "x0-0", "same full_id 5 m apart"},
        {{M("100.000", "0")}, {M("100.007", "0")}, "x0-0", "0.007 m apart without identifiers"},
        {{M("100.000", "0")}, {M("100.004", "0")}, "m0-0", "0.004 m: match"},
        {{M("100.000", "0")}, {M("100.012", "0")}, "d0 n0", "0.012 m apart"},
        {{M("0", "0")}, {M("0.01", "0")}, "x0-0", "exactly the tolerance"},
        {{M("0", "0")}, {M("0.0100001", "0")}, "d0 n0", "just beyond the tolerance"},
        {{M("10.0", "0.0078125"), M("9.9921875", "0")},
         {M("10.0", "0")},
         "x1-0 d0",
         "equal distance: the bucket probed with the smaller dx wins over the base order"},
        {{M("10.005", "0"), M("10.005", "0")},
         {M("10.0", "0")},
         "m0-0 d1",
         "same bucket, same distance: lower index"},
        {{M("10.0", "0")},
         {M("10.009", "0"), M("10.001", "0")},
         "x0-0 n1",
         "greedy in new-point order"},
        {{M("0", "0", "PL.1"), M("50", "50", "PL.1", "7")},
         {M("0", "0", "PL.1"), M("50", "50", "PL.1", "7")},
         "m0-0 m1-1",
         "second base point of a full_id reached by id_punktu"},
        {{M("0", "0", "PL.1"), M("50", "50", "PL.1")},
         {M("0", "0", "PL.1"), M("50", "50")},
         "m0-0 m1-1",
         "second base point of a full_id reached by coordinates"},
        {{M("0", "0", "PL.1"), M("90", "90", "PL.1")},
         {M("0", "0", "PL.1"), M("50", "50", "PL.1")},
         "m0-0 d1 n1",
         "second base point of a full_id unreachable"},
        {{M("0", "0", "A"), M("20", "20", "", "K")},
         {M("0", "0", "A"), M("30", "30", "A", "K")},
         "m0-0 x1-1",
         "a taken full_id falls back to id_punktu"},
        {{M("", "0")}, {M("0", "0")}, "d0 n0", "an empty base x is never matched by coordinates"},
        {{M("5", "5"), M("1", "1", "Q")},
         {M("5", "5"), M("1", "1", "Q")},
         "m1-1 m0-0",
         "identifier matches come first"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        const Value base = Value::list(c.base);
        const Value fresh = Value::list(c.fresh);
        const Value events = dc::detail::dopasuj_punkty_automatycznie(base, fresh);
        EXPECT_EQ(brief(events), c.expected);
        expect_coverage(events, c.base.size(), c.fresh.size());
    }
}

// A point kept under a new version of its register object: the same
// identifier before a trailing version date-time.
TEST(point_matching, versioned_full_id_matches_the_same_object) {
    // Without the version both texts become "PL.PZGiK.1004.EGiB_3474". One writes the time with
    // hyphens, the other with colons and a fraction, so both forms have to be recognised, and
    // "_3474" must survive the cut.
    const std::string v1 = "PL.PZGiK.1004.EGiB_3474_2022-04-29T12-51-50";
    const std::string v2 = "PL.PZGiK.1004.EGiB_3474_2024-11-14T11:31:36.25";
    struct Case {
        ValueList base;
        ValueList fresh;
        const char* expected;
        const char* note;
    };
    const std::string a1 = "A_2020-01-01T00:00:00";
    const std::string a2 = "A_2021-01-01T00:00:00";
    // Base points whose identifiers differ only in the version can both be reached: a1 and a2 take
    // one new point each. The ".5" added there keeps the whole texts from being equal, which would
    // pair the points crosswise. Base points with the very same text can't both be reached: with
    // v1 twice, the second ends as deleted.
    const Case cases[] = {
        {{M("0", "0", v1)}, {M("0.30", "0.30", v2)}, "x0-0", "moved 0.30 m under a new version"},
        {{M("0", "0", v1), M("20", "20", "", "K")},
         {M("30", "30", v2, "K")},
         "x0-0 d1",
         "the version-free identifier comes before id_punktu"},
        {{M("0", "0", v1), M("1", "1", v2)},
         {M("5", "5", v2)},
         "x1-0 d0",
         "the whole identifier comes first"},
        {{M("0", "0", a1), M("10", "10", a2)},
         {M("0.3", "0", a2 + ".5"), M("10.3", "10", a1 + ".5")},
         "x0-0 x1-1",
         "each new point the first base point of the identifier not yet taken"},
        {{M("0", "0", v1), M("90", "90", v1)},
         {M("0.3", "0", v2), M("50", "50", v2)},
         "x0-0 d1 n1",
         "the second base point of a full_id stays unreachable"},
        {{M("0", "0", a1)}, {M("3", "3", "A")}, "x0-0", "an identifier without version"},
        {{M("0", "0", "A_2020-01-31")},
         {M("0.3", "0", "A_2021-02-01")},
         "d0 n0",
         "a date alone is no version"},
        {{M("0", "0", a1)},
         {M("0.3", "0", "B_2020-01-01T00:00:00")},
         "d0 n0",
         "another object under the same version"},
        {{M("0", "0", "_2020-01-01T00:00:00")},
         {M("0.3", "0", "_2021-01-01T00:00:00")},
         "d0 n0",
         "nothing left without the version"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        const Value events =
            dc::detail::dopasuj_punkty_automatycznie(Value::list(c.base), Value::list(c.fresh));
        EXPECT_EQ(brief(events), c.expected);
        expect_coverage(events, c.base.size(), c.fresh.size());
    }
    // Compared as every pair is: the moved point is "modified" in x and y,
    // and so the division marking leaves it alone.
    const Value fresh = Value::list({M("0.30", "0.30", v2)});
    const Value events =
        dc::detail::dopasuj_punkty_automatycznie(Value::list({M("0", "0", v1)}), fresh);
    ASSERT_EQ(events.size(), 1U);
    const Value& changed = events.at(0)["zmienione_atrybuty"];
    EXPECT_TRUE(changed.includes(Value("x")) && changed.includes(Value("y")))
        << kal::json::dumps(changed);
    // The marking rewrites events of kind "new" only, so a pair comes back as it was.
    const Value marked = dc::detail::oznacz_punkty_podzialowe(
        events, fresh, Value::list({M("0", "0", v1), M("9", "9")}));
    EXPECT_EQ(brief(marked), "x0-0");
}

TEST(point_matching, modified_pairs_carry_the_changed_attributes) {
    const Value events = dc::detail::dopasuj_punkty_automatycznie(
        Value::list({M("0", "0", "PL.5")}), Value::list({M("5", "0", "PL.5")}));
    // Comparing the whole JSON text also fixes the key order. Only x differs here, 0 against 5,
    // yet "x" and "y" are both listed: a changed position is reported as a whole.
    EXPECT_EQ(
        kal::json::dumps(events),
        R"([{"typ": "modified", "idx_baz": 0, "idx_now": 0, "zmienione_atrybuty": ["x", "y"]}])");
}

// Passing Value() as y stores the key with an empty value, which is a different input from a map
// that has no y. The collector test uses both, and neither may be read as 0.
Value gml_point(Value x, Value y, const char* extra_key = nullptr, Value extra = Value()) {
    Value p = Value::map({{"x", std::move(x)}, {"y", std::move(y)}});
    if (extra_key != nullptr) {
        p.set(extra_key, std::move(extra));
    }
    return p;
}

Value parcel(const char* nr, ValueList points) {
    return Value::map({{"nr", Value(nr)}, {"_points", Value::list(std::move(points))}});
}

// The three results belong together: punkty has one record for each distinct place,
// parcele_punktow has at the same index the numbers of the parcels that touch it, and
// kolejnosc_granic has the ring of each allowed parcel as coordinate keys.
TEST(point_matching, collector_merges_points_by_coordinate_key) {
    const Value a = gml_point(Value(0.0), Value(0.0), "id_punktu", Value("A"));
    const Value b = gml_point(Value("10.0"), Value("0"), "id_punktu", Value("B"));
    const Value c = gml_point(Value(10), Value(10));
    // The number " 1 " has to be trimmed to meet the allowed "1", and parcel 3 is not allowed, so
    // its point must not appear. In parcel 2 the point (10.001, 10.004) falls on the key (10.0,
    // 10.0) that c already holds. The word, the decimal comma, the missing y values and the plain
    // text give no key.
    const Value parcels = Value::list({
        parcel(" 1 ", {a, b, c, a}),
        parcel("2",
               {b, gml_point(Value("10.001"), Value("10.004"), "id_punktu", Value("other")),
                gml_point(Value("abc"), Value(1)), gml_point(Value("1,5"), Value(1)),
                gml_point(Value(5.0), Value()), Value::map({{"x", Value(3.0)}}), Value("bad")}),
        parcel("3", {gml_point(Value(99), Value(99))}),
        parcel("4", {a}),
        Value::map({{"nr", Value("5")}}),
    });
    const dc::GmlParcelPoints r = dc::detail::zbierz_punkty_z_dzialek_gml(
        parcels, Value::set({Value("1"), Value("2"), Value("4"), Value("5")}), Value("P.1"));
    ASSERT_EQ(r.punkty.size(), 3u)
        << "a, b and c; the record at c's key from parcel 2 adds nothing";
    EXPECT_EQ(r.punkty[0], dc::detail::punkt_do_mapowania(a));
    EXPECT_EQ(r.punkty[2]["x"], Value("10")) << "the first record met at a key supplies the point";
    ASSERT_EQ(r.parcele_punktow.size(), 3u);
    EXPECT_EQ(r.parcele_punktow[0], Value::set({Value("1"), Value("4")}));
    EXPECT_EQ(r.parcele_punktow[1], Value::set({Value("1"), Value("2")}));
    EXPECT_EQ(r.parcele_punktow[2], Value::set({Value("1"), Value("2")}));
    ASSERT_EQ(r.kolejnosc_granic.size(), 4u);
    EXPECT_EQ(r.kolejnosc_granic[0].first, "1");
    EXPECT_EQ(r.kolejnosc_granic[0].second,
              (std::vector<dc::CoordinateKey>{{0.0, 0.0}, {10.0, 0.0}, {10.0, 10.0}}))
        << "closing repeat dropped";
    EXPECT_EQ(r.kolejnosc_granic[1].second,
              (std::vector<dc::CoordinateKey>{{10.0, 0.0}, {10.0, 10.0}}))
        << "points without usable x or y left out, also a missing y (not put at 0)";
    EXPECT_EQ(r.kolejnosc_granic[2].second, (std::vector<dc::CoordinateKey>{{0.0, 0.0}}))
        << "a single point";
    EXPECT_EQ(r.kolejnosc_granic[3].first, "5");
    EXPECT_TRUE(r.kolejnosc_granic[3].second.empty()) << "an allowed parcel without points";
}

// The later ring replaces the earlier one but keeps its place before parcel 8. Points are added
// and not replaced: (1, 1), (2, 2), (5, 5) and (3, 3) make four.
TEST(point_matching, collector_keeps_the_later_ring_of_a_repeated_number_in_place) {
    const Value parcels = Value::list({
        parcel("7", {gml_point(Value(1), Value(1)), gml_point(Value(2), Value(2))}),
        parcel("8", {gml_point(Value(5), Value(5))}),
        parcel("7", {gml_point(Value(3), Value(3)), gml_point(Value(3), Value(3))}),
    });
    const dc::GmlParcelPoints r =
        dc::detail::zbierz_punkty_z_dzialek_gml(parcels, Value::list({Value("7"), Value("8")}));
    EXPECT_EQ(r.punkty.size(), 4u) << "both rings contribute their points";
    ASSERT_EQ(r.kolejnosc_granic.size(), 2u);
    EXPECT_EQ(r.kolejnosc_granic[0].first, "7");
    EXPECT_EQ(r.kolejnosc_granic[0].second, (std::vector<dc::CoordinateKey>{{3.0, 3.0}}))
        << "a closed ring of two equal points is one entry";
    EXPECT_TRUE(dc::detail::zbierz_punkty_z_dzialek_gml(Value(), Value::list()).punkty.empty());
}

// The first usable source wins, in the order id_punktu, id, full_id, rounded coordinates, raw
// texts. The field name is part of the key, so the same text under id and id_punktu gives
// different keys.
TEST(point_matching, identity_keys) {
    struct Case {
        Value pkt;
        Value expected;
        const char* note;
    };
    // Absent and empty differ for coordinates: an absent x counts as 0, while an empty x is no
    // number and sends the whole point to the raw form, where " 5 " keeps its blanks.
    const Case cases[] = {
        {Value::map({{"id_punktu", Value(" 12 ")}, {"id", Value("9")}}), Value("id_punktu:12"),
         "trimmed"},
        {Value::map({{"id_punktu", Value("")}, {"id", Value(7)}}), Value("id:7"),
         "id after an empty id_punktu"},
        {Value::map({{"full_id", Value("PL.1")}}), Value("full_id:PL.1"), "full_id last"},
        {Value::map({{"x", Value("100.0004")}, {"y", Value(200.0006)}}),
         Value::tuple({Value("xy"), Value(100.0), Value(200.001)}), "rounded to three decimals"},
        {Value::map({{"y", Value(3)}}), Value::tuple({Value("xy"), Value(0.0), Value(3.0)}),
         "absent x is 0"},
        {Value::map({{"x", Value("")}, {"y", Value(" 5 ")}}),
         Value::tuple({Value("raw"), Value(""), Value(" 5 ")}), "empty x: raw texts as stored"},
        {Value::map({{"x", Value("1,5")}}), Value::tuple({Value("raw"), Value("1,5"), Value("")}),
         "raw with an absent y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(dc::detail::tozsamosc_punktu_mapowania(c.pkt), c.expected);
    }
    EXPECT_EQ(
        dc::detail::tozsamosc_punktu_mapowania(Value::map({{"x", Value("1")}, {"y", Value("2")}})),
        dc::detail::tozsamosc_punktu_mapowania(Value::map({{"x", Value(1)}, {"y", Value(2.0004)}})))
        << "texts and numbers at the same place";
    EXPECT_NE(
        dc::detail::tozsamosc_punktu_mapowania(Value::map({{"x", Value("1")}, {"y", Value("2")}})),
        dc::detail::tozsamosc_punktu_mapowania(
            Value::map({{"x", Value("1")}, {"y", Value("2.0006")}})));
}

// A new event becomes a division point when the identity key of its point does not occur among the
// earlier points.
TEST(point_matching, division_points_are_marked_by_identity_key) {
    const Value fresh = Value::list({M("0", "0", "", "5"), M("1", "1", "", "6"), M("2", "2"),
                                     M("3", "3"), M("4", "4", "", "5")});
    // New point 0 finds its id "5" although the earlier point stood at (9, 9). Point 2 lies where
    // "X" stood, but its key comes from coordinates and that of "X" from the identifier, so they
    // don't meet. Point 3 equals (3.0004, 3) after rounding to three decimals.
    const Value before =
        Value::list({M("9", "9", "", "5"), M("2", "2", "", "X"), M("3.0004", "3")});
    // new_event(9) points beyond the five new points and the last event has no index at all; both
    // must pass through unchanged and not throw.
    const Value events =
        Value::list({dc::new_event(0), dc::new_event(1), dc::new_event(2), dc::new_event(3),
                     dc::pair_event(0, 4, {}), dc::deleted_event(1), dc::new_event(9),
                     Value::map({{"typ", Value("new")}})});
    const Value before_events = events;
    const Value marked = dc::detail::oznacz_punkty_podzialowe(events, fresh, before);
    EXPECT_EQ(brief(Value::list(
                  {marked[0], marked[1], marked[2], marked[3], marked[4], marked[5], marked[6]})),
              "n0 p1 p2 n3 m0-4 d1 n9")
        << "same id_punktu stays new; no identifiers at an identified place is a division point";
    EXPECT_EQ(marked[7], Value::map({{"typ", Value("new")}})) << "no usable idx_now keeps its kind";
    EXPECT_EQ(events, before_events) << "the input events stay unchanged";
    // With no earlier points nothing can be marked, and the events come back as the same shared
    // payload. Comparing addresses shows that, where == would also accept a copy.
    EXPECT_EQ(dc::detail::oznacz_punkty_podzialowe(events, fresh, Value::list()).payload_address(),
              events.payload_address());
    EXPECT_EQ(dc::detail::oznacz_punkty_podzialowe(events, fresh, Value()).payload_address(),
              events.payload_address());
}

} // namespace
