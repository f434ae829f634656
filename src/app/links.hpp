#pragma once

// Handing web links and the default-application choice to the desktop.

#include <string_view>

#include "app/command.hpp"
#include "app/host.hpp"

namespace penvale::app {

inline constexpr std::size_t kMaxLinkBytes = 4096;
// The desktop entry that the install target puts into the prefix's applications folder.
inline constexpr std::string_view kDesktopEntry = "penvale.desktop";

// Opens an http(s) link in the user's browser (xdg-open) without waiting for it. Answers null,
// "仅允许HTTP/HTTPS链接", "链接无效" or the system failure text.
CommandResult open_link(const Host& host, std::string_view url);

// Makes this program the default for Markdown and plain text (xdg-mime) without waiting for
// it. Answers null, the system failure text, or, when the desktop finds no entry for this
// program (it is not installed), a message saying so, leaving the defaults as they are.
CommandResult open_default_apps(const Host& host);

}  // namespace penvale::app
