#pragma once

#include <gtk/gtk.h>

#include "app/host.hpp"

namespace penvale::shell {

// The native dialogs, run on the main loop for a waiting worker thread.
class FileDialogs final : public Dialogs {
 public:
  // `parent` gives the window the dialogs belong to, when there is one.
  explicit FileDialogs(std::function<GtkWindow*()> parent) : parent_(std::move(parent)) {}

  std::optional<std::vector<Result<std::string>>> open_documents() override;
  std::optional<Result<std::string>> save_document(
      const std::string& suggested_name, const std::optional<std::string>& folder) override;
  std::optional<Result<std::string>> pick_folder() override;

 private:
  std::function<GtkWindow*()> parent_;
};

}  // namespace penvale::shell
