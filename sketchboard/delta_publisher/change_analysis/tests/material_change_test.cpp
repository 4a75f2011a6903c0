/*
 * Pins the rules by which two states of an entity count as equal or as really changed. Values are
 * first brought to a canonical form, and point lists are compared within a small tolerance, either
 * in order or as closed rings. The parcel cases start from an entity whose current and original
 * sides agree and then alter one side, which separates edits that matter from differences in
 * derived keys. The last case covers the reduced attribute map made for the report of modified
 * objects.
 */
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "host/landuse_areas/landuse_areas.hpp"
#include "sketchboard/delta_publisher/tests/fixture.hpp"

using namespace kal::sketchboard::delta_publisher::testing;

using material_change = ModuleTest;

TEST_F(material_change, canonical_values) {
    // Both sides go through the same normalisation, so the test speaks of equality after it and,
    // apart from the last check, not of the exact form produced.
    const auto same = [](const Value& a, const Value& b) {
        return kal::py::py_eq(dpd::normalize_compare_value(a), dpd::normalize_compare_value(b));
    };
    EXPECT_TRUE(same(Value("#PL_1"), Value("PL_1")));
    // Outer spaces go before the mark is looked for: " #PL_1 " becomes "#PL_1" and then "PL_1". In
    // "# PL_1" the space lies behind the mark and keeps the two apart.
    EXPECT_TRUE(same(Value(" #PL_1 "), Value("PL_1")));
    EXPECT_FALSE(same(Value("# PL_1"), Value("PL_1")));
    EXPECT_TRUE(same(Value(5), Value("5")));
    // Numbers are compared by their text, so 5 matches "5", but 5.0 gives "5.0" and does not.
    EXPECT_FALSE(same(Value(5.0), Value(5)));
    EXPECT_FALSE(same(Value(), Value("")));
    EXPECT_FALSE(
        same(Value::list({Value("a"), Value("b")}), Value::list({Value("b"), Value("a")})));
    EXPECT_TRUE(same(Value::tuple({Value(1)}), Value::list({Value(1)})));
    // The order of keys in a map carries no meaning, unlike the order of list members above.
    EXPECT_TRUE(same(Value::map({{"b", Value(1)}, {"a", Value(2)}}),
                     Value::map({{"a", Value(2)}, {"b", Value(1)}})));
    EXPECT_EQ(dpd::normalize_compare_value(Value(true)), Value("True"));
}

TEST_F(material_change, point_lists_in_order_and_as_rings) {
    const PointList square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    // The same square walked the other way round and begun at another corner.
    EXPECT_TRUE(dpd::points_equal_as_ring(square, {{10, 10}, {10, 0}, {0, 0}, {0, 10}}));
    EXPECT_TRUE(dpd::points_equal_as_ring(square, {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}));
    // The extra vertex lies 0.0005 from the one before it, within the tolerance, so the ring
    // comparison passes over it. The comparison in order below sees five points against four.
    EXPECT_TRUE(
        dpd::points_equal_as_ring(square, {{0, 0}, {10, 0}, {10.0005, 0}, {10, 10}, {0, 10}}));
    EXPECT_FALSE(
        dpd::points_equal_in_order(square, {{0, 0}, {10, 0}, {10.0005, 0}, {10, 10}, {0, 10}}));
    EXPECT_TRUE(dpd::points_equal_as_ring({}, {}));
    EXPECT_FALSE(dpd::points_equal_as_ring({}, {{1, 1}}));
    // The tolerance bound: at 0.001 equal, 0.0011 apart not.
    EXPECT_TRUE(dpd::points_equal_in_order({{0, 0}}, {{0.001, 0}}));
    EXPECT_FALSE(dpd::points_equal_in_order({{0, 0}}, {{0.0011, 0}}));
    // A mirrored ring (no rotation or reversal of it) differs.
    EXPECT_FALSE(dpd::points_equal_as_ring({{0, 0}, {4, 0}, {4, 1}, {0, 3}},
                                           {{0, 0}, {4, 0}, {4, 3}, {0, 1}}));
}

TEST_F(material_change, parcel_tests) {
    const PointList ring = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const Value attrs =
        Value::map({{"numer_dzialki", Value("12")}, {"klasouzytki", Value::list()}});
    auto parcel = register_entity("EGDE", ring, attrs);
    EXPECT_FALSE(dpd::has_material_egib_parcel_change(*parcel));
    // An unchanged parcel is not an automatic modification either: that answer needs at least one
    // difference.
    EXPECT_FALSE(dpd::is_auto_only_egib_parcel_modification(*parcel));

    // Differences confined to derived keys are no material change, but a derived-only modification.
    for (const char* key :
         {"klasouzytki", "punkt_granicy_dzialki_refs", "label_position", "_own"}) {
        SCOPED_TRACE(key);
        auto derived = register_entity("EGDE", ring, attrs);
        derived->gml_attributes.set(key, Value("changed"));
        EXPECT_FALSE(dpd::has_material_egib_parcel_change(*derived));
        EXPECT_TRUE(dpd::is_auto_only_egib_parcel_modification(*derived));
    }
    // Rows edited by hand are material although the rows are left out of the map.
    auto manual = register_entity("EGDE", ring, attrs);
    manual->gml_attributes.set(
        "klasouzytki",
        Value::list({Value::map({{"OFU", Value("B")}, {"powierzchnia", Value(0.01)}})}));
    // This flag makes the difference: the loop above shows that a change of klasouzytki without it
    // is not material.
    manual->gml_attributes.set(kal::host::landuse_areas::KLASOUZYTKI_RECZNE_ATTR, Value(true));
    EXPECT_TRUE(dpd::has_material_egib_parcel_change(*manual));

    auto renumbered = register_entity("EGDE", ring, attrs);
    renumbered->gml_attributes.set("numer_dzialki", Value("13"));
    EXPECT_TRUE(dpd::has_material_egib_parcel_change(*renumbered));

    auto moved = register_entity("EGDE", ring, attrs);
    moved->points[2] = {10.05, 10};
    EXPECT_TRUE(dpd::parcel_geometry_changed(*moved));
    EXPECT_TRUE(dpd::has_material_egib_parcel_change(*moved));
    // Without original points there is nothing to compare with, and that counts as unchanged
    // geometry.
    moved->gml_original_points.clear();
    EXPECT_FALSE(dpd::parcel_geometry_changed(*moved));

    auto building = register_entity("EGBU", ring, attrs);
    // The same edit that is material for the parcel above is not for this code, since the rule
    // covers parcels only.
    building->gml_attributes.set("numer_dzialki", Value("13"));
    EXPECT_FALSE(dpd::has_material_egib_parcel_change(*building));
}

TEST_F(material_change, report_map_leaves_internal_keys_out_and_combines_network_kinds) {
    const Value attrs = Value::map({{"rodzaj_sieci", Value("w")},
                                    {"adres_ulica", Value("Polna")},
                                    {"_x", Value(1)},
                                    {"label_rotation", Value(0.5)},
                                    {"srednica", Value(100)}});
    const Value plain = dpd::semantic_attrs_for_modified_report(attrs);
    EXPECT_EQ(plain.keys(), (std::vector<std::string>{"rodzaj_sieci", "srednica"}));
    // The kept value has become text, though the input held the number 100.
    EXPECT_EQ(plain["srednica"], Value("100"));
    // The optional set lets a key back in that the plain call leaves out.
    const std::set<std::string> include = {"adres_ulica"};
    EXPECT_TRUE(dpd::semantic_attrs_for_modified_report(attrs, &include).contains("adres_ulica"));
}
