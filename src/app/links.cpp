#include "app/links.hpp"

#include <string>
#include <vector>

#include "app/messages.hpp"
#include "platform/file_identity.hpp"
#include "platform/known_folders.hpp"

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

// Whether the desktop can start this program: its entry lies in a folder where desktop entries
// are looked up.
bool desktop_entry_installed() {
  for (const std::string& folder : platform::application_folders()) {
    const auto found = platform::file_metadata(folder + "/" + std::string(kDesktopEntry));
    if (found && found->regular) return true;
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
  // A default naming an entry the desktop cannot find would leave every such file unopenable.
  if (!desktop_entry_installed()) return fail(messages::kNotInstalled);
  return launched(host.launch({"xdg-mime", "default", std::string(kDesktopEntry), "text/markdown",
                               "text/x-markdown", "text/plain"}));
}

}  // namespace penvale::app
