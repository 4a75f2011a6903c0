#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "host/polygon_holes/polygon_holes.hpp"

namespace ph = kal::host::polygon_holes;
using kal::Value;

namespace {
Value ring(std::initializer_list<std::pair<double, double>> points) {
    kal::ValueList items;
    for (const auto& [x, y] : points) {
        items.push_back(Value::list({Value(x), Value(y)}));
    }
    return Value::list(std::move(items));
}
} // namespace

TEST(polygon_holes, rings_set_then_got_come_back_open_and_unusable_ones_are_dropped) {
    Value attrs = Value::map();
    ph::set_attr_interior_rings_xy(attrs, {{{0, 0}, {1, 0}, {1, 1}}});
    EXPECT_EQ(ph::get_attr_interior_rings_xy(attrs), (std::vector<ph::Ring>{{{0, 0}, {1, 0}, {1, 1}}}));

    attrs.set("interior_rings", Value::list({ring({{0, 0}, {2, 0}, {2, 2}, {0, 0}}),
                                             ring({{0, 0}, {1, 1}, {0, 0}}),
                                             Value("no ring")}));
    EXPECT_EQ(ph::get_attr_interior_rings_xy(attrs), (std::vector<ph::Ring>{{{0, 0}, {2, 0}, {2, 2}}}));

    ph::set_attr_interior_rings_xy(attrs, {});
    EXPECT_FALSE(attrs.contains("interior_rings"));
    EXPECT_THROW(ph::normalize_rings_xy(Value(5)), kal::TypeError);
    EXPECT_EQ(ph::dxf_xy_rings_to_gml_ne({{{1, 2}}}), (std::vector<ph::Ring>{{{2, 1}}}));
}
