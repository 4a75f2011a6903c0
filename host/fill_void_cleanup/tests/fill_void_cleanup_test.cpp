#include "host/fill_void_cleanup/fill_void_cleanup.hpp"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "common/value/value.hpp"
#include "host/polygon_holes/polygon_holes.hpp"

namespace fv = kal::host::fill_void_cleanup;
using kal::host::sheet_items::DxfEntity;
using kal::host::sheet_items::EntityPtr;

namespace {

EntityPtr surface_with_hole() {
    auto surface = std::make_shared<DxfEntity>();
    surface->entity_type = "LWPOLYLINE";
    surface->points = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    kal::host::polygon_holes::set_attr_interior_rings_xy(surface->gml_attributes, {{{4, 4}, {6, 4}, {6, 6}, {4, 6}}});
    return surface;
}

EntityPtr symbol(const EntityPtr& owner, double x, double y, const std::string& type = "INSERT") {
    auto entity = std::make_shared<DxfEntity>();
    entity->entity_type = type;
    entity->is_decoration = true;
    entity->decoration_of = owner;
    entity->points = {{x, y}};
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
    fv::EntityList entities{mine, theirs};
    fv::remove_surface_patterns_in_holes(entities, fv::EntityList{other});
    EXPECT_EQ(entities, (fv::EntityList{mine}));
    fv::remove_surface_patterns_in_holes(entities, fv::EntityList{});
    EXPECT_EQ(entities, (fv::EntityList{mine}));
}
