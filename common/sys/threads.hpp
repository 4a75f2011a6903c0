#pragma once

// Work shared out over a few threads, only where the caller asks for it.
// Every deliverable runs on its caller's thread unless that caller has set a
// thread count above 1 (the host's modules may not be safe to call from
// another thread); a count of 1 (or 0) runs everything here and starts no
// thread at all.  Every thread the deliverables start goes through this
// header, so that the count of threads started can be checked.

#include <cstddef>
#include <functional>
#include <thread>
#include <utility>

namespace kal::threads {

/// Runs work(0) ... work(count - 1), each once and in no set order, on this
/// thread and on up to `max_threads - 1` more: never more threads than the
/// machine has cores or than there are items, and fewer when the system
/// refuses one.  With `max_threads` 0 or 1 (or one item) every call runs on
/// this thread, in order, and no thread is started.  Returns when every call
/// has returned.  `work` must not throw.
void parallel_for(std::size_t count, std::size_t max_threads,
                  const std::function<void(std::size_t)>& work);

/// The threads a count of `asked` gives on this machine: at least 1, at
/// most the machine's cores.
std::size_t usable_threads(std::size_t asked) noexcept;

/// The number of the machine's cores (at least 1).
std::size_t hardware_threads() noexcept;

namespace detail {
void count_started() noexcept;
} // namespace detail

/// Starts `work` on a new thread and counts it; throws std::system_error
/// when the system refuses one.  `work` must not throw.
template <class Work> std::thread start_thread(Work&& work) {
    std::thread thread(std::forward<Work>(work));
    detail::count_started();
    return thread;
}

/// How many threads start_thread() and parallel_for() have started in this
/// process.
std::size_t threads_started() noexcept;

} // namespace kal::threads
