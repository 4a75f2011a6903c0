// The reach of a divided parcel's cover, pinned at its edge.

#include <string>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/value/json.hpp"
#include "dossier_core/point_matching/point_matching.hpp"

namespace {

namespace detail = kal::dossier_core::detail;
using kal::Value;
using kal::json::parse;

/// Old parcel 5, the square (0,0)-(10,10), became 5/1; the new point at
/// (`x`, 5), listed for 5/1 and on its boundary, joins 5 or not.
bool joins_divided_parcel(const char* x) {
    // This base point has no event in the list below, which holds just the new point at position
    // 0.
    const Value base_points = parse(R"([{"x": "0", "y": "0"}])");
    const Value new_points =
        parse(std::string(R"([{"nr_w_operacie": "W", "x": ")") + x + R"(", "y": "5"}])");
    const Value events = parse(R"([{"typ": "new", "idx_now": 0}])");
    kal::console::ConsoleCapture quiet;
    const detail::MappingEventIndex index =
        detail::index_mapping_events(events, base_points, new_points);
    detail::ParcelSplitContext context;
    // The context keeps pointers to index and to both point lists, so these locals must live until
    // parcel_events has returned.
    context.index = &index;
    context.base_points = &base_points;
    context.new_points = &new_points;
    context.point_parcels = detail::read_point_parcels(parse(R"({"0": ["5/1"]})"));
    // Here x is spliced in as a bare JSON number, but as a quoted string in the point list, so
    // each case text must be a valid JSON number.
    context.boundary_orders =
        detail::read_boundary_orders(parse(std::string(R"({"5/1": [[)") + x + R"(, 5.0]]})"));
    context.tryb_podzialu = true;
    context.relacje = parse(R"({"5": ["5/1"]})");
    const Value stored =
        parse(R"([{"x": 0, "y": 0}, {"x": 10, "y": 0}, {"x": 10, "y": 10}, {"x": 0, "y": 10}])");
    const Value out =
        detail::parcel_events(Value("5"), detail::parcel_base_points(stored, Value("5")), context);
    // Events of other kinds, such as those for the square's corners, do not count as joining.
    for (const Value& event : out.elements()) {
        if (event["typ"] == Value("new")) {
            return true;
        }
    }
    return false;
}

TEST(divided_parcel_cover, a_new_point_joins_up_to_five_centimetres_outside_the_old_edge) {
    struct Case {
        const char* x;
        bool joins;
    };
    // At y = 5 the distance outside is -x on the left and x - 10 on the right. Exactly 0.05 still
    // joins, so the limit is inclusive. On the right, 10.0499 and 10.0501 bracket the limit; in
    // doubles 10.05 - 10 comes out slightly above 0.05.
    for (const Case& c : {Case{"-0.0499", true}, Case{"-0.05", true}, Case{"-0.0501", false},
                          Case{"5", true}, Case{"10.0499", true}, Case{"10.0501", false}}) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(joins_divided_parcel(c.x), c.joins);
    }
}

} // namespace
