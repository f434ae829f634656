#pragma once

// One target of the clipboard read over an X connection of its own, so that what the owner
// gives is measured before it is taken: GTK's own read holds whatever the owner sends.

#include <cstdint>
#include <functional>
#include <string>

namespace penvale::shell {

struct ClipboardData {
  enum class Outcome {
    read,       // `bytes` hold all the owner gave
    none,       // the owner gave nothing, or stopped answering
    too_large,  // the owner offered more than the bound; none of it was kept
  };
  Outcome outcome = Outcome::none;
  std::string bytes;
};

// Reads `target` of the CLIPBOARD selection of the X display `display`, refusing more than
// `max_bytes` before reading them, in the main loop; `done` is called once. False, without
// calling `done`, when the display cannot be reached.
bool read_clipboard_bounded(const std::string& display, const std::string& target,
                            std::uint64_t max_bytes, std::function<void(ClipboardData)> done);

}  // namespace penvale::shell
