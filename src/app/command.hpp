#pragma once

#include <functional>
#include <string>

#include "common/result.hpp"

namespace penvale {

// A command body's answer: compact JSON text on success, or the one message.
using CommandResult = Result<std::string>;

// One page request as the bridge delivers it.
struct Request {
  std::string name;
  std::string arguments;       // the arguments as JSON text
  bool raw_arguments = false;  // arguments arrived as bytes, not JSON: every key is refused
};

// What the page receives: the JSON answer, or the message of a refusal.
struct Answer {
  bool ok = false;
  std::string body;  // JSON text when ok, else the message

  static Answer success(std::string json) { return {true, std::move(json)}; }
  static Answer failure(std::string message) { return {false, std::move(message)}; }
};

// Called exactly once per handled request, from any thread.
using Reply = std::function<void(Answer)>;

}  // namespace penvale
