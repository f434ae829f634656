// A driver running the host's commands is killed with SIGKILL at random moments while it
// saves documents, writes drafts.json and stores images; what it leaves on disk is then checked
// as the next start of the program would find it.

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <set>
#include <thread>

#include "answer_fields.hpp"
#include "common/json.hpp"
#include "crash_content.hpp"
#include "crash_trials.hpp"
#include "documents/encoding.hpp"
#include "documents/messages.hpp"
#include "documents/path_rules.hpp"
#include "documents/revision.hpp"
#include "driver_process.hpp"
#include "folder_watch.hpp"
#include "recovery/draft.hpp"
#include "support/fake_host.hpp"
#include "support/temp_dir.hpp"

namespace penvale::crash {
namespace {

using penvale::testing::dispatch_and_wait;
using penvale::testing::FakeHost;
using penvale::testing::TempDir;

// Setting up a 32 MiB document under the sanitizers takes a few seconds.
constexpr std::chrono::seconds kReadyTimeout{120};
// Kills are spread over this many times the length of one whole command.
constexpr double kKillWindow = 2.5;

// Runs the driver to its end; answers how long its first command took.
double run_to_end(const std::vector<std::string>& args, DriverEnd& end) {
  DriverProcess driver(args);
  EXPECT_TRUE(driver.wait_ready(kReadyTimeout)) << driver.output();
  const std::optional<double> seconds = driver.wait_done(1, kReadyTimeout);
  end = driver.wait();
  return seconds.value_or(0);
}

// Starts the driver and kills it after a random delay, timed in one of three ways by turns:
// - from the moment the driver is ready, so the kill lands in the first command of a fresh
//   process (or just after it);
// - after the first command finished, so the kill lands in a later one;
// - after a temporary file of a write appeared in `folder`, over one and a half times the
//   life of the temporary file before it, so that most of these kills land inside the write.
DriverEnd run_and_kill(const std::vector<std::string>& args, const std::string& folder, int trial,
                       std::mt19937_64& random, double first_command_seconds) {
  FolderWatch watch(folder);
  DriverProcess driver(args);
  const auto given_up = [&driver] {
    DriverEnd end = driver.kill_and_wait();
    end.killed = false;
    return end;
  };
  if (!driver.wait_ready(kReadyTimeout)) return given_up();

  double window = kKillWindow * first_command_seconds;
  if (trial % 3 == 2) {
    if (!driver.wait_done(1, kReadyTimeout)) return given_up();
  } else if (trial % 3 == 0) {
    if (!watch.ok()) return given_up();
    const auto earlier = watch.wait_created(kReadyTimeout);
    const auto created = std::chrono::steady_clock::now();
    if (!earlier || !watch.wait_gone(*earlier, kReadyTimeout)) return given_up();
    const double life =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - created).count();
    if (!watch.wait_created(kReadyTimeout)) return given_up();
    window = 1.5 * life;
  }
  std::this_thread::sleep_for(random_delay(random, window));
  return driver.kill_and_wait();
}

// ---------------------------------------------------------------------------------------------
// Documents

struct DocumentCase {
  std::string name;
  std::string label;
  std::string size;
  std::string file_name;
};

void PrintTo(const DocumentCase& c, std::ostream* out) {
  *out << c.name;
}

class DocumentSaveKill : public ::testing::TestWithParam<DocumentCase> {};

// Every file of the folder after a kill: the document itself, and temporary files that hold a
// beginning of one of the two contents, are named like no document and are refused as one.
void check_document_folder(const std::string& folder, const DocumentCase& c,
                           const std::string (&encoded)[2], const std::string& on_disk,
                           const std::set<std::string>& earlier_temporary_files, Tally& tally) {
  FakeHost fake;
  penvale::testing::register_runtime_in(fake.host, "/nonexistent-data-dir");
  std::vector<std::string> documents;
  bool temporary_left = false;
  for (const std::string& name : folder_entries(folder)) {
    const std::string path = folder + "/" + name;
    if (documents::has_document_extension(name)) {
      documents.push_back(name);
      continue;
    }
    ASSERT_TRUE(is_temporary_name(name)) << "unexpected file " << name;
    const auto part = file_bytes(path);
    ASSERT_TRUE(part);
    EXPECT_TRUE(is_prefix(*part, encoded[0]) || is_prefix(*part, encoded[1]))
        << name << " (" << part->size() << " bytes) is no beginning of either content";
    const auto refused =
        dispatch_and_wait(fake, "read_documents", "{\"paths\":[" + json::quote(path) + "]}");
    ASSERT_TRUE(refused.answer);
    EXPECT_FALSE(refused.answer->ok);
    EXPECT_EQ(refused.answer->body, documents::messages::kNotADocumentPath);
    if (!earlier_temporary_files.contains(name)) temporary_left = true;
  }
  ASSERT_EQ(documents, std::vector<std::string>{c.file_name});

  // The folder's documents open as the next start would open them: the real one only.
  const auto opened = dispatch_and_wait(
      fake, "read_documents", "{\"paths\":[" + json::quote(folder + "/" + c.file_name) + "]}");
  ASSERT_TRUE(opened.answer);
  ASSERT_TRUE(opened.answer->ok) << opened.answer->body;
  EXPECT_TRUE(opened.answer->body.starts_with("[{\"id\":\"file-1\""));
  EXPECT_EQ(string_member(opened.answer->body, "encoding", true), c.label);
  EXPECT_EQ(string_member(opened.answer->body, "revision", true),
            documents::content_revision(on_disk));
  if (temporary_left) ++tally.temporary_left;
}

TEST_P(DocumentSaveKill, TheDocumentHoldsTheOldOrTheNewBytesAndNoTemporaryFileIsADocument) {
  const DocumentCase& c = GetParam();
  const TrialSettings settings = trial_settings(c.size != "1KiB");
  std::mt19937_64 random(settings.seed);
  TempDir dir;
  const std::string target = dir.file(c.file_name);
  std::string encoded[2];
  for (int variant = 0; variant < 2; ++variant) {
    auto bytes = documents::encode_document(document_text(size_bytes(c.size), variant), c.label);
    ASSERT_TRUE(bytes) << bytes.failure().message;
    encoded[variant] = std::move(*bytes);
  }
  ASSERT_LE(encoded[0].size(), 32u << 20) << "the document must open again";
  write_bytes(target, encoded[0]);

  // Once to the end: the driver really saves the other content, and shows how long it takes.
  DriverEnd end;
  const double save_seconds = run_to_end({"document", target, c.size, "once"}, end);
  ASSERT_EQ(end.exit_status, 0) << end.describe();
  ASSERT_EQ(end.done_lines(), std::vector{documents::content_revision(encoded[1])});
  ASSERT_TRUE(file_bytes(target) == encoded[1]);

  const bool keep_temporary_files = encoded[0].size() < (1u << 20);
  Tally tally;
  tally.command_seconds = save_seconds;
  for (int trial = 1; trial <= settings.trials; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    const auto before = file_bytes(target);
    std::set<std::string> earlier_temporary_files;
    for (const std::string& name : folder_entries(dir.path()))
      if (is_temporary_name(name)) earlier_temporary_files.insert(name);
    const DriverEnd killed =
        run_and_kill({"document", target, c.size, "loop"}, dir.path(), trial, random, save_seconds);
    ASSERT_TRUE(killed.killed) << killed.describe();

    const auto after = file_bytes(target);
    ASSERT_TRUE(after) << "the document is gone";
    const bool old_bytes = after == before;
    ASSERT_TRUE(*after == encoded[0] || *after == encoded[1])
        << "the document holds " << after->size() << " bytes: neither the old nor the new ones";
    check_document_folder(dir.path(), c, encoded, *after, earlier_temporary_files, tally);
    if (::testing::Test::HasFatalFailure()) return;
    ++tally.trials;
    ++(old_bytes ? tally.old_content : tally.new_content);
    if (!keep_temporary_files) {
      for (const std::string& name : folder_entries(dir.path()))
        if (is_temporary_name(name)) std::filesystem::remove(dir.file(name));
    }
  }
  std::cout << tally.summary() << std::endl;
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, DocumentSaveKill,
    ::testing::Values(DocumentCase{"Utf8_1KiB", "UTF-8", "1KiB", "notes.md"},
                      DocumentCase{"Utf16Le_1KiB", "UTF-16 LE", "1KiB", "notes.txt"},
                      DocumentCase{"Gbk_1KiB", "GBK/GB18030", "1KiB", "笔记.markdown"},
                      DocumentCase{"Utf8_32MiB", "UTF-8", "32MiB", "large.md"},
                      DocumentCase{"Utf16Le_32MiB", "UTF-16 LE", "32MiB", "large.txt"},
                      DocumentCase{"Gbk_32MiB", "GBK/GB18030", "32MiB", "large.md"}),
    [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------------------------------------
// Recovery drafts

class DraftsWriteKill : public ::testing::TestWithParam<std::string> {};

// What a fresh process answers for load_recovery.
std::string load_in_fresh_process(const std::string& data_dir) {
  DriverEnd end;
  run_to_end({"load-recovery", data_dir}, end);
  EXPECT_EQ(end.exit_status, 0) << end.describe();
  const auto lines = end.done_lines();
  return lines.size() == 1 ? lines[0] : "(no answer)";
}

TEST_P(DraftsWriteKill, TheNextStartOffersTheDraftsThatWereOnDisk) {
  const std::string size = GetParam();
  const TrialSettings settings = trial_settings(size == "large");
  std::mt19937_64 random(settings.seed);
  TempDir data;
  const std::string drafts = data.file("drafts.json");
  const std::string backup = data.file("drafts.json.bak");
  const std::string lists[2] = {recovery::draft_list_json(draft_list(size, 0)),
                                recovery::draft_list_json(draft_list(size, 1))};
  const auto is_one_of_the_lists = [&](const std::string& bytes) {
    return bytes == lists[0] || bytes == lists[1];
  };

  DriverEnd end;
  const double save_seconds = run_to_end({"drafts", data.path(), size, "once"}, end);
  ASSERT_EQ(end.exit_status, 0) << end.describe();
  ASSERT_TRUE(file_bytes(drafts) == lists[0]);
  ASSERT_FALSE(file_bytes(backup)) << "nothing was there to back up";

  Tally tally;
  tally.command_seconds = save_seconds;
  for (int trial = 1; trial <= settings.trials; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    // Now and then a first run: no drafts file yet.
    if (trial % 4 == 0) {
      std::filesystem::remove(drafts);
      std::filesystem::remove(backup);
    }
    const auto before = file_bytes(drafts);
    const DriverEnd killed = run_and_kill({"drafts", data.path(), size, "loop"}, data.path(), trial,
                                          random, save_seconds);
    ASSERT_TRUE(killed.killed) << killed.describe();

    const auto after = file_bytes(drafts);
    const auto kept = file_bytes(backup);
    if (!after) {
      ASSERT_FALSE(before) << "drafts.json is gone";
      ASSERT_FALSE(kept) << "a backup without a drafts file";
    } else {
      ASSERT_TRUE(is_one_of_the_lists(*after))
          << "drafts.json holds " << after->size() << " bytes: neither list";
    }
    if (kept) {
      EXPECT_TRUE(recovery::is_draft_list(*kept)) << "drafts.json.bak is no draft list";
      EXPECT_TRUE(is_one_of_the_lists(*kept)) << "drafts.json.bak holds neither list";
    }
    bool temporary_left = false;
    for (const std::string& name : folder_entries(data.path())) {
      if (name == "drafts.json" || name == "drafts.json.bak") continue;
      ASSERT_TRUE(is_temporary_name(name)) << "unexpected file " << name;
      const auto part = file_bytes(data.file(name));
      EXPECT_TRUE(is_prefix(*part, lists[0]) || is_prefix(*part, lists[1]))
          << name << " is no beginning of either list";
      temporary_left = true;
      std::filesystem::remove(data.file(name));
    }
    EXPECT_EQ(load_in_fresh_process(data.path()), after ? *after : "[]");
    if (::testing::Test::HasFailure()) return;
    ++tally.trials;
    ++(after == before ? tally.old_content : tally.new_content);
    if (temporary_left) ++tally.temporary_left;
  }
  std::cout << tally.summary() << std::endl;
}

INSTANTIATE_TEST_SUITE_P(Sizes, DraftsWriteKill, ::testing::Values("small", "large"),
                         [](const auto& info) { return info.param; });

// ---------------------------------------------------------------------------------------------
// Images

class ImageStoreKill : public ::testing::TestWithParam<std::string> {};

TEST_P(ImageStoreKill, NoFileUnderAnImagesDigestNameHoldsOtherBytes) {
  const std::string size = GetParam();
  const std::size_t bytes = size_bytes(size);
  const TrialSettings settings = trial_settings(bytes > 1024);
  std::mt19937_64 random(settings.seed);
  TempDir data;
  const std::string folder = data.file("images");
  const auto digest_name = [&](std::uint64_t index) {
    return documents::content_revision(image_bytes(bytes, index)) + ".png";
  };

  DriverEnd end;
  const double store_seconds = run_to_end({"images", data.path(), size, "0", "once"}, end);
  ASSERT_EQ(end.exit_status, 0) << end.describe();
  ASSERT_EQ(end.done_lines(),
            std::vector{"{\"path\":" + json::quote(folder + "/" + digest_name(0)) +
                        ",\"bytes\":" + std::to_string(bytes) + ",\"reused\":false}"});

  std::uint64_t stored = 1;
  Tally tally;
  tally.command_seconds = store_seconds;
  for (int trial = 1; trial <= settings.trials; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    const DriverEnd killed =
        run_and_kill({"images", data.path(), size, std::to_string(stored), "loop"}, folder, trial,
                     random, store_seconds);
    ASSERT_TRUE(killed.killed) << killed.describe();
    // Every store the driver finished is on disk; the one it was in may be too.
    const std::uint64_t acknowledged = stored + killed.done_lines().size();

    std::set<std::uint64_t> present;
    bool temporary_left = false;
    for (const std::string& name : folder_entries(folder)) {
      const auto content = file_bytes(folder + "/" + name);
      ASSERT_TRUE(content);
      std::uint64_t index = 0;
      if (is_temporary_name(name)) {
        // Only the store that was interrupted can have left one.
        EXPECT_TRUE(is_prefix(*content, image_bytes(bytes, acknowledged)))
            << name << " is no beginning of the image being stored";
        std::filesystem::remove(folder + "/" + name);
        temporary_left = true;
        continue;
      }
      ASSERT_EQ(name, documents::content_revision(*content) + ".png")
          << "a file under a digest name holds other bytes";
      ASSERT_TRUE(image_index_of(*content, index));
      ASSERT_EQ(name, digest_name(index));
      present.insert(index);
    }
    const std::uint64_t now_stored = present.size();
    ASSERT_TRUE(now_stored == acknowledged || now_stored == acknowledged + 1)
        << now_stored << " images on disk, " << acknowledged << " stores acknowledged";
    ASSERT_EQ(*present.rbegin(), now_stored - 1) << "the images are not the first ones in order";
    ++tally.trials;
    ++(now_stored == acknowledged ? tally.old_content : tally.new_content);
    if (temporary_left) ++tally.temporary_left;
    stored = now_stored;
  }
  std::cout << tally.summary() << std::endl;

  // After the last kill the store works as before: a new image, and a known one reused.
  run_to_end({"images", data.path(), size, std::to_string(stored), "once"}, end);
  ASSERT_EQ(end.exit_status, 0) << end.describe();
  run_to_end({"images", data.path(), size, "0", "once"}, end);
  ASSERT_EQ(end.exit_status, 0) << end.describe();
  ASSERT_EQ(end.done_lines().size(), 1u);
  EXPECT_TRUE(end.done_lines()[0].ends_with(",\"reused\":true}"));
}

INSTANTIATE_TEST_SUITE_P(Sizes, ImageStoreKill, ::testing::Values("1KiB", "4MiB"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace penvale::crash
