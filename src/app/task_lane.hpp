#pragma once

// Tasks that must run one after another, in the order they were posted, on the worker pool.

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace penvale {

class TaskRunner;

class TaskLane {
 public:
  explicit TaskLane(TaskRunner& runner);

  // Runs `task` on a worker once every task posted before it has finished.
  void post(std::function<void()> task);

 private:
  struct State {
    std::mutex mutex;
    std::deque<std::function<void()>> waiting;
    bool running = false;  // a worker is draining `waiting`
  };
  static void drain(const std::shared_ptr<State>& state);

  TaskRunner& runner_;
  // Shared with the draining worker, which may outlive the lane at process end.
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace penvale
