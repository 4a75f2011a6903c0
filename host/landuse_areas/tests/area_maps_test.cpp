#include <optional>

#include <gtest/gtest.h>

#include "host/landuse_areas/landuse_areas.hpp"

namespace la = kal::host::landuse_areas;
using la::LandUseAreaMap;

namespace {
const la::LandUseKey R{"R", "R", "IVa"};
const la::LandUseKey B{"B", "", ""};
const la::LandUseKey LS{"Ls", "Ls", "V"};
} // namespace

TEST(area_maps, equal_within_the_tolerance_a_missing_key_counting_zero) {
    struct Case {
        LandUseAreaMap a;
        LandUseAreaMap b;
        bool equal;
    };
    const Case cases[] = {
        {{{R, 0.5}}, {{R, 0.50004}}, true},
        {{{R, 0.5}}, {{R, 0.50006}}, false},
        {{{R, 0.5}, {B, 0.00004}}, {{R, 0.5}}, true},
        {{{R, 0.5}}, {{R, 0.5}, {B, 0.0001}}, false},
        {{}, {}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(la::rowne(c.a, c.b, 0.00005), c.equal);
    }
}

TEST(area_maps, fitting_sums_to_the_target_in_whole_steps_by_largest_remainders) {
    // 1/3 each of 1.0000 ha in steps of 0.0001: 3334, 3333, 3333 (ties in map order).
    const auto fitted = la::zaokraglij_do_pola({{R, 1.0}, {B, 1.0}, {LS, 1.0}}, 1.0, 0.0001);
    ASSERT_EQ(fitted.size(), 3u);
    EXPECT_DOUBLE_EQ(*fitted.find(R), 0.3334);
    EXPECT_DOUBLE_EQ(*fitted.find(B), 0.3333);
    EXPECT_DOUBLE_EQ(*fitted.find(LS), 0.3333);
    // Scaled to the target; a row worth less than a step disappears.
    const auto scaled = la::zaokraglij_do_pola({{R, 0.3}, {B, 0.00001}}, 0.15, 0.01);
    ASSERT_EQ(scaled.size(), 1u);
    EXPECT_DOUBLE_EQ(*scaled.find(R), 0.15);
    EXPECT_TRUE(la::zaokraglij_do_pola({{R, 0.0}}, 1.0, 0.0001).empty());
    EXPECT_TRUE(la::zaokraglij_do_pola({{R, 1.0}}, 0.0, 0.0001).empty());
    EXPECT_TRUE(la::zaokraglij_do_pola({{R, 1.0}}, 1.0, 0.0).empty());
}

TEST(area_maps, settlement_carries_the_geometric_change_into_the_register_rows) {
    // The register says R 0.6, B 0.4; the geometry moved 0.05 ha from R to B.
    const auto settled = la::rozlicz_roznicowo({{R, 0.6}, {B, 0.4}}, {{R, 0.58}, {B, 0.41}},
                                               {{R, 0.53}, {B, 0.46}}, 0.0001);
    ASSERT_TRUE(settled);
    EXPECT_DOUBLE_EQ(*settled->find(R), 0.55);
    EXPECT_DOUBLE_EQ(*settled->find(B), 0.45);
    // A use that only the geometry knows is added; the sum stays the register's.
    const auto added = la::rozlicz_roznicowo({{R, 1.0}}, {{R, 1.0}}, {{R, 0.9}, {B, 0.1}}, 0.0001);
    ASSERT_TRUE(added);
    EXPECT_EQ(added->entries(), (LandUseAreaMap{{R, 0.9}, {B, 0.1}}).entries());
    // A row that would go negative, or no register rows: no settlement.
    EXPECT_FALSE(la::rozlicz_roznicowo({{R, 0.1}, {B, 0.9}}, {{R, 0.5}}, {{R, 0.2}}, 0.0001));
    EXPECT_FALSE(la::rozlicz_roznicowo({}, {{R, 0.5}}, {{R, 0.2}}, 0.0001));
}
