// The arguments of save_recovery: whatever the plain reader takes, the general road (the
// command's decoder, then the drafts writer) takes too and writes to the same bytes, with the
// same count and the size the plain reader announced; what the general road refuses, the plain
// reader never takes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/arguments.hpp"
#include "fuzz_check.hpp"
#include "recovery/draft.hpp"
#include "recovery/plain_drafts_argument.hpp"

using namespace penvale;
using namespace penvale::recovery;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const auto plain = PlainDraftsArgument::read(text);
  app::Arguments arguments("save_recovery", text, false);
  auto drafts = arguments.drafts("drafts");
  if (!drafts) {
    FUZZ_CHECK(!plain);
    return 0;
  }
  if (!plain) return 0;

  const std::string written = plain->json();
  FUZZ_CHECK(written.size() == plain->json_size());
  FUZZ_CHECK(plain->count() == drafts->size());
  FUZZ_CHECK(written == draft_list_json(*drafts));
  return 0;
}
