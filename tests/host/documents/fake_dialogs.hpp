#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/host.hpp"

namespace penvale::documents {

// Dialogs answered by the test. `while_open` runs while a dialog is showing, so a test can
// prove that other commands get the registry meanwhile.
class FakeDialogs : public Dialogs {
 public:
  std::optional<std::vector<Result<std::string>>> open_answer;
  std::optional<Result<std::string>> save_answer;
  std::function<void()> while_open;
  int open_calls = 0;
  std::vector<std::string> suggested_names;
  std::vector<std::optional<std::string>> starting_folders;

  std::optional<std::vector<Result<std::string>>> open_documents() override {
    ++open_calls;
    if (while_open) while_open();
    return open_answer;
  }
  std::optional<Result<std::string>> save_document(
      const std::string& suggested_name, const std::optional<std::string>& folder) override {
    suggested_names.push_back(suggested_name);
    starting_folders.push_back(folder);
    if (while_open) while_open();
    return save_answer;
  }
  std::optional<Result<std::string>> pick_folder() override {
    ADD_FAILURE() << "no document command picks a folder";
    return std::nullopt;
  }
};

}  // namespace penvale::documents
