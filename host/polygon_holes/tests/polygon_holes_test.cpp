/*
 * Pins down which shapes normalize_rings_xy accepts, what it drops and what it refuses, along with
 * the attribute round trip, the axis swap and the inside test. Expected rings are written in open
 * form, because that is how they come back however they were given.
 */
#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "host/polygon_holes/polygon_holes.hpp"

namespace ph = kal::host::polygon_holes;
using kal::Value;

namespace {
// Builds a ring as a list of [x, y] lists, keeping any closing point so that tests can pass closed
// rings.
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
    EXPECT_EQ(ph::get_attr_interior_rings_xy(attrs),
              (std::vector<ph::Ring>{{{0, 0}, {1, 0}, {1, 1}}}));

    // Three cases in one list: a closed ring that loses its last point, a ring with only two
    // distinct points, and a text that is no ring. Only the first survives.
    attrs.set("interior_rings", Value::list({ring({{0, 0}, {2, 0}, {2, 2}, {0, 0}}),
                                             ring({{0, 0}, {1, 1}, {0, 0}}), Value("no ring")}));
    EXPECT_EQ(ph::get_attr_interior_rings_xy(attrs),
              (std::vector<ph::Ring>{{{0, 0}, {2, 0}, {2, 2}}}));

    // Storing no rings must remove the key, not leave an empty list under it.
    ph::set_attr_interior_rings_xy(attrs, {});
    EXPECT_FALSE(attrs.contains("interior_rings"));
    EXPECT_THROW(ph::normalize_rings_xy(Value(5)), kal::TypeError);
    EXPECT_EQ(ph::dxf_xy_rings_to_gml_ne({{{1, 2}}}), (std::vector<ph::Ring>{{{2, 1}}}));
}

TEST(polygon_holes, normalize_accepts_a_ring_alone_point_maps_and_json_text) {
    const std::vector<ph::Ring> one = {{{0, 0}, {2, 0}, {2, 2}}};
    EXPECT_EQ(ph::normalize_rings_xy(ring({{0, 0}, {2, 0}, {2, 2}, {0, 0}})), one);
    // The last point gives its x as the text "2", which must read as the number 2.
    const Value maps =
        Value::list({Value::list({Value::map({{"x", Value(0)}, {"y", Value(0)}}),
                                  Value::map({{"x", Value(2)}, {"y", Value(0)}}),
                                  Value::map({{"x", Value("2")}, {"y", Value(2)}})})});
    EXPECT_EQ(ph::normalize_rings_xy(maps), one);
    EXPECT_EQ(ph::normalize_rings_xy(Value("[[[0, 0], [2, 0], [2, 2]]]")), one);
    // One bracket level fewer than the line before: this is a ring alone, yet the result is the
    // same.
    EXPECT_EQ(ph::normalize_rings_xy(Value("[[0, 0], [2, 0], [2, 2]]")), one);
    EXPECT_TRUE(ph::normalize_rings_xy(Value::list()).empty());
    EXPECT_TRUE(ph::normalize_rings_xy(Value("[]")).empty());
}

// The last case is valid JSON, but it holds a text and not a list, so it must fail like the text
// that does not parse.
TEST(polygon_holes, a_value_that_holds_no_rings_is_refused_in_polish) {
    const struct {
        Value value;
        bool type_error;
        const char* message;
    } cases[] = {
        {Value(5), true,
         "Otwory wielokąta (interior_rings) muszą być listą pierścieni, a są wartością typu int"},
        {Value::map(), true,
         "Otwory wielokąta (interior_rings) muszą być listą pierścieni, a są wartością typu dict"},
        {Value("no rings"), false,
         "Tekst otworów wielokąta (interior_rings) nie jest listą pierścieni w zapisie JSON"},
        {Value("\"text\""), false,
         "Tekst otworów wielokąta (interior_rings) nie jest listą pierścieni w zapisie JSON"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            ph::normalize_rings_xy(c.value);
            // Reached only when nothing was thrown; without it an accepted value would pass
            // unnoticed.
            ADD_FAILURE() << "accepted";
        } catch (const kal::TypeError& error) {
            EXPECT_TRUE(c.type_error);
            EXPECT_STREQ(error.what(), c.message);
        } catch (const kal::ValueError& error) {
            EXPECT_FALSE(c.type_error);
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

TEST(polygon_holes, point_in_polygon_follows_the_even_odd_rule) {
    const ph::Ring square = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    EXPECT_TRUE(ph::point_in_polygon_xy({1, 1}, square));
    EXPECT_FALSE(ph::point_in_polygon_xy({5, 1}, square));
    // An empty ring has no edges to cross, so no point lies inside it.
    EXPECT_FALSE(ph::point_in_polygon_xy({1, 1}, {}));
    ph::Ring closed = square;
    // The repeated first point adds an edge of zero length, which must not change the answer.
    closed.push_back(square.front());
    EXPECT_TRUE(ph::point_in_polygon_xy({3.9, 0.1}, closed));
}
