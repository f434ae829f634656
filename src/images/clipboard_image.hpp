#pragma once

// Images pasted from the system clipboard, where the web view hands the page none: which of the
// offered formats to read, and storing what was read as the page's own image files are stored.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/command.hpp"
#include "app/runtime.hpp"

namespace penvale::images {

// The most pixels an image is decoded for to be stored as PNG: a screenshot of an 8K monitor
// (7680 x 4320), and so of two or three 4K monitors side by side. Decoded, they take 127 MiB.
inline constexpr std::uint64_t kMaxConvertedPixels = 7680 * 4320;

// What to do with what the clipboard offers.
struct ClipboardImageChoice {
  enum class Kind {
    none,         // no image at all: nothing to paste
    unsupported,  // images, but none the store takes or the decoder reads
    as_offered,   // read `type` and store its bytes unchanged
    converted,    // read `type`, decode it and store it as PNG
  };
  Kind kind = Kind::none;
  std::string type;  // as the clipboard spells it
};

// PNG, JPEG, GIF, WebP and BMP are taken as offered, in that order of preference whatever the
// order of the offer; otherwise the first offered image type that `decodable` (the decoder's MIME
// types) holds is converted. Types compare without regard to letter case.
ClipboardImageChoice choose_clipboard_image(const std::vector<std::string>& offered,
                                            const std::vector<std::string>& decodable);

// Stores bytes read from the clipboard in the image folder in force, as `save_image` does,
// after refusing more than 20 MiB with the page's own message for a file too large.
// The SavedImage object.
CommandResult save_clipboard_image(Runtime& runtime, std::string_view bytes);

}  // namespace penvale::images
