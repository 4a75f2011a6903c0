#pragma once

// Work shared out over a few threads: the readers and writers of large
// register files spread independent items (stretches of a document, batches
// of stored texts) over the machine's cores and take the results in order
// themselves.

#include <cstddef>
#include <functional>

namespace kal::threads {

/// Runs work(0) ... work(count - 1), each once and in no set order, on this
/// thread and on up to `max_threads - 1` more: never more threads than the
/// machine has cores or than there are items, and fewer when the system
/// refuses one.  Returns when every call has returned.  `work` must not throw.
void parallel_for(std::size_t count, std::size_t max_threads,
                  const std::function<void(std::size_t)>& work);

} // namespace kal::threads
