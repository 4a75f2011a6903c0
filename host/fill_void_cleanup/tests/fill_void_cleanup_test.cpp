/*
 * Checks which fill patterns the hole cleanup takes out of an entity list and which it leaves. The
 * helpers build a surface with a hole and decorations tied to it; the tests put them in a list,
 * run the cleanup on it and look at what remains. Where whole lists are compared, the comparison
 * is by pointer, so a match also proves that the survivors are the same objects in their old
 * order.
 */
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/value/value.hpp"
#include "host/fill_void_cleanup/fill_void_cleanup.hpp"
#include "host/polygon_holes/polygon_holes.hpp"

namespace fv = kal::host::fill_void_cleanup;
using kal::host::sheet_items::DxfEntity;
using kal::host::sheet_items::EntityPtr;

namespace {

// A 10 x 10 square with a 2 x 2 hole from (4, 4) to (6, 6), so (5, 5) is in the hole and (2, 2) on
// the surface. It is no decoration, so the cleanup takes it as an owner when no owner list is
// given.
EntityPtr surface_with_hole() {
    auto surface = std::make_shared<DxfEntity>();
    surface->entity_type = "LWPOLYLINE";
    surface->points = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    kal::host::polygon_holes::set_attr_interior_rings_xy(surface->gml_attributes,
                                                         {{{4, 4}, {6, 4}, {6, 6}, {4, 6}}});
    return surface;
}

// The link to the owner does not keep it alive: the cleanup has to lock it and leaves a decoration
// whose owner is gone. The caller must therefore hold `owner` until the cleanup has run.
EntityPtr symbol(const EntityPtr& owner, double x, double y, const std::string& type = "INSERT") {
    auto entity = std::make_shared<DxfEntity>();
    entity->entity_type = type;
    entity->is_decoration = true;
    entity->decoration_of = owner;
    entity->points = {{x, y}};
    return entity;
}

// `closed` adds the edge from the last vertex back to the first to those tested against the hole's
// outline.
EntityPtr figure(const EntityPtr& owner, const std::string& type,
                 std::vector<std::pair<double, double>> points, bool closed = false) {
    auto entity = std::make_shared<DxfEntity>();
    entity->entity_type = type;
    entity->is_decoration = true;
    entity->decoration_of = owner;
    entity->is_closed = closed;
    for (const auto& p : points) {
        entity->points.push_back(p);
    }
    return entity;
}

} // namespace

TEST(FillVoidCleanup, SymbolsInAHoleGoInPlace) {
    const EntityPtr surface = surface_with_hole();
    const EntityPtr in_hole = symbol(surface, 5, 5);
    const EntityPtr outside = symbol(surface, 2, 2);
    const EntityPtr text_in_hole = symbol(surface, 5, 5, "TEXT");
    fv::EntityList entities{surface, in_hole, outside, text_in_hole};
    fv::remove_surface_patterns_in_holes(entities);
    EXPECT_EQ(entities, (fv::EntityList{surface, outside, text_in_hole}));
}

TEST(FillVoidCleanup, OnlyTheSymbolsOfTheOwnersGiven) {
    const EntityPtr surface = surface_with_hole();
    const EntityPtr other = surface_with_hole();
    const EntityPtr mine = symbol(surface, 5, 5);
    const EntityPtr theirs = symbol(other, 5, 5);
    // Neither surface is in the list: owners that are passed in need not be among the entities.
    fv::EntityList entities{mine, theirs};
    fv::remove_surface_patterns_in_holes(entities, fv::EntityList{other});
    EXPECT_EQ(entities, (fv::EntityList{mine}));
    // An empty owner list still counts as given. No owner matches it, so `mine` stays although it
    // lies in its surface's hole.
    fv::remove_surface_patterns_in_holes(entities, fv::EntityList{});
    EXPECT_EQ(entities, (fv::EntityList{mine}));
}

TEST(FillVoidCleanup, EveryFillPatternInAHoleGoesTextsStay) {
    const EntityPtr surface = surface_with_hole();
    struct Case {
        const char* what;
        EntityPtr entity;
        bool removed;
    };
    // The points (4, 5) and (6, 6) are on the outline and count as outside, while x = 4.001 is
    // 0.001 from the edge, well beyond the tolerance of 1e-9. The three lines that stay each have
    // a vertex that is not strictly inside, which settles them before any edges are compared.
    const std::vector<Case> cases = {
        {"dot in the hole", symbol(surface, 5, 5, "CIRCLE"), true},
        {"point in the hole", symbol(surface, 4.5, 5.5, "POINT"), true},
        {"dot outside", symbol(surface, 2, 2, "CIRCLE"), false},
        {"dot on the hole's edge", symbol(surface, 4, 5, "CIRCLE"), false},
        {"dot on the hole's corner", symbol(surface, 6, 6, "CIRCLE"), false},
        {"symbol just inside", symbol(surface, 4.001, 5, "INSERT"), true},
        {"label in the hole", symbol(surface, 5, 5, "MTEXT"), false},
        {"square in the hole",
         figure(surface, "LWPOLYLINE", {{4.5, 4.5}, {5, 4.5}, {5, 5}, {4.5, 5}}, true), true},
        {"hatch line in the hole", figure(surface, "LINE", {{4.2, 5}, {5.8, 5}}), true},
        {"hatch line across the hole", figure(surface, "LINE", {{1, 5}, {9, 5}}), false},
        {"line from the hole outwards", figure(surface, "LINE", {{5, 5}, {8, 5}}), false},
        {"line on the hole's outline", figure(surface, "LINE", {{4, 4}, {6, 4}}), false},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh list, so one left means the surface alone and two means that the
        // pattern was kept.
        fv::EntityList entities{surface, c.entity};
        fv::remove_surface_patterns_in_holes(entities);
        EXPECT_EQ(entities.size(), c.removed ? 1U : 2U) << c.what;
    }
}

TEST(FillVoidCleanup, ALineWhoseEndsAreInANotchedHoleButLeavesItStays) {
    // A U-shaped hole: both ends of the line lie in its arms, the line
    // crosses the surface between them.
    const EntityPtr surface = std::make_shared<DxfEntity>();
    surface->entity_type = "LWPOLYLINE";
    surface->points = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    kal::host::polygon_holes::set_attr_interior_rings_xy(
        surface->gml_attributes,
        {{{2, 2}, {8, 2}, {8, 8}, {6, 8}, {6, 4}, {4, 4}, {4, 8}, {2, 8}}});
    // Both ends pass the vertex test, so only the edge test can keep this line: it crosses the
    // hole's edges at x = 6 and x = 4. The line in the left arm crosses none and goes.
    const EntityPtr across = figure(surface, "LINE", {{3, 6}, {7, 6}});
    const EntityPtr in_arm = figure(surface, "LINE", {{3, 5}, {3, 7}});
    fv::EntityList entities{surface, across, in_arm};
    fv::remove_surface_patterns_in_holes(entities);
    EXPECT_EQ(entities, (fv::EntityList{surface, across}));
}

TEST(FillVoidCleanup, DotFillOfABuildingBlockWithAHole) {
    // A 10 x 10 m block with a 4 x 4 m hole, dotted every 1 m by 0.5 m as the
    // drawing import dots it at 1:500: 32 of its 200 dots fall into the hole.
    const EntityPtr block = std::make_shared<DxfEntity>();
    block->entity_type = "LWPOLYLINE";
    block->points = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    // This ring repeats its first corner, which gives an edge of zero length; the cleanup compares
    // such an edge as a single point.
    kal::host::polygon_holes::set_attr_interior_rings_xy(
        block->gml_attributes, {{{3, 3}, {7, 3}, {7, 7}, {3, 7}, {3, 3}}});
    fv::EntityList entities{block};
    // 20 rows of 10 dots make 200. In the hole are x = 3.5 to 6.5 (4 values) and y = 3.25 to 6.75
    // (8 values), hence 32. No dot has a whole-number coordinate, so none falls on the outline.
    for (double y = 0.25; y < 10; y += 0.5) {
        for (double x = 0.5; x < 10; x += 1.0) {
            entities.push_back(symbol(block, x, y, "CIRCLE"));
        }
    }
    ASSERT_EQ(entities.size(), 201U);
    fv::remove_surface_patterns_in_holes(entities);
    EXPECT_EQ(entities.size(), 201U - 32U);
    // Index 0 is the block itself, which the cleanup leaves at the front.
    for (std::size_t i = 1; i < entities.size(); ++i) {
        const auto& [x, y] = entities[i]->points.front();
        EXPECT_FALSE(x > 3 && x < 7 && y > 3 && y < 7) << x << " " << y;
    }
}
