/*
 * Routes calls from the page bridge. Names that are not shell operations go to `dispatch_` with
 * their detached texts still attached. Shell operations first get those texts put back into their
 * JSON arguments, then pass the permission check for the calling window. After that, clipboard
 * operations may answer later through the moved `reply`, while the rest answer at once.
 * `encode_answer` turns an `Answer` into the string sent back: a one-character kind followed by
 * the body, or, when texts go with a successful answer, an object that lists them under addresses
 * offered through `AnswerTexts`.
 */
#include "shell/bridge_router.hpp"

#include <optional>
#include <utility>

#include "app/arguments.hpp"
#include "common/json.hpp"
#include "shell/permissions.hpp"
#include "shell/text_head.hpp"

namespace penvale::shell {
namespace {

constexpr std::string_view kWindowLabel = "main";

// The window a subscription is for: absent, null, "any" or {"kind":"Any"} mean any window;
// a label, or an object with a "label", that window.
Result<std::optional<std::string>> window_target(std::string_view command,
                                                 const std::string& arguments) {
  constexpr std::string_view key = "target";
  const auto value = json::parse_strict(arguments);
  // Arguments that fail to parse, or that lack "target", mean any window here. Refusing malformed
  // JSON is left to the other argument readers.
  if (!value || !value->is_object() || !value->contains(key)) return std::optional<std::string>{};
  const json::Value& target = value->at(key);
  if (target.is_null() || target == "any") return std::optional<std::string>{};
  if (target.is_string()) return std::optional<std::string>{target.get<std::string>()};
  // A "label" wins over "kind": {"label":"x","kind":"Any"} gives "x". {"kind":"Other"}, a number
  // or an array all end in the invalid-argument failure.
  if (target.is_object()) {
    const auto label = target.find("label");
    if (label != target.end() && label->is_string())
      return std::optional<std::string>{label->get<std::string>()};
    const auto kind = target.find("kind");
    if (kind != target.end() && *kind == "Any") return std::optional<std::string>{};
  }
  return app::invalid_argument(command, key, "expected a window label or any window");
}

Status known_window(const std::string& label) {
  // "main" is the only label this shell accepts. Any other label gives "window not found: "
  // followed by that label.
  if (label == kWindowLabel) return {};
  return fail("window not found: " + label);
}

template <class T>
Answer refusal(const Result<T>& result) {
  return Answer::failure(result.message());
}

// {"text": the text}, {"handler": the callback that gives it}, or {}: the offer withdrawn.
Result<std::optional<OfferedText>> offered_text(std::string_view command,
                                                const std::string& arguments) {
  app::Arguments args(command, arguments, false);
  // An empty object withdraws the offer. "text" wins over "handler". Without either key, the
  // handler reader's own failure for a missing key is the answer.
  if (!args.has("text") && !args.has("handler")) {
    const auto parsed = json::parse_strict(arguments);
    if (parsed && parsed->is_object() && parsed->empty()) return std::optional<OfferedText>{};
  }
  if (args.has("text")) {
    auto text = args.string("text");
    if (!text) return std::move(text).failure();
    return std::optional<OfferedText>{std::move(*text)};
  }
  auto handler = args.unsigned_integer("handler");
  if (!handler) return std::move(handler).failure();
  return std::optional<OfferedText>{*handler};
}

}  // namespace

void BridgeRouter::handle(const CallOrigin& origin, std::string name, std::string arguments,
                          Reply reply, std::vector<DetachedText> texts) {
  if (!is_shell_operation(name)) {
    // The message is built before `name` is moved into the request. It is used only when
    // `dispatch_` reports that no one took the call.
    std::string refused = not_found_message(name);
    // This bridge's script fetches the texts that travel beside an answer.
    if (!dispatch_(Request{std::move(name), std::move(arguments), false, true, std::move(texts)},
                   reply))
      reply(Answer::failure(std::move(refused)));
    return;
  }
  // The shell's own operations read their arguments as JSON text: the texts go back into it
  // (a text out of place leaves text that is no JSON, refused for every key).
  if (!texts.empty()) {
    auto whole = json::parse_strict(arguments);
    const bool placed = whole && !app::put_back_texts(*whole, std::move(texts));
    // The arguments are re-serialized from the parsed tree, so the shell operation reads the
    // `dump` form, not the page's original spacing.
    arguments = placed ? whole->dump() : std::string();
  }
  // The permission check runs after the texts are back in place and before any operation runs, so
  // a refused call does nothing.
  if (auto refused = check_permission(name, origin.window_label, origin.local_content)) {
    reply(Answer::failure(std::move(*refused)));
    return;
  }
  // A `true` result means the clipboard branch has answered, or now owns `reply` to answer later,
  // so `handle` must not answer again.
  if (run_clipboard_operation(name, arguments, reply)) return;
  reply(run_shell_operation(name, arguments));
}

bool BridgeRouter::run_clipboard_operation(const std::string& name, const std::string& arguments,
                                           Reply& reply) {
  if (name == "offer_primary_selection") {
    auto offered = offered_text(name, arguments);
    if (!offered) {
      reply(refusal(offered));
      return true;
    }
    clipboard_.offer_primary(std::move(*offered));
    reply(Answer::success("null"));
    return true;
  }
  if (name == "paste_clipboard") {
    auto plain = app::Arguments(name, arguments, false).boolean("plain");
    if (!plain) {
      reply(refusal(plain));
      return true;
    }
    clipboard_.paste(*plain, std::move(reply));
    return true;
  }
  if (name == "save_clipboard_image") {
    clipboard_.save_image(std::move(reply));
    return true;
  }
  if (name == "read_primary_selection") {
    clipboard_.read_primary(std::move(reply));
    return true;
  }
  return false;
}

Answer BridgeRouter::run_shell_operation(const std::string& name, const std::string& arguments) {
  app::Arguments args(name, arguments, false);
  if (name == "listen_event") {
    auto event = args.string("event");
    if (!event) return refusal(event);
    auto window = window_target(name, arguments);
    if (!window) return refusal(window);
    auto handler = args.unsigned_integer("handler");
    if (!handler) return refusal(handler);
    // The subscription id is sent back as a bare decimal, which is a JSON number.
    return Answer::success(std::to_string(events_.listen(*event, *window, *handler)));
  }
  if (name == "unlisten_event") {
    auto event = args.string("event");
    if (!event) return refusal(event);
    auto id = args.unsigned_integer("eventId");
    if (!id) return refusal(id);
    events_.unlisten(*event, *id);
    return Answer::success("null");
  }
  if (name == "set_window_title") {
    auto label = args.string("label");
    if (!label) return refusal(label);
    auto value = args.string("value");
    if (!value) return refusal(value);
    if (auto found = known_window(*label); !found) return Answer::failure(found.message());
    window_.set_title(*value);
    return Answer::success("null");
  }
  if (name == "destroy_window") {
    auto label = args.string("label");
    if (!label) return refusal(label);
    if (auto found = known_window(*label); !found) return Answer::failure(found.message());
    window_.destroy();
    return Answer::success("null");
  }
  // A shell operation granted to nobody: the permission check has refused it already.
  return Answer::failure(check_permission(name, "", false).value_or(""));
}

std::string not_found_message(std::string_view name) {
  return "command " + std::string(name) + " not found";
}

std::string encode_answer(Answer answer, AnswerTexts& texts) {
  if (!answer.ok || answer.texts.empty()) {
    // In place: the body of an open can be a whole document.
    answer.body.insert(answer.body.begin(), answer.ok ? '1' : '0');
    return std::move(answer.body);
  }
  // For example, body {"a":0} with one text at "/x" gives
  // 2{"answer":{"a":0},"texts":[["/x",address]]}. The address is followed by a third element, the
  // text's head, when `with_head` is set.
  std::string out = "2{\"answer\":";
  out += answer.body;
  std::string echoes;
  out += ",\"texts\":[";
  bool first = true;
  for (DetachedText& text : answer.texts) {
    // An echo is offered no address of its own; it goes into "echoes" as an [at, echo_of] pair.
    if (!text.echo_of.empty()) {
      echoes += echoes.empty() ? "[[" : ",[";
      echoes += json::quote(text.at) + ',' + json::quote(text.echo_of) + ']';
      continue;
    }
    // `exchange` puts a comma before every listed text except the first; echoes are not counted.
    if (!std::exchange(first, false)) out += ',';
    out += '[';
    out += json::quote(text.at);
    out += ',';
    // Taken before the text moves to its address.
    const std::string head = text.with_head ? ',' + json::quote(text_head(text.text)) : "";
    out += json::quote(texts.offer(std::move(text.text)));
    out += head;
    out += ']';
  }
  out += ']';
  // `echoes` still lacks its closing bracket, and the "echoes" key appears only when at least one
  // echo exists.
  if (!echoes.empty()) out += ",\"echoes\":" + echoes + ']';
  out += '}';
  return out;
}

}  // namespace penvale::shell
