#pragma once

// Test doubles of the shell's facilities and a host built from them, so command bodies and the
// dispatcher run headless. Every double is safe to use from the worker threads of a task.

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/command.hpp"
#include "app/host.hpp"

namespace penvale::testing {

// Dialogs that answer from scripts the test fills beforehand. A dialog without a scripted
// answer counts as cancelled (nothing chosen). Counts how often each dialog was shown.
class ScriptedDialogs : public Dialogs {
 public:
  using OpenAnswer = std::optional<std::vector<Result<std::string>>>;
  using PathAnswer = std::optional<Result<std::string>>;

  void script_open(OpenAnswer answer);
  void script_save(PathAnswer answer);
  void script_folder(PathAnswer answer);

  OpenAnswer open_documents() override;
  PathAnswer save_document(const std::string& suggested_name,
                           const std::optional<std::string>& folder) override;
  PathAnswer pick_folder() override;

  int open_calls() const;
  int save_calls() const;
  int folder_calls() const;
  // The suggested names the save dialog was shown with, in order.
  std::vector<std::string> suggested_names() const;

 private:
  mutable std::mutex mutex_;
  std::deque<OpenAnswer> open_answers_;
  std::deque<PathAnswer> save_answers_;
  std::deque<PathAnswer> folder_answers_;
  int open_calls_ = 0;
  int save_calls_ = 0;
  int folder_calls_ = 0;
  std::vector<std::string> suggested_names_;
};

// A window that records what the host did to it.
class RecordingWindow : public Window {
 public:
  struct Emitted {
    std::string event;
    std::string payload;
    bool operator==(const Emitted&) const = default;
  };

  void emit(std::string_view event, std::string_view payload_json) override;
  void restore_and_focus() override;

  std::vector<Emitted> emitted() const;
  int focus_calls() const;

 private:
  mutable std::mutex mutex_;
  std::vector<Emitted> emitted_;
  int focus_calls_ = 0;
};

// Runs every task on a thread of its own; `wait_all` joins them (tasks that spawn tasks too).
class ThreadTaskRunner : public TaskRunner {
 public:
  ~ThreadTaskRunner() override;
  void spawn(std::function<void()> task) override;
  void wait_all();

 private:
  std::mutex mutex_;
  std::vector<std::thread> threads_;
};

// A program launcher that records each command line instead of starting anything.
class RecordingLauncher {
 public:
  // Every later launch answers `outcome`.
  void answer(Status outcome);
  std::vector<std::vector<std::string>> launched() const;
  ProgramLauncher as_launcher();

 private:
  mutable std::mutex mutex_;
  std::vector<std::vector<std::string>> launched_;
  Status outcome_;
};

// The doubles wired into one `Host`. Nothing is registered: call `register_runtime_in` or the
// setup step to get a `Runtime`. Programs are never started: the launcher records them.
struct FakeHost {
  FakeHost();
  ~FakeHost();

  ScriptedDialogs dialogs;
  RecordingWindow window;
  ThreadTaskRunner tasks;
  RecordingLauncher launcher;
  Host host;
};

// Registers a fresh `Runtime` whose files lie in `data_dir` and whose image folder is
// `data_dir`/images (nothing is created), and answers it.
Runtime& register_runtime_in(Host& host, const std::string& data_dir);

// One request through the dispatcher, waiting for the answer of an asynchronous command.
struct Dispatched {
  bool handled = false;
  std::optional<Answer> answer;  // nothing when the command did not answer
  int answers = 0;               // how often the reply was called
};

// Dispatches `name` with JSON `arguments` (or raw bytes) and waits for the tasks it started.
// Defined inline so that test programs that never dispatch don't link the dispatcher.
Dispatched dispatch_and_wait(FakeHost& fake, std::string name, std::string arguments,
                             bool raw_arguments = false);

}  // namespace penvale::testing

#include "app/dispatcher.hpp"

namespace penvale::testing {

inline Dispatched dispatch_and_wait(FakeHost& fake, std::string name, std::string arguments,
                                    bool raw_arguments) {
  struct Shared {
    std::mutex mutex;
    std::optional<Answer> answer;
    int answers = 0;
  };
  auto shared = std::make_shared<Shared>();
  Request request{std::move(name), std::move(arguments), raw_arguments};
  Dispatched result;
  result.handled = command_dispatcher(fake.host, std::move(request), [shared](Answer answer) {
    std::lock_guard lock(shared->mutex);
    ++shared->answers;
    shared->answer = std::move(answer);
  });
  fake.tasks.wait_all();
  std::lock_guard lock(shared->mutex);
  result.answer = shared->answer;
  result.answers = shared->answers;
  return result;
}

}  // namespace penvale::testing
