#pragma once

// The asynchronous runtime of the host: runs each task on a worker thread.

#include <functional>
#include <memory>

#include "app/host.hpp"

namespace penvale::app {

// Tasks may wait minutes for a dialog or a download, so a task never waits for a free worker:
// an idle worker takes it, or a new one is started. Workers that stay idle for a while end.
//
// Workers are detached and share the pool's state, so nothing ever joins them: the process may
// end (exit status 0) while tasks still run, and neither the pool's destruction nor static
// destructors wait for or tear down a running worker. What a running task uses (the `Host`
// and its `Runtime`) must therefore live as long as the process.
class TaskPool : public TaskRunner {
 public:
  TaskPool();
  // Idle workers end; running ones finish the queued tasks, then end.
  ~TaskPool() override;
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  void spawn(std::function<void()> task) override;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace penvale::app
