/*
 * Drives BridgeRouter through fakes to check how the page's calls are routed. Each call carries a
 * command name, raw JSON arguments and a CallOrigin holding a window label and a flag. The router
 * may pass the call to the dispatcher function given at construction, act on the window or
 * clipboard, record a subscription in EventSubscriptions, or answer with a refusal. The call
 * helper requires exactly one answer before handle returns, while clipboard reads are answered
 * only later, when a test invokes the Reply the fake stored. Refusal texts are compared exactly:
 * the not found, not allowed by ACL and invalid args forms.
 */
#include "shell/bridge_router.hpp"

#include <gtest/gtest.h>

namespace penvale::shell {
namespace {

// Records every title set and counts destroy calls, so tests can see what the router did to the
// window.
class FakeWindow : public ShellWindow {
 public:
  void set_title(const std::string& title) override { titles.push_back(title); }
  void destroy() override { ++destroyed; }
  std::vector<std::string> titles;
  int destroyed = 0;
};

// Stores each Reply instead of answering it, so a test decides when the clipboard answers. It also
// records each paste's plain flag and each offer.
class FakeClipboard : public PageClipboard {
 public:
  void paste(bool plain, Reply reply) override {
    pastes.push_back(plain);
    paste_replies.push_back(std::move(reply));
  }
  void save_image(Reply reply) override { image_replies.push_back(std::move(reply)); }
  void offer_primary(std::optional<OfferedText> text) override {
    offers.push_back(std::move(text));
  }
  void read_primary(Reply reply) override { primary_replies.push_back(std::move(reply)); }
  std::vector<Reply> paste_replies, image_replies, primary_replies;
  std::vector<bool> pastes;
  std::vector<std::optional<OfferedText>> offers;
};

class BridgeRouterTest : public ::testing::Test {
 protected:
  Answer call(std::string name, std::string arguments, CallOrigin origin = {"main", true}) {
    std::optional<Answer> answer;
    router.handle(origin, std::move(name), std::move(arguments), [&](Answer a) {
      EXPECT_FALSE(answer) << "answered twice";
      answer = std::move(a);
    });
    EXPECT_TRUE(answer) << "not answered";
    return answer.value_or(Answer::failure("<none>"));
  }

  EventSubscriptions events;
  FakeWindow window;
  FakeClipboard clipboard;
  std::vector<Request> dispatched;
  // The dispatcher claims only startup_paths, recording it and answering "[]" at once. For any
  // other name it returns false, which the router then answers as not found.
  BridgeRouter router{events, window, clipboard, [this](Request request, Reply reply) {
                        if (request.name != "startup_paths") return false;
                        dispatched.push_back(request);
                        reply(Answer::success("[]"));
                        return true;
                      }};
};

TEST_F(BridgeRouterTest, CommandsGoToTheDispatcherUnchecked) {
  // The router checks neither origin nor arguments before dispatching: a non-main origin with the
  // flag false still gets through, and the argument text arrives unchanged.
  const Answer answer = call("startup_paths", "{\"x\":1}", {"other", false});
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.body, "[]");
  ASSERT_EQ(dispatched.size(), 1u);
  EXPECT_EQ(dispatched[0].arguments, "{\"x\":1}");
  // The page's bridge script fetches texts that travel beside an answer.
  EXPECT_TRUE(dispatched[0].texts_beside);
}

TEST_F(BridgeRouterTest, NamesNobodyHandlesAreRefusedAsNotFound) {
  // Names are matched case-sensitively, so "Startup_paths" is not found, like the names the fake
  // dispatcher declines.
  for (const auto* name : {"Startup_paths", "open_links", "get_app_version"}) {
    const Answer answer = call(name, "{}");
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.body, "command " + std::string(name) + " not found");
  }
}

TEST_F(BridgeRouterTest, UngrantedShellOperationsAreRefusedAndChangeNothing) {
  // minimize_window is refused even from main with the flag set, and destroy_window is refused
  // when the flag is false; neither reaches the window or the dispatcher.
  EXPECT_EQ(call("minimize_window", "{\"label\":\"main\"}").body,
            "Command minimize_window not allowed by ACL");
  EXPECT_EQ(call("destroy_window", "{\"label\":\"main\"}", {"main", false}).body,
            "Command destroy_window not allowed by ACL");
  EXPECT_EQ(window.destroyed, 0);
  EXPECT_TRUE(dispatched.empty());
}

TEST_F(BridgeRouterTest, SetsTheTitleAndDestroysTheMainWindow) {
  // A successful shell operation answers JSON null; any label other than main is answered as
  // window not found.
  EXPECT_EQ(call("set_window_title", R"({"label":"main","value":"a.md - Penvale"})").body, "null");
  EXPECT_EQ(window.titles, std::vector<std::string>{"a.md - Penvale"});
  EXPECT_EQ(call("set_window_title", R"({"label":"other","value":"x"})").body,
            "window not found: other");
  EXPECT_EQ(call("destroy_window", R"({"label":"main"})").body, "null");
  EXPECT_EQ(window.destroyed, 1);
}

TEST_F(BridgeRouterTest, ClipboardReadsAreAnsweredOnceTheClipboardAnswers) {
  std::vector<Answer> answers;
  const auto keep = [&](Answer answer) { answers.push_back(std::move(answer)); };
  router.handle({"main", true}, "save_clipboard_image", "{}", keep);
  router.handle({"main", true}, "read_primary_selection", "{}", keep);
  router.handle({"main", true}, "paste_clipboard", R"({"plain":true})", keep);
  // No answer exists yet, because each one waits for its clipboard Reply to run.
  EXPECT_TRUE(answers.empty());
  ASSERT_EQ(clipboard.image_replies.size(), 1u);
  ASSERT_EQ(clipboard.primary_replies.size(), 1u);
  ASSERT_EQ(clipboard.paste_replies.size(), 1u);
  // The plain argument reaches the clipboard as given.
  EXPECT_EQ(clipboard.pastes, std::vector<bool>{true});
  clipboard.image_replies[0](Answer::success(R"({"path":"/i/a.png","bytes":3,"reused":false})"));
  clipboard.primary_replies[0](Answer::success(R"("word")"));
  clipboard.paste_replies[0](Answer::success(R"({"text":"粘贴"})"));
  // Each body reaches the page exactly as the clipboard produced it.
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[0].body, R"({"path":"/i/a.png","bytes":3,"reused":false})");
  EXPECT_EQ(answers[1].body, R"("word")");
  EXPECT_EQ(answers[2].body, R"({"text":"粘贴"})");
}

TEST_F(BridgeRouterTest, OffersTheEditorsSelectionAsTheTextOrThePagesCallbackAndWithdrawsIt) {
  // "text" offers a string, "handler" offers a numeric callback id, and an empty object withdraws
  // the offer as nullopt.
  EXPECT_EQ(call("offer_primary_selection", R"({"text":"选中 text"})").body, "null");
  EXPECT_EQ(call("offer_primary_selection", R"({"handler":12})").body, "null");
  EXPECT_EQ(call("offer_primary_selection", "{}").body, "null");
  ASSERT_EQ(clipboard.offers.size(), 3u);
  EXPECT_EQ(std::get<std::string>(clipboard.offers[0].value()), "选中 text");
  EXPECT_EQ(std::get<std::uint64_t>(clipboard.offers[1].value()), 12u);
  EXPECT_EQ(clipboard.offers[2], std::nullopt);
}

TEST_F(BridgeRouterTest, ClipboardOperationsAreRefusedOutsideThePageOfTheMainWindow) {
  // Both a label other than main and main with the flag false are refused, and the clipboard
  // stores no reply or offer.
  for (const CallOrigin& origin : {CallOrigin{"other", true}, CallOrigin{"main", false}})
    for (const auto* name : {"paste_clipboard", "save_clipboard_image", "offer_primary_selection",
                             "read_primary_selection"})
      EXPECT_EQ(call(name, R"({"text":"x","plain":false})", origin).body,
                "Command " + std::string(name) + " not allowed by ACL");
  EXPECT_TRUE(clipboard.paste_replies.empty());
  EXPECT_TRUE(clipboard.image_replies.empty());
  EXPECT_TRUE(clipboard.primary_replies.empty());
  EXPECT_TRUE(clipboard.offers.empty());
}

TEST_F(BridgeRouterTest, RefusesBadArgumentsNamingTheKey) {
  // Each case names the key its refusal must mention: a missing key, a wrong type, a negative
  // handler or non-object arguments. Only the start of each message is compared.
  const struct {
    std::string_view name, arguments, key;
  } cases[] = {
      {"set_window_title", R"({"label":"main"})", "value"},
      {"set_window_title", R"({"label":1,"value":"x"})", "label"},
      {"destroy_window", "[]", "label"},
      {"listen_event", R"({"handler":1})", "event"},
      {"listen_event", R"({"event":"e","handler":-1})", "handler"},
      {"listen_event", R"({"event":"e","target":5,"handler":1})", "target"},
      {"unlisten_event", R"({"event":"e"})", "eventId"},
      {"offer_primary_selection", "[]", "handler"},
      {"offer_primary_selection", R"({"txt":"x"})", "handler"},
      {"offer_primary_selection", R"({"handler":"1"})", "handler"},
      {"offer_primary_selection", R"({"text":1})", "text"},
      {"paste_clipboard", "{}", "plain"},
      {"paste_clipboard", R"({"plain":"yes"})", "plain"},
  };
  for (const auto& c : cases) {
    const Answer answer = call(std::string(c.name), std::string(c.arguments));
    EXPECT_FALSE(answer.ok);
    EXPECT_TRUE(answer.body.starts_with("invalid args `" + std::string(c.key) + "` for command `" +
                                        std::string(c.name) + "`"))
        << answer.body;
  }
  // None of the refused calls reached the window or the clipboard.
  EXPECT_TRUE(window.titles.empty());
  EXPECT_TRUE(clipboard.offers.empty());
  EXPECT_TRUE(clipboard.pastes.empty());
}

TEST_F(BridgeRouterTest, SubscriptionsReceiveTheirEvents) {
  // listen_event answers subscription ids counting from 1 in call order; a target may be
  // {"kind":"Any"}, a label string, or {"label":...}.
  EXPECT_EQ(
      call("listen_event", R"({"event":"open-paths","target":{"kind":"Any"},"handler":7})").body,
      "1");
  EXPECT_EQ(
      call("listen_event", R"({"event":"window-close-requested","target":"main","handler":8})")
          .body,
      "2");
  EXPECT_EQ(
      call("listen_event", R"({"event":"open-paths","target":{"label":"other"},"handler":9})").body,
      "3");

  // With no window given, both open-paths subscriptions receive the event, Any and the one for
  // "other"; naming "main" selects only one.
  auto all = events.deliveries("open-paths", std::nullopt, "null");
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].handler, 7u);
  // The event JSON carries the event name, the subscription id and the payload.
  EXPECT_EQ(all[0].event_json, R"({"event":"open-paths","id":1,"payload":null})");
  EXPECT_EQ(all[1].handler, 9u);
  EXPECT_EQ(events.deliveries("open-paths", "main", "null").size(), 1u);

  EXPECT_TRUE(events.has_listener("window-close-requested", "main"));
  // Unlistening by eventId removes the subscription, so main has no close-request listener left.
  EXPECT_EQ(call("unlisten_event", R"({"event":"window-close-requested","eventId":2})").body,
            "null");
  EXPECT_FALSE(events.has_listener("window-close-requested", "main"));
  // The delivery script calls the page's __deliver with the handler id and the event JSON.
  EXPECT_EQ(delivery_script(all[0]),
            R"(window.__HOST_BRIDGE__.__deliver(7,{"event":"open-paths","id":1,"payload":null});)");
}

TEST(BridgeAnswer, MarksSuccessAndFailure) {
  AnswerTexts texts("penvale://localhost");
  // Small answers carry no texts: a success is "1" plus the body, and a failure is "0" plus the
  // message.
  EXPECT_EQ(encode_answer(Answer::success("null"), texts), "1null");
  EXPECT_EQ(encode_answer(Answer::failure("坏"), texts), "0坏");
}

}  // namespace
}  // namespace penvale::shell
