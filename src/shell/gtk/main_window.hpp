#pragma once

// The window "main": a GtkWindow with the page's web view, the bridge between page and host,
// the host events, the close request and file drops.

#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>

#include "app/host.hpp"
#include "shell/bridge_router.hpp"
#include "shell/event_subscriptions.hpp"
#include "shell/gtk/drop_target.hpp"
#include "shell/gtk/page_scheme.hpp"
#include "shell/gtk/system_clipboards.hpp"
#include "shell/page_service.hpp"

namespace penvale::shell {

struct WindowOptions {
  const PageSource* pages = nullptr;
  // Where the web view keeps local storage; nothing: nothing is kept.
  std::optional<std::string> data_directory;
  std::optional<std::string> cache_directory;
  // Test-data mode with a debug port: WebDriver may drive the window.
  bool automation = false;
  // Test-data mode under the bench: a script whose console messages are printed.
  std::optional<std::string> marks_script;
};

class MainWindow final : public Window, public ShellWindow {
 public:
  explicit MainWindow(WindowOptions options) : options_(std::move(options)) {}

  // The command dispatcher for the page's commands; set before `create`.
  void set_dispatch(Dispatch dispatch) { dispatch_ = std::move(dispatch); }
  // Where an image pasted from the clipboard is stored; set before `create`.
  void set_image_store(SystemClipboards::ImageStore store) { image_store_ = std::move(store); }

  // Builds the window and its web view and starts loading the page.
  void create();
  GtkWindow* gtk_window() const { return window_ ? GTK_WINDOW(window_) : nullptr; }

  // Window
  void emit(std::string_view event, std::string_view payload_json) override;
  void restore_and_focus() override;
  // ShellWindow
  void set_title(const std::string& title) override;
  void destroy() override;

 private:
  WebKitWebContext* make_context();
  WebKitUserContentManager* make_content_manager();
  void deliver(std::string_view event, std::optional<std::string_view> window,
               std::string_view payload_json);
  void on_message(JSCValue* message, WebKitScriptMessageReply* reply);

  static gboolean on_script_message(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*,
                                    gpointer);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType,
                                   gpointer);
  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                  WebKitHitTestResult*, gpointer);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession*, gpointer);

  WindowOptions options_;
  Dispatch dispatch_;
  SystemClipboards::ImageStore image_store_;
  AnswerTexts texts_{kPageOrigin};
  RequestUploads uploads_{kPageOrigin};
  PageSchemeContent scheme_content_{nullptr, &texts_, &uploads_};
  EventSubscriptions events_;
  std::unique_ptr<SystemClipboards> clipboards_;
  std::unique_ptr<BridgeRouter> router_;
  std::unique_ptr<DropTarget> drop_target_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
};

}  // namespace penvale::shell
