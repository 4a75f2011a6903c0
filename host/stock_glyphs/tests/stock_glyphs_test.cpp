#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "host/stock_glyphs/stock_glyphs.hpp"

namespace sg = kal::host::stock_glyphs;

namespace {

sg::BuiltinShape shape(const std::string& kind, std::vector<sg::Point> points, double radius = 0.0) {
    sg::BuiltinShape s;
    s.kind = kind;
    s.points = std::move(points);
    s.radius = radius;
    s.layer = "SUEP";
    s.color = 1;
    return s;
}

} // namespace

TEST(StockGlyphs, ShapesDrawTheirEntities) {
    sg::BuiltinShape span = shape("polyline", {{0, 0}, {1, 1}, {2, 0}});
    span.closed = true;
    span.linetype = "CONTINUOUS";
    const auto lines = sg::expand_builtin_shape(span);
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_EQ(lines[0]->entity_type, "LWPOLYLINE");
    EXPECT_EQ(lines[0]->points, span.points);
    EXPECT_TRUE(lines[0]->is_closed);
    EXPECT_EQ(lines[0]->layer, "SUEP");
    EXPECT_EQ(lines[0]->color, 1);
    EXPECT_EQ(lines[0]->lineweight, 18);
    EXPECT_EQ(lines[0]->linetype, "CONTINUOUS");

    const auto ring = sg::expand_builtin_shape(shape("circle", {{3, 4}, {9, 9}}, 0.5));
    ASSERT_EQ(ring.size(), 1U);
    EXPECT_EQ(ring[0]->entity_type, "CIRCLE");
    EXPECT_EQ(ring[0]->points, (std::vector<sg::Point>{{3, 4}}));
    EXPECT_EQ(ring[0]->radius, 0.5);
    EXPECT_EQ(ring[0]->fill_color, -1);
    const auto dot = sg::expand_builtin_shape(shape("filled_circle", {{3, 4}}, 0.2));
    ASSERT_EQ(dot.size(), 1U);
    EXPECT_EQ(dot[0]->fill_color, 1);
}

TEST(StockGlyphs, DegenerateShapesDrawNothingUnknownKindsFail) {
    EXPECT_TRUE(sg::expand_builtin_shape(shape("polyline", {{0, 0}})).empty());
    EXPECT_TRUE(sg::expand_builtin_shape(shape("circle", {}, 1.0)).empty());
    EXPECT_TRUE(sg::expand_builtin_shape(shape("circle", {{0, 0}}, 0.0)).empty());
    EXPECT_THROW(sg::expand_builtin_shape(shape("arrow", {{0, 0}, {1, 0}})), kal::ValueError);
}

TEST(StockGlyphs, RegisteredUnderItsName) {
    kal::plugin::Registry::instance().reset_for_tests();
    sg::register_standin();
    const auto api = kal::plugin::require_module<sg::Api>(sg::MODULE_NAME);
    EXPECT_EQ(api->expand_builtin_shape(shape("circle", {{0, 0}}, 1.0)).size(), 1U);
    kal::plugin::Registry::instance().reset_for_tests();
}
