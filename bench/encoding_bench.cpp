// Opening and saving a 32 MiB document in each encoding: decode_document on the file's bytes
// and encode_document of the text. Two kinds of text: Markdown with Chinese prose (the common
// GBK document) and plain ASCII (the worst case for UTF-16 sizes).

#include <benchmark/benchmark.h>

#include <string>

#include "app/memory_tuning.hpp"
#include "documents/encoding.hpp"

namespace penvale::documents {
namespace {

constexpr std::size_t kMiB = 1 << 20;

std::string sample_text(bool chinese, std::size_t bytes) {
  const std::string line =
      chinese ? "## 标题：中文文档 heading\r\n正文内容，继续写下去。a `code` € 价格\r\n"
              : "## heading\r\n- item with **bold** and `code`, more words\r\n";
  std::string text;
  text.reserve(bytes);
  while (text.size() + line.size() <= bytes) text += line;
  text.append(bytes - text.size(), 'x');
  return text;
}

const std::string_view kLabels[] = {labels::kUtf8, labels::kUtf8Bom, labels::kUtf16Le,
                                    labels::kUtf16Be, labels::kGbk};

// The text and its file bytes for (chinese?, label index).
struct Sample {
  std::string text;
  std::string bytes;
};

const Sample& sample(bool chinese, std::size_t label) {
  static Sample cache[2][5];
  Sample& entry = cache[chinese][label];
  if (entry.text.empty()) {
    entry.text = sample_text(chinese, 32 * kMiB);
    entry.bytes = *encode_document(entry.text, kLabels[label]);
  }
  return entry;
}

void name(benchmark::State& state, const Sample& s) {
  state.SetLabel(std::string(kLabels[state.range(1)]) + (state.range(0) ? " chinese" : " ascii"));
  state.counters["file_MiB"] = static_cast<double>(s.bytes.size()) / kMiB;
}

// The file's bytes are handed over, as open_document does, so each round gets a fresh copy.
void BM_DecodeDocument(benchmark::State& state) {
  const Sample& s = sample(state.range(0), state.range(1));
  for (auto _ : state) {
    state.PauseTiming();
    std::string bytes = s.bytes;
    state.ResumeTiming();
    auto decoded = decode_document(std::move(bytes));
    if (!decoded.ok() || decoded->text.size() != s.text.size()) state.SkipWithError("bad decode");
    benchmark::DoNotOptimize(decoded);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.bytes.size()));
  name(state, s);
}

void BM_EncodeDocument(benchmark::State& state) {
  const Sample& s = sample(state.range(0), state.range(1));
  for (auto _ : state) {
    auto bytes = encode_document(s.text, kLabels[state.range(1)]);
    if (!bytes.ok()) state.SkipWithError("bad encode");
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.text.size()));
  name(state, s);
}

void cases(benchmark::internal::Benchmark* b) {
  for (long chinese : {1, 0})
    for (long label = 0; label < 5; ++label) b->Args({chinese, label});
  b->ArgNames({"chinese", "label"})->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);
}

BENCHMARK(BM_DecodeDocument)->Apply(cases);
BENCHMARK(BM_EncodeDocument)->Apply(cases);

}  // namespace
}  // namespace penvale::documents

// The allocator set up as the program does at start-up, so that a round reuses the pages of
// the one before instead of timing fresh pages.
int main(int argc, char** argv) {
  penvale::app::tune_memory();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
