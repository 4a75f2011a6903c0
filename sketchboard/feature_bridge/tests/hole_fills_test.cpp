// Fill patterns of a surface with a hole, through the drawing import's
// conversion and the enrichment of a sketched surface: what falls into the
// hole is removed, the rest of the fill stays.

#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/feature_code_tables/feature_code_tables.hpp"
#include "host/polygon_holes/polygon_holes.hpp"
#include "sketchboard/feature_bridge/tests/styles_fixture.hpp"

namespace kal::sketchboard::feature_bridge {
namespace {

using namespace testing;

class HoleFillsTest : public StylesTest {};

struct DotCount {
    std::size_t total = 0;
    std::size_t in_hole = 0;
};

/// The dots of the list, and those of them inside the square hole 3..7.
DotCount dots(const EntityList& entities) {
    DotCount count;
    for (const EntityPtr& entity : entities) {
        if (entity->entity_type != "CIRCLE") {
            continue;
        }
        ++count.total;
        const auto& [x, y] = entity->points.front();
        if (x > 3 && x < 7 && y > 3 && y < 7) {
            ++count.in_hole;
        }
    }
    return count;
}

TEST_F(HoleFillsTest, ConvertedBlockLosesTheDotsOfItsHole) {
    // A 10 x 10 m block of kind "j" (dotted every 1 m by 0.5 m at 1:500):
    // 200 dots, 32 of them in the 4 x 4 m hole.
    GMLObjectPtr block = make_object("OT_BlokBudynku", {{"rodzaj_bloku", "j"}});
    block->geometry_type = GeometryType::POLYGON;
    block->coordinates = {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};
    GmlFileImporter importer(500);
    const DotCount solid = dots(importer._convert_object(*block, {}, {}, {}, {}));
    EXPECT_EQ(solid.total, 200U);
    EXPECT_EQ(solid.in_hole, 32U);

    block->interior_rings = {{{3, 3}, {7, 3}, {7, 7}, {3, 7}, {3, 3}}};
    const EntityList entities = importer._convert_object(*block, {}, {}, {}, {});
    const DotCount holed = dots(entities);
    EXPECT_EQ(holed.total, 200U - 32U);
    EXPECT_EQ(holed.in_hole, 0U);
    ASSERT_FALSE(entities.empty());
    EXPECT_FALSE(entities.front()->is_decoration);
}

TEST_F(HoleFillsTest, EnrichedBlockLosesTheDotsOfItsHole) {
    kal::host::feature_code_tables::register_standin();
    EntityPtr block = kal::host::sheet_items::make_entity();
    block->entity_type = "LWPOLYLINE";
    block->gml_code = "OTBJ";
    block->layer = "SK";
    block->is_closed = true;
    block->points = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    block->gml_attributes = kal::Value::map();
    kal::host::polygon_holes::set_attr_interior_rings_xy(block->gml_attributes,
                                                         {{{3, 3}, {7, 3}, {7, 7}, {3, 7}}});
    GmlFileImporter importer(500);
    const DotCount holed = dots(importer.enrich_sketched_entity(block));
    EXPECT_EQ(holed.total, 200U - 32U);
    EXPECT_EQ(holed.in_hole, 0U);
}

} // namespace
} // namespace kal::sketchboard::feature_bridge
