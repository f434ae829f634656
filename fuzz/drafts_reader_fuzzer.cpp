// drafts.json and the `drafts` argument: reading never faults, the quick check agrees with the
// reader, what is read writes back to JSON that reads as the same list, and the argument
// decoder accepts every list the file reader accepts, with the same drafts.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "app/arguments.hpp"
#include "common/json.hpp"
#include "common/utf8.hpp"
#include "fuzz_check.hpp"
#include "recovery/draft.hpp"

using namespace penvale;
using namespace penvale::recovery;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  auto drafts = read_draft_list(bytes);
  FUZZ_CHECK(is_draft_list(bytes) == drafts.ok());

  if (drafts) {
    for (const Draft& draft : *drafts)
      for (auto field : kDraftFields) FUZZ_CHECK(utf8::is_valid(draft.*field));
    const std::string written = draft_list_json(*drafts);
    FUZZ_CHECK(written.size() == draft_list_json_size(*drafts));
    auto again = read_draft_list(written);
    FUZZ_CHECK(again.ok());
    FUZZ_CHECK(*again == *drafts);

    auto parsed = json::parse_strict(bytes);
    FUZZ_CHECK(parsed.has_value());
    auto argument = drafts_argument_from_json(std::move(*parsed));
    FUZZ_CHECK(argument.ok());
    FUZZ_CHECK(*argument == *drafts);
  } else if (auto parsed = json::parse_strict(bytes)) {
    (void)drafts_argument_from_json(std::move(*parsed));
  }

  // The same text as the argument of save_recovery, through the command's own decoder.
  const std::string arguments = "{\"drafts\":" + std::string(bytes) + "}";
  app::Arguments decoded("save_recovery", arguments, false);
  auto argument = decoded.drafts("drafts");
  if (drafts) {
    FUZZ_CHECK(argument.ok());
    FUZZ_CHECK(*argument == *drafts);
  }
  return 0;
}
