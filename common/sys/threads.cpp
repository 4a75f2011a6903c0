/*
 * Hands item indexes out to a small pool through one shared atomic counter, with the calling
 * thread as one of the workers. A process-wide tally, raised by start_thread(), counts the threads
 * started.
 */
#include "common/sys/threads.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <vector>

namespace kal::threads {

namespace {

std::atomic<std::size_t> g_started{0};

} // namespace

std::size_t hardware_threads() noexcept {
    // hardware_concurrency() may return 0 when the number is unknown.
    return std::max(1u, std::thread::hardware_concurrency());
}

std::size_t usable_threads(std::size_t asked) noexcept {
    return std::min(hardware_threads(), std::max<std::size_t>(asked, 1));
}

namespace detail {
void count_started() noexcept { g_started.fetch_add(1, std::memory_order_relaxed); }
} // namespace detail

std::size_t threads_started() noexcept { return g_started.load(std::memory_order_relaxed); }

void parallel_for(std::size_t count, std::size_t max_threads,
                  const std::function<void(std::size_t)>& work) {
    const std::size_t threads = std::min(usable_threads(max_threads), count);
    if (threads <= 1) {
        for (std::size_t i = 0; i < count; ++i) {
            work(i);
        }
        return;
    }
    // Each fetch_add() gives an index to one worker only. The workers hold references to this
    // local, so they must be joined before the function returns.
    std::atomic<std::size_t> next{0};
    const auto run = [&] {
        for (std::size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
            work(i);
        }
    };
    std::vector<std::thread> pool;
    // Reserved first, so that push_back() has no reallocation that could throw while it holds a
    // running thread.
    pool.reserve(threads - 1);
    try {
        for (std::size_t t = 1; t < threads; ++t) {
            pool.push_back(start_thread(run));
        }
    } catch (const std::exception&) {
        // Fewer threads than asked: the ones there, and this one, do the rest.
    }
    run();
    for (auto& thread : pool) {
        thread.join();
    }
}

} // namespace kal::threads
