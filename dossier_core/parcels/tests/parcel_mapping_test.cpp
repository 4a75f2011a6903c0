/*
 * Checks how old parcels are matched to new ones by the area their outlines share, and how the
 * resulting mapping is read back. Records and project rows go through number, identifier and point
 * readers, then wykryj_mapowanie_dzialek_przestrzennie turns overlaps into a map from an old
 * parcel to a list of new ones, while pokrycia_dzialek shows the measured pairs behind it. Most
 * expectations compare the mapping's JSON text, so the order of keys and of list items is checked
 * too. The lookup tests take ready-made mappings and check how full identifiers and bare numbers
 * find an entry. One test loads and unloads the core module itself, so it leaves the hosts
 * registered and the module unloaded at its end.
 */
#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/value/json.hpp"
#include "common/value/value.hpp"
#include "dossier_core/dossier_core.hpp"
#include "dossier_core/parcels/parcels.hpp"
#include "dossier_core/tests/host_fixture.hpp"
#include "host/coordinate_rounding/coordinate_rounding.hpp"
#include "host/database/database.hpp"
#include "host/landuse_ordering/landuse_ordering.hpp"
#include "host/shape_builders/shape_builders.hpp"

namespace {

namespace dc = kal::dossier_core;
namespace d = kal::dossier_core::detail;
using kal::Value;

// Tests that build polygons run on this fixture. The plain TEST cases use other suite names, since
// GoogleTest does not let TEST and TEST_F share one.
class parcel_mapping : public host_fixture::Hosts {};

using host_fixture::rect;

// The record carries no full identifier, so mappings built from it name parcels by number even
// where a number repeats.
Value parcel(const std::string& nr, const Value& points) {
    return Value::map({{"nr", nr}, {"_points", points}});
}

TEST(point_lists, stored_items_that_do_not_convert_are_left_out) {
    // Of these nine items three survive. A map needs both x and y, a list or tuple needs at least
    // two items and uses the first two, text may be padded, and true reads as 1. A decimal comma,
    // a null, a letter or a bare number drops the whole item rather than raising an error.
    const Value points = Value::list({
        Value::map({{"x", "1.5"}, {"y", 2}}),
        Value::list({3, 4, 5}),
        Value::list({6}),
        Value::map({{"x", 7}}),
        Value::tuple({"a", 1}),
        Value::list({"1,5", 2}),
        Value::list({Value(), 2}),
        Value(8),
        Value::tuple({" 9.25 ", true}),
    });
    const auto pairs = d::xy_points(points);
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs[0], (kal::geom::Coord{1.5, 2.0}));
    EXPECT_EQ(pairs[1], (kal::geom::Coord{3.0, 4.0}));
    EXPECT_EQ(pairs[2], (kal::geom::Coord{9.25, 1.0}));
    // Null and an empty list both mean no points.
    EXPECT_TRUE(d::xy_points(Value()).empty());
    EXPECT_TRUE(d::xy_points(Value::list()).empty());
}

TEST(point_lists, parcel_points_and_numbers_of_records) {
    // An empty "_points" does not hide "points": the reader goes on to the second key when the
    // first holds nothing.
    const Value record = Value::map({{"_points", Value::list()}, {"points", rect(0, 0, 1, 1)}});
    EXPECT_EQ(d::parcel_points_from_dict(record), rect(0, 0, 1, 1));
    // A value that is no record yields an empty list, not null, so a caller can iterate over the
    // result.
    EXPECT_EQ(d::parcel_points_from_dict(Value("x")), Value::list());
    // Empty number fields are passed over, and the number is then taken from the end of the full
    // identifier: "P.R.12/3" gives "12/3".
    EXPECT_EQ(d::parcel_number_for_mapping(
                  Value::map({{"nr", ""}, {"numer_dzialki", ""}, {"id_full", "P.R.12/3"}})),
              "12/3");
    // The number is trimmed here, which lets padded and plain spellings meet under one key.
    EXPECT_EQ(d::parcel_number_for_mapping(Value::map({{"numer_dzialki", " 7 "}})), "7");
    EXPECT_EQ(d::parcel_number_for_mapping(Value::map()), "");
}

TEST(point_lists, ring_area_in_hectares) {
    // 100 m by 50 m, closed and open, any orientation: 0.5 ha.
    Value closed = rect(0, 0, 100, 50);
    // Repeating the first vertex adds an edge of zero length, so the area stays 100 * 50 = 5000
    // m2, or 0.5 ha.
    closed.push_back(Value::list({0, 0}));
    EXPECT_DOUBLE_EQ(d::oblicz_powierzchnie_z_punktow(closed), 0.5);
    // This order of vertices gives a signed area of the opposite sign; the result must be its
    // absolute value.
    const Value clockwise = Value::list(
        {Value::list({0, 0}), Value::list({0, 50}), Value::list({100, 50}), Value::list({100, 0})});
    EXPECT_DOUBLE_EQ(d::oblicz_powierzchnie_z_punktow(clockwise), 0.5);
    // Three points of which the last repeats the first: no ring.
    EXPECT_EQ(d::oblicz_powierzchnie_z_punktow(
                  Value::list({Value::list({0, 0}), Value::list({1, 0}), Value::list({0, 0})})),
              0.0);
    // An unreadable item is skipped, leaving a triangle of 0.5 m2.
    EXPECT_DOUBLE_EQ(
        d::oblicz_powierzchnie_z_punktow(Value::list({Value::list({0, 0}), Value::list({"x", 0}),
                                                      Value::list({1, 0}), Value::list({0, 1})})),
        0.00005);
    // Null points count as no ring and give zero, not an error.
    EXPECT_EQ(d::oblicz_powierzchnie_z_punktow(Value()), 0.0);
}

TEST_F(parcel_mapping, overlap_must_exceed_the_threshold) {
    // The new parcel overlaps the old one by a piece `width` wide and
    // `length` long, wide enough to be no sliver.
    struct Case {
        double width;
        double length;
        Value threshold;
        bool mapped;
        const char* note;
    };
    // The comparison is strict: an overlap equal to the threshold does not map. Each piece also
    // has to pass the sliver rule, and the narrowest does: 0.04 by 0.25 has 0.01 m2 over half its
    // perimeter, 0.29 m, so about 0.034 m of mean width against the limit of 0.02 m.
    const std::vector<Case> cases = {
        {0.04, 0.25, Value(0.01), false, "0.01 m2 at the default"},
        {0.04, 0.275, Value(0.01), true, "0.011 m2 at the default"},
        {0.04, 0.25, Value(), false, "null counts as 0.01"},
        {0.04, 0.275, Value("abc"), true, "text that is no number counts as 0.01"},
        {0.5, 1.0, Value(" 0.5 "), false, "0.5 m2 against the text 0.5"},
        {0.5, 1.02, Value("0.5"), true, "0.51 m2 against the text 0.5"},
        {0.5, 1.02, Value("0,5"), true, "a decimal comma is no number: 0.01"},
        {0.04, 0.25, Value(-3.0), true, "a negative threshold counts as 0"},
        {0.04, 0.25, Value(std::numeric_limits<double>::quiet_NaN()), true, "NaN counts as 0"},
    };
    for (const auto& c : cases) {
        // Puts the note into any failure message, as the cases otherwise share one line of
        // assertion.
        SCOPED_TRACE(c.note);
        const Value old_list = Value::list({parcel("5", rect(0, 0, 100, 100))});
        // The arguments of rect are two opposite corners, not a size. This parcel runs from x =
        // -100 to x = width, so the part inside the old square is width by length.
        const Value new_list = Value::list({parcel("9", rect(-100, 0, c.width, c.length))});
        const Value mapping =
            dc::wykryj_mapowanie_dzialek_przestrzennie(old_list, new_list, c.threshold);
        // An old parcel without matches gets no key at all, not an empty list, so the presence of
        // the key is the whole answer here.
        EXPECT_EQ(mapping.contains("5"), c.mapped) << kal::json::dumps(mapping);
    }
}

// Old parcel 5 is the square (0, 0)-(100, 100); the new parcel 9 lies east
// of it and reaches over its east side as each case draws it.  A pair whose
// overlap is slivers alone is left out whatever its area; a strip or a real
// piece keeps it.
TEST_F(parcel_mapping, a_pair_overlapping_by_slivers_alone_is_left_out) {
    // Builds an open ring from corner pairs, for outlines that rect cannot draw.
    const auto polygon = [](std::vector<std::pair<double, double>> points) {
        Value out = Value::list();
        for (const auto& [x, y] : points) {
            out.push_back(Value::list({x, y}));
        }
        return out;
    };
    struct Case {
        const char* what;
        Value outline;
        bool mapped;
        // Shared area of old 5 and new 9 in square metres, all pieces together.
        double area;
        // Mean width of that overlap in metres: its area over half its perimeter.
        double width;
    };
    // The last case shows why pieces are judged one by one. The overlap is a square of 1 m2 and a
    // triangle of 99 * 0.01 / 2 = 0.495 m2 that meet at the point (100, 1). Taken together they
    // have 1.495 / 101, about 0.015 m, which is under the sliver limit, yet the square alone has 1
    // / 2 = 0.5 m and keeps the pair.
    const std::vector<Case> cases = {
        {"a shared vertex moved 0.01 m across the edge",
         polygon({{100, 0}, {200, 0}, {200, 100}, {100, 100}, {99.99, 50}}), false, 0.5, 0.005},
        {"the vertex moved 0.05 m: a wedge 0.025 m wide on average",
         polygon({{100, 0}, {200, 0}, {200, 100}, {100, 100}, {99.95, 50}}), true, 2.5, 0.025},
        {"a strip 3 m wide", polygon({{97, 0}, {200, 0}, {200, 100}, {97, 100}}), true, 300.0,
         300.0 / 103.0},
        {"a real square metre beside a long sliver",
         polygon({{99, 0}, {200, 0}, {200, 100}, {100, 100}, {99.99, 50}, {100, 1}, {99, 1}}), true,
         1.495, 1.495 / 101.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Value old_list = Value::list({parcel("5", rect(0, 0, 100, 100))});
        // The unchanged parcel 5 stands in the new list too, so the mapping has an entry in each
        // case and a dropped 9 shows as a shorter list. It comes second, which also fixes that
        // matches follow the order of the new list.
        const Value new_list =
            Value::list({parcel("9", c.outline), parcel("5", rect(0, 0, 100, 100))});
        const Value mapping = dc::wykryj_mapowanie_dzialek_przestrzennie(old_list, new_list);
        EXPECT_EQ(kal::json::dumps(mapping), c.mapped ? R"({"5": ["9", "5"]})" : R"({"5": ["5"]})");
        // The overlaps include a pair made of slivers alone, marked by tylko_skrawki, although the
        // mapping leaves that pair out. Hence two overlaps are expected in each case, even when
        // the mapping names one parcel.
        const std::vector<dc::ParcelOverlap> overlaps = dc::pokrycia_dzialek(old_list, new_list);
        ASSERT_EQ(overlaps.size(), 2u);
        EXPECT_EQ(overlaps[0].stara, "5");
        EXPECT_EQ(overlaps[0].nowa, "9");
        EXPECT_EQ(overlaps[0].tylko_skrawki, !c.mapped);
        EXPECT_NEAR(overlaps[0].pole_m2, c.area, 1e-6);
        // The tolerance is a thousandth of the expected width, because the widths run from 0.005 m
        // to about 3 m and the expected figures take the slightly slanting sides as straight.
        EXPECT_NEAR(overlaps[0].srednia_szerokosc_m, c.width, 1e-3 * c.width);
        // The second pair is parcel 5 with itself, a full square, which is never a sliver.
        EXPECT_FALSE(overlaps[1].tylko_skrawki);
    }
    // Below the threshold a pair is not measured at all.
    EXPECT_TRUE(dc::pokrycia_dzialek(Value::list({parcel("5", rect(0, 0, 100, 100))}),
                                     Value::list({parcel("9", rect(99.9, 0, 200, 0.05))}),
                                     Value(0.01))
                    .empty());
}

TEST(parcel_slivers, a_polygon_is_a_sliver_below_two_centimetres_of_mean_width) {
    // Area over half the perimeter: 1 m2 over 50 m is exactly 0.02 m.
    EXPECT_FALSE(d::is_sliver(1.0, 100.0));
    // 0.9999 / 50 is 0.019998 m, just under the limit, while exactly 0.02 m above is not a sliver.
    EXPECT_TRUE(d::is_sliver(0.9999, 100.0));
    // A tiny piece is judged by width as well: 0.0001 / 0.01 gives 0.01 m.
    EXPECT_TRUE(d::is_sliver(0.0001, 0.02));
    // With no perimeter there is no width to compute, and the answer must be a plain no.
    EXPECT_FALSE(d::is_sliver(0.0, 0.0));
}

TEST_F(parcel_mapping, touching_parcels_never_match_even_at_zero) {
    // Parcel 6 shares the side x = 10 with parcel 5 and parcel 7 lies apart. Both overlaps have
    // zero area, and since an area must exceed the threshold, a threshold of zero does not let
    // them in.
    const Value old_list = Value::list({parcel("5", rect(0, 0, 10, 10))});
    const Value new_list =
        Value::list({parcel("6", rect(10, 0, 20, 10)), parcel("7", rect(20, 20, 30, 30))});
    EXPECT_EQ(dc::wykryj_mapowanie_dzialek_przestrzennie(old_list, new_list, Value(0.0)),
              Value::map());
}

TEST_F(parcel_mapping, divisions_repeated_numbers_and_order) {
    // The repeated numbers carry no full identifiers, so keys remain numbers and later records
    // meet the entry of an earlier one. The numberless record covers the same land as parcel 12
    // and still adds nothing.
    const Value old_list = Value::list({
        parcel("12", rect(0, 0, 100, 100)), parcel("13", rect(100, 0, 200, 100)),
        parcel("12", rect(500, 500, 600, 600)), // later record, no matches: the earlier list stays
        parcel("13",
               rect(150, 0, 200, 100)), // later record with matches: replaces, key keeps its place
        parcel("", rect(0, 0, 100, 100)), // no number
        parcel("14", Value::list()),      // no polygon
    });
    // Matches keep the order of this list, so 12/2 stands before 12/1 without sorting, and the
    // second 12/1 is not listed again. The record "x" has no points and is passed over.
    const Value new_list = Value::list({
        parcel("12/2", rect(50, 0, 100, 100)),
        parcel("12/1", rect(0, 0, 50, 100)),
        parcel("13", rect(100, 0, 200, 100)),
        parcel("12/1", rect(0, 0, 50, 100)),
        Value::map({{"nr", "x"}}),
    });
    const Value mapping = dc::wykryj_mapowanie_dzialek_przestrzennie(old_list, new_list);
    EXPECT_EQ(kal::json::dumps(mapping), R"({"12": ["12/2", "12/1"], "13": ["13"]})");
    // A null or empty list on either side gives an empty map.
    EXPECT_EQ(dc::wykryj_mapowanie_dzialek_przestrzennie(Value(), new_list), Value::map());
    EXPECT_EQ(dc::wykryj_mapowanie_dzialek_przestrzennie(old_list, Value::list()), Value::map());
}

TEST_F(parcel_mapping, errors_of_the_polygon_builder_end_the_call) {
    // Points read through xy_points would drop such a vertex quietly. Building an outline for the
    // mapping is stricter: one bad coordinate ends the whole call, so a parcel is not matched on a
    // distorted shape.
    const Value old_list =
        Value::list({parcel("5", Value::list({Value::map({{"x", Value::list()}, {"y", 1}}),
                                              Value::list({1, 0}), Value::list({0, 1})}))});
    // The parcel is named before the builder's own text.
    try {
        // The new list is empty, so nothing could match, yet the error is still expected: old
        // outlines are built regardless of the other side. The call sits in a try block because
        // the message text is compared too.
        dc::wykryj_mapowanie_dzialek_przestrzennie(old_list, Value::list());
        ADD_FAILURE() << "no error";
    } catch (const kal::ValueError& error) {
        EXPECT_STREQ(
            error.what(),
            "Działka 5: nie można zbudować obrysu z jej punktów: wspolrzedna musi byc liczba "
            "lub tekstem liczby, a jest: list");
    }
    // A vertex written with a decimal comma names its parcel and the text.
    const Value comma =
        Value::list({parcel("7/1", Value::list({Value::map({{"x", "0,5"}, {"y", 1}}),
                                                Value::list({1, 0}), Value::list({0, 1})}))});
    try {
        // The mirror case: the old list is empty and the bad outline is in the new one, and it
        // must be reported all the same.
        dc::wykryj_mapowanie_dzialek_przestrzennie(Value::list(), comma);
        ADD_FAILURE() << "no error";
    } catch (const kal::ValueError& error) {
        EXPECT_STREQ(error.what(), "Działka 7/1: nie można zbudować obrysu z jej punktów: could "
                                   "not convert string to float: '0,5'");
    }
}

} // namespace

namespace {

// The polygon builders and the land-use ordering are bound at load: a host
// that lacks one of their names cannot load the module.
TEST(landuse_bindings, a_missing_name_of_the_polygon_builders_or_the_ordering_fails_the_load) {
    // Every host has to be registered before the first load. The two returned handles are kept so
    // that single functions can be taken away later.
    host_fixture::register_standard_hosts();
    kal::host::coordinate_rounding::register_standin();
    auto builders = kal::host::shape_builders::register_standin();
    auto ordering = kal::host::landuse_ordering::register_standin();
    // A module left loaded by an earlier test would keep its bindings, so it is unloaded before
    // the load under test.
    dc::unload_for_tests();
    EXPECT_NO_THROW(dc::load());
    // An empty function slot plays the part of a name the host does not offer.
    builders->db_parcel_to_polygon = nullptr;
    // The load above succeeded, so without this unload the next load() would not have to bind the
    // names again.
    dc::unload_for_tests();
    try {
        dc::load();
        ADD_FAILURE() << "load without db_parcel_to_polygon";
    } catch (const kal::ImportError& e) {
        EXPECT_STREQ(e.what(), "cannot import name 'db_parcel_to_polygon' from 'shape_builders'");
    }
    // Registering anew brings back a full set of builders, so the next failure comes from the
    // ordering. No unload is needed after a load that failed.
    kal::host::shape_builders::register_standin();
    ordering->klasouzytek_sort_key = nullptr;
    EXPECT_THROW(dc::load(), kal::ImportError);
    // Now the whole ordering module is gone, not just one of its names, and that must fail in the
    // same way.
    kal::plugin::Registry::instance().remove(kal::host::landuse_ordering::MODULE_NAME);
    EXPECT_THROW(dc::load(), kal::ImportError);
    // With both hosts complete the load works again, which shows that failed attempts leave no
    // lasting damage. The final unload keeps these bindings from reaching later tests.
    kal::host::landuse_ordering::register_standin();
    EXPECT_NO_THROW(dc::load());
    dc::unload_for_tests();
}

} // namespace

namespace {

TEST_F(parcel_mapping, project_parcel_rows_mix_with_records) {
    // A project row keeps its outline as JSON text in geometria_json, where a record holds a list
    // of points. The second row has neither number nor outline and must be passed over without an
    // error.
    auto row = std::make_shared<kal::host::database::Dzialka>();
    row->set("numer_dzialki", Value(" 7 "));
    row->set("geometria_json", Value("[[0, 0], [100, 0], [100, 100], [0, 100]]"));
    auto bare = std::make_shared<kal::host::database::Dzialka>();
    const Value old_list = Value::list(
        {dc::dzialka_value(row), dc::dzialka_value(bare), parcel("8", rect(100, 0, 200, 100))});
    EXPECT_EQ(d::parcel_number_for_mapping(old_list.at(0)), "7");
    EXPECT_EQ(d::parcel_number_for_mapping(old_list.at(1)), "");
    // A value that is neither a record nor a row has an empty number.
    EXPECT_EQ(d::parcel_number_for_mapping(Value(7)), "");
    // The same row stands on both sides, so it matches itself as well as its western half 7/1. Its
    // padded number " 7 " appears trimmed both as key and as match.
    const Value new_list = Value::list({parcel("7/1", rect(0, 0, 50, 100)), dc::dzialka_value(row),
                                        parcel("8", rect(100, 0, 200, 100))});
    EXPECT_EQ(kal::json::dumps(dc::wykryj_mapowanie_dzialek_przestrzennie(old_list, new_list)),
              R"({"7": ["7/1", "7"], "8": ["8"]})");
}

} // namespace

namespace {

// Like parcel, with a full identifier added, so that repeated numbers can be told apart.
Value precinct_parcel(const std::string& nr, const std::string& id_full, const Value& points) {
    return Value::map({{"nr", nr}, {"id_full", id_full}, {"_points", points}});
}

// One number in two precincts: each old parcel keeps its own entry, and a
// division in the second precinct is not lost to the first one's namesake.
TEST_F(parcel_mapping, one_number_in_two_precincts_is_keyed_by_full_identifiers) {
    // Number 811 occurs twice here, which switches the naming of 811 to full identifiers on both
    // sides, even though the new list holds it once. The numbers 811/1, 811/2 and 12 are not
    // repeated within a list and stay short, so one mapping can mix both forms.
    const Value old_list = Value::list({
        precinct_parcel("811", "061304_5.0012.811", rect(0, 0, 100, 100)),
        precinct_parcel("811", "061304_5.0013.811", rect(1000, 0, 1100, 100)),
        precinct_parcel("12", "061304_5.0012.12", rect(100, 0, 200, 100)),
    });
    const Value new_list = Value::list({
        precinct_parcel("811/1", "061304_5.0013.811/1", rect(1000, 0, 1050, 100)),
        precinct_parcel("811/2", "061304_5.0013.811/2", rect(1050, 0, 1100, 100)),
        precinct_parcel("811", "061304_5.0012.811", rect(0, 0, 100, 100)),
        precinct_parcel("12", "061304_5.0012.12", rect(100, 0, 200, 100)),
    });
    EXPECT_EQ(
        kal::json::dumps(dc::wykryj_mapowanie_dzialek_przestrzennie(old_list, new_list)),
        R"({"061304_5.0012.811": ["061304_5.0012.811"], "061304_5.0013.811": ["811/1", "811/2"], )"
        R"("12": ["12"]})");
    // The same parcels of one precinct only: every number is unique, the
    // mapping keeps its form of numbers.
    const Value one_precinct = Value::list({old_list.at(0), old_list.at(2)});
    // Having 811 once in each list is no repetition: numbers are counted within a list, not across
    // the two.
    EXPECT_EQ(kal::json::dumps(dc::wykryj_mapowanie_dzialek_przestrzennie(one_precinct, new_list)),
              R"({"811": ["811"], "12": ["12"]})");
    // A number repeated in the new list alone counts as well; a record of it
    // without a full identifier keeps its number.
    const Value renumbered = Value::list({
        precinct_parcel("12", "061304_5.0012.12", rect(100, 0, 200, 100)),
        precinct_parcel("12", "061304_5.0013.12", rect(100, 0, 150, 100)),
        parcel("12", rect(150, 0, 200, 100)),
    });
    // The old list has a single 12, but the new one has three, so the old key becomes a full
    // identifier as well. The third match has none to offer and appears as "12".
    EXPECT_EQ(kal::json::dumps(dc::wykryj_mapowanie_dzialek_przestrzennie(
                  Value::list({old_list.at(2)}), renumbered)),
              R"({"061304_5.0012.12": ["061304_5.0012.12", "061304_5.0013.12", "12"]})");
}

TEST_F(parcel_mapping, project_rows_are_keyed_by_their_full_identifier_where_numbers_repeat) {
    // Builds a project row; its full identifier is in identyfikator_pelny, where a record uses
    // id_full.
    const auto row = [](const char* nr, const char* full, const char* geometria) {
        auto dzialka = std::make_shared<kal::host::database::Dzialka>();
        dzialka->set("numer_dzialki", Value(nr));
        dzialka->set("identyfikator_pelny", Value(full));
        dzialka->set("geometria_json", Value(geometria));
        return dc::dzialka_value(dzialka);
    };
    const Value old_list =
        Value::list({row("7", " P.1.7 ", "[[0, 0], [100, 0], [100, 100], [0, 100]]"),
                     row("7", "P.2.7", "[[500, 0], [600, 0], [600, 100], [500, 100]]")});
    const Value new_list = Value::list({precinct_parcel("7/1", "P.2.7/1", rect(500, 0, 550, 100)),
                                        precinct_parcel("7", "P.1.7", rect(0, 0, 100, 100))});
    // The stored " P.1.7 " is trimmed; otherwise the key would differ from the new parcel's
    // "P.1.7".
    EXPECT_EQ(d::parcel_full_id_for_mapping(old_list.at(0)), "P.1.7");
    EXPECT_EQ(kal::json::dumps(dc::wykryj_mapowanie_dzialek_przestrzennie(old_list, new_list)),
              R"({"P.1.7": ["P.1.7"], "P.2.7": ["7/1"]})");
}

// The one lookup every reader of a mapping uses.
// The new parcels a mapping names that the new state lacks: by number or
// full identifier, each once, in the mapping's order; a text value is one
// parcel, blanks and empty names are none.
TEST(parcel_mapping_keys, new_parcels_the_new_state_lacks) {
    // Names are checked from the values, not the keys, so the old 809/2 is not asked about. 809/7
    // occurs twice, once padded, and is reported once; P.2.809/8 is also absent.
    const Value mapping = kal::json::parse(
        R"({"809/2": ["809/3", " 809/7 ", ""], "P.2.810": "810/1", "811": ["P.2.809/8", "809/7"],
            "812": "P.2.812/1"})");
    // The last two records have no full identifier. "P.2.812/1" is still found, through its number
    // 812/1.
    const Value new_state = kal::json::parse(
        R"([{"nr": "809/3", "id_full": "P.2.809/3"}, {"numer_dzialki": "810/1"}, {"nr": "812/1"}])");
    EXPECT_EQ(d::mapped_parcels_missing_from(mapping, new_state),
              (std::vector<std::string>{"809/7", "P.2.809/8"}));
    EXPECT_TRUE(
        d::mapped_parcels_missing_from(kal::json::parse(R"({"809/2": ["809/3"]})"), new_state)
            .empty());
    // Against an empty state each distinct name is missing: 809/3, 809/7, 810/1, P.2.809/8 and
    // P.2.812/1.
    EXPECT_EQ(d::mapped_parcels_missing_from(mapping, Value::list()).size(), 5u);
}

TEST(parcel_mapping_keys, entries_by_full_identifier_then_by_number) {
    const Value mapping =
        kal::json::parse(R"({"P.2.7": ["7/1", "P.2.8"], "7": ["7"], "9": ["9/1"]})");
    struct Case {
        const char* full_id;
        const char* number;
        const char* entry;
    };
    // The number used is the one passed in. P.1.9 with an empty number finds nothing although the
    // key "9" exists: the lookup does not cut a number out of the identifier.
    const std::vector<Case> cases = {
        {"P.2.7", "7", R"(["7/1", "P.2.8"])"}, // the full identifier first
        {"P.1.7", "7", R"(["7"])"},            // then the number
        {"", "9", R"(["9/1"])"},
        {"P.1.9", "", "null"},
        {"", "", "null"},
        {"P.3.5", "5", "null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.full_id) + " " + c.number);
        // A missing entry is a null pointer, so callers must test it before use; the text "null"
        // stands for it in the table.
        const Value* entry = d::parcel_mapping_entry(mapping, c.full_id, c.number);
        EXPECT_EQ(entry == nullptr ? std::string("null") : kal::json::dumps(*entry), c.entry);
    }
    // A list that contains "7" is no mapping, so there is no entry to find.
    EXPECT_EQ(d::parcel_mapping_entry(Value::list({"7"}), "", "7"), nullptr);

    // A key names a parcel by its full identifier or its number; a parcel
    // without a full identifier also by a full identifier ending in its number.
    EXPECT_TRUE(d::mapping_key_names_parcel("P.2.8", "P.2.8", "8"));
    EXPECT_TRUE(d::mapping_key_names_parcel("8", "P.2.8", "8"));
    // The parcel's own identifier is known and differs, so an equal number in another precinct
    // does not count.
    EXPECT_FALSE(d::mapping_key_names_parcel("P.1.8", "P.2.8", "8"));
    EXPECT_TRUE(d::mapping_key_names_parcel("P.1.8", "", "8"));
    // The number has to match as a whole: "P.1.18" ends in the character 8, but its number is 18.
    EXPECT_FALSE(d::mapping_key_names_parcel("P.1.18", "", "8"));
    // Empty does not match empty, or a nameless parcel would claim a blank key.
    EXPECT_FALSE(d::mapping_key_names_parcel("", "", ""));
    // key_naming_parcel applies the same rules to a set and returns the key as written there, or
    // an empty text when none fits. "Q.4.5" names number 5 for a parcel without an identifier, but
    // not for P.1.5.
    const std::set<std::string> keys{"P.2.8", "8/1", "Q.4.5"};
    EXPECT_EQ(d::key_naming_parcel(keys, "P.2.8", "8"), "P.2.8");
    EXPECT_EQ(d::key_naming_parcel(keys, "P.2.8/1", "8/1"), "8/1");
    EXPECT_EQ(d::key_naming_parcel(keys, "", "5"), "Q.4.5");
    EXPECT_EQ(d::key_naming_parcel(keys, "P.1.5", "5"), "");

    // The view by number of the readers that know parcels by number alone.
    EXPECT_EQ(d::mapping_key_number("061304_5.0013.811/2"), "811/2");
    EXPECT_EQ(d::mapping_key_number("811/2"), "811/2");
    // P.2.7 brings its own entry under the key "7", with "P.2.8" inside shortened to "8", and so
    // the mapping's separate "7" entry is not used. The parcel P.5.5 has no entry and gets no key.
    const Value by_number = d::mapping_entries_by_number(
        mapping,
        {d::MappedParcel{"P.2.7", "7"}, d::MappedParcel{"", "9"}, d::MappedParcel{"P.5.5", "5"}});
    EXPECT_EQ(kal::json::dumps(by_number), R"({"7": ["7/1", "8"], "9": ["9/1"]})");
    // An empty list given as the mapping yields an empty list, not an empty map.
    EXPECT_EQ(d::mapping_entries_by_number(Value::list(), {d::MappedParcel{"", "9"}}),
              Value::list());
}

} // namespace
