#pragma once

// Keeping what a command made until the process ends.

#include <utility>
#include <vector>

namespace kal::tools {

/// Keeps `thing` until the process ends.  A command that is its last user
/// lets the system take the memory back whole at the exit, where freeing a
/// county's records or entities one by one would take longer than many of
/// the steps before it.
template <typename T> void keep_until_exit(T thing) {
    // Never destroyed, on purpose; reachable, so no leak.
    static auto* const kept = new std::vector<T>();
    kept->push_back(std::move(thing));
}

} // namespace kal::tools
