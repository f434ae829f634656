#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/command.hpp"
#include "app/host.hpp"

namespace penvale::images {

// Main thread. SavedImage object.
CommandResult save_image(Runtime& runtime, const std::vector<std::uint8_t>& bytes);
// save_image for bytes read elsewhere (the clipboard's); any thread.
CommandResult save_image_bytes(Runtime& runtime, std::string_view bytes);
// Worker thread: fetches (http, https or data:image/) and stores. SavedImage object.
CommandResult download_image(Runtime& runtime, const std::string& url, std::uint64_t max_bytes);
// Worker thread (may wait for the folder dialog). The image folder in force, as a JSON string.
CommandResult image_directory(Runtime& runtime, Dialogs& dialogs, bool choose);
// Main thread. "data:<type>;base64,..." as a JSON string.
CommandResult read_image_data(const std::string& path);

}  // namespace penvale::images
