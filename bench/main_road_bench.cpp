// The main road of the host as one process sees it: read_documents of 32 MiB files in UTF-8,
// UTF-16 LE and GBK, save_document of 32 MiB, and save_recovery of 1, 32 and 128 MiB of drafts,
// each through the command dispatcher with the real task pool, JSON in and JSON out.
//
//   bench_main_road FOLDER [FILTER]
//
// With FILTER, only the figures whose name contains it are measured (read_documents_gbk, say).
// writes the documents into FOLDER (so that scripts/bench can hash the same files with openssl)
// and prints one line per figure: NAME FIRST_MS MEDIAN_MS FILE. The first run is the one a
// fresh process pays (its memory has never been touched); the median is of the runs after it.
// The process sets up its allocator as the program does at start-up.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/dispatcher.hpp"
#include "app/host.hpp"
#include "app/memory_tuning.hpp"
#include "app/runtime.hpp"
#include "app/task_pool.hpp"
#include "bench_host.hpp"
#include "common/json.hpp"
#include "documents/encoding.hpp"
#include "recovery/draft.hpp"

namespace penvale {
namespace {

constexpr std::size_t kMiB = 1 << 20;
constexpr int kRuns = 5;

using bench::NoDialogs;
using bench::NoWindow;

struct Environment {
  NoDialogs dialogs;
  NoWindow window;
  app::TaskPool tasks;
  Host host{dialogs, window, tasks};
};

Environment* environment = nullptr;
const char* figure_filter = nullptr;

bool wanted(const std::string& figure) {
  return figure_filter == nullptr || figure.find(figure_filter) != std::string::npos;
}

std::string dispatch(std::string name, std::string arguments) {
  std::promise<Answer> answered;
  auto future = answered.get_future();
  if (!command_dispatcher(environment->host, Request{name, std::move(arguments), false},
                          [&answered](Answer answer) { answered.set_value(std::move(answer)); }))
    throw std::runtime_error(name + " not handled");
  Answer answer = future.get();
  if (!answer.ok) throw std::runtime_error(name + ": " + answer.body);
  return std::move(answer.body);
}

// Runs `make_arguments` untimed and `name` timed, kRuns + 1 times.
template <typename MakeArguments>
void measure(const std::string& figure, const std::string& command, MakeArguments make_arguments,
             const std::string& file) {
  if (!wanted(figure)) return;
  std::vector<double> times;
  for (int run = 0; run <= kRuns; ++run) {
    std::string arguments = make_arguments();
    const auto start = std::chrono::steady_clock::now();
    std::string answer = dispatch(command, std::move(arguments));
    const auto end = std::chrono::steady_clock::now();
    times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  const double first = times.front();
  times.erase(times.begin());
  std::sort(times.begin(), times.end());
  std::printf("%s %.1f %.1f %s\n", figure.c_str(), first, times[times.size() / 2],
              file.empty() ? "-" : file.c_str());
  std::fflush(stdout);
}

// Markdown with Chinese and ASCII; as many lines as keep both the encoded file and the UTF-8
// text within 32 MiB, so the same text can be saved as well.
std::string sample_text(std::string_view label) {
  static const std::string kLine =
      "## 标题 heading: some \"quoted\" words and `code` 中文内容继续写下去，再写一些。\r\n"
      "- item with **bold** and a [link](https://example.com/a/b) plus\ttab\n";
  const std::size_t line_bytes = documents::encode_document(kLine, label).value().size();
  const std::size_t mark = documents::encode_document("", label).value().size();
  const std::size_t lines = std::min((32 * kMiB - mark) / line_bytes, 32 * kMiB / kLine.size());
  std::string text;
  text.reserve(lines * kLine.size());
  for (std::size_t i = 0; i < lines; ++i) text += kLine;
  return text;
}

void write_file(const std::string& path, std::string_view bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
      std::fclose(file) != 0)
    throw std::runtime_error("cannot write " + path);
}

std::string paths_argument(const std::string& path) {
  return "{\"paths\":[" + json::quote(path) + "]}";
}

void documents_road(const std::string& folder) {
  struct Case {
    const char* name;
    std::string_view label;
  };
  for (const Case& c :
       {Case{"utf8", documents::labels::kUtf8}, Case{"utf16le", documents::labels::kUtf16Le},
        Case{"gbk", documents::labels::kGbk}}) {
    const std::string path = folder + "/" + c.name + ".md";
    write_file(path, documents::encode_document(sample_text(c.label), c.label).value());
    measure(
        std::string("read_documents_") + c.name, "read_documents",
        [&] { return paths_argument(path); }, path);
  }

  if (!wanted("save_document_utf8")) return;
  // Saving the text as read writes the same bytes, so the revision stays the expected one.
  const std::string path = folder + "/utf8.md";
  const json::Value record =
      json::parse_strict(dispatch("read_documents", paths_argument(path))).value()[0];
  std::string arguments;
  json::Writer(arguments)
      .begin_object()
      .key("id")
      .string(record["id"].get<std::string>())
      .key("text")
      .string(record["text"].get<std::string>())
      .key("expected")
      .string(record["revision"].get<std::string>())
      .key("saveAs")
      .boolean(false)
      .end_object();
  measure(
      "save_document_utf8", "save_document", [&] { return arguments; }, path);
}

// `count` drafts whose JSON, as the page sends it, is close to `total` bytes.
std::string drafts_argument(std::size_t count, std::size_t total) {
  static const std::string kLine =
      "## 标题 heading: some \"quoted\" words, a path C:\\notes and `code` 中文内容继续写下去。\n"
      "- item with **bold** and a [link](https://example.com/a/b) plus\ttab\n";
  const std::size_t per_draft = total / count * 9 / 10;  // room for escapes and keys
  std::vector<recovery::Draft> drafts;
  for (std::size_t i = 0; i < count; ++i) {
    std::string text;
    while (text.size() + kLine.size() <= per_draft / 2) text += kLine;
    drafts.push_back({"file-" + std::to_string(i + 1),
                      "/home/user/notes/document-" + std::to_string(i) + ".md", text, text,
                      std::string(64, 'f'), "edit"});
  }
  return "{\"drafts\":" + recovery::draft_list_json(drafts) + "}";
}

void recovery_road(const std::string& folder) {
  environment->host.runtime().drafts_file = folder + "/drafts.json";
  for (std::size_t mib : {1, 32, 128}) {
    if (!wanted("save_recovery_" + std::to_string(mib) + "MiB")) continue;
    const std::string arguments = drafts_argument(mib == 1 ? 1 : 10, mib * kMiB);
    measure(
        "save_recovery_" + std::to_string(mib) + "MiB", "save_recovery", [&] { return arguments; },
        "");
  }
}

}  // namespace
}  // namespace penvale

int main(int argc, char** argv) {
  // PENVALE_BENCH_UNTUNED=1 shows the figures with the allocator's defaults, for comparison.
  if (std::getenv("PENVALE_BENCH_UNTUNED") == nullptr) penvale::app::tune_memory();
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s FOLDER [FILTER]\n", argv[0]);
    return 2;
  }
  try {
    static penvale::Environment environment;  // workers may outlive main: never torn down
    environment.host.register_runtime(std::make_unique<penvale::Runtime>());
    penvale::environment = &environment;
    if (argc == 3) penvale::figure_filter = argv[2];
    penvale::documents_road(argv[1]);
    penvale::recovery_road(argv[1]);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "%s\n", failure.what());
    return 1;
  }
  return 0;
}
