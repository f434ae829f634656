/*
 * Each double guards its state with its own mutex, since tasks run on threads of their own.
 * ScriptedDialogs hands out scripted answers first in, first out and counts calls,
 * ThreadTaskRunner starts one thread per task and joins them in wait_all, and FakeHost builds the
 * Host on the dialogs, window and task runner and gives it the recording launcher.
 */
#include "support/fake_host.hpp"

namespace penvale::testing {

void ScriptedDialogs::script_open(OpenAnswer answer) {
  std::lock_guard lock(mutex_);
  open_answers_.push_back(std::move(answer));
}

void ScriptedDialogs::script_save(PathAnswer answer) {
  std::lock_guard lock(mutex_);
  save_answers_.push_back(std::move(answer));
}

void ScriptedDialogs::script_folder(PathAnswer answer) {
  std::lock_guard lock(mutex_);
  folder_answers_.push_back(std::move(answer));
}

namespace {
// Answers an empty optional, a cancelled dialog, once the script runs out; a scripted answer may
// itself be empty to script a cancel.
template <class T>
std::optional<T> next_answer(std::deque<std::optional<T>>& answers) {
  if (answers.empty()) return std::nullopt;
  std::optional<T> answer = std::move(answers.front());
  answers.pop_front();
  return answer;
}
}  // namespace

ScriptedDialogs::OpenAnswer ScriptedDialogs::open_documents() {
  std::lock_guard lock(mutex_);
  ++open_calls_;
  return next_answer(open_answers_);
}

ScriptedDialogs::PathAnswer ScriptedDialogs::save_document(
    const std::string& suggested_name, const std::optional<std::string>& /*folder*/) {
  std::lock_guard lock(mutex_);
  ++save_calls_;
  suggested_names_.push_back(suggested_name);
  return next_answer(save_answers_);
}

ScriptedDialogs::PathAnswer ScriptedDialogs::pick_folder() {
  std::lock_guard lock(mutex_);
  ++folder_calls_;
  return next_answer(folder_answers_);
}

int ScriptedDialogs::open_calls() const {
  std::lock_guard lock(mutex_);
  return open_calls_;
}

int ScriptedDialogs::save_calls() const {
  std::lock_guard lock(mutex_);
  return save_calls_;
}

int ScriptedDialogs::folder_calls() const {
  std::lock_guard lock(mutex_);
  return folder_calls_;
}

std::vector<std::string> ScriptedDialogs::suggested_names() const {
  std::lock_guard lock(mutex_);
  return suggested_names_;
}

void RecordingWindow::emit(std::string_view event, std::string_view payload_json) {
  std::lock_guard lock(mutex_);
  emitted_.push_back({std::string(event), std::string(payload_json)});
}

void RecordingWindow::restore_and_focus() {
  std::lock_guard lock(mutex_);
  ++focus_calls_;
}

std::vector<RecordingWindow::Emitted> RecordingWindow::emitted() const {
  std::lock_guard lock(mutex_);
  return emitted_;
}

int RecordingWindow::focus_calls() const {
  std::lock_guard lock(mutex_);
  return focus_calls_;
}

// Joining here matters because a std::thread that is still joinable when destroyed ends the
// program.
ThreadTaskRunner::~ThreadTaskRunner() {
  wait_all();
}

void ThreadTaskRunner::spawn(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  threads_.emplace_back(std::move(task));
}

void ThreadTaskRunner::wait_all() {
  // A joined task may have spawned more, so the loop repeats until a pass finds none; joining
  // outside the lock lets running tasks call spawn without blocking on it.
  for (;;) {
    std::vector<std::thread> running;
    {
      std::lock_guard lock(mutex_);
      running.swap(threads_);
    }
    if (running.empty()) return;
    for (std::thread& thread : running) thread.join();
  }
}

void RecordingLauncher::answer(Status outcome) {
  std::lock_guard lock(mutex_);
  // Until this is called, each launch answers a default-constructed Status.
  outcome_ = std::move(outcome);
}

std::vector<std::vector<std::string>> RecordingLauncher::launched() const {
  std::lock_guard lock(mutex_);
  return launched_;
}

ProgramLauncher RecordingLauncher::as_launcher() {
  // The launcher keeps a pointer to this object, so it must outlive the Host it is set on.
  return [this](const std::vector<std::string>& argv) {
    std::lock_guard lock(mutex_);
    launched_.push_back(argv);
    return outcome_;
  };
}

FakeHost::FakeHost() : host(dialogs, window, tasks) {
  host.set_launcher(launcher.as_launcher());
}

FakeHost::~FakeHost() {
  // Tasks are joined before any member is destroyed, since a running task may still use the host
  // or the doubles.
  tasks.wait_all();
}

Runtime& register_runtime_in(Host& host, const std::string& data_dir) {
  auto runtime = std::make_unique<Runtime>();
  runtime->image_dir_file = data_dir + "/image-directory.json";
  runtime->drafts_file = data_dir + "/drafts.json";
  *runtime->image_dir.lock() = data_dir + "/images";
  host.register_runtime(std::move(runtime));
  return host.runtime();
}

}  // namespace penvale::testing
