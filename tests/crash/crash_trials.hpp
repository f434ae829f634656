#pragma once

// What the crash tests share: how many trials to run and with which seed, random delays, and
// looking at a folder after a kill.

#include <chrono>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace penvale::crash {

// PENVALE_CRASH_TRIALS (trials per case; a few in CI by default, hundreds for a local soak;
// a case with contents of several mebibytes runs a sixth of them, at least one) and
// PENVALE_CRASH_SEED (to repeat a run's delays; random when unset). Printed once per test.
struct TrialSettings {
  int trials = 0;
  std::uint64_t seed = 0;
};
TrialSettings trial_settings(bool large_contents);

// A delay drawn evenly from 0 to `longest`.
std::chrono::microseconds random_delay(std::mt19937_64& random, double longest_seconds);

// The names in `folder`, sorted, without "." and "..".
std::vector<std::string> folder_entries(const std::string& folder);

// ".tmp" and six ASCII letters or digits: the name of a temporary file of a write.
bool is_temporary_name(std::string_view name);

// The whole file, or nothing when it does not exist.
std::optional<std::string> file_bytes(const std::string& path);

void write_bytes(const std::string& path, std::string_view bytes);

inline bool is_prefix(std::string_view part, std::string_view whole) {
  return whole.substr(0, part.size()) == part;
}

// Counts of what the kills left, printed at the end of a test.
struct Tally {
  int trials = 0;
  int old_content = 0;
  int new_content = 0;
  int temporary_left = 0;      // the kill landed between creating and renaming the temporary file
  double command_seconds = 0;  // one whole command, timed before the kills
  std::string summary() const;
};

}  // namespace penvale::crash
