// The program the crash tests kill. It runs the host's own commands through the dispatcher,
// with test doubles for the window and the dialogs, once or over and over, so that a SIGKILL
// sent at a random moment lands inside a write.
//
//   crash_driver document <target> <size> once|loop
//   crash_driver drafts <data-dir> small|large once|loop
//   crash_driver images <data-dir> <size> <first-index> once|loop
//   crash_driver load-recovery <data-dir>
//
// Standard output, one line each: "ready" once set up, then "done <summary>" after every
// command that succeeded, or "error <message>" (exit status 1) after one that failed.

#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "answer_fields.hpp"
#include "common/json.hpp"
#include "crash_content.hpp"
#include "recovery/draft.hpp"
#include "support/fake_host.hpp"

namespace penvale::crash {
namespace {

using testing::dispatch_and_wait;
using testing::FakeHost;

void say(std::string_view line) {
  std::string text(line);
  text += '\n';
  std::string_view rest = text;
  while (!rest.empty()) {
    const ssize_t written = ::write(STDOUT_FILENO, rest.data(), rest.size());
    if (written <= 0) return;
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
}

int failed(std::string_view message) {
  say("error " + std::string(message));
  return 1;
}

// The answer of a command, or nothing after saying why it failed.
std::optional<std::string> run(FakeHost& fake, std::string name, std::string arguments) {
  auto dispatched = dispatch_and_wait(fake, std::move(name), std::move(arguments));
  if (!dispatched.answer) {
    failed("no answer");
    return std::nullopt;
  }
  if (!dispatched.answer->ok) {
    failed(dispatched.answer->body);
    return std::nullopt;
  }
  return std::move(dispatched.answer->body);
}

int save_documents(const std::string& target, const std::string& size, bool loop) {
  FakeHost fake;
  testing::register_runtime_in(fake.host, "/nonexistent-data-dir");
  const auto opened = run(fake, "read_documents", "{\"paths\":[" + json::quote(target) + "]}");
  if (!opened) return 1;
  const std::string id = string_member(*opened, "id", false);
  std::string revision = string_member(*opened, "revision", true);
  // Every line of the first text begins with "a", of the second with "b".
  const std::size_t text = opened->find("\"text\":\"");
  if (text == std::string::npos) return failed("the answer has no text");
  int current = opened->compare(text + 8, 1, "a") == 0 ? 0 : 1;

  const std::string quoted[2] = {json_string(document_text(size_bytes(size), 0)),
                                 json_string(document_text(size_bytes(size), 1))};
  say("ready");
  do {
    current = 1 - current;
    auto saved = run(fake, "save_document",
                     "{\"id\":" + json::quote(id) + ",\"text\":" + quoted[current] +
                         ",\"expected\":\"" + revision + "\",\"saveAs\":false}");
    if (!saved) return 1;
    revision = string_member(*saved, "revision", true);
    say("done " + revision);
  } while (loop);
  return 0;
}

int save_drafts(const std::string& data_dir, const std::string& size, bool loop) {
  FakeHost fake;
  testing::register_runtime_in(fake.host, data_dir);
  std::string lists[2];
  for (int variant = 0; variant < 2; ++variant)
    lists[variant] = recovery::draft_list_json(draft_list(size, variant));

  const auto loaded = run(fake, "load_recovery", "{}");
  if (!loaded) return 1;
  int current = *loaded == lists[0] ? 0 : 1;

  say("ready");
  do {
    current = 1 - current;
    if (!run(fake, "save_recovery", "{\"drafts\":" + lists[current] + "}")) return 1;
    say("done " + std::to_string(current));
  } while (loop);
  return 0;
}

int store_images(const std::string& data_dir, const std::string& size, std::uint64_t index,
                 bool loop) {
  FakeHost fake;
  testing::register_runtime_in(fake.host, data_dir);
  say("ready");
  do {
    const auto stored =
        run(fake, "save_image", image_arguments(image_bytes(size_bytes(size), index++)));
    if (!stored) return 1;
    say("done " + *stored);
  } while (loop);
  return 0;
}

int load_recovery(const std::string& data_dir) {
  FakeHost fake;
  testing::register_runtime_in(fake.host, data_dir);
  say("ready");
  const auto loaded = run(fake, "load_recovery", "{}");
  if (!loaded) return 1;
  say("done " + *loaded);
  return 0;
}

int usage() {
  std::fputs(
      "usage: crash_driver document <target> <size> once|loop\n"
      "       crash_driver drafts <data-dir> small|large once|loop\n"
      "       crash_driver images <data-dir> <size> <first-index> once|loop\n"
      "       crash_driver load-recovery <data-dir>\n",
      stderr);
  return 2;
}

int drive(const std::vector<std::string>& args) {
  if (args.size() == 5 && args[1] == "document")
    return save_documents(args[2], args[3], args[4] == "loop");
  if (args.size() == 5 && args[1] == "drafts")
    return save_drafts(args[2], args[3], args[4] == "loop");
  if (args.size() == 6 && args[1] == "images")
    return store_images(args[2], args[3], std::stoull(args[4]), args[5] == "loop");
  if (args.size() == 3 && args[1] == "load-recovery") return load_recovery(args[2]);
  return usage();
}

}  // namespace
}  // namespace penvale::crash

int main(int argc, char** argv) {
  return penvale::crash::drive(std::vector<std::string>(argv, argv + argc));
}
