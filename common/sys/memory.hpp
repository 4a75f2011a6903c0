#pragma once

// The process's freed memory handed back to the system.

namespace kal::sys {

/// Hands back to the system the memory freed so far that the allocator
/// keeps for reuse (glibc keeps the pages of freed small blocks resident).
/// For a program that has just freed a large structure of small blocks and
/// goes on to ask for large ones, which get mappings of their own: without
/// it both count towards the process's resident peak together.  Does
/// nothing where the allocator offers no such call.
void hand_back_freed_memory() noexcept;

} // namespace kal::sys
