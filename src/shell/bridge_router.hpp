#pragma once

// The host side of `__HOST_BRIDGE__.callCommand`: tells the shell's own operations from the
// program's commands, checks the former against the permission set and carries them out,
// and hands the latter to the command dispatcher.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/command.hpp"
#include "shell/answer_texts.hpp"
#include "shell/event_subscriptions.hpp"
#include "shell/page_clipboard.hpp"

namespace penvale::shell {

// The window operations the page may ask for.
class ShellWindow {
 public:
  virtual ~ShellWindow() = default;
  virtual void set_title(const std::string& title) = 0;
  // Destroys the window after the current call has been answered.
  virtual void destroy() = 0;
};

// Where a call comes from.
struct CallOrigin {
  std::string window_label;
  bool local_content = false;  // the page origin, not remote content
};

// The command dispatcher as the shell sees it: false when the name is not a command.
using Dispatch = std::function<bool(Request, Reply)>;

class BridgeRouter {
 public:
  BridgeRouter(EventSubscriptions& events, ShellWindow& window, PageClipboard& clipboard,
               Dispatch dispatch)
      : events_(events), window_(window), clipboard_(clipboard), dispatch_(std::move(dispatch)) {}

  // Answers through `reply` exactly once (for asynchronous commands later, from any thread).
  // `texts`: the large texts of the arguments that travelled as bytes (see `Request::texts`).
  void handle(const CallOrigin& origin, std::string name, std::string arguments, Reply reply,
              std::vector<DetachedText> texts = {});

 private:
  Answer run_shell_operation(const std::string& name, const std::string& arguments);
  // The operations answered later, once the clipboard has answered; false for the others.
  bool run_clipboard_operation(const std::string& name, const std::string& arguments, Reply& reply);

  EventSubscriptions& events_;
  ShellWindow& window_;
  PageClipboard& clipboard_;
  Dispatch dispatch_;
};

// The refusal for a name that is neither a shell operation nor a command.
std::string not_found_message(std::string_view name);

// An answer as the page's bridge script reads it: "1" + JSON text, "0" + the message, or, when
// texts travel beside the JSON, "2" + {"answer":JSON,"texts":[[place, address, head?], ...]},
// each text offered in `texts` under its address (the script fetches it and puts it in its
// place); `head`, when the text asks for one, is its beginning (see `text_head`). A text that
// is the request's own (`DetachedText::echo_of`) is named in "echoes":[[place, request place]]
// instead, and the script puts back the text it sent.
std::string encode_answer(Answer answer, AnswerTexts& texts);

}  // namespace penvale::shell
