#pragma once

// The process's freed memory handed back to the system, and the memory the
// system has at hand.

#include <cstdint>
#include <optional>
#include <string_view>

namespace kal::sys {

/// Hands back to the system the memory freed so far that the allocator
/// keeps for reuse (glibc keeps the pages of freed small blocks resident).
/// For a program that has just freed a large structure of small blocks and
/// goes on to ask for large ones, which get mappings of their own: without
/// it both count towards the process's resident peak together.  Does
/// nothing where the allocator offers no such call.
void hand_back_freed_memory() noexcept;

/// The memory the system can give new work without swapping, in bytes:
/// "MemAvailable" of /proc/meminfo.  Nothing where the system does not say.
std::optional<std::uint64_t> available_memory();

/// The "MemAvailable" line of a /proc/meminfo text, in bytes; nothing when
/// the text has no such line in kB.
std::optional<std::uint64_t> available_memory_in(std::string_view meminfo);

} // namespace kal::sys
