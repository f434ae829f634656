#include "shell/request_text_limits.hpp"

#include <algorithm>

#include "app/arguments.hpp"
#include "documents/messages.hpp"
#include "documents/open_document.hpp"
#include "recovery/messages.hpp"

namespace penvale::shell {

std::optional<std::string> oversized_texts(std::string_view name,
                                           const std::vector<TextSize>& texts) {
  std::size_t total = 0;
  for (const TextSize& text : texts) {
    if (name == "save_document" && text.at == "/text" && text.bytes > documents::kMaxDocumentBytes)
      return std::string(documents::messages::kTextTooLarge);
    // Each size bounded, so that no sum of sizes the page declares wraps around.
    total += std::min(text.bytes, kMaxRequestTextBytes + 1);
  }
  if (total <= kMaxRequestTextBytes) return std::nullopt;
  if (name == "save_recovery") return std::string(recovery::messages::kDraftsTooLarge);
  // The first key of the text's place; none when the text is the whole arguments.
  const std::string_view at = texts.front().at;
  const std::string_view key = at.empty() ? at : at.substr(1, at.find('/', 1) - 1);
  return app::invalid_argument(name, key, "the texts are larger than any command accepts").message;
}

}  // namespace penvale::shell
