/*
 * Checks how parallel_for() shares items out and how many threads it starts. The tests of the
 * thread count read threads_started() before and after a call and compare the two, because the
 * count covers the whole process; that holds only while nothing else in the process starts counted
 * threads.
 */
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/sys/threads.hpp"

namespace kal::threads {
namespace {

TEST(threads, every_item_runs_exactly_once_whatever_the_thread_count) {
    const struct {
        std::size_t count;
        std::size_t max_threads;
    } cases[] = {{0, 4}, {1, 4}, {7, 1}, {7, 0}, {1000, 3}, {1000, 64}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " items, " << c.max_threads << " threads");
        // The items may run on several threads at once, so the tallies are atomic; the vector gets
        // its full size here, as atomics cannot be moved.
        std::vector<std::atomic<int>> runs(c.count);
        parallel_for(c.count, c.max_threads, [&](std::size_t i) { runs[i].fetch_add(1); });
        for (std::size_t i = 0; i < c.count; ++i) {
            EXPECT_EQ(runs[i].load(), 1) << i;
        }
    }
}

TEST(threads, one_thread_runs_every_item_here_in_order_and_starts_none) {
    // 0 and 1 both mean "the caller's thread"; so does any count with one item.
    const struct {
        std::size_t count;
        std::size_t max_threads;
    } cases[] = {{50, 1}, {50, 0}, {1, 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " items, " << c.max_threads << " threads");
        const std::size_t started = threads_started();
        std::vector<std::size_t> order;
        std::vector<std::thread::id> ids;
        parallel_for(c.count, c.max_threads, [&](std::size_t i) {
            order.push_back(i);
            ids.push_back(std::this_thread::get_id());
        });
        EXPECT_EQ(threads_started(), started);
        // Stops the test on a wrong size, since the loop below indexes both vectors up to c.count.
        ASSERT_EQ(order.size(), c.count);
        for (std::size_t i = 0; i < c.count; ++i) {
            EXPECT_EQ(order[i], i);
            EXPECT_EQ(ids[i], std::this_thread::get_id());
        }
    }
}

TEST(threads, more_threads_are_started_only_when_asked_and_the_machine_has_them) {
    const std::size_t started = threads_started();
    parallel_for(8, 4, [](std::size_t) {});
    // The caller works too and is not counted: with four cores or more this is 3, with one core 0.
    const std::size_t expected = usable_threads(4) - 1;
    EXPECT_EQ(threads_started() - started, expected);
    EXPECT_EQ(usable_threads(0), 1u);
    EXPECT_EQ(usable_threads(1), 1u);
    EXPECT_EQ(usable_threads(100000), hardware_threads());
}

TEST(threads, a_started_thread_is_counted_and_runs_elsewhere) {
    const std::size_t started = threads_started();
    std::thread::id ran_on;
    std::thread thread = start_thread([&ran_on] { ran_on = std::this_thread::get_id(); });
    // join() must come before ran_on is read: it makes the other thread's write visible here.
    thread.join();
    EXPECT_EQ(threads_started(), started + 1);
    EXPECT_NE(ran_on, std::this_thread::get_id());
}

} // namespace
} // namespace kal::threads
