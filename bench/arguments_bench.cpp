// Decoding the biggest command arguments on the main thread: save_image's 20 MiB of bytes as
// a JSON array of numbers (the plain shape the page sends, and the same array in a shape that
// takes the full strict reader), save_document's 32 MiB text and save_recovery's 128 MiB of
// drafts.

#include <benchmark/benchmark.h>

#include <string>

#include "app/arguments.hpp"
#include "common/json.hpp"
#include "recovery/draft.hpp"

namespace penvale::app {
namespace {

// 20 MiB is a whole multiple of 256, so the array holds exactly 81920 rounds of the values 0 to
// 255.
constexpr std::size_t kImageBytes = 20 * 1024 * 1024;
constexpr std::size_t kTextBytes = 32 * 1024 * 1024;

// Builds the save_image arguments as text: the plain shape has only the "bytes" key, while the
// other puts a "name" key before it.
std::string byte_array_arguments(bool plain_shape) {
  std::string round;
  for (int i = 0; i < 256; ++i) round += std::to_string(i) + ",";
  std::string text = plain_shape ? R"({"bytes":[)" : R"({"name":"a.png","bytes":[)";
  for (std::size_t i = 0; i < kImageBytes / 256; ++i) text += round;
  // The last character is the trailing comma of the final round; it becomes the ']' that closes
  // the array.
  text.back() = ']';
  text += '}';
  return text;
}

void BM_SaveImageBytes(benchmark::State& state) {
  // Range 1 selects the plain shape and range 0 the shape with "name".
  const std::string text = byte_array_arguments(state.range(0) == 1);
  for (auto _ : state) {
    auto bytes = decode_byte_array("save_image", "bytes", text, false);
    // The size check holds only if every number was decoded: 81920 rounds × 256 = 20971520 bytes.
    if (!bytes || bytes->size() != kImageBytes) state.SkipWithError("not decoded");
    benchmark::DoNotOptimize(bytes);
  }
  // Throughput counts the JSON text, not the decoded bytes.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.SetLabel(state.range(0) == 1 ? "plain shape" : "strict reader");
}
BENCHMARK(BM_SaveImageBytes)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_SaveDocumentText(benchmark::State& state) {
  std::string body(kTextBytes, 'x');
  // A line feed every 81st character gives 80-character lines; replacing characters keeps the body
  // at exactly kTextBytes, which the size check below relies on.
  for (std::size_t i = 80; i < body.size(); i += 81) body[i] = '\n';
  const std::string text =
      R"({"id":"file-1","text":)" + json::quote(body) + R"(,"expected":"","saveAs":false})";
  for (auto _ : state) {
    Arguments args("save_document", text, false);
    auto id = args.string("id");
    auto decoded = args.string("text");
    if (!decoded || decoded->size() != kTextBytes) state.SkipWithError("not decoded");
    benchmark::DoNotOptimize(decoded);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SaveDocumentText)->Unit(benchmark::kMillisecond);

void BM_SaveRecoveryDrafts(benchmark::State& state) {
  // 100 drafts of a dirty document each, 128 MiB of JSON in all.
  const std::size_t per_text = (128 * 1024 * 1024 - 4096) / 200 - 64;
  // The double quote and the tab must be escaped in JSON, so the writer and the reader both handle
  // escapes.
  std::string line = "## 标题 some \"quoted\" words and `code`\tand more text here\n";
  std::string body;
  while (body.size() + line.size() < per_text) body += line;
  std::vector<recovery::Draft> drafts;
  // Each draft carries the body twice, which is why the size per text divides the budget by 200.
  for (int i = 0; i < 100; ++i)
    drafts.push_back({"file-" + std::to_string(i), "/notes/" + std::to_string(i) + ".md", body,
                      body, std::string(64, 'a'), "edit"});
  std::string text = R"({"drafts":)";
  recovery::write_draft_list_json(drafts, text);
  text += '}';
  for (auto _ : state) {
    Arguments args("save_recovery", text, false);
    auto decoded = args.drafts("drafts");
    if (!decoded || decoded->size() != 100) state.SkipWithError("not decoded");
    benchmark::DoNotOptimize(decoded);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  // The shift truncates to whole MiB.
  state.SetLabel(std::to_string(text.size() >> 20) + " MiB");
}
BENCHMARK(BM_SaveRecoveryDrafts)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace penvale::app

BENCHMARK_MAIN();
