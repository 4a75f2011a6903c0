// The inner outline of OTDK areas, the symbol fill by code and the sketched
// fence, directly, through the bound operations and through sketch enrichment.

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/geom/availability.hpp"
#include "common/geom/geometry.hpp"
#include "sketchboard/feature_bridge/detail/codes.hpp"
#include "sketchboard/feature_bridge/detail/decorations.hpp"
#include "sketchboard/feature_bridge/detail/sketch_services.hpp"
#include "sketchboard/feature_bridge/detail/sketched_areas.hpp"
#include "sketchboard/feature_bridge/tests/styles_fixture.hpp"

namespace kal::sketchboard::feature_bridge {
namespace {

using namespace testing;
using detail::Points;
namespace sc = kal::host::symbol_catalog;

class AreaCodeMarks : public StylesTest {};

// Makes two rings comparable whatever their starting vertex and direction. Rounding comes before
// sorting, because a difference of 1e-15 in x would otherwise change the order of the points.
Points sorted(Points points) {
    for (auto& [x, y] : points) {
        x = std::round(x * 1e9) / 1e9;
        y = std::round(y * 1e9) / 1e9;
    }
    std::sort(points.begin(), points.end());
    return points;
}

// Corners run counter-clockwise from the origin, and the first one is not repeated at the end.
Points box(double w, double h) { return {{0, 0}, {w, 0}, {w, h}, {0, h}}; }

struct InnerCase {
    const char* name;
    long long scale;
    Points outline;
    Points ring; // empty: no inner outline
};

TEST_F(AreaCodeMarks, OtdkInnerOutlineCases) {
    // A repeated closing point adds an edge of zero length, which must not disturb the ring.
    Points closed_square = box(10, 10);
    closed_square.push_back({0, 0});
    const std::vector<InnerCase> cases = {
        {"square", 500, box(10, 10), {{1, 1}, {9, 1}, {9, 9}, {1, 9}}},
        {"square closed by its first point", 500, closed_square, {{1, 1}, {9, 1}, {9, 9}, {1, 9}}},
        {"square at 1:1000", 1000, box(10, 10), {{2, 2}, {8, 2}, {8, 8}, {2, 8}}},
        // Too narrow for 1.0 and 0.75: the ring at half the distance.
        {"strip 1.2 wide", 500, box(1.2, 10), {{0.5, 0.5}, {0.7, 0.5}, {0.7, 9.5}, {0.5, 9.5}}},
        // Too narrow for 1.0 only: at three quarters.
        {"strip 1.6 wide",
         500,
         box(1.6, 10),
         {{0.75, 0.75}, {0.85, 0.75}, {0.85, 9.25}, {0.75, 9.25}}},
        // Too narrow for all but the last trial: at a quarter.
        {"strip 0.8 wide",
         500,
         box(0.8, 10),
         {{0.25, 0.25}, {0.55, 0.25}, {0.55, 9.75}, {0.25, 9.75}}},
        // Just wider than twice the last trial, exactly that, narrower: the
        // vertex construction turns the ring over, so none for the last two.
        {"strip 0.52 wide",
         500,
         box(0.52, 10),
         {{0.25, 0.25}, {0.27, 0.25}, {0.27, 9.75}, {0.25, 9.75}}},
        {"strip 0.5 wide", 500, box(0.5, 10), {}},
        {"strip 0.4 wide", 500, box(0.4, 10), {}},
        {"two points", 500, {{0, 0}, {10, 0}}, {}},
        {"collinear", 500, {{0, 0}, {5, 0}, {10, 0}}, {}},
    };
    for (const InnerCase& c : cases) {
        SCOPED_TRACE(c.name);
        const GmlFileImporter importer(c.scale);
        const EntityList made = detail::generate_otdk_inner(importer, c.outline, "K", 5);
        if (c.ring.empty()) {
            EXPECT_TRUE(made.empty());
            continue;
        }
        // Stops this test before made[0] is read from an empty list.
        ASSERT_EQ(made.size(), 1U);
        const DxfEntity& ring = *made[0];
        EXPECT_EQ(ring.entity_type, "LWPOLYLINE");
        EXPECT_TRUE(ring.is_closed);
        EXPECT_EQ(ring.lineweight, 18);
        EXPECT_EQ(ring.layer, "K");
        EXPECT_EQ(ring.color, 5);
        // The generator leaves the decoration flag and the code unset; enrich_sketched_entity()
        // stamps them, as the sketched OTDK test below shows.
        EXPECT_FALSE(ring.is_decoration);
        EXPECT_TRUE(ring.gml_code.empty());
        EXPECT_EQ(sorted(ring.points), sorted(c.ring));
    }
}

TEST_F(AreaCodeMarks, OtdkInnerOutlineWithoutTheGeometryLibrary) {
    // The guard makes the geometry library unavailable for this module until it goes out of scope,
    // so it has to be declared before the call. The ring must equal the one made with the library.
    const kal::geom::ScopedForceUnavailable no_geos(MODULE_NAME);
    const GmlFileImporter importer(500);
    const EntityList made = detail::generate_otdk_inner(importer, box(10, 10), "K", 5);
    ASSERT_EQ(made.size(), 1U);
    EXPECT_EQ(sorted(made[0]->points), sorted({{1, 1}, {9, 1}, {9, 9}, {1, 9}}));
}

// Calls the generators through the two service tables instead of by name, so an entry left unbound
// or bound to another function shows up here.
TEST_F(AreaCodeMarks, BoundOperationsDrawTheOtdkRingAndTheGates) {
    GmlFileImporter importer(500);
    ASSERT_EQ(
        detail::decoration_services().generate_otdk_inner(importer, box(10, 10), "K", 5).size(),
        1U);
    const auto& sketch = detail::sketch_decoration_services();
    const EntityList gate = sketch.generate_gate_arcs(importer, {{0, 0}, {10, 0}}, "K", 5);
    ASSERT_EQ(gate.size(), 2U);
    // The gate runs from 0 to 10, and the first arc ends at its middle.
    EXPECT_NEAR(gate[0]->points.back().first, 5.0, 1e-12);
    const EntityList wicket =
        sketch.generate_wicket_arc(importer, {{0, 0}, {2, 0}, {2, 5}}, "K", 5);
    ASSERT_EQ(wicket.size(), 1U);
    EXPECT_NEAR(wicket[0]->points.front().first, 0.0, 1e-12);
    // The end lies 0.75 from the origin at 60 degrees below the first segment: 0.75 * cos 60 =
    // 0.375 and 0.75 * sin 60 = 0.6495.
    EXPECT_NEAR(wicket[0]->points.back().first, 0.375, 1e-4);
    EXPECT_NEAR(wicket[0]->points.back().second, -0.6495, 1e-4);
}

// The line weight of 25 differs from the 35 expected after enrichment, so the OTDK test can tell
// that it was changed.
EntityPtr sketched_area(const std::string& code, const Points& points) {
    EntityPtr entity = kal::host::sheet_items::make_entity();
    entity->entity_type = "LWPOLYLINE";
    entity->gml_code = code;
    entity->is_closed = true;
    entity->points = points;
    entity->layer = "S";
    entity->color = 3;
    entity->lineweight = 25;
    return entity;
}

TEST_F(AreaCodeMarks, SketchedOtdkGetsItsHeavyOutlineAndInnerRing) {
    GmlFileImporter importer(500);
    EntityPtr area = sketched_area("OTDK", box(10, 10));
    // The entity passed in is altered in place, and only the additional entities are returned.
    const EntityList made = importer.enrich_sketched_entity(area);
    EXPECT_EQ(area->lineweight, 35);
    ASSERT_EQ(made.size(), 1U);
    EXPECT_EQ(made[0]->gml_code, "OTDK");
    EXPECT_TRUE(made[0]->is_decoration);
    // The link back to the area is weak, so it can be locked only while the area itself is alive.
    EXPECT_EQ(made[0]->decoration_of.lock(), area);
    EXPECT_EQ(sorted(made[0]->points), sorted({{1, 1}, {9, 1}, {9, 9}, {1, 9}}));
}

// A block with a name but no geometry has no extent, so the fill does not shrink the outline
// before testing grid points.
std::shared_ptr<const sc::BlockDef> bare_block(const std::string& name) {
    auto block = std::make_shared<sc::BlockDef>();
    block->name = name;
    return block;
}

struct FillCase {
    const char* name;
    Points outline;
    std::vector<Placed> placed;
};

// With a spacing of 5 the grid starts half a step in, at 2.5, and each second row is shifted by
// another 2.5. Points must lie strictly below the greatest x and y, which the pairs of cases
// differing by 0.0001 pin down from both sides.
TEST_F(AreaCodeMarks, FillByCodeStaggersRowsAndStopsBeforeTheFarSides) {
    // Blocks without outline: the outline itself is tested.
    blocks->BLOCK_REGISTRY["OTZZ_A"] = bare_block("OTZZ_A");
    blocks->BLOCK_REGISTRY["OTZZ_B"] = bare_block("OTZZ_B");
    const std::vector<FillCase> cases = {
        // Row 0 begins with B, row 1 with A; x = 10 equals the greatest x.
        {"10 x 10",
         box(10, 10),
         {{"OTZZ_B", 2.5, 2.5}, {"OTZZ_A", 7.5, 2.5}, {"OTZZ_A", 5.0, 7.5}}},
        // Just wider: x = 10 is used, the blocks alternate on.
        {"10.0001 x 10",
         box(10.0001, 10),
         {{"OTZZ_B", 2.5, 2.5}, {"OTZZ_A", 7.5, 2.5}, {"OTZZ_A", 5.0, 7.5}, {"OTZZ_B", 10.0, 7.5}}},
        // y = 7.5 equals the greatest y: one row only.
        {"10 x 7.5", box(10, 7.5), {{"OTZZ_B", 2.5, 2.5}, {"OTZZ_A", 7.5, 2.5}}},
        {"10 x 7.5001",
         box(10, 7.5001),
         {{"OTZZ_B", 2.5, 2.5}, {"OTZZ_A", 7.5, 2.5}, {"OTZZ_A", 5.0, 7.5}}},
        // Narrower than half the spacing: no grid point inside.
        {"2 x 10", box(2, 10), {}},
        {"two points", {{0, 0}, {10, 10}}, {}},
    };
    const GmlFileImporter importer(500);
    for (const FillCase& c : cases) {
        SCOPED_TRACE(c.name);
        const EntityList inserts =
            detail::generate_fill_symbols_by_code(importer, "OTZZ", c.outline, "Z", 4);
        expect_placed(inserts, c.placed, 1e-12);
        for (const EntityPtr& insert : inserts) {
            EXPECT_EQ(insert->gml_code, "OTZZ");
            EXPECT_EQ(insert->entity_type, "INSERT");
            // As with the OTDK ring, the decoration flag is not the generator's task.
            EXPECT_FALSE(insert->is_decoration);
        }
    }
}

// Blocks missing from the catalogue are dropped from the alternation. With OTZK_A gone the B block
// fills every place, and with both gone nothing is drawn, without an error.
TEST_F(AreaCodeMarks, FillByCodeTakesTheBlocksFound) {
    const GmlFileImporter importer(500);
    const Points area = box(12, 12);
    for (const EntityPtr& insert :
         detail::generate_fill_symbols_by_code(importer, "OTZC", area, "Z", 4)) {
        EXPECT_EQ(insert->block_name, "OTZC_S");
    }
    blocks->BLOCK_REGISTRY.erase("OTZK_A");
    const EntityList only_b = detail::generate_fill_symbols_by_code(importer, "OTZK", area, "Z", 4);
    ASSERT_FALSE(only_b.empty());
    for (const EntityPtr& insert : only_b) {
        EXPECT_EQ(insert->block_name, "OTZK_B");
    }
    blocks->BLOCK_REGISTRY.erase("OTZK_B");
    EXPECT_TRUE(detail::generate_fill_symbols_by_code(importer, "OTZK", area, "Z", 4).empty());
    // These codes have no row in the fill table, so they give nothing whatever blocks are
    // registered.
    EXPECT_TRUE(detail::generate_fill_symbols_by_code(importer, "OTDK", area, "Z", 4).empty());
    EXPECT_TRUE(detail::generate_fill_symbols_by_code(importer, "", area, "Z", 4).empty());
}

TEST_F(AreaCodeMarks, FillByCodeNeedsTheSymbolCatalogue) {
    const GmlFileImporter importer(500);
    // The catalogue is looked up only once the code is known to have a fill. That is why OTZC
    // throws here while OTDK still returns an empty list.
    kal::plugin::Registry::instance().remove(sc::MODULE_NAME);
    EXPECT_THROW(detail::generate_fill_symbols_by_code(importer, "OTZC", box(12, 12), "Z", 4),
                 kal::Error);
    // A code without a fill asks for no catalogue.
    EXPECT_TRUE(
        detail::generate_fill_symbols_by_code(importer, "OTDK", box(12, 12), "Z", 4).empty());
}

TEST_F(AreaCodeMarks, SketchedThicketGetsItsSymbolsStamped) {
    GmlFileImporter importer(500);
    EntityPtr area = sketched_area("OTZC", box(12, 12));
    const EntityList made = importer.enrich_sketched_entity(area);
    // Spacing 4: rows at 2 and 6 and 10, three and two and three symbols.
    ASSERT_EQ(made.size(), 8U);
    for (const EntityPtr& insert : made) {
        EXPECT_EQ(insert->block_name, "OTZC_S");
        EXPECT_EQ(insert->gml_code, "OTZC");
        EXPECT_TRUE(insert->is_decoration);
        EXPECT_EQ(insert->decoration_of.lock(), area);
    }
}

} // namespace
} // namespace kal::sketchboard::feature_bridge

namespace kal::sketchboard::feature_bridge {
namespace {

// The dots are 7.5 apart and start half a step in; a fourth at 26.25 would lie past the end at 20.
// The sketched line is changed in place and the dots refer back to it.
TEST_F(AreaCodeMarks, SketchedFenceIsRegeneratedWithItsDots) {
    GmlFileImporter importer(500);
    EntityPtr fence = kal::host::sheet_items::make_entity();
    fence->entity_type = "LWPOLYLINE";
    fence->gml_code = "OTOO";
    fence->points = {{0, 0}, {20, 0}};
    fence->linetype = "GM_FENCE";
    const EntityList made = importer.enrich_sketched_entity(fence);
    // Dots at 3.75, 11.25 and 18.75; the line itself made continuous.
    ASSERT_EQ(made.size(), 3U);
    EXPECT_NEAR(made[0]->points[0].first, 3.75, 1e-12);
    EXPECT_NEAR(made[2]->points[0].first, 18.75, 1e-12);
    EXPECT_EQ(made[1]->gml_code, "OTOO");
    EXPECT_EQ(made[1]->decoration_of.lock(), fence);
    EXPECT_EQ(fence->linetype, "CONTINUOUS");
}

} // namespace
} // namespace kal::sketchboard::feature_bridge
