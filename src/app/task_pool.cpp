#include "app/task_pool.hpp"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace penvale::app {

using namespace std::chrono_literals;

namespace {
// How long an idle worker waits for more work before it ends.
constexpr auto kIdleLifetime = 30s;
}  // namespace

struct TaskPool::State {
  std::mutex mutex;
  std::condition_variable work_arrived;
  std::deque<std::function<void()>> queue;
  std::size_t idle_workers = 0;
  bool closing = false;
};

namespace {

void work(std::shared_ptr<TaskPool::State> state) {
  std::unique_lock lock(state->mutex);
  for (;;) {
    if (state->queue.empty()) {
      if (state->closing) return;
      ++state->idle_workers;
      const bool woken = state->work_arrived.wait_for(
          lock, kIdleLifetime, [&] { return !state->queue.empty() || state->closing; });
      --state->idle_workers;
      if (!woken || state->queue.empty()) return;
    }
    std::function<void()> task = std::move(state->queue.front());
    state->queue.pop_front();
    lock.unlock();
    task();
    task = nullptr;  // the task's captures go before the lock is taken again
    lock.lock();
  }
}

}  // namespace

TaskPool::TaskPool() : state_(std::make_shared<State>()) {}

TaskPool::~TaskPool() {
  std::lock_guard lock(state_->mutex);
  state_->closing = true;
  state_->work_arrived.notify_all();
}

void TaskPool::spawn(std::function<void()> task) {
  std::lock_guard lock(state_->mutex);
  state_->queue.push_back(std::move(task));
  if (state_->queue.size() <= state_->idle_workers) {
    state_->work_arrived.notify_one();
    return;
  }
  try {
    std::thread(work, state_).detach();
  } catch (const std::system_error&) {
    // No thread to spare now: the task waits in the queue for the next free worker.
  }
}

}  // namespace penvale::app
