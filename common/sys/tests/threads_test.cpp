#include "common/sys/threads.hpp"

#include <atomic>
#include <cstddef>
#include <vector>

#include <gtest/gtest.h>

namespace kal::threads {
namespace {

TEST(threads, every_item_runs_exactly_once_whatever_the_thread_count) {
    const struct {
        std::size_t count;
        std::size_t max_threads;
    } cases[] = {{0, 4}, {1, 4}, {7, 1}, {7, 0}, {1000, 3}, {1000, 64}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " items, " << c.max_threads << " threads");
        std::vector<std::atomic<int>> runs(c.count);
        parallel_for(c.count, c.max_threads, [&](std::size_t i) { runs[i].fetch_add(1); });
        for (std::size_t i = 0; i < c.count; ++i) {
            EXPECT_EQ(runs[i].load(), 1) << i;
        }
    }
}

} // namespace
} // namespace kal::threads
