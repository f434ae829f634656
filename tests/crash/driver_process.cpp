/*
 * Runs the crash driver as a child process with its standard output on a pipe, and follows its
 * progress by reading that output. The constructor spawns the child. wait_ready and wait_done go
 * through read_until, which appends to output_ until a marker has appeared often enough or the
 * deadline passes. kill_and_wait or wait then drains the pipe, reaps the child and moves the
 * output into a DriverEnd, whose done_lines and describe parse it. ready_at_ is set only by
 * wait_ready, so wait_done's seconds are measured from it. The destructor kills and reaps a child
 * that was never finished.
 */
#include "driver_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

// Passed to posix_spawn so that the driver inherits this process's environment.
extern char** environ;

namespace penvale::crash {

std::string driver_path() {
  // PENVALE_CRASH_DRIVER must be defined when this file is compiled.
  return PENVALE_CRASH_DRIVER;
}

std::vector<std::string> DriverEnd::done_lines() const {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find('\n', start);
    if (end == std::string::npos) break;  // a line cut by the kill is not complete
    // Near the end of the output, compare still works: a shorter remainder just differs. The line
    // "done abc\n" yields "abc".
    if (output.compare(start, 5, "done ") == 0)
      lines.push_back(output.substr(start + 5, end - start - 5));
    start = end + 1;
  }
  return lines;
}

std::string DriverEnd::describe() const {
  std::string text = killed ? "killed" : "exit " + std::to_string(exit_status);
  // Only the first "error " is quoted, with at most 500 characters from there on.
  const std::size_t error = output.find("error ");
  if (error != std::string::npos) text += ": " + output.substr(error, 500);
  return text;
}

DriverProcess::DriverProcess(const std::vector<std::string>& args) {
  int pipe_fds[2];
  // O_CLOEXEC keeps both pipe ends out of the driver, except the copy that dup2 puts on its
  // standard output, since dup2 clears the flag on the copy.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);

  std::vector<std::string> full{driver_path()};
  full.insert(full.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : full) argv.push_back(arg.data());
  argv.push_back(nullptr);

  // posix_spawn reports failure in its return value, not in errno.
  const int error = ::posix_spawn(&pid_, full[0].c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  // The parent's write end is closed above, so reads reach end of file once the driver ends. With
  // it still open, finish would block forever.
  output_fd_ = pipe_fds[0];
  if (error != 0) {
    pid_ = -1;
    throw std::runtime_error("cannot start " + full[0] + ": error " + std::to_string(error));
  }
}

DriverProcess::~DriverProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (output_fd_ >= 0) ::close(output_fd_);
}

// The first read may block, so it is called only after poll reported data. Further reads happen
// only while a zero-timeout poll shows more, so it returns once it has drained what arrived.
void DriverProcess::read_available() {
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(output_fd_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;
    output_.append(buffer, static_cast<std::size_t>(got));
    pollfd more{output_fd_, POLLIN, 0};
    if (::poll(&more, 1, 0) <= 0) return;
  }
}

bool DriverProcess::wait_ready(std::chrono::seconds timeout) {
  if (!read_until("ready\n", 1, timeout)) return false;
  ready_at_ = std::chrono::steady_clock::now();
  return true;
}

std::optional<double> DriverProcess::wait_done(int count, std::chrono::seconds timeout) {
  // The leading newline matches "done " only at the start of a line, so some line, such as
  // "ready", must come before the first one. Counts are over all output so far, and the time is
  // taken when the reading sees them.
  if (!read_until("\ndone ", count, timeout)) return std::nullopt;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - ready_at_).count();
}

bool DriverProcess::read_until(std::string_view text, int count, std::chrono::seconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  const auto seen = [&] {
    int found = 0;
    // Each check counts non-overlapping matches from the start of the output again.
    for (std::size_t at = output_.find(text); at != std::string::npos;
         at = output_.find(text, at + text.size()))
      ++found;
    return found >= count;
  };
  while (!seen()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd ready{output_fd_, POLLIN, 0};
    // The remaining time is in milliseconds. A poll timeout gives 0, and an error other than EINTR
    // gives -1; both end the wait as false.
    const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return false;
    const std::size_t before = output_.size();
    read_available();
    if (output_.size() == before) return false;  // the driver closed its output: it ended
  }
  return true;
}

DriverEnd DriverProcess::kill_and_wait() {
  ::kill(pid_, SIGKILL);
  return finish(true);
}

DriverEnd DriverProcess::wait() {
  return finish(false);
}

DriverEnd DriverProcess::finish(bool killed_by_us) {
  // Everything written before the end, up to the end of the pipe.
  for (;;) {
    char buffer[65536];
    const ssize_t got = ::read(output_fd_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    output_.append(buffer, static_cast<std::size_t>(got));
  }
  int status = 0;
  // waitpid is retried when a signal interrupts it.
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  DriverEnd end;
  // A driver that exited by itself before the kill arrived counts as not killed, and its
  // exit_status is kept.
  end.killed = killed_by_us && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  if (WIFEXITED(status)) end.exit_status = WEXITSTATUS(status);
  end.output = std::move(output_);
  return end;
}

}  // namespace penvale::crash
