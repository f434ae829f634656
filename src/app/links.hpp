#pragma once

// Handing web links and the default-application choice to the desktop.

#include <string_view>

#include "app/command.hpp"
#include "app/host.hpp"

namespace penvale::app {

inline constexpr std::size_t kMaxLinkBytes = 4096;

// Opens an http(s) link in the user's browser (xdg-open) without waiting for it. Answers null,
// "仅允许HTTP/HTTPS链接", "链接无效" or the system failure text.
CommandResult open_link(const Host& host, std::string_view url);

// Makes this program the default for Markdown and plain text (xdg-mime) without waiting for
// it. Answers null or the system failure text.
CommandResult open_default_apps(const Host& host);

}  // namespace penvale::app
