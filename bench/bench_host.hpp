#pragma once

// Facilities of a host that has no window: the benchmarks drive the commands headless.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/host.hpp"

namespace penvale::bench {

// Every dialog is cancelled at once.
class NoDialogs : public Dialogs {
 public:
  std::optional<std::vector<Result<std::string>>> open_documents() override { return {}; }
  std::optional<Result<std::string>> save_document(const std::string&,
                                                   const std::optional<std::string>&) override {
    return {};
  }
  std::optional<Result<std::string>> pick_folder() override { return {}; }
};

class NoWindow : public Window {
 public:
  void emit(std::string_view, std::string_view) override {}
  void restore_and_focus() override {}
};

}  // namespace penvale::bench
