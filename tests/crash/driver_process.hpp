#pragma once

// The crash driver as a child process of a test: started with its output on a pipe, waited
// for until it is ready, killed with SIGKILL or left to finish.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace penvale::crash {

// How a driver run ended, with everything it wrote to its standard output.
struct DriverEnd {
  bool killed = false;   // ended by our SIGKILL
  int exit_status = -1;  // when it exited by itself
  std::string output;

  // The lines that begin with "done ".
  std::vector<std::string> done_lines() const;
  // "exit 1: error ...", "killed", for failure messages.
  std::string describe() const;
};

class DriverProcess {
 public:
  // Starts the driver with `args` (without the program's own name).
  explicit DriverProcess(const std::vector<std::string>& args);
  // A driver still running is killed and reaped.
  ~DriverProcess();
  DriverProcess(const DriverProcess&) = delete;
  DriverProcess& operator=(const DriverProcess&) = delete;

  // Reads the output until the line "ready"; false when the driver ended or the time ran out.
  bool wait_ready(std::chrono::seconds timeout);
  // Reads the output until `count` lines began with "done "; answers the seconds since
  // "ready", or nothing when the driver ended or the time ran out.
  std::optional<double> wait_done(int count, std::chrono::seconds timeout);
  // Sends SIGKILL now, then waits for the end.
  DriverEnd kill_and_wait();
  // Waits for the driver to end by itself.
  DriverEnd wait();
  // What the driver wrote so far (after `wait_ready` failed, for the failure message).
  const std::string& output() const { return output_; }

 private:
  DriverEnd finish(bool killed_by_us);
  void read_available();
  // Reads until `text` appears `count` times in the output; false when the driver ended or
  // the time ran out.
  bool read_until(std::string_view text, int count, std::chrono::seconds timeout);

  pid_t pid_ = -1;
  int output_fd_ = -1;
  std::string output_;
  std::chrono::steady_clock::time_point ready_at_;
};

// The path of the driver program.
std::string driver_path();

}  // namespace penvale::crash
