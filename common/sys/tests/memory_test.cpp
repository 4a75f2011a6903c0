/*
 * Checks the parser of meminfo text on fixed samples, then the live reading on the machine running
 * the test.
 */
#include <cstdint>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "common/sys/memory.hpp"

namespace kal::sys {
namespace {

TEST(memory, the_available_memory_is_read_from_its_meminfo_line) {
    const struct {
        std::string text;
        // In bytes, the kB figure times 1024; "0 kB" gives 0, while a missing line, missing number
        // or "MB" gives nullopt.
        std::optional<std::uint64_t> bytes;
    } cases[] = {
        {"MemTotal:       24576000 kB\nMemFree:         6000000 kB\n"
         "MemAvailable:   16384000 kB\nBuffers:           1000 kB\n",
         std::uint64_t{16384000} * 1024},
        {"MemAvailable: 0 kB", 0},
        {"MemTotal:       24576000 kB\nMemFree:         6000000 kB\n", std::nullopt},
        {"MemAvailable:   16384000 MB\n", std::nullopt},
        {"MemAvailable:\n", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(available_memory_in(c.text), c.bytes) << c.text;
    }
}

TEST(memory, the_system_tells_its_available_memory) {
    // Outside Linux the call only has to return; either result passes.
    const auto bytes = available_memory();
#if defined(__linux__)
    ASSERT_TRUE(bytes.has_value());
    EXPECT_GT(*bytes, 0u);
#endif
}

} // namespace
} // namespace kal::sys
