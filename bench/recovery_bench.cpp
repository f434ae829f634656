// The recovery drafts at their real sizes: 1, 10 and 100 drafts holding 1, 32 and 128 MiB
// of JSON in all. save_recovery runs on the main thread at every pause in typing, so each
// stage of it is timed on its own and then the whole command over a real folder.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/json.hpp"
#include "recovery/commands.hpp"
#include "recovery/draft.hpp"
#include "recovery/plain_drafts_argument.hpp"

namespace penvale::recovery {
namespace {

constexpr std::size_t kMiB = 1 << 20;

// Markdown-like text: lines with a quote, some Chinese, line feeds (escaped when written).
std::string sample_text(std::size_t bytes, char seed) {
  static const std::string kLine =
      "## 标题 heading: some \"quoted\" words, a path C:\\notes and `code` 中文内容继续写下去。\n"
      "- item with **bold** and a [link](https://example.com/a/b) plus\ttab\n";
  std::string text;
  text.reserve(bytes);
  text += seed;
  while (text.size() + kLine.size() <= bytes) text += kLine;
  text.append(bytes - text.size(), 'x');
  return text;
}

// `count` drafts whose JSON is close to, and never over, `total` bytes.
std::vector<Draft> make_drafts(std::size_t count, std::size_t total) {
  const std::size_t per_draft = total / count * 96 / 100;  // room for escapes and keys
  std::vector<Draft> drafts;
  for (std::size_t i = 0; i < count; ++i) {
    drafts.push_back({"file-" + std::to_string(i + 1),
                      "/home/user/notes/document-" + std::to_string(i) + ".md",
                      sample_text(per_draft * 6 / 10, 'a'), sample_text(per_draft * 4 / 10, 'b'),
                      std::string(64, 'f'), "edit"});
  }
  return drafts;
}

struct Fixture {
  std::vector<Draft> drafts;
  std::string json;
};

const Fixture& fixture(std::size_t count, std::size_t mib) {
  static std::map<std::pair<std::size_t, std::size_t>, Fixture> cache;
  auto& entry = cache[{count, mib}];
  if (entry.json.empty()) {
    entry.drafts = make_drafts(count, mib * kMiB);
    entry.json = draft_list_json(entry.drafts);
  }
  return entry;
}

void report(benchmark::State& state, const Fixture& f) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.json.size()));
  state.counters["json_MiB"] = static_cast<double>(f.json.size()) / kMiB;
}

// The decoder on a parsed value: the strings are moved out, so each round gets a fresh copy.
void BM_DecodeArgument(benchmark::State& state) {
  const auto& f = fixture(state.range(0), state.range(1));
  const json::Value parsed = *json::parse_strict(f.json);
  for (auto _ : state) {
    state.PauseTiming();
    json::Value value = parsed;
    state.ResumeTiming();
    auto drafts = drafts_argument_from_json(std::move(value));
    benchmark::DoNotOptimize(drafts);
  }
  report(state, f);
}

// The page's arguments turned into the drafts.json buffer without a tree: each string checked
// by the strict lexer and copied as it is.
void BM_PlainArgument(benchmark::State& state) {
  const auto& f = fixture(state.range(0), state.range(1));
  const std::string arguments = "{\"drafts\":" + f.json + "}";
  for (auto _ : state) {
    auto plain = PlainDraftsArgument::read(arguments);
    if (!plain) state.SkipWithError("not plain");
    std::string json = plain->json();
    benchmark::DoNotOptimize(json);
  }
  report(state, f);
}

// Steps 2 to 4 of save_recovery: limits, exact size, one buffer.
void BM_WriteJson(benchmark::State& state) {
  const auto& f = fixture(state.range(0), state.range(1));
  for (auto _ : state) {
    std::string json = draft_list_json(f.drafts);
    benchmark::DoNotOptimize(json);
  }
  report(state, f);
}

// The backup decision on the bytes of the current drafts.json.
void BM_JudgeCurrentFile(benchmark::State& state) {
  const auto& f = fixture(state.range(0), state.range(1));
  for (auto _ : state) benchmark::DoNotOptimize(is_draft_list(f.json));
  report(state, f);
}

// load_recovery's reader.
void BM_ReadDraftList(benchmark::State& state) {
  const auto& f = fixture(state.range(0), state.range(1));
  for (auto _ : state) {
    auto drafts = read_draft_list(f.json);
    benchmark::DoNotOptimize(drafts);
  }
  report(state, f);
}

class DataFolder {
 public:
  DataFolder() {
    std::string pattern = "/tmp/penvale-bench-XXXXXX";
    path_ = mkdtemp(pattern.data());
  }
  ~DataFolder() { std::filesystem::remove_all(path_); }
  std::string file(const char* name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The whole command over a folder that already holds a good drafts.json of the same size:
// read and judge it while the new file is written and flushed, keep it as the backup, put the
// new file in place.
void BM_SaveRecovery(benchmark::State& state) {
  const auto& f = fixture(state.range(0), state.range(1));
  DataFolder folder;
  Runtime runtime;
  runtime.drafts_file = folder.file("drafts.json");
  if (!save_recovery(runtime, f.drafts).ok()) state.SkipWithError("first save failed");
  for (auto _ : state) {
    auto answer = save_recovery(runtime, f.drafts);
    if (!answer.ok()) state.SkipWithError(answer.message().c_str());
  }
  report(state, f);
}

void BM_LoadRecovery(benchmark::State& state) {
  const auto& f = fixture(state.range(0), state.range(1));
  DataFolder folder;
  Runtime runtime;
  runtime.drafts_file = folder.file("drafts.json");
  if (!save_recovery(runtime, f.drafts).ok()) state.SkipWithError("save failed");
  for (auto _ : state) {
    auto answer = load_recovery(runtime);
    benchmark::DoNotOptimize(answer);
  }
  report(state, f);
}

void sizes(benchmark::internal::Benchmark* b) {
  for (long count : {1, 10, 100})
    for (long mib : {1, 32, 128}) b->Args({count, mib});
  b->ArgNames({"drafts", "MiB"})->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);
}

BENCHMARK(BM_DecodeArgument)->Apply(sizes);
BENCHMARK(BM_PlainArgument)->Apply(sizes);
BENCHMARK(BM_WriteJson)->Apply(sizes);
BENCHMARK(BM_JudgeCurrentFile)->Apply(sizes);
BENCHMARK(BM_ReadDraftList)->Apply(sizes);
BENCHMARK(BM_SaveRecovery)->Apply(sizes);
BENCHMARK(BM_LoadRecovery)->Apply(sizes);

}  // namespace
}  // namespace penvale::recovery

BENCHMARK_MAIN();
