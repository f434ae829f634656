// Opening and saving 32 MiB documents in UTF-8, UTF-16 LE and GBK through the command
// dispatcher, as the page calls them: JSON arguments in, JSON answer out, a real file on disk.
// The figures are bytes of the file per second; `Revision/32MiB` is the hash alone, to set
// beside `openssl dgst -sha256` on the same file.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/dispatcher.hpp"
#include "app/host.hpp"
#include "bench_host.hpp"
#include "common/json.hpp"
#include "documents/commands.hpp"
#include "documents/encoding.hpp"
#include "documents/revision.hpp"

namespace penvale::documents {
namespace {

constexpr std::size_t k32MiB = 33554432;

using bench::NoDialogs;
using bench::NoWindow;

// Each task on a thread of its own, joined when the runner goes.
class ThreadRunner : public TaskRunner {
 public:
  ~ThreadRunner() override {
    for (std::thread& thread : threads_) thread.join();
  }
  void spawn(std::function<void()> task) override { threads_.emplace_back(std::move(task)); }

 private:
  std::vector<std::thread> threads_;
};

struct Environment {
  NoDialogs dialogs;
  NoWindow window;
  ThreadRunner tasks;
  Host host{dialogs, window, tasks};
  std::string folder;

  Environment() {
    host.register_runtime(std::make_unique<Runtime>());
    std::string pattern = "/tmp/penvale-bench-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    folder = pattern;
  }
  ~Environment() { std::filesystem::remove_all(folder); }
};

Environment& environment() {
  static Environment instance;
  return instance;
}

// Answers the dispatcher's reply, waiting for an asynchronous command's worker.
Answer dispatch(std::string name, std::string arguments) {
  std::promise<Answer> answered;
  auto future = answered.get_future();
  const bool handled =
      command_dispatcher(environment().host, Request{std::move(name), std::move(arguments), false},
                         [&answered](Answer answer) { answered.set_value(std::move(answer)); });
  if (!handled) throw std::runtime_error("command not handled");
  Answer answer = future.get();
  if (!answer.ok) throw std::runtime_error(answer.body);
  return answer;
}

// Markdown with Chinese and ASCII, as long as the file stays within 32 MiB once encoded.
std::string sample_text(std::string_view label) {
  static const std::string kLine =
      "## 标题 heading: some \"quoted\" words and `code` 中文内容继续写下去，再写一些。\r\n"
      "- item with **bold** and a [link](https://example.com/a/b) plus\ttab\n";
  const std::size_t line_bytes = encode_document(kLine, label).value().size();
  const std::size_t mark = encode_document("", label).value().size();
  std::string text;
  // Within 32 MiB both as the file and as the page's UTF-8 text, so that it can be saved too.
  const std::size_t lines = std::min((k32MiB - mark) / line_bytes, k32MiB / kLine.size());
  text.reserve(lines * kLine.size());
  for (std::size_t i = 0; i < lines; ++i) text += kLine;
  return text;
}

struct Document {
  std::string path;
  std::uint64_t file_bytes = 0;
  std::string id;
  std::string revision;
  std::string text;
  std::string save_arguments;  // the save_document arguments as the page sends them
};

const Document& document(std::string_view label) {
  static std::map<std::string, Document, std::less<>> cache;
  if (auto found = cache.find(label); found != cache.end()) return found->second;

  Document doc;
  doc.text = sample_text(label);
  const std::string& text = doc.text;
  const std::string bytes = encode_document(text, label).value();
  doc.path = environment().folder + "/" + std::to_string(cache.size()) + ".md";
  doc.file_bytes = bytes.size();
  {
    std::FILE* file = std::fopen(doc.path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }
  const Answer opened = dispatch("read_documents", "{\"paths\":[" + json::quote(doc.path) + "]}");
  const json::Value record = json::parse_strict(opened.body).value()[0];
  if (record["encoding"] != label) throw std::runtime_error("unexpected encoding");
  doc.id = record["id"];
  doc.revision = record["revision"];
  std::string& args = doc.save_arguments;
  json::Writer(args)
      .begin_object()
      .key("id")
      .string(doc.id)
      .key("text")
      .string(text)
      .key("expected")
      .string(doc.revision)
      .key("saveAs")
      .boolean(false)
      .end_object();
  return cache.emplace(std::string(label), std::move(doc)).first->second;
}

void BM_OpenDocument(benchmark::State& state, std::string_view label) {
  const Document& doc = document(label);
  const std::string arguments = "{\"paths\":[" + json::quote(doc.path) + "]}";
  for (auto _ : state) {
    Answer answer = dispatch("read_documents", arguments);
    benchmark::DoNotOptimize(answer.body.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.file_bytes));
}

void BM_SaveDocument(benchmark::State& state, std::string_view label) {
  const Document& doc = document(label);
  for (auto _ : state) {
    state.PauseTiming();
    std::string arguments = doc.save_arguments;  // the dispatcher consumes its request
    state.ResumeTiming();
    // Saving the text as read writes the same bytes, so the revision stays valid.
    Answer answer = dispatch("save_document", std::move(arguments));
    benchmark::DoNotOptimize(answer.body.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.file_bytes));
}

// The command body alone, without the dispatcher's decoding of the 32 MiB argument.
void BM_SaveCommand(benchmark::State& state, std::string_view label) {
  const Document& doc = document(label);
  NoDialogs dialogs;
  for (auto _ : state) {
    CommandResult answer =
        save_document(environment().host.runtime(), dialogs, doc.id, doc.text, doc.revision, false);
    if (!answer.ok()) throw std::runtime_error(answer.message());
    benchmark::DoNotOptimize(answer.value().data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.file_bytes));
}

void BM_Revision(benchmark::State& state) {
  const std::string bytes(k32MiB, 'x');
  for (auto _ : state) benchmark::DoNotOptimize(content_revision(bytes));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

BENCHMARK_CAPTURE(BM_OpenDocument, Utf8, labels::kUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OpenDocument, Utf16Le, labels::kUtf16Le)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OpenDocument, Gbk, labels::kGbk)->Unit(benchmark::kMillisecond);
// The save runs on a worker thread: wall-clock time is what the page waits.
BENCHMARK_CAPTURE(BM_SaveDocument, Utf8, labels::kUtf8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_SaveDocument, Utf16Le, labels::kUtf16Le)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_SaveDocument, Gbk, labels::kGbk)->Unit(benchmark::kMillisecond)->UseRealTime();
// The stages, one by one.
void BM_Decode(benchmark::State& state, std::string_view label) {
  const Document& doc = document(label);
  std::string bytes;
  {
    std::FILE* file = std::fopen(doc.path.c_str(), "rb");
    bytes.resize(doc.file_bytes);
    if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size())
      throw std::runtime_error("short read");
    std::fclose(file);
  }
  for (auto _ : state) {
    state.PauseTiming();
    std::string copy = bytes;
    state.ResumeTiming();
    benchmark::DoNotOptimize(decode_document(std::move(copy)).value().text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.file_bytes));
}

void BM_RecordJson(benchmark::State& state) {
  const std::string text = sample_text(labels::kUtf8);
  for (auto _ : state) {
    std::string out;
    json::append_string(out, text);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

BENCHMARK_CAPTURE(BM_Decode, Utf8, labels::kUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, Utf16Le, labels::kUtf16Le)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, Gbk, labels::kGbk)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SaveCommand, Utf8, labels::kUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SaveCommand, Utf16Le, labels::kUtf16Le)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SaveCommand, Gbk, labels::kGbk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordJson)->Name("TextAsJsonString/32MiB")->Unit(benchmark::kMillisecond);
// The streaming hash of a file on disk (chunks of 1 MiB), as `openssl dgst -sha256` does it.
void BM_FileRevision(benchmark::State& state) {
  const Document& doc = document(labels::kUtf8);
  for (auto _ : state) benchmark::DoNotOptimize(file_revision(doc.path).value());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.file_bytes));
}

BENCHMARK(BM_FileRevision)->Name("FileRevision/32MiB")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Revision)->Name("Revision/32MiB")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace penvale::documents

BENCHMARK_MAIN();
