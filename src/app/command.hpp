#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common/result.hpp"

namespace penvale {

// A command body's answer: compact JSON text on success, or the one message.
using CommandResult = Result<std::string>;

// One page request as the bridge delivers it.
struct Request {
  std::string name;
  std::string arguments;       // the arguments as JSON text
  bool raw_arguments = false;  // arguments arrived as bytes, not JSON: every key is refused
  // The bridge can carry large texts beside the JSON answer (see `Answer::texts`).
  bool texts_beside = false;
};

// A text of an answer that travels beside its JSON instead of inside it. In the JSON its place
// holds an empty string; `at` names the place as a JSON pointer ("/0/text").
struct DetachedText {
  std::string at;
  std::string text;  // valid UTF-8
  // Its beginning also travels inside the envelope, for the page to show while it fetches the
  // rest (an opened document's; a saved one's text is the page's own already).
  bool with_head = false;
};

// What the page receives: the JSON answer, or the message of a refusal.
struct Answer {
  bool ok = false;
  std::string body;  // JSON text when ok, else the message
  // Only when the request allowed it: put back in place, they make `body` the whole answer.
  std::vector<DetachedText> texts;

  static Answer success(std::string json) { return {true, std::move(json), {}}; }
  static Answer failure(std::string message) { return {false, std::move(message), {}}; }
};

// Called exactly once per handled request, from any thread.
using Reply = std::function<void(Answer)>;

}  // namespace penvale
