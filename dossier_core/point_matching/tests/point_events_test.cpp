/*
 * Pins down the shape of point events: a builder writes just the keys its kind has, in a fixed
 * order, and a list of events turned into JSON text and parsed again yields the same text. In an
 * event, idx_baz is a position among the base points and idx_now one among the new points.
 * event_index reads such a position back and answers -1 where there is none.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/value/json.hpp"
#include "dossier_core/dossier_core.hpp"

namespace {

namespace dc = kal::dossier_core;
using kal::Value;

TEST(point_events, kinds_carry_only_their_keys_in_order) {
    const Value match = dc::pair_event(2, 3, {});
    EXPECT_EQ(match.keys(), (std::vector<std::string>{"typ", "idx_baz", "idx_now"}));
    EXPECT_EQ(match["typ"], Value("match"));
    // The same call with a non-empty attribute list makes a "modified" event, and the list keeps
    // the order given.
    const Value modified = dc::pair_event(2, 3, {"x", "spd"});
    EXPECT_EQ(modified.keys(),
              (std::vector<std::string>{"typ", "idx_baz", "idx_now", "zmienione_atrybuty"}));
    EXPECT_EQ(modified["zmienione_atrybuty"], Value::list({Value("x"), Value("spd")}));
    const Value deleted = dc::deleted_event(4);
    EXPECT_EQ(deleted.keys(), (std::vector<std::string>{"typ", "idx_baz"}));
    EXPECT_FALSE(deleted.contains("idx_now"));
    const Value added = dc::new_event(5);
    EXPECT_EQ(added.keys(), (std::vector<std::string>{"typ", "idx_now"}));
    EXPECT_FALSE(added.contains("idx_baz"));
}

TEST(point_events, an_event_list_reads_back_from_json_unchanged) {
    const Value events =
        Value::list({dc::pair_event(0, 1, {"stb", "nr_w_operacie"}), dc::pair_event(1, 0, {}),
                     dc::deleted_event(2), dc::new_event(2)});
    const std::string text = kal::json::dumps(events);
    EXPECT_EQ(
        text,
        R"([{"typ": "modified", "idx_baz": 0, "idx_now": 1, "zmienione_atrybuty": ["stb", )"
        R"("nr_w_operacie"]}, {"typ": "match", "idx_baz": 1, "idx_now": 0}, {"typ": "deleted", )"
        R"("idx_baz": 2}, {"typ": "new", "idx_now": 2}])");
    const Value back = kal::json::parse(text);
    EXPECT_EQ(back, events);
    EXPECT_TRUE(back[0]["idx_baz"].is_int()) << "integers stay integers";
    EXPECT_EQ(kal::json::dumps(back), text) << "order of events, keys and names kept";
}

TEST(point_events, event_index_reads_whole_numbers_only) {
    EXPECT_EQ(dc::event_index(dc::new_event(3), "idx_now"), 3);
    EXPECT_EQ(dc::event_index(dc::new_event(3), "idx_baz"), -1);
    // Neither true nor 1.0 passes for an index, though both could be read as 1. The int -2 is
    // refused too, so a negative answer can only mean "no index".
    EXPECT_EQ(dc::event_index(Value::map({{"idx_now", Value(true)}}), "idx_now"), -1);
    EXPECT_EQ(dc::event_index(Value::map({{"idx_now", Value(1.0)}}), "idx_now"), -1);
    EXPECT_EQ(dc::event_index(Value::map({{"idx_now", Value(-2)}}), "idx_now"), -1);
    // A value that is not a map gives -1 instead of throwing.
    EXPECT_EQ(dc::event_index(Value("x"), "idx_now"), -1);
}

} // namespace
