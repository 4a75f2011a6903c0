/*
 * Returns freed heap memory to the system and reads how much memory is available; the parsing is
 * kept apart from reading /proc/meminfo, so it works on any text.
 */
#include "common/sys/memory.hpp"

// A header of the C library first: it says which library this is.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kal::sys {

void hand_back_freed_memory() noexcept {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

std::optional<std::uint64_t> available_memory_in(std::string_view meminfo) {
    constexpr std::string_view key = "MemAvailable:";
    std::size_t at = 0;
    while (at < meminfo.size()) {
        std::size_t end = meminfo.find('\n', at);
        if (end == std::string_view::npos) {
            end = meminfo.size();
        }
        std::string_view line = meminfo.substr(at, end - at);
        // For a last line without a line break this lands past the end and stops the loop.
        at = end + 1;
        if (!line.starts_with(key)) {
            continue;
        }
        line.remove_prefix(key.size());
        while (!line.empty() && line.front() == ' ') {
            line.remove_prefix(1);
        }
        std::uint64_t kib = 0;
        std::size_t digits = 0;
        // The bound lets kib reach at most about 10 * 2^50, so the multiplication by 1024 below
        // stays under 2^64; digits left over fail the unit check.
        while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9' &&
               kib < (std::uint64_t{1} << 50)) {
            kib = kib * 10 + static_cast<std::uint64_t>(line[digits] - '0');
            ++digits;
        }
        // "MemAvailable:   2048 kB" gives 2097152; another unit or trailing text gives nothing.
        if (digits == 0 || line.substr(digits) != " kB") {
            return std::nullopt;
        }
        return kib * 1024;
    }
    return std::nullopt;
}

std::optional<std::uint64_t> available_memory() {
    std::ifstream in("/proc/meminfo", std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return available_memory_in(text);
}

} // namespace kal::sys
