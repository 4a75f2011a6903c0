#include "common/sys/threads.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>

namespace kal::threads {

void parallel_for(std::size_t count, std::size_t max_threads,
                  const std::function<void(std::size_t)>& work) {
    const std::size_t hardware = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t threads = std::min({hardware, std::max<std::size_t>(max_threads, 1), count});
    std::atomic<std::size_t> next{0};
    const auto run = [&] {
        for (std::size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
            work(i);
        }
    };
    std::vector<std::thread> pool;
    if (threads > 1) {
        pool.reserve(threads - 1);
        try {
            for (std::size_t t = 1; t < threads; ++t) {
                pool.emplace_back(run);
            }
        } catch (const std::exception&) {
            // Fewer threads than asked: the ones there, and this one, do the rest.
        }
    }
    run();
    for (auto& thread : pool) {
        thread.join();
    }
}

} // namespace kal::threads
