#pragma once

// Work that overlaps another: a hash or a check that runs while a write waits for the disk.

#include <system_error>
#include <thread>
#include <utility>

namespace penvale {

// Starts `work` on a thread of its own and answers that thread, which joins when destroyed;
// when no thread can be had, runs `work` at once and answers no thread. Either way `work` has
// run once the answer is joined or gone.
template <typename Work>
std::jthread start_alongside(Work&& work) {
  try {
    return std::jthread(std::forward<Work>(work));
  } catch (const std::system_error&) {
    work();
    return {};
  }
}

}  // namespace penvale
