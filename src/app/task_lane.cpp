/*
 * Runs posted tasks one at a time in post order. `post` queues a task and spawns a drain only when
 * none is running, and that drain keeps running queued tasks until none remain.
 */
#include "app/task_lane.hpp"

#include "app/host.hpp"

namespace penvale {

TaskLane::TaskLane(TaskRunner& runner) : runner_(runner) {}

void TaskLane::post(std::function<void()> task) {
  {
    std::lock_guard lock(state_->mutex);
    state_->waiting.push_back(std::move(task));
    if (state_->running) return;
    state_->running = true;
  }
  runner_.spawn([state = state_] { drain(state); });
}

void TaskLane::drain(const std::shared_ptr<State>& state) {
  for (;;) {
    std::function<void()> next;
    {
      std::lock_guard lock(state->mutex);
      if (state->waiting.empty()) {
        // Cleared under the same lock that found the queue empty, so a concurrent post is either
        // taken by this loop or sees running false and spawns a new drain.
        state->running = false;
        return;
      }
      next = std::move(state->waiting.front());
      state->waiting.pop_front();
    }
    next();
  }
}

}  // namespace penvale
