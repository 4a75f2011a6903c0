/*
 * Checks how build_klasouzytek_groups turns parcels, land-use contours and soil-class contours
 * into an ordered map of groups, one for each matching combination of parcel, contours and values.
 * Most drawings are small sets of boxes whose areas can be worked out by hand, and the expected
 * key lists fix both the content and the creation order of the map. Further tests cover the
 * dropping of slivers, the selection of groups by area and the polling for cancellation. The last
 * one builds a large irregular drawing twice, with and without the spatial index, and demands the
 * same result.
 */
#include <cmath>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/value/value.hpp"
#include "sketchboard/window_cutter/landuse_groups.hpp"
#include "sketchboard/window_cutter/tests/fixture.hpp"
#include "sketchboard/window_cutter/tests/label_entities.hpp"

namespace kal::sketchboard::window_cutter {
namespace {

using kal::Value;
using kal::geom::Geometry;
using testing::box_outline;

// Adds nothing to the base fixture, but gives the plain tests and the parameterised sliver suite a
// common parent.
class landuse_groups : public testing::ModuleTest {};

Value landuse(const char* ofu) { return Value::map({{"OFU", Value(ofu)}}); }
// One attribute name is lower case and the other upper case. The tests expect both values in the
// group's key, so the look-up has to accept either spelling.
Value soil(const char* ozu, const char* ozk) {
    return Value::map({{"ozu", Value(ozu)}, {"OZK", Value(ozk)}});
}

/// Register attributes holding the parcel's land-use rows.
Value rows(std::initializer_list<Value> items) {
    return Value::map({{"klasouzytki", Value::list(items)}});
}
// Values that are not given are stored as empty strings and not left out, so an empty string has
// to count as no value. The expected areas in these tests come from the geometry and not from the
// 1.0 stored here.
Value row(const char* ofu, const char* ozu = "", const char* ozk = "") {
    return Value::map({{"OFU", Value(ofu)},
                       {"OZU", Value(ozu)},
                       {"OZK", Value(ozk)},
                       {"powierzchnia", Value(1.0)}});
}

Geometry sheet() { return kal::geom::box(-1000, -1000, 1000, 1000); }

// The two soil values default to empty, which is the form the key takes for a group without a
// soil-class contour.
KlasouzytekKey key(std::string parcel, std::string egug, std::string egkk, std::string ofu,
                   std::string ozu = "", std::string ozk = "") {
    return KlasouzytekKey{std::move(parcel), std::move(egug), std::move(egkk),
                          std::move(ofu),    std::move(ozu),  std::move(ozk)};
}

std::vector<KlasouzytekKey> keys_of(const KlasouzytekGroupMap& groups) { return groups.keys(); }

// --- the map itself -----------------------------------------------------------

TEST_F(landuse_groups, map_keeps_creation_order_first_text_and_order_after_erase) {
    KlasouzytekGroupMap groups;
    groups.try_emplace(key("P2", "U", "", "R"), "R");
    groups.try_emplace(key("P1", "U", "", "R"), "R");
    // The key already exists, so try_emplace returns the stored group and ignores the text
    // "later". The fragment is added to that first group, which keeps its place at the front.
    groups.try_emplace(key("P2", "U", "", "R"), "later")
        .fragments.push_back(kal::geom::box(0, 0, 1, 1));
    groups.try_emplace(key("P0", "U", "", "R"), "R");
    EXPECT_EQ(keys_of(groups), (std::vector{key("P2", "U", "", "R"), key("P1", "U", "", "R"),
                                            key("P0", "U", "", "R")}));
    EXPECT_EQ(groups.find(key("P2", "U", "", "R"))->text, "R");
    EXPECT_EQ(groups.find(key("P2", "U", "", "R"))->fragments.size(), 1u);
    groups.erase({key("P1", "U", "", "R")});
    EXPECT_EQ(keys_of(groups), (std::vector{key("P2", "U", "", "R"), key("P0", "U", "", "R")}));
    EXPECT_EQ(groups.find(key("P1", "U", "", "R")), nullptr);
    // Erasing P1 moves P0 from the third place to the second. A look-up by key must follow that
    // shift and not return a neighbour or point past the end.
    EXPECT_EQ(groups.find(key("P0", "U", "", "R"))->key, key("P0", "U", "", "R"));
}

TEST_F(landuse_groups, soil_classified_land_uses_by_case_folding) {
    // The list holds both cases of "ł", a letter outside ASCII, so folding only A to Z would not
    // be enough. The refused values below, such as "rr" and "Rz", show that the whole text must
    // match and not just its beginning.
    for (const char* ofu : {"r", "R", "s", "Lzr", "BR", "wsr", "ps", "ls", "lz", "ł", "Ł"}) {
        EXPECT_TRUE(is_soil_classified_land_use(ofu)) << ofu;
    }
    for (const char* ofu : {"", "B", "rr", "Rz", "lzx", "W", "l"}) {
        EXPECT_FALSE(is_soil_classified_land_use(ofu)) << ofu;
    }
}

// --- empty drawings and cancellation ---------------------------------------------

TEST_F(landuse_groups, no_parcels_or_no_landuse_gives_nothing_and_never_polls) {
    int polls = 0;
    // The callback would cancel at its first call, so an unwanted poll would show up twice: as an
    // exception and in the counter.
    const BuildKlasouzytekGroupsOptions options{[&polls] { return ++polls > 0; }};
    const auto parcel = box_outline("EGDE", "P1", 0, 0, 10, 10, rows({row("R")}));
    const auto contour = box_outline("EGUG", "U1", 0, 0, 10, 10, landuse("R"));
    EXPECT_TRUE(build_klasouzytek_groups({}, sheet(), options).empty());
    EXPECT_TRUE(build_klasouzytek_groups({parcel}, sheet(), options).empty());
    EXPECT_TRUE(build_klasouzytek_groups({contour}, sheet(), options).empty());
    EXPECT_EQ(polls, 0);
}

TEST_F(landuse_groups, cancelled_before_the_first_parcel) {
    const auto parcel = box_outline("EGDE", "P1", 0, 0, 10, 10, rows({row("R")}));
    const auto contour = box_outline("EGUG", "U1", 0, 0, 10, 10, landuse("R"));
    // The count of 32 starts with a poll at zero, so even a drawing with a single parcel can be
    // cancelled.
    EXPECT_THROW(build_klasouzytek_groups({parcel, contour}, sheet(), {[] { return true; }}),
                 ClipCancelled);
}

TEST_F(landuse_groups, polled_every_32_parcels_outside_ones_included) {
    std::vector<EntityPtr> entities{box_outline("EGUG", "U1", 0, 0, 400, 10, landuse("R"))};
    for (int i = 0; i < 40; ++i) {
        // every third parcel lies off the sheet: it still counts
        const double x = i % 3 == 0 ? 5000.0 + 10 * i : 10.0 * i;
        char id[8];
        std::snprintf(id, sizeof id, "P%02d", i);
        entities.push_back(box_outline("EGDE", id, x, 0, x + 10, 10, rows({row("R")})));
    }
    int polls = 0;
    const auto groups =
        build_klasouzytek_groups(entities, kal::geom::box(0, 0, 400, 10), {[&polls] {
                                     ++polls;
                                     return false;
                                 }});
    // If only the 26 visible parcels were counted, there would be a single poll. The second one
    // shows that parcels off the sheet advance the count as well.
    EXPECT_EQ(polls, 2); // before parcels 0 and 32
    EXPECT_EQ(groups.size(), 26u);

    polls = 0;
    // The callback agrees to the first poll and cancels at the second, so the exception comes in
    // the middle of the work, after 32 parcels.
    EXPECT_THROW(build_klasouzytek_groups(entities, kal::geom::box(0, 0, 400, 10),
                                          {[&polls] { return ++polls > 1; }}),
                 ClipCancelled);
    EXPECT_EQ(polls, 2);
}

// --- groups from rows and from contours --------------------------------------------

TEST_F(landuse_groups, rows_make_groups_by_contour_with_keys_texts_and_pieces) {
    // Parcel 0..10 x 0..10, half of it off the sheet (x > 5); land use R on
    // the left half, B on the right; soil class R IIIa under the bottom half.
    const auto parcel =
        box_outline("EGDE", "P1", 0, 0, 10, 10, rows({row("R", "R", "IIIa"), row("B")}));
    const auto arable = box_outline("EGUG", "U-R", -5, -5, 5, 15, landuse("R"));
    const auto built = box_outline("EGUG", "U-B", 5, -5, 15, 15, landuse("B"));
    const auto soil_class = box_outline("EGKK", "K1", -5, -5, 15, 5, soil("R", "IIIa"));
    // The extent ends at x = 7. The left half of the parcel is fully visible, while the right half
    // is cut down to a strip 2 wide, which is what separates the visible pieces from the full ones
    // below.
    const auto groups = build_klasouzytek_groups({parcel, arable, built, soil_class},
                                                 kal::geom::box(-100, -100, 7, 100));
    ASSERT_EQ(keys_of(groups),
              (std::vector{key("P1", "U-R", "K1", "R", "R", "IIIa"), key("P1", "U-B", "", "B")}));

    const KlasouzytekGroup& soil_group = *groups.begin();
    EXPECT_EQ(soil_group.text, "R-RIIIa");
    EXPECT_EQ(soil_group.parcel_local_ids, std::set<std::string>{"P1"});
    ASSERT_EQ(soil_group.fragments.size(), 1u);
    ASSERT_EQ(soil_group.full_fragments.size(), 1u);
    // 5 x 5, the corner where the left half meets the soil contour. It lies wholly on the sheet,
    // so the visible and the full area are equal.
    EXPECT_DOUBLE_EQ(soil_group.fragments[0].area(), 25.0);
    EXPECT_DOUBLE_EQ(soil_group.full_relation_area, 25.0);
    EXPECT_TRUE(soil_group.egug_labels.empty() && soil_group.egkk_labels.empty() &&
                soil_group.egkl_labels.empty());

    // The right half: whole 5 x 10, visible only 2 x 10 (x from 5 to 7).
    const KlasouzytekGroup& built_group = *(groups.begin() + 1);
    EXPECT_EQ(built_group.text, "B");
    // Both geometries are optional, so they are asserted before being dereferenced.
    ASSERT_TRUE(built_group.visible_geometry && built_group.full_relation_geometry);
    EXPECT_DOUBLE_EQ(built_group.visible_geometry->area(), 20.0);
    EXPECT_DOUBLE_EQ(built_group.full_relation_area, 50.0);
    EXPECT_TRUE(built_group.full_relation_geometry->equals(kal::geom::box(5, 0, 10, 10)));
}

TEST_F(landuse_groups, rows_with_soil_values_need_a_soil_contour) {
    const auto parcel =
        box_outline("EGDE", "P1", 0, 0, 10, 10, rows({row("R", "R", "IIIa"), row("R")}));
    const auto arable = box_outline("EGUG", "U1", 0, 0, 10, 10, landuse("R"));
    const auto groups = build_klasouzytek_groups({parcel, arable}, sheet());
    // The first row asks for a soil class that no contour provides and is dropped altogether; it
    // does not fall back to a group by land use alone. The group found here comes from the second
    // row, which has no soil values.
    EXPECT_EQ(keys_of(groups), std::vector{key("P1", "U1", "", "R")});
}

TEST_F(landuse_groups, row_values_select_contours_and_key_takes_the_contours_values) {
    // A row with only OZK: every land use over the parcel that has a soil
    // contour of class IIIa under it; the key takes the contours' values.
    const auto parcel = box_outline("EGDE", "P1", 0, 0, 10, 10, rows({row("", "", "IIIa")}));
    const auto arable = box_outline("EGUG", "U1", 0, 0, 10, 10, landuse("R"));
    const auto class_a = box_outline("EGKK", "K1", 0, 0, 10, 5, soil("R", "IIIa"));
    const auto class_b = box_outline("EGKK", "K2", 0, 5, 10, 10, soil("R", "IV"));
    const auto groups = build_klasouzytek_groups({parcel, arable, class_a, class_b}, sheet());
    ASSERT_EQ(keys_of(groups), std::vector{key("P1", "U1", "K1", "R", "R", "IIIa")});
    // The text is made from the row, which holds only "IIIa", while the key above took R and R
    // from the contours. Text and key can therefore differ in what they mention.
    EXPECT_EQ(groups.begin()->text, "IIIa");
}

TEST_F(landuse_groups, rows_without_text_and_touching_contours_give_nothing) {
    // The row exists but all its values are empty. No group may be derived from the contour
    // instead: deriving is for parcels without rows, and here it would have produced an "R".
    const auto parcel = box_outline("EGDE", "P1", 0, 0, 10, 10, rows({row("")}));
    const auto inside = box_outline("EGUG", "U1", 0, 0, 10, 10, landuse("R"));
    EXPECT_TRUE(build_klasouzytek_groups({parcel, inside}, sheet()).empty());

    const auto bare = box_outline("EGDE", "P2", 0, 0, 10, 10);
    // The two boxes share only the edge x = 10. A common border has no area, so it must not make a
    // group.
    const auto touching = box_outline("EGUG", "U2", 10, 0, 20, 10, landuse("R"));
    EXPECT_TRUE(build_klasouzytek_groups({bare, touching}, sheet()).empty());
}

TEST_F(landuse_groups, parcel_off_the_sheet_contributes_nothing) {
    const auto off = box_outline("EGDE", "P1", 100, 100, 110, 110, rows({row("R")}));
    // Both parcels lie inside the contour and differ only in their position relative to the sheet,
    // which ends at 50. The missing group for P1 is thus due to the sheet.
    const auto on = box_outline("EGDE", "P2", 0, 0, 10, 10, rows({row("R")}));
    const auto arable = box_outline("EGUG", "U1", -200, -200, 200, 200, landuse("R"));
    const auto groups =
        build_klasouzytek_groups({off, on, arable}, kal::geom::box(-50, -50, 50, 50));
    EXPECT_EQ(keys_of(groups), std::vector{key("P2", "U1", "", "R")});
}

TEST_F(landuse_groups, derived_items_by_land_use_and_soil_class) {
    // No rows: R (upper case, soil-classified) over two soil contours, B
    // (not soil-classified) over a soil contour, ps over none.
    const auto parcel = box_outline("EGDE", "P1", 0, 0, 30, 10);
    const auto arable = box_outline("EGUG", "U1", 0, 0, 10, 10, landuse("R"));
    const auto built = box_outline("EGUG", "U2", 10, 0, 20, 10, landuse("B"));
    const auto pasture = box_outline("EGUG", "U3", 20, 0, 30, 10, landuse("ps"));
    const auto class_a = box_outline("EGKK", "K1", 0, 0, 20, 5, soil("R", "IIIa"));
    const auto class_b = box_outline("EGKK", "K2", 0, 5, 20, 10, soil("R", "IVb"));
    const auto groups =
        build_klasouzytek_groups({parcel, arable, built, pasture, class_a, class_b}, sheet());
    // R yields one group for each soil class. B ignores the soil contours under it because it is
    // not soil-classified, and ps, which is, gets a key by land use alone because no soil contour
    // lies there.
    EXPECT_EQ(keys_of(groups), (std::vector{key("P1", "U1", "K1", "R", "R", "IIIa"),
                                            key("P1", "U1", "K2", "R", "R", "IVb"),
                                            key("P1", "U2", "", "B"), key("P1", "U3", "", "ps")}));
    std::vector<std::string> texts;
    for (const KlasouzytekGroup& group : groups) {
        texts.push_back(group.text);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"R-RIIIa", "R-RIVb", "B", "ps"}));
}

TEST_F(landuse_groups, two_equal_soil_contours_give_one_item_but_two_groups) {
    const auto parcel = box_outline("EGDE", "P1", 0, 0, 10, 10);
    const auto arable = box_outline("EGUG", "U1", 0, 0, 10, 10, landuse("r"));
    const auto west = box_outline("EGKK", "K1", 0, 0, 5, 10, soil("R", "IIIa"));
    const auto east = box_outline("EGKK", "K2", 5, 0, 10, 10, soil("R", "IIIa"));
    const auto groups = build_klasouzytek_groups({parcel, arable, west, east}, sheet());
    // The key keeps the lower-case "r" as the contour has it, though the test for a
    // soil-classified land use ignores case.
    ASSERT_EQ(keys_of(groups), (std::vector{key("P1", "U1", "K1", "r", "R", "IIIa"),
                                            key("P1", "U1", "K2", "r", "R", "IIIa")}));
    // One item reaching both contours: each group holds only its own contour's piece.
    EXPECT_DOUBLE_EQ(groups.begin()->full_relation_area, 50.0);
    // The values R and IIIa are derived once, although two contours supply them. If they were
    // derived once for each contour, every group would be filled twice and hold two fragments.
    EXPECT_EQ(groups.begin()->fragments.size(), 1u);
}

TEST_F(landuse_groups, repeated_row_adds_pieces_twice_without_changing_the_union) {
    const auto parcel = box_outline("EGDE", "P1", 0, 0, 10, 10, rows({row("R"), row("R")}));
    const auto arable = box_outline("EGUG", "U1", 0, 0, 10, 10, landuse("R"));
    const auto groups = build_klasouzytek_groups({parcel, arable}, sheet());
    ASSERT_EQ(groups.size(), 1u);
    // The second row meets the group of the first and adds its pieces again. The areas stay at 100
    // and not 200, because they are taken from the union of the pieces and not from their sum.
    EXPECT_EQ(groups.begin()->fragments.size(), 2u);
    EXPECT_EQ(groups.begin()->full_fragments.size(), 2u);
    EXPECT_DOUBLE_EQ(groups.begin()->full_relation_area, 100.0);
    EXPECT_DOUBLE_EQ(groups.begin()->visible_geometry->area(), 100.0);
}

TEST_F(landuse_groups, creation_order_parcel_then_item_then_contours) {
    // Parcels by identity, then their rows in stored order, then the land-use
    // contours by identity; a later item meeting an existing key moves nothing.
    const auto second = box_outline("EGDE", "P2", 10, 0, 20, 10, rows({row("B"), row("R")}));
    const auto first =
        box_outline("EGDE", "P1", 0, 0, 10, 10, rows({row("R"), row("B"), row("R")}));
    const auto arable_b = box_outline("EGUG", "U9", 0, 5, 20, 10, landuse("R"));
    const auto arable_a = box_outline("EGUG", "U1", 0, 0, 20, 5, landuse("R"));
    const auto built = box_outline("EGUG", "U5", -5, -5, 25, 15, landuse("B"));
    // The entities are passed in mixed order so that only the sorting can give the expected
    // result. For P1 the row R gives U1 and U9, the row B gives U5, and the third row finds its
    // two keys in place and leaves the order alone. P2 stores B first, so U5 leads there.
    const auto groups =
        build_klasouzytek_groups({second, arable_b, first, built, arable_a}, sheet());
    EXPECT_EQ(keys_of(groups), (std::vector{key("P1", "U1", "", "R"), key("P1", "U9", "", "R"),
                                            key("P1", "U5", "", "B"), key("P2", "U5", "", "B"),
                                            key("P2", "U1", "", "R"), key("P2", "U9", "", "R")}));
}

// --- slivers -----------------------------------------------------------------------

struct SliverCase {
    const char* name;
    double largest_width; // x from 0: area = width, the parcel being 1 high
    double sliver_width;  // x up to 0: area = width
    bool sliver_first;    // the sliver's contour sorts first
    // Whether the group of the narrow piece is expected to be missing from the result.
    bool dropped;
};

// GoogleTest finds this overload through the namespace of SliverCase and prints the case's name in
// failure messages instead of its raw bytes. It therefore has to stay in the same namespace as the
// type.
void PrintTo(const SliverCase& c, std::ostream* out) { *out << c.name; }

class landuse_group_slivers : public landuse_groups,
                              public ::testing::WithParamInterface<SliverCase> {};

TEST_P(landuse_group_slivers, both_limits_inclusive) {
    const SliverCase& c = GetParam();
    const auto parcel =
        box_outline("EGDE", "P1", -c.sliver_width, 0, c.largest_width, 1, rows({row("R")}));
    // The ids are swapped when the sliver is to come first. Contours are taken in the order of
    // their ids, so this decides which of the two groups is created first, and the result must not
    // depend on it.
    const auto large = box_outline("EGUG", c.sliver_first ? "U2" : "U1", 0, -1, c.largest_width + 1,
                                   2, landuse("R"));
    const auto small =
        box_outline("EGUG", c.sliver_first ? "U1" : "U2", -1, -1, 0, 2, landuse("R"));
    // The sliver lies mostly off the sheet: the test uses the whole area.
    const auto groups = build_klasouzytek_groups({parcel, large, small},
                                                 kal::geom::box(-c.sliver_width / 2, -1, 1000, 2));
    ASSERT_EQ(groups.size(), c.dropped ? 1u : 2u);
    const KlasouzytekKey sliver_key = key("P1", c.sliver_first ? "U1" : "U2", "", "R");
    EXPECT_EQ(groups.contains(sliver_key), !c.dropped);
    if (!c.dropped) {
        // Compared without tolerance, so a case that is meant to lie just past a limit is known
        // not to be shifted by rounding.
        EXPECT_EQ(groups.find(sliver_key)->full_relation_area,
                  c.sliver_width); // the boundary is met exactly
    }
}

// A piece is dropped only if its area is at most 0.2 and also at most one hundredth of the largest
// piece. 0.15 beside 10 passes the first limit but exceeds 0.1, so it stays; 0.2 beside 30 meets
// the first limit exactly and goes; 0.1 beside 9.99 exceeds 0.0999 and stays. Two equal pieces of
// 0.1 are both kept, as neither is small beside the other.
INSTANTIATE_TEST_SUITE_P(
    cases, landuse_group_slivers,
    ::testing::Values(SliverCase{"small_beside_large", 10.0, 0.05, false, true},
                      SliverCase{"above_one_percent", 10.0, 0.15, false, false},
                      SliverCase{"absolute_limit_exactly", 30.0, 0.2, false, true},
                      SliverCase{"absolute_limit_exactly_created_first", 30.0, 0.2, true, true},
                      SliverCase{"just_past_absolute_limit", 30.0, 0.2000001, false, false},
                      SliverCase{"both_limits_exactly", 20.0, 0.2, false, true},
                      SliverCase{"relative_limit_exactly", 10.0, 0.1, false, true},
                      SliverCase{"just_past_relative_limit", 9.99, 0.1, false, false},
                      SliverCase{"equal_areas_first_is_largest", 0.1, 0.1, false, false}),
    [](const ::testing::TestParamInfo<SliverCase>& param_info) {
        // The names become part of the test names, so they must be unique and free of blanks and
        // dashes.
        return std::string(param_info.param.name);
    });

TEST_F(landuse_groups, boundary_areas_are_exact) {
    // The sliver cases rely on these areas and products being exact.
    EXPECT_EQ(kal::geom::box(-0.2, 0, 0, 1).area(), KLASOUZYTEK_SLIVER_FULL_AREA);
    // The widths in the table above depend on these products. If one of the two constants changes,
    // the cases that sit on a limit need new widths.
    EXPECT_EQ(KLASOUZYTEK_SLIVER_RELATIVE_AREA * 20.0, KLASOUZYTEK_SLIVER_FULL_AREA);
    EXPECT_EQ(kal::geom::box(-0.1, 0, 0, 1).area(), KLASOUZYTEK_SLIVER_RELATIVE_AREA * 10.0);
}

TEST_F(landuse_groups, alone_in_its_partition_never_dropped) {
    // Different values, or another parcel: no partition to be a sliver in.
    const auto parcel = box_outline("EGDE", "P1", -0.01, 0, 10, 1, rows({row("R"), row("B")}));
    const auto tiny_parcel = box_outline("EGDE", "P2", -0.01, 1, 0, 2, rows({row("R")}));
    const auto large = box_outline("EGUG", "U1", 0, -1, 11, 3, landuse("R"));
    const auto small = box_outline("EGUG", "U2", -1, -1, 0, 3, landuse("B"));
    // Starts at y = 1.5 and so misses P1, which ends at 1. In P2 it covers 0.01 x 0.5 = 0.005, far
    // below both limits, but P2 has no larger group of its own to be measured against.
    const auto small_r = box_outline("EGUG", "U3", -1, 1.5, 0, 3, landuse("R"));
    const auto groups =
        build_klasouzytek_groups({parcel, tiny_parcel, large, small, small_r}, sheet());
    EXPECT_EQ(keys_of(groups), (std::vector{key("P1", "U1", "", "R"), key("P1", "U2", "", "B"),
                                            key("P2", "U3", "", "R")}));
}

// --- groups in areas ---------------------------------------------------------------

TEST_F(landuse_groups, keys_in_areas_by_representative_point_with_margin) {
    KlasouzytekGroupMap groups;
    groups.try_emplace(key("P1", "U", "", "R"), "R").visible_geometry = kal::geom::box(0, 0, 1, 1);
    groups.try_emplace(key("P2", "U", "", "R"), "R").visible_geometry = kal::geom::box(0, 0, 10, 1);
    // P3 has no visible geometry and P4 an empty one. Neither has a point to test, so neither may
    // be selected or cause an error.
    groups.try_emplace(key("P3", "U", "", "R"), "R");
    groups.try_emplace(key("P4", "U", "", "R"), "R").visible_geometry = kal::geom::empty_polygon();
    const Geometry p1_point =
        groups.find(key("P1", "U", "", "R"))->visible_geometry->point_on_surface();
    // The point is read from the geometry and not assumed to be the centre, since point_on_surface
    // promises only a point on the shape.
    const double x = p1_point.coords().front().x;

    std::vector<std::optional<Geometry>> none;
    EXPECT_TRUE(klasouzytek_keys_in_areas(groups, none).empty());
    // An area may itself be absent or empty, and such entries select nothing. This list holds
    // optional geometries and the lists below plain ones, so the function has to accept both.
    none.emplace_back();
    none.emplace_back(kal::geom::empty_polygon());
    EXPECT_TRUE(klasouzytek_keys_in_areas(groups, none).empty());

    // An area ending 0.04 short of the first group's point selects it; the
    // long group overlaps the area but has its point far away.
    std::vector<Geometry> near;
    // An end 0.04 short of the point still selects the group and one 0.06 short does not, so the
    // margin lies between the two. P2 overlaps the same area but is not selected, because only its
    // point counts.
    near.push_back(kal::geom::box(-5, -5, x - 0.04, 5));
    EXPECT_EQ(klasouzytek_keys_in_areas(groups, near), std::set{key("P1", "U", "", "R")});
    std::vector<Geometry> far;
    far.push_back(kal::geom::box(-5, -5, x - 0.06, 5));
    EXPECT_TRUE(klasouzytek_keys_in_areas(groups, far).empty());
}

// --- the prefilter gives the plain scans' answer -------------------------------------

TEST_F(landuse_groups, spatial_index_equals_plain_scan_on_a_random_drawing) {
    // The fixed seed makes a failure repeatable with the same toolchain. The standard fixes the
    // numbers of mt19937 but neither the method of the distribution nor the order in which
    // function arguments are evaluated, so another platform may draw different boxes.
    std::mt19937 random(20240611);
    std::uniform_real_distribution<double> offset(-3.0, 3.0);
    const char* uses[] = {"R", "B", "ps", "Ls", "W"};
    const char* classes[] = {"IIIa", "IVb", "V", ""};
    std::vector<EntityPtr> entities;
    for (int i = 0; i < 12; ++i) {
        for (int j = 0; j < 12; ++j) {
            const double x = 20.0 * i;
            const double y = 20.0 * j;
            const std::string id = "P" + std::to_string(i) + "-" + std::to_string(j);
            Value attributes = Value::map();
            // A third of the parcels get rows and the rest have none, so both ways of forming
            // groups pass through the search.
            if ((i + j) % 3 == 0) {
                attributes = rows({row(uses[(i * j) % 5]), row("R", "R", classes[(i + j) % 3])});
            }
            entities.push_back(box_outline("EGDE", id, x, y, x + 20, y + 20, attributes));
        }
    }
    // The contours are larger than the 20 x 20 parcels and are shifted by random amounts, so they
    // overlap several parcels at uneven places. The soil contours swap x and y, which makes the
    // two sets cross each other instead of lying in step.
    for (int k = 0; k < 60; ++k) {
        const double x = 4.0 * k + offset(random);
        const double y = 3.0 * (k % 17) * 4.0 + offset(random);
        entities.push_back(box_outline("EGUG", "U" + std::to_string(k), x, y,
                                       x + 23 + offset(random), y + 31 + offset(random),
                                       landuse(uses[k % 5])));
        entities.push_back(box_outline("EGKK", "K" + std::to_string(k), y, x,
                                       y + 17 + offset(random), x + 29 + offset(random),
                                       soil("R", classes[k % 4])));
    }
    // Parcels cover 0 to 240 in both directions, so the extent cuts through some and leaves others
    // outside.
    const Geometry extent = kal::geom::box(15, 25, 205, 190);
    // The version in detail takes the kind of search as an argument, which lets the same drawing
    // be built in both ways.
    const auto indexed = detail::build_klasouzytek_groups(entities, extent, {},
                                                          detail::CandidateSearch::spatial_index);
    const auto plain =
        detail::build_klasouzytek_groups(entities, extent, {}, detail::CandidateSearch::plain_scan);
    // Two empty results would also be equal, so the drawing must first prove to give a good number
    // of groups.
    ASSERT_GT(indexed.size(), 100u);
    // Must be fatal: the loop below advances a second iterator in step with the first, and maps of
    // different length would take it past the end.
    ASSERT_EQ(keys_of(indexed), keys_of(plain));
    auto other = plain.begin();
    for (const KlasouzytekGroup& group : indexed) {
        EXPECT_EQ(group.text, other->text);
        EXPECT_EQ(group.parcel_local_ids, other->parcel_local_ids);
        ASSERT_EQ(group.fragments.size(), other->fragments.size());
        for (std::size_t i = 0; i < group.fragments.size(); ++i) {
            // Comparing the text form is stricter than comparing shapes, since the pieces must
            // also list the same vertices in the same order. The index may only leave out
            // candidates that cannot match and must not disturb the order of the others.
            EXPECT_EQ(group.fragments[i].to_wkt(), other->fragments[i].to_wkt());
        }
        ASSERT_EQ(group.full_fragments.size(), other->full_fragments.size());
        EXPECT_EQ(group.full_relation_area, other->full_relation_area);
        ++other;
    }
}

} // namespace
} // namespace kal::sketchboard::window_cutter
