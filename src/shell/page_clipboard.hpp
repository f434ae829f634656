#pragma once

// The system clipboards as the page needs them, where the web view falls short: it hands the
// page no image on paste, its primary selection holds only the part of the editor's selection
// laid out on screen, and its middle click pastes the clipboard instead.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "app/command.hpp"

namespace penvale::shell {

// The editor's selection as the page offers it: the text itself when it is short, or the page's
// callback (an id from `registerCallback`) that gives it when someone asks.
using OfferedText = std::variant<std::string, std::uint64_t>;

class PageClipboard {
 public:
  virtual ~PageClipboard() = default;
  // Reads the clipboard for a paste: answers {"text": its text} when it holds text and no
  // markup (or `plain` asks for the text alone), else has the web view paste and answers null.
  // Fails with a message when the clipboard offers text but does not give it in time.
  virtual void paste(bool plain, Reply reply) = 0;
  // Reads an image from the clipboard and stores it in the image folder: answers the
  // SavedImage, or null when the clipboard holds no image, or {"text": its text} when it holds
  // text beside the image (the web view hands the page neither).
  virtual void save_image(Reply reply) = 0;
  // While the web view holds the primary selection for the editor, the primary selection gives
  // `text`, the editor's whole selection, instead of the part the web view has laid out;
  // nothing: it gives what the web view holds.
  virtual void offer_primary(std::optional<OfferedText> text) = 0;
  // Answers the primary selection's text as a JSON string ("" when it holds none).
  virtual void read_primary(Reply reply) = 0;
};

}  // namespace penvale::shell
