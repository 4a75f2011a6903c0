#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dossier_core/dossier_core.hpp"

namespace {

namespace dc = kal::dossier_core;
using kal::Value;
using kal::ValueList;

Value xy(const std::string& x, const std::string& y) {
    return Value::map({{"full_id", Value("")},
                       {"id_punktu", Value("")},
                       {"x", Value(x)},
                       {"y", Value(y)},
                       {"w_gml", Value(false)}});
}

// A coordinate of a pair changes only beyond 0.005 m plus 1e-9 m: a
// difference equal to that bound (the same double) is no change, the next
// double above it is.
TEST(point_bound_and_ties, coordinate_change_bound_is_exclusive) {
    ASSERT_EQ(std::stod("0.0050000010000000004"), dc::POINT_COORDINATE_CHANGE_TOLERANCE);
    struct Case {
        const char* moved;
        const char* typ;
    };
    const Case cases[] = {
        {"0.0050000010000000004", "match"},
        {"-0.0050000010000000004", "match"},
        {"0.005000001000000001", "modified"},
        {"-0.005000001000000001", "modified"},
    };
    const Value base = xy("0", "0");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.moved);
        EXPECT_EQ(dc::detail::porownaj_punkt_wzde(&base, xy(c.moved, "0")).typ, c.typ) << "x";
        EXPECT_EQ(dc::detail::porownaj_punkt_wzde(&base, xy("0", c.moved)).typ, c.typ) << "y";
    }
}

// Equal distances in the coordinate pass go to the bucket probed first:
// dx in -0.01, 0, 0.01 outside, dy in the same order inside.  The offsets are
// binary fractions (3-4-5 triangle of 1/512 m), so the distances are the same
// double, 0.009765625 m, within the 0.01 m tolerance.
TEST(point_bound_and_ties, automatic_ties_follow_dx_then_dy) {
    const Value fresh = Value::list({xy("10", "10")});
    const Value left_up = xy("9.994140625", "10.0078125"); // key (9.99, 10.01): dx -0.01, dy +0.01
    const Value down = xy("10", "9.990234375");            // key (10.0, 9.99): dx 0, dy -0.01
    const Value up = xy("10", "10.009765625");             // key (10.0, 10.01): dx 0, dy +0.01
    struct Case {
        ValueList base;
        std::int64_t winner;
        const char* note;
    };
    const Case cases[] = {
        {{down, left_up}, 1, "the smaller dx wins over a smaller dy and the base order"},
        {{up, down}, 1, "with dx equal the smaller dy wins over the base order"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        const Value events = dc::detail::dopasuj_punkty_automatycznie(Value::list(c.base), fresh);
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0]["idx_baz"], Value(c.winner));
        EXPECT_EQ(events[0]["idx_now"], Value(0));
        EXPECT_EQ(events[1], dc::deleted_event(static_cast<std::size_t>(1 - c.winner)));
    }
}

} // namespace
