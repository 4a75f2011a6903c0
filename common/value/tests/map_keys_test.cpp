// The keys of maps: a name is kept once for the process and shared by the
// entries that have it, up to the bounds of the shared table; beyond them a
// key is the entry's own.  Either way a map behaves the same.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "common/value/json.hpp"
#include "common/value/value.hpp"

namespace {

using kal::Value;
using kal::ValueMap;
using kal::detail::kSharedKeyLength;
using kal::detail::kSharedKeys;
using kal::detail::MapKey;

// Where the map keeps the text of its first key.
const std::string* first_key_text(const ValueMap& map) { return &(*map.begin()).first; }

TEST(map_keys, a_key_up_to_the_length_bound_is_one_text_for_every_map) {
    struct Case {
        std::size_t length;
        bool shared;
    };
    const Case cases[] = {
        {1, true},
        {kSharedKeyLength - 1, true},
        {kSharedKeyLength, true},
        {kSharedKeyLength + 1, false},
        {300, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const std::string key = std::string(c.length - 1, 'k') + "#";
        const ValueMap a{{key, 1}};
        ValueMap b;
        b.set(std::string(key), Value(2));
        EXPECT_EQ(MapKey(key).shared(), c.shared);
        EXPECT_EQ(first_key_text(a) == first_key_text(b), c.shared);
        EXPECT_EQ((*a.begin()).first, key);
        EXPECT_EQ(b.at(key), Value(2));

        // A copy of a map shares a shared key and has its own copy of any other.
        const ValueMap copy = b;
        EXPECT_EQ(first_key_text(copy) == first_key_text(b), c.shared);
        EXPECT_EQ((*copy.begin()).first, key);
    }
}

// Fills the table to its bound and checks what maps do then; empty when all
// holds, else what failed.
std::string check_the_full_table() {
    const std::string early = "najpierw";
    const ValueMap before{{early, 1}};
    std::size_t added = 0;
    std::string last_shared;
    for (std::size_t i = 0;; ++i) {
        std::string key = "fill-" + std::to_string(i);
        if (!MapKey(key).shared()) {
            break;
        }
        last_shared = std::move(key);
        if (++added > kSharedKeys) {
            return "the table took more keys than its bound";
        }
    }
    if (added + 1 < kSharedKeys / 2) {
        return "the table stopped at " + std::to_string(added) + " keys";
    }
    // Keys it holds are still shared, read now without the lock.
    const ValueMap after{{early, 2}, {last_shared, 3}};
    if (first_key_text(after) != first_key_text(before) || !MapKey(last_shared).shared()) {
        return "a key of the full table is no longer shared";
    }
    // A new key is the entry's own, and maps of such keys behave as any.
    if (MapKey("dodany po zapełnieniu").shared()) {
        return "a full table took one key more";
    }
    ValueMap own;
    for (int i = 0; i < 40; ++i) {
        own.set("własny-" + std::to_string(i), Value(i));
    }
    ValueMap copy = own;
    copy.erase("własny-3");
    copy.set("własny-0", Value("nowy"));
    if (own.size() != 40 || copy.size() != 39 || own.at("własny-3") != Value(3) ||
        own.at("własny-0") != Value(0) || copy.at("własny-0") != Value("nowy") ||
        first_key_text(copy) == first_key_text(own)) {
        return "maps of keys of their own do not behave";
    }
    const ValueMap small{{"dodany", 1}, {"najpierw", 2}};
    if (kal::json::dumps(Value(small)) != R"({"dodany": 1, "najpierw": 2})") {
        return "a map of own and shared keys dumps otherwise";
    }
    return {};
}

TEST(map_keys, a_full_table_keeps_its_keys_and_leaves_new_ones_to_the_entries) {
    // In a child process, so that the filled table stays there.
    EXPECT_EXIT(
        {
            const std::string failure = check_the_full_table();
            std::fputs(failure.c_str(), stderr);
            std::exit(failure.empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(map_keys, threads_adding_keys_at_once_share_one_text_per_name) {
    constexpr int kThreads = 8;
    constexpr int kMaps = 300;
    std::vector<std::vector<ValueMap>> maps(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &maps] {
            for (int m = 0; m < kMaps; ++m) {
                ValueMap map;
                map.set("wspólny-" + std::to_string(m % 50), Value(t));
                map.set("wątek-" + std::to_string(t) + "-" + std::to_string(m), Value(m));
                maps[t].push_back(std::move(map));
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (int m = 0; m < kMaps; ++m) {
        for (int t = 0; t < kThreads; ++t) {
            const ValueMap& map = maps[t][m];
            ASSERT_EQ(map.size(), 2U);
            EXPECT_EQ(map.at("wspólny-" + std::to_string(m % 50)), Value(t));
            EXPECT_EQ(map.at("wątek-" + std::to_string(t) + "-" + std::to_string(m)), Value(m));
            EXPECT_EQ(first_key_text(map), first_key_text(maps[0][m]));
        }
    }
}

TEST(map_keys, iteration_hands_out_the_keys_and_the_values_in_place) {
    ValueMap map{{"a", 1}, {"b", 2}, {"c", 3}};
    for (auto&& [key, value] : map) {
        value = Value(key + "!");
    }
    auto it = map.begin();
    it->second = Value("pierwszy");
    EXPECT_EQ(it->first, "a");
    EXPECT_EQ(map.at("a"), Value("pierwszy"));
    EXPECT_EQ(map.at("c"), Value("c!"));

    const ValueMap& view = map;
    static_assert(std::is_same_v<decltype((*view.begin()).second), const Value&>);
    std::vector<std::string> keys;
    std::ranges::transform(view, std::back_inserter(keys),
                           [](const auto& entry) { return entry.first; });
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "c"}));
    const ValueMap same = map;
    EXPECT_TRUE(std::ranges::equal(view, same, [](const auto& x, const auto& y) {
        return x.first == y.first && x.second == y.second;
    }));
    const std::vector<ValueMap::value_type> copied(view.begin(), view.end());
    EXPECT_EQ(copied.back(), (ValueMap::value_type{"c", Value("c!")}));
}

} // namespace
