#pragma once

// The application handle: what the shell gives the command bodies. Each facility is an
// interface, so the commands run headless under test with doubles.

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/runtime.hpp"
#include "app/task_lane.hpp"
#include "common/result.hpp"
#include "platform/spawn.hpp"

namespace penvale {

// Native dialogs. Each call blocks the calling worker until the user answers; the
// implementation runs the dialog on the main loop. Nothing means the user cancelled.
// A chosen entry that is not a usable local path is a failure with the facility's text.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // Several files, filter "Markdown / 文本" (md, markdown, txt).
  virtual std::optional<std::vector<Result<std::string>>> open_documents() = 0;
  // Filters "Markdown" (md, markdown) then "纯文本" (txt), with a suggested file name, showing
  // `folder` first when there is one.
  virtual std::optional<Result<std::string>> save_document(
      const std::string& suggested_name, const std::optional<std::string>& folder) = 0;
  virtual std::optional<Result<std::string>> pick_folder() = 0;
};

// The window "main" as the host sees it.
class Window {
 public:
  virtual ~Window() = default;
  // Sends a host event with a JSON payload to every listener of the page.
  virtual void emit(std::string_view event, std::string_view payload_json) = 0;
  // Un-minimises and focuses the window, when it exists; failures are ignored.
  virtual void restore_and_focus() = 0;
};

// The asynchronous runtime: runs tasks on worker threads, never on the caller's thread.
class TaskRunner {
 public:
  virtual ~TaskRunner() = default;
  virtual void spawn(std::function<void()> task) = 0;
};

// Starts a program without waiting for it (command line: program first); answers the system
// failure text when it cannot be started.
using ProgramLauncher = std::function<Status(const std::vector<std::string>& argv)>;

// A programming error of the host (shared state missing): ends the process.
[[noreturn]] inline void fatal_programming_error(const char* what) {
  std::fputs(what, stderr);
  std::fputc('\n', stderr);
  std::abort();
}

class Host {
 public:
  Host(Dialogs& dialogs, Window& window, TaskRunner& tasks)
      : dialogs_(dialogs), window_(window), tasks_(tasks), recovery_writes_(tasks) {}

  // The registered state; its absence is a programming error.
  Runtime& runtime() const {
    Runtime* found = find_runtime();
    if (found == nullptr)
      fatal_programming_error("state not managed for field `penvale_lib::Runtime`");
    return *found;
  }
  // The lookup that may find nothing (only on_second_instance uses it).
  Runtime* find_runtime() const { return runtime_.load(std::memory_order_acquire); }
  // Registers the state once; a second registration is discarded.
  void register_runtime(std::unique_ptr<Runtime> runtime) {
    if (owned_) return;
    owned_ = std::move(runtime);
    runtime_.store(owned_.get(), std::memory_order_release);
  }

  Dialogs& dialogs() const { return dialogs_; }
  Window& window() const { return window_; }
  TaskRunner& tasks() const { return tasks_; }
  // The drafts writes, in the order the page sent them.
  TaskLane& recovery_writes() { return recovery_writes_; }

  // Hands a command line to the system (xdg-open, xdg-mime); tests replace the launcher so
  // that nothing is started. Set it before any command runs.
  Status launch(const std::vector<std::string>& argv) const { return launcher_(argv); }
  void set_launcher(ProgramLauncher launcher) { launcher_ = std::move(launcher); }

 private:
  Dialogs& dialogs_;
  Window& window_;
  TaskRunner& tasks_;
  TaskLane recovery_writes_;
  ProgramLauncher launcher_ = platform::spawn_detached;
  std::unique_ptr<Runtime> owned_;
  std::atomic<Runtime*> runtime_{nullptr};
};

}  // namespace penvale
