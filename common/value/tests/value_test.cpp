/*
 * Checks Value and its containers ValueMap, ValueList and ValueSet: the kind each constructor
 * picks, typed access, indexing, the order that maps and sets keep, and how storage is shared. A
 * copy shares its payload with the original until one of them changes, so many tests change one
 * value and then read the others; payload_address shows whether two values still share. Map tests
 * run at several sizes because the way a key is found depends on the size. Contents are often
 * compared through py_repr, which shows kind and order at once.
 */
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/value/py.hpp"
#include "common/value/tests/error_text.hpp"
#include "common/value/value.hpp"

namespace {

using kal::Value;
using kal::ValueKind;
using kal::ValueMap;
using kal::testing::what_of;

// Reads the keys through the map's iterator and not through keys(), so the tests that use it also
// check that iteration keeps insertion order and passes over erased entries.
std::vector<std::string> keys_of(const ValueMap& map) {
    std::vector<std::string> out;
    for (const auto& [key, value] : map) {
        out.push_back(key);
    }
    return out;
}

// A const char* converts implicitly to bool, so the rows for a literal and a null C string make
// sure that neither ends up as a Bool: the first is a Str, the second None. The integer widths
// tried here all become Int, and float and double both become Float.
TEST(value, constructors_choose_the_python_kind) {
    const struct {
        Value value;
        ValueKind kind;
        const char* note;
    } cases[] = {
        {Value(), ValueKind::None, "default"},
        {Value(nullptr), ValueKind::None, "nullptr"},
        {Value(static_cast<const char*>(nullptr)), ValueKind::None, "null C string"},
        {Value(true), ValueKind::Bool, "bool"},
        {Value(7), ValueKind::Int, "int"},
        {Value(7U), ValueKind::Int, "unsigned"},
        {Value(std::int64_t{7}), ValueKind::Int, "int64"},
        {Value(static_cast<short>(7)), ValueKind::Int, "short"},
        {Value(7.0), ValueKind::Float, "double"},
        {Value(7.0F), ValueKind::Float, "float"},
        {Value("x"), ValueKind::Str, "literal"},
        {Value(std::string("x")), ValueKind::Str, "std::string"},
        {Value(std::string_view("x")), ValueKind::Str, "string_view"},
        {Value(kal::Date{2024, 1, 5}), ValueKind::Date, "date"},
        {Value(kal::DateTime{2024, 1, 5, 10}), ValueKind::DateTime, "datetime"},
        {Value::list(), ValueKind::List, "list"},
        {Value::tuple({1}), ValueKind::Tuple, "tuple"},
        {Value::set({1}), ValueKind::Set, "set"},
        {Value::map(), ValueKind::Map, "map"},
        {Value(ValueMap{{"a", 1}}), ValueKind::Map, "ValueMap"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(c.value.kind(), c.kind);
    }
    // An unsigned value that fits int64 keeps its value and can be read through as_int.
    EXPECT_EQ(Value(std::uint64_t{1} << 62).as_int(), std::int64_t{1} << 62);
}

TEST(value, an_int_beyond_int64_is_an_int_that_int64_accessors_refuse) {
    // The highest int64 arrives as an unsigned 64-bit number; its size and not its C++ type
    // decides whether it is big.
    const Value at_max(std::uint64_t{std::numeric_limits<std::int64_t>::max()});
    EXPECT_FALSE(at_max.is_big_int());
    const Value big(std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(big.kind(), ValueKind::Int);
    EXPECT_TRUE(big.is_int());
    EXPECT_TRUE(big.is_number());
    EXPECT_TRUE(big.is_big_int());
    EXPECT_EQ(kal::py::py_str(big), "18446744073709551615");
    EXPECT_EQ(big.as_big_int().to_string(), "18446744073709551615");
    // as_int throws instead of wrapping around, which would turn this value into -1.
    EXPECT_EQ(what_of<kal::OverflowError>([&] { big.as_int(); }),
              "Python int too large to convert to C long");
    // 2^64 - 1 needs 64 significant bits and a double has 53, so as_float rounds to the nearest
    // double, 2^64. Only as_int and as_big_int keep an int exact.
    EXPECT_EQ(big.as_float(), 18446744073709551616.0);
    // A BigInt that fits is kept as int64, at both ends of the range.
    for (const std::int64_t n : {std::numeric_limits<std::int64_t>::max(),
                                 std::numeric_limits<std::int64_t>::min(), std::int64_t{0}}) {
        const Value small{kal::BigInt(n)};
        EXPECT_FALSE(small.is_big_int()) << n;
        EXPECT_EQ(small.as_int(), n);
    }
    // An int that fits has no payload at all, so its address is null, while a big one does have a
    // payload.
    EXPECT_EQ(Value(kal::BigInt(7)).payload_address(), nullptr);
    EXPECT_NE(big.payload_address(), nullptr);
    // as_big_int also takes a small int and a bool, so code that works on big ints needs no
    // separate case for them. A text is refused, even one made of digits.
    EXPECT_EQ(Value(kal::BigInt(2)).as_big_int().to_string(), "2");
    EXPECT_EQ(Value(true).as_big_int().to_string(), "1");
    EXPECT_THROW(Value("1").as_big_int(), kal::TypeError);
}

// Typed access only widens: a bool reads as int and an int as float. The text "1" is not parsed
// and the int 1 does not pass as a bool; conversions of that sort belong to kal::py. The messages
// use Python's names for the kinds, such as NoneType and dict.
TEST(value, typed_access_raises_type_error_on_another_kind) {
    EXPECT_EQ(Value(true).as_int(), 1);
    EXPECT_EQ(Value(3).as_float(), 3.0);
    EXPECT_EQ(Value("ab").as_str(), "ab");
    EXPECT_EQ(what_of<kal::TypeError>([] { Value("1").as_int(); }), "expected int, got str");
    EXPECT_EQ(what_of<kal::TypeError>([] { Value(1).as_bool(); }), "expected bool, got int");
    EXPECT_EQ(what_of<kal::TypeError>([] { Value().as_str(); }), "expected str, got NoneType");
    EXPECT_EQ(what_of<kal::TypeError>([] { Value::list().find("a"); }), "expected dict, got list");
    EXPECT_EQ(what_of<kal::TypeError>([] { Value(1).size(); }),
              "object of type 'int' has no len()");
}

TEST(value, sequences_index_and_measure_like_python) {
    Value list = Value::list({1, "a"});
    list.push_back(2.5);
    EXPECT_EQ(list.size(), 3U);
    EXPECT_EQ(list[1], Value("a"));
    EXPECT_EQ(list.at(2).as_float(), 2.5);
    EXPECT_EQ(what_of<kal::IndexError>([&] { list.at(3); }), "list index out of range");
    // A negative index counts from the end. With three elements -1 is index 2 and -3 is index 0,
    // while -4 falls before the start and raises.
    EXPECT_EQ(list[-1], Value(2.5));
    EXPECT_EQ(list[-3], Value(1));
    EXPECT_EQ(what_of<kal::IndexError>([&] { list[-4]; }), "list index out of range");
    const Value tuple = Value::tuple({1});
    // The message names the kind, so a tuple does not report a list index.
    EXPECT_EQ(what_of<kal::IndexError>([&] { tuple.at(1); }), "tuple index out of range");
    // A tuple refuses push_back with the error that Python gives for a missing append.
    EXPECT_EQ(what_of<kal::AttributeError>([&] { Value::tuple().push_back(1); }),
              "'tuple' object has no attribute 'append'");

    std::vector<std::string> seen;
    for (const Value& item : list) {
        seen.push_back(kal::py::py_repr(item));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"1", "'a'", "2.5"}));
    // includes compares with Python equality, so 1.0 finds the int 1, but the text "1" does not.
    EXPECT_TRUE(list.includes(Value(1.0)));
    EXPECT_FALSE(list.includes(Value("1")));
    // len() of a text counts code points.
    EXPECT_EQ(Value("\xC4\x85"
                    "b")
                  .size(),
              2U);
}

TEST(value, map_keeps_insertion_order_and_replacement_position) {
    // The repeated "b" keeps its first place and takes the later value, 3, as it would in a Python
    // dict.
    Value map = Value::map({{"b", 1}, {"a", 2}, {"b", 3}});
    // A repeated key in the initializer keeps its first place and the later value.
    EXPECT_EQ(map.keys(), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(map["b"].as_int(), 3);

    map.set("c", 4);
    map.set("a", 20); // replacing keeps the position
    EXPECT_EQ(map.keys(), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_TRUE(map.erase("b"));
    // The return value says whether the key was there, so the second call gives false.
    EXPECT_FALSE(map.erase("b"));
    map.set("b", 5); // back after removal: at the end
    EXPECT_EQ(map.keys(), (std::vector<std::string>{"a", "c", "b"}));

    EXPECT_EQ(map.get_or("a").as_int(), 20);
    EXPECT_EQ(map.get_or("zz", "fallback"), Value("fallback"));
    // Without a fallback a missing key gives None, which looks the same as a key stored with None;
    // find tells the two apart by returning a null pointer.
    EXPECT_TRUE(map.get_or("zz").is_none());
    EXPECT_EQ(map.find("zz"), nullptr);
    EXPECT_TRUE(map.contains("c"));
    EXPECT_TRUE(map.includes(Value("c")));
    // For a map includes asks about keys. Keys are texts, so a number is simply not found and
    // raises nothing.
    EXPECT_FALSE(map.includes(Value(1)));
    // Reading a missing key with [] raises and does not insert it, unlike std::map. The message is
    // the repr of the key, which puts "it's" in double quotes.
    EXPECT_EQ(what_of<kal::KeyError>([&] { map["it's"]; }), "\"it's\"");

    // setdefault returns a reference to the value inside the map, so the push_back changes the
    // stored list. The second call finds the key and ignores its argument 0.
    Value& stored = map.setdefault("d", Value::list());
    stored.push_back(1);
    EXPECT_EQ(map.setdefault("d", 0), Value::list({1}));
    EXPECT_EQ(map.size(), 4U);
}

// Many insertions, replacements and removals, with the index and the
// compaction at work, against a plain vector of pairs.
TEST(value, large_map_matches_a_reference_through_churn) {
    ValueMap map;
    std::vector<std::pair<std::string, int>> reference;
    // Does what ValueMap::set has to do, in the plainest way: an existing key keeps its place and
    // gets the new value, a new key goes to the end.
    const auto reference_set = [&](const std::string& key, int value) {
        for (auto& entry : reference) {
            if (entry.first == key) {
                entry.second = value;
                return;
            }
        }
        reference.emplace_back(key, value);
    };
    const auto reference_erase = [&](const std::string& key) {
        for (auto it = reference.begin(); it != reference.end(); ++it) {
            if (it->first == key) {
                reference.erase(it);
                return true;
            }
        }
        return false;
    };
    for (int round = 0; round < 2000; ++round) {
        // The numbers stay below 300, so 2000 rounds come back to the same keys: rounds 0 and 300
        // both give k0, and the second set replaces the value of the first.
        const std::string key = "k" + std::to_string((round * 7919) % 300);
        if (round % 3 == 2) {
            EXPECT_EQ(map.erase(key), reference_erase(key)) << key;
        } else {
            map.set(key, round);
            reference_set(key, round);
        }
    }
    // The sizes must match first, since the loop below walks only the reference and would not
    // notice extra keys in the map.
    ASSERT_EQ(map.size(), reference.size());
    std::vector<std::string> expected_keys;
    for (const auto& [key, value] : reference) {
        expected_keys.push_back(key);
        const Value* found = map.find(key);
        ASSERT_NE(found, nullptr) << key;
        EXPECT_EQ(found->as_int(), value) << key;
    }
    // The reference is in insertion order, so this compares the order as well as the keys.
    EXPECT_EQ(keys_of(map), expected_keys);
    EXPECT_EQ(map.find("k-absent"), nullptr);
    // Emptying and refilling leaves no trace of the old slots.
    for (const auto& key : expected_keys) {
        // The loop runs over a separate list of keys, because erasing from the map while iterating
        // over it would change what is being walked.
        map.erase(key);
    }
    EXPECT_TRUE(map.empty());
    map.set("z", 1);
    EXPECT_EQ(keys_of(map), (std::vector<std::string>{"z"}));
}

TEST(value, copies_of_an_indexed_map_keep_their_own_keys) {
    // Large enough to be indexed; the copies then change keys differently.
    ValueMap original;
    for (int i = 0; i < 40; ++i) {
        original.set("key" + std::to_string(i), i);
    }
    // Both copies are taken before anything changes. If an index pointed into another map's keys,
    // a later change in one map would make a lookup in another miss or find the wrong entry.
    ValueMap grown = original;
    ValueMap shrunk = original;
    for (int i = 40; i < 80; ++i) {
        grown.set("key" + std::to_string(i), i);
    }
    for (int i = 0; i < 30; ++i) {
        EXPECT_TRUE(shrunk.erase("key" + std::to_string(i)));
    }
    shrunk.set("key0", -1); // back at the end

    ASSERT_EQ(original.size(), 40U);
    ASSERT_EQ(grown.size(), 80U);
    // 40 keys less 30 removed, plus key0 put back, leaves 11.
    ASSERT_EQ(shrunk.size(), 11U);
    for (int i = 0; i < 80; ++i) {
        SCOPED_TRACE(i);
        const std::string key = "key" + std::to_string(i);
        const Value* in_original = original.find(key);
        const Value* in_shrunk = shrunk.find(key);
        ASSERT_EQ(in_original != nullptr, i < 40);
        ASSERT_NE(grown.find(key), nullptr);
        EXPECT_EQ(grown.find(key)->as_int(), i);
        // shrunk holds key0, which came back, and key30 to key39, which were never removed.
        ASSERT_EQ(in_shrunk != nullptr, i == 0 || (i >= 30 && i < 40));
        if (in_original != nullptr) {
            EXPECT_EQ(in_original->as_int(), i);
        }
        if (in_shrunk != nullptr) {
            EXPECT_EQ(in_shrunk->as_int(), i == 0 ? -1 : i);
        }
    }
    // Removing key0 and setting it again moved it to the end in the copy, while the original still
    // has it first.
    EXPECT_EQ(keys_of(shrunk).back(), "key0");
    EXPECT_EQ(keys_of(original).front(), "key0");
}

TEST(value, mid_sized_maps_find_keys_through_removal_and_reinsertion) {
    // Sizes around the point where a map stops searching without hashes and
    // where it starts to keep an index.
    for (const int size : {8, 9, 20, 32, 33}) {
        SCOPED_TRACE(size);
        ValueMap map;
        for (int i = 0; i < size; ++i) {
            map.set("field_" + std::to_string(i), i);
        }
        // A key near the front is removed, so the entries behind it must still be found, whether
        // by a plain search or through the index.
        ASSERT_TRUE(map.erase("field_1"));
        EXPECT_EQ(map.find("field_1"), nullptr);
        map.set("field_1", 100);
        map.set("field_" + std::to_string(size - 1), -5); // replaced in place
        EXPECT_EQ(map.size(), static_cast<std::size_t>(size));
        for (int i = 0; i < size; ++i) {
            SCOPED_TRACE(i);
            const Value* found = map.find("field_" + std::to_string(i));
            ASSERT_NE(found, nullptr);
            // field_1 came back with 100, the last field was replaced by -5, and the others still
            // hold their own number.
            EXPECT_EQ(found->as_int(), i == 1 ? 100 : i == size - 1 ? -5 : i);
        }
        EXPECT_EQ(map.find("field_" + std::to_string(size)), nullptr);
        const std::vector<std::string> keys = keys_of(map);
        EXPECT_EQ(keys.back(), "field_1");
        // With size 8 the order is field_0, field_2 to field_7, field_1, so field_7 is at index 6,
        // which is size - 2. Replacing its value did not move it behind field_1.
        EXPECT_EQ(keys[static_cast<std::size_t>(size) - 2], "field_" + std::to_string(size - 1));
    }
}

TEST(value, equal_short_texts_made_one_after_another_are_one_text) {
    // Up to 32 bytes a text shares the payload of the last equal one made;
    // past that each has its own.  Either way the values are equal texts.
    const struct {
        std::size_t length;
        // Whether texts of this length, made directly one after another, are expected to use one
        // payload.
        bool shared;
    } cases[] = {{1, true}, {15, true}, {16, true}, {32, true}, {33, false}, {200, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const std::string text(c.length, 'w');
        // The three are made with nothing in between, since a text is shared only with the last
        // equal one made. They come from a std::string, a string_view and a C string, so each way
        // of making a text has to follow the rule.
        const Value first(text);
        const Value second(std::string_view{text});
        const Value third(text.c_str());
        // as_str returns a reference to the stored string, so equal addresses mean one shared
        // payload and not just equal content.
        EXPECT_EQ(&first.as_str() == &second.as_str(), c.shared);
        EXPECT_EQ(&first.as_str() == &third.as_str(), c.shared);
        EXPECT_EQ(second.as_str(), text);
        EXPECT_EQ(third.as_str(), text);
    }
    // Another text in between, and texts made on other threads, change
    // nothing for the ones already made.
    const Value before("istniejący");
    std::vector<std::thread> threads;
    // The outer vector has its full size before the threads start and each thread appends only to
    // its own inner vector, so no lock is needed.
    std::vector<std::vector<Value>> made(4);
    for (std::size_t t = 0; t < made.size(); ++t) {
        // t is captured by value because the loop changes it while the threads are running.
        threads.emplace_back([t, &made] {
            for (int i = 0; i < 2000; ++i) {
                // Seven texts repeated over and over on four threads at once make the threads
                // compete for equal texts, if anything is shared between them.
                made[t].emplace_back("kod-" + std::to_string(i % 7));
            }
        });
    }
    for (auto& thread : threads) {
        // The vectors may be read only after every thread has ended.
        thread.join();
    }
    const Value after("istniejący");
    EXPECT_EQ(before, after);
    for (const auto& values : made) {
        for (std::size_t i = 0; i < values.size(); ++i) {
            EXPECT_EQ(values[i].as_str(), "kod-" + std::to_string(i % 7));
        }
    }
}

TEST(value, empty_values_made_apart_change_apart) {
    // Fresh empty values may share storage; a change to one reaches no other.
    struct Case {
        const char* name;
        Value (*make)();
        void (*change)(Value&);
        const char* changed_repr;
    };
    const Case cases[] = {
        {"map", [] { return Value::map(); }, [](Value& v) { v.set("a", 1); }, "{'a': 1}"},
        {"list", [] { return Value::list(); }, [](Value& v) { v.push_back(1); }, "[1]"},
        {"list from an empty vector", [] { return Value::list(kal::ValueList{}); },
         [](Value& v) { v.push_back(2); }, "[2]"},
        {"tuple", [] { return Value::tuple(); },
         [](Value& v) { v.mutable_elements().push_back(Value(3)); }, "(3,)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Value first = c.make();
        Value second = c.make();
        // Made before the change and never changed, so it shows whether a write reached storage
        // that other empty values use.
        const Value untouched = c.make();
        c.change(first);
        EXPECT_EQ(kal::py::py_repr(first), c.changed_repr);
        EXPECT_TRUE(second.empty());
        EXPECT_TRUE(untouched.empty());
        // A value made after the change must be empty too, or the change was written into the
        // common empty storage.
        EXPECT_TRUE(c.make().empty());
        // The second change has to start from empty again; a leak from the first would show here
        // as two items. The first value must not grow either.
        c.change(second);
        EXPECT_EQ(kal::py::py_repr(second), c.changed_repr);
        EXPECT_EQ(kal::py::py_repr(first), c.changed_repr);
        EXPECT_TRUE(untouched.empty());
    }
    // Empty texts made every way are empty texts.
    for (const Value& text : {Value(""), Value(std::string()), Value(std::string_view())}) {
        ASSERT_TRUE(text.is_str());
        EXPECT_EQ(text.as_str(), "");
        // An empty text equals any other, whether it came from a literal, a std::string or a
        // string_view without data.
        EXPECT_EQ(text, Value(""));
    }
}

TEST(value, moved_from_map_is_empty) {
    ValueMap source{{"a", 1}, {"b", 2}};
    ValueMap target(std::move(source));
    EXPECT_EQ(target.size(), 2U);
    // The standard library promises only some valid state after a move; ValueMap promises an empty
    // map, which can be filled again as the next line does.
    EXPECT_TRUE(source.empty()); // NOLINT(bugprone-use-after-move)
    source.set("c", 3);
    EXPECT_EQ(keys_of(source), (std::vector<std::string>{"c"}));
    // Assigning a copy replaces the target's former keys a and b and does not merge the two maps.
    target = source;
    EXPECT_EQ(keys_of(target), (std::vector<std::string>{"c"}));
}

TEST(value, map_equality_ignores_order) {
    ValueMap a{{"x", 1}, {"y", 2}};
    // The order is reversed, and 2.0 and true stand for 2 and 1, so values compare by Python
    // equality as well.
    ValueMap b{{"y", 2.0}, {"x", true}};
    EXPECT_TRUE(a == b);
    // A key whose value is None still counts as a key, so the maps now differ.
    b.set("z", Value());
    EXPECT_FALSE(a == b);
    // pop returns the removed value in an optional. That keeps a stored None, a filled optional,
    // apart from a missing key, an empty one.
    EXPECT_EQ(b.pop("z"), std::optional<Value>(Value()));
    EXPECT_EQ(b.pop("z"), std::nullopt);
    EXPECT_TRUE(a == b);
}

TEST(value, copies_never_share_mutations) {
    Value original = Value::map({{"name", "a"}, {"rows", Value::list({1, 2})}});
    Value copy = original;
    EXPECT_EQ(copy.payload_address(), original.payload_address()); // shared until changed

    copy.set("name", "b");
    // The list under "rows" is shared as well, so after the outer map has its own storage the
    // inner list must get its own before it grows. Separating the outer map alone would let the 3
    // reach the original.
    copy.mutable_map().find("rows")->push_back(3);
    EXPECT_NE(copy.payload_address(), original.payload_address());
    EXPECT_EQ(original["name"], Value("a"));
    EXPECT_EQ(original["rows"], Value::list({1, 2}));
    EXPECT_EQ(copy["rows"], Value::list({1, 2, 3}));

    // A nested container changed through a copy of its parent.
    Value second = original;
    // find_mutable separates the map and at_mutable the list inside it, so each level on the way
    // to the changed element becomes the copy's own.
    second.find_mutable("rows")->at_mutable(0) = "changed";
    EXPECT_EQ(original["rows"][0], Value(1));
    EXPECT_EQ(second["rows"][0], Value("changed"));

    Value list = Value::list({1});
    const Value before = list;
    // Mutable access must separate the storage before it hands out the reference, because the
    // value cannot see what is done through it later.
    list.mutable_elements().clear();
    EXPECT_EQ(before.size(), 1U);
    EXPECT_TRUE(list.empty());

    Value set = Value::set({1});
    const Value set_before = set;
    EXPECT_TRUE(set.add(2));
    EXPECT_EQ(set_before.size(), 1U);
    // Reading does not detach.
    const Value reader = original;
    // find on a const value only reads, so reader and original still share one payload at the end.
    EXPECT_NE(reader.find("rows"), nullptr);
    EXPECT_FALSE(second.erase("absent"));
    EXPECT_EQ(reader.payload_address(), original.payload_address());
}

TEST(value, assigning_a_part_of_itself_keeps_the_part) {
    Value node = Value::map({{"child", Value::map({{"leaf", Value::list({7})}})}});
    // The right side lives inside the payload that the assignment lets go. The part has to be
    // taken over before the old map is released, or it would be read after it was freed.
    node = node["child"];
    EXPECT_EQ(node.keys(), (std::vector<std::string>{"leaf"}));
    // The same across two levels: the 7 sits in a list inside the map that node gives up.
    node = node["leaf"][0];
    EXPECT_EQ(node, Value(7));

    Value list = Value::list({"only"});
    // Here the part is moved out of its own container instead of copied, which needs the same
    // order.
    list = std::move(list.mutable_elements()[0]);
    EXPECT_EQ(list, Value("only"));

    Value moved = Value::list({1});
    const Value target = std::move(moved);
    EXPECT_TRUE(moved.is_none()); // NOLINT(bugprone-use-after-move): a moved-from value is None
    EXPECT_EQ(target, Value::list({1}));
}

TEST(value, set_is_ordered_and_unique_by_python_equality) {
    // 1, 1.0 and True are equal, so only the first stays and the set shows the int 1. The text "1"
    // is a different value, which with 2 makes three elements.
    Value set = Value::set({1, 1.0, true, "1", 2});
    EXPECT_EQ(set.size(), 3U);
    EXPECT_EQ(kal::py::py_repr(set), "{1, '1', 2}");
    EXPECT_FALSE(set.add(2.0));
    EXPECT_TRUE(set.includes(Value(true)));
    // An element must be hashable, so a list is refused with the same error that py_hash gives.
    EXPECT_EQ(what_of<kal::TypeError>([&] { set.add(Value::list()); }), "unhashable type: 'list'");

    kal::ValueSet large;
    for (int i = 0; i < 100; ++i) {
        EXPECT_TRUE(large.add(Value(i)));
    }
    // The larger set must also find an equal number of another type: 50.0 is the int 50 that is
    // already there.
    EXPECT_FALSE(large.add(Value(50.0)));
    EXPECT_TRUE(large.contains(Value(99)));
    // Removing the first element shifts the ones behind it in the order. 1 must still be found and
    // is now at the front.
    EXPECT_TRUE(large.erase(Value(0)));
    EXPECT_FALSE(large.contains(Value(0)));
    EXPECT_TRUE(large.contains(Value(1)));
    EXPECT_EQ(large.elements().front(), Value(1));
    EXPECT_EQ(large.size(), 99U);
}

TEST(value, hash_functor_serves_standard_containers) {
    // The standard container needs ValueHash and operator== to agree: the hash picks the bucket
    // and equality decides within it. So 1 and 1.0 become one entry, as do the two tuples, and
    // with the text "1" three remain.
    std::unordered_set<Value, kal::ValueHash> seen;
    seen.insert(Value(1));
    seen.insert(Value(1.0));
    seen.insert(Value("1"));
    seen.insert(Value::tuple({1, "a"}));
    seen.insert(Value::tuple({1.0, "a"}));
    EXPECT_EQ(seen.size(), 3U);
}

TEST(value, opaque_values_return_their_object_by_tag) {
    auto object = std::make_shared<std::string>("details");
    const Value value = Value::opaque("EgibDetails", object);
    ASSERT_NE(value.opaque_as<std::string>("EgibDetails"), nullptr);
    EXPECT_EQ(*value.opaque_as<std::string>("EgibDetails"), "details");
    // A different tag gives a null pointer and not an error, so a caller can ask whether a value
    // is of its type. A value that is not opaque answers the same way.
    EXPECT_EQ(value.opaque_as<std::string>("Other"), nullptr);
    EXPECT_EQ(Value(1).opaque_as<std::string>("EgibDetails"), nullptr);
    // An opaque value is true whatever its object holds.
    EXPECT_TRUE(kal::py::truthy(value));
}

} // namespace
