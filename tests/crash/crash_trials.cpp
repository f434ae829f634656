/*
 * Helpers shared by the crash tests. trial_settings takes the trial count and seed from the
 * environment and prints them for the running test. random_delay turns a seeded generator into a
 * kill delay. folder_entries, is_temporary_name, file_bytes and write_bytes prepare a folder or
 * read what a kill left in it. Tally::summary formats the counts a test gathered. trial_settings
 * needs a running gtest case, because it dereferences current_test_info.
 */
#include "crash_trials.hpp"

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

#include <gtest/gtest.h>

namespace penvale::crash {
namespace {

constexpr int kDefaultTrials = 6;

}  // namespace

TrialSettings trial_settings(bool large_contents) {
  TrialSettings settings;
  settings.trials = kDefaultTrials;
  // atoi gives 0 for text it cannot parse, which means no trials.
  if (const char* trials = std::getenv("PENVALE_CRASH_TRIALS")) settings.trials = std::atoi(trials);
  // Large cases run a sixth of the trials, at least one: 6 gives 1, 20 gives 3, 3 gives max(1, 0)
  // = 1.
  if (large_contents) settings.trials = std::max(1, settings.trials / 6);
  // Without a seed, two 32-bit draws fill the high and low halves. The printed seed lets a run be
  // repeated.
  if (const char* seed = std::getenv("PENVALE_CRASH_SEED"))
    settings.seed = std::strtoull(seed, nullptr, 10);
  else
    settings.seed = (std::uint64_t{std::random_device{}()} << 32) | std::random_device{}();
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::cout << "[crash] " << test->test_suite_name() << "." << test->name()
            << ": PENVALE_CRASH_SEED=" << settings.seed << ", " << settings.trials << " trials"
            << std::endl;
  return settings;
}

std::chrono::microseconds random_delay(std::mt19937_64& random, double longest_seconds) {
  // The range is in microseconds: 0.002 seconds gives a draw in [0, 2000), truncated toward zero.
  std::uniform_real_distribution<double> pick(0, longest_seconds * 1e6);
  return std::chrono::microseconds(static_cast<std::int64_t>(pick(random)));
}

std::vector<std::string> folder_entries(const std::string& folder) {
  std::vector<std::string> names;
  DIR* directory = ::opendir(folder.c_str());
  // A folder that cannot be opened, for example one not yet created, reads as empty.
  if (directory == nullptr) return names;
  while (const dirent* entry = ::readdir(directory)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(directory);
  // readdir's order is unspecified, so sorting keeps comparisons with expected vectors stable.
  std::sort(names.begin(), names.end());
  return names;
}

bool is_temporary_name(std::string_view name) {
  // Exactly ten characters, ".tmp" plus six: ".tmp12345" (nine) fails, and so does a dot among the
  // last six.
  if (name.size() != 10 || !name.starts_with(".tmp")) return false;
  return std::all_of(name.begin() + 4, name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  });
}

std::optional<std::string> file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void write_bytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // ASSERT_TRUE returns only from this function, so a caller must check HasFatalFailure to stop.
  ASSERT_TRUE(out.good()) << "cannot write " << path;
}

std::string Tally::summary() const {
  std::ostringstream text;
  // The time is shown in whole milliseconds, truncated: 0.0427 seconds gives 42 ms.
  text << "[crash] one command " << static_cast<int>(command_seconds * 1000) << " ms; " << trials
       << " trials: old content " << old_content << ", new content " << new_content
       << ", killed mid-write (temporary file left) " << temporary_left;
  return text.str();
}

}  // namespace penvale::crash
