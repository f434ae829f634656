#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common/result.hpp"

namespace penvale {

// A command body's answer: compact JSON text on success, or the one message.
using CommandResult = Result<std::string>;

// A text that travels beside the JSON of a request or an answer instead of inside it. In the
// JSON its place holds an empty string; `at` names the place as a JSON pointer ("/0/text").
struct DetachedText {
  std::string at;
  std::string text;  // UTF-8 (a request's bytes are checked when they are put back)
  // Its beginning also travels inside the envelope, for the page to show while it fetches the
  // rest (an opened document's; a saved one's text is the page's own already).
  bool with_head = false;
  // In an answer: the text is the request's own text at this place (a JSON pointer), which the
  // page still holds; `text` is then empty and nothing travels back.
  std::string echo_of = {};
};

// One page request as the bridge delivers it.
struct Request {
  std::string name;
  std::string arguments;       // the arguments as JSON text
  bool raw_arguments = false;  // arguments arrived as bytes, not JSON: every key is refused
  // The bridge can carry large texts beside the JSON answer (see `Answer::texts`).
  bool texts_beside = false;
  // Large texts of the arguments that travelled as UTF-8 bytes; put back in their places they
  // make `arguments` the page's whole arguments.
  std::vector<DetachedText> texts = {};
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
