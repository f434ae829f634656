#include "app/links.hpp"

#include <string>
#include <vector>

#include "app/messages.hpp"

namespace penvale::app {
namespace {

// A double quotation mark, a C0 control, DEL or a C1 control (U+0080..U+009F, which UTF-8
// writes as C2 80..C2 9F).
bool has_forbidden_character(std::string_view url) {
  for (std::size_t i = 0; i < url.size(); ++i) {
    const auto byte = static_cast<unsigned char>(url[i]);
    if (byte < 0x20 || byte == '"' || byte == 0x7F) return true;
    if (byte == 0xC2 && i + 1 < url.size()) {
      const auto next = static_cast<unsigned char>(url[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

CommandResult launched(Status started) {
  if (!started) return started.failure();
  return std::string("null");
}

}  // namespace

CommandResult open_link(const Host& host, std::string_view url) {
  if (!url.starts_with("https://") && !url.starts_with("http://"))
    return fail(messages::kSchemeNotAllowed);
  if (url.size() > kMaxLinkBytes) return fail(messages::kInvalidLink);
  if (has_forbidden_character(url)) return fail(messages::kInvalidLink);
  return launched(host.launch({"xdg-open", std::string(url)}));
}

CommandResult open_default_apps(const Host& host) {
  return launched(host.launch({"xdg-mime", "default", "penvale.desktop", "text/markdown",
                               "text/x-markdown", "text/plain"}));
}

}  // namespace penvale::app
