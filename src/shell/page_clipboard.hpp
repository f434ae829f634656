#pragma once

// The system clipboards as the page needs them, where the web view falls short: it hands the
// page no image on paste, and its middle click pastes the clipboard instead of the primary
// selection.

#include "app/command.hpp"

namespace penvale::shell {

class PageClipboard {
 public:
  virtual ~PageClipboard() = default;
  // Reads an image from the clipboard and stores it in the image folder: answers the
  // SavedImage, or null when the clipboard holds no image, or {"text": its text} when it holds
  // text beside the image (the web view hands the page neither).
  virtual void save_image(Reply reply) = 0;
  // Answers the primary selection's text as a JSON string ("" when it holds none).
  virtual void read_primary(Reply reply) = 0;
};

}  // namespace penvale::shell
