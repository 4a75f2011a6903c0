/*
 * Checks the hectare area against shapes whose area is known by hand, first with straight sides
 * and a hole, then with an arc.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "host/lot_ledger/lot_ledger.hpp"

namespace ll = kal::host::lot_ledger;
using kal::Value;

TEST(lot_ledger, area_of_the_current_outline_less_its_holes_in_hectares) {
    auto ent = kal::host::sheet_items::make_entity();
    ent->is_closed = true;
    // The outline repeats its first point and measures 100 m by 100 m, so 10000 m2 give 1.0 ha;
    // the differing original points must have no effect.
    ent->points = {{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}};
    ent->gml_original_points = {{0, 0}, {10, 0}, {10, 10}};
    EXPECT_DOUBLE_EQ(ll::calculate_geometric_area_ha(*ent), 1.0);
    // The 10 m by 10 m hole removes 100 m2, leaving 9900 m2.
    ent->gml_attributes.set(
        "interior_rings",
        Value::list({Value::list(
            {Value::list({Value(10), Value(10)}), Value::list({Value(20), Value(10)}),
             Value::list({Value(20), Value(20)}), Value::list({Value(10), Value(20)})})}));
    EXPECT_DOUBLE_EQ(ll::calculate_geometric_area_ha(*ent), 0.99);
    ent->points = {{0, 0}, {1, 0}};
    EXPECT_THROW(ll::calculate_geometric_area_ha(*ent), kal::ValueError);
}

TEST(lot_ledger, a_bulged_side_adds_its_circular_segment) {
    // A 2 m square whose top side bulges into a half circle of radius 1.
    auto ent = kal::host::sheet_items::make_entity();
    ent->is_closed = true;
    ent->points = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
    // The third bulge belongs to the side from (2, 2) to (0, 2).
    ent->bulges = {0.0, 0.0, 1.0, 0.0};
    const double expected = (4.0 + M_PI / 2.0) / 10000.0;
    // Chords within 0.0001 m of the arc lose about 0.0002 m2 of the segment.
    EXPECT_NEAR(ll::calculate_geometric_area_ha(*ent), expected, 5e-8);
    // Chords of an outward arc run inside it, so the result must stay below the exact area.
    EXPECT_LT(ll::calculate_geometric_area_ha(*ent), expected);
}
