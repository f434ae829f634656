/*
 * Builds the main GtkWindow around a WebKit view that loads the bundled page through the custom
 * scheme, and links page and host in both directions. Page requests arrive as script messages with
 * replies. `on_message` checks their shape, claims any uploaded large texts, checks origin and
 * sizes, and hands the call to the `BridgeRouter`. The answer goes back on the main thread through
 * a `PendingReply`. Host events travel the other way through `deliver`, which runs one script per
 * subscribed delivery. The signal handlers keep the page on its origin, trim the context menu, let
 * the page decide on closing and reset per-document state.
 */
#include "shell/gtk/main_window.hpp"

#include <algorithm>

#include "packaging/identity.hpp"
#include "packaging/page_files.hpp"
#include "packaging/window_settings.hpp"
#include "shell/bridge_script.hpp"
#include "shell/gtk/main_loop.hpp"
#include "shell/gtk/memory_release.hpp"
#include "shell/gtk/page_scheme.hpp"
#include "shell/request_text_limits.hpp"

namespace penvale::shell {
namespace {

// The page posts its messages under this name; it must match the signal detail connected in
// `make_content_manager`.
constexpr const char* kMessageHandler = "penvale";

// Keeps a page request's reply until its answer is known; answers on the main thread.
class PendingReply {
 public:
  // Takes its own references on the reply and the JS context, so both outlive the signal handler
  // that handed them over.
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context, AnswerTexts& texts)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(JSC_CONTEXT(g_object_ref(context))),
        texts_(texts) {}
  ~PendingReply() {
    // Dropped unanswered (possibly on a worker): release the references on the main thread.
    if (reply_ == nullptr) return;
    // The pointers are captured by value because this object is gone by the time the job runs.
    run_on_main([reply = reply_, context = context_] {
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  // Main thread only.
  void answer(Answer answer) {
    // A second answer is ignored, since the first one clears `reply_`.
    if (reply_ == nullptr) return;
    // Large answers restart the memory-release timer just as large requests do.
    note_command_size(answer.body.size());
    // The bytes go to the engine without a copy of our own: an answer can be a whole document.
    auto* text = new std::string(encode_answer(std::move(answer), texts_));
    // The GBytes owns the heap string and deletes it when the engine drops the last reference, so
    // `text` is not freed here.
    GBytes* bytes = g_bytes_new_with_free_func(
        text->data(), text->size(), [](gpointer data) { delete static_cast<std::string*>(data); },
        text);
    JSCValue* value = jsc_value_new_string_from_bytes(context_, bytes);
    g_bytes_unref(bytes);
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
    // Clearing both pointers marks the reply answered, so neither the destructor nor a later
    // `answer` touches them again.
    webkit_script_message_reply_unref(std::exchange(reply_, nullptr));
    g_object_unref(std::exchange(context_, nullptr));
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  AnswerTexts& texts_;
};

// Returns a callable that any thread may invoke: the answer is moved onto the main loop. The
// shared `PendingReply` lives until that job has run, or, if the callable is never invoked, until
// its last copy is destroyed.
Reply reply_on_main(WebKitScriptMessageReply* reply, JSCContext* context, AnswerTexts& texts) {
  auto pending = std::make_shared<PendingReply>(reply, context, texts);
  return [pending](Answer answer) {
    run_on_main(
        [pending, answer = std::move(answer)]() mutable { pending->answer(std::move(answer)); });
  };
}

// Nothing when the element is missing or is not a string; other values are not converted to text.
std::optional<std::string> string_at(JSCValue* array, guint index) {
  JSCValue* item = jsc_value_object_get_property_at_index(array, index);
  std::optional<std::string> text;
  if (jsc_value_is_string(item)) {
    gchar* raw = jsc_value_to_string(item);
    text = raw;
    g_free(raw);
  }
  g_object_unref(item);
  return text;
}

// A missing, non-number or negative length gives 0, so loops over the array do nothing.
guint length_of(JSCValue* array) {
  JSCValue* length = jsc_value_object_get_property(array, "length");
  const auto size = jsc_value_is_number(length) ? jsc_value_to_int32(length) : 0;
  g_object_unref(length);
  return size > 0 ? static_cast<guint>(size) : 0;
}

// Each large text's number of slices, as a request's message names them; none when the
// message has another shape, which no call's texts match.
std::vector<std::size_t> slice_counts(JSCValue* counts) {
  std::vector<std::size_t> slices;
  if (!jsc_value_is_array(counts)) return slices;
  for (guint i = 0, count = length_of(counts); i < count; ++i) {
    JSCValue* item = jsc_value_object_get_property_at_index(counts, i);
    const double number = jsc_value_is_number(item) ? jsc_value_to_double(item) : -1;
    g_object_unref(item);
    // The comparison is false for NaN, for the -1 that stands for a non-number, for negatives and
    // for counts above 1e9. One such entry empties the whole list.
    if (!(number >= 0 && number <= 1e9)) return {};
    slices.push_back(static_cast<std::size_t>(number));
  }
  return slices;
}

// The pixbuf points straight at the built-in bytes, with no destroy function. Each row holds
// size*4 bytes of 8-bit RGBA; a 64-pixel icon, for example, has 256-byte rows.
GdkPixbuf* window_icon() {
  const int size = page_files::window_icon_size;
  return gdk_pixbuf_new_from_data(page_files::window_icon_rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                  size, size, size * 4, nullptr, nullptr);
}

// Null when the bundled icon is absent, fails to decompress or fails to decode. The returned
// pixbuf carries its own reference, taken before the loader is released.
GdkPixbuf* page_icon() {
  const page_files::PageFile* file = page_files::find(page_files::icon_path);
  if (file == nullptr) return nullptr;
  const auto bytes = page_files::decompress(*file);
  if (!bytes) return nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  GdkPixbuf* pixbuf = nullptr;
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes->data()), bytes->size(),
                              nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    if (pixbuf != nullptr) g_object_ref(pixbuf);
  } else {
    // The loader is closed after a failed write too, so it is finished before it is released.
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
  return pixbuf;
}

// The window takes its own references on the icons, so the list and its pixbufs are released right
// after it is set.
void set_icons(GtkWindow* window) {
  GList* icons = nullptr;
  icons = g_list_append(icons, window_icon());
  if (GdkPixbuf* larger = page_icon()) icons = g_list_append(icons, larger);
  gtk_window_set_icon_list(window, icons);
  g_list_free_full(icons, g_object_unref);
}

// These actions navigate, open new windows, download or inspect; `on_context_menu` removes them
// from every menu.
bool is_navigation_entry(WebKitContextMenuAction action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK:
    case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD:
    case WEBKIT_CONTEXT_MENU_ACTION_STOP:
    case WEBKIT_CONTEXT_MENU_ACTION_RELOAD:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK:
    case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT:
      return true;
    default:
      return false;
  }
}

}  // namespace

WebKitWebContext* MainWindow::make_context() {
  // With a data directory, storage goes there and the cache goes to the cache directory, or to the
  // data directory when no cache directory is set. Without one, an ephemeral manager is used.
  WebKitWebsiteDataManager* data =
      options_.data_directory
          ? webkit_website_data_manager_new(
                "base-data-directory", options_.data_directory->c_str(), "base-cache-directory",
                options_.cache_directory.value_or(*options_.data_directory).c_str(), nullptr)
          : webkit_website_data_manager_new_ephemeral();
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  // The scheme handler keeps a pointer to the member `scheme_content_`, so the pages must be set
  // on it before registration.
  scheme_content_.pages = options_.pages;
  register_page_scheme(context, scheme_content_);
  if (options_.automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    // Automation sessions receive the product info and this window's view; see
    // `on_automation_started`.
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), this);
  }
  return context;
}

WebKitUserContentManager* MainWindow::make_content_manager() {
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  const std::string source(kBridgeScript);
  // Both scripts run only in the top frame of documents under the page origin, and at document
  // start, so the bridge exists before the page's own scripts run.
  const gchar* const allowed[] = {"penvale://localhost/*", nullptr};
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowed, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
  if (options_.marks_script) {
    WebKitUserScript* marks =
        webkit_user_script_new(options_.marks_script->c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowed, nullptr);
    webkit_user_content_manager_add_script(manager, marks);
    webkit_user_script_unref(marks);
  }
  // Registered with replies: a message is answered later through its reply object instead of a
  // return value.
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kMessageHandler,
                                                                         nullptr);
  // The handler's name is used as the signal detail, so only messages posted to that handler reach
  // `on_script_message`.
  g_signal_connect(manager, "script-message-with-reply-received::penvale",
                   G_CALLBACK(on_script_message), this);
  return manager;
}

void MainWindow::create() {
  // The clipboards read `view_` through a callback because the view does not exist yet at this
  // point.
  clipboards_ = std::make_unique<SystemClipboards>([this] { return view_; }, image_store_);
  // The router is ready before the page starts loading below, so the page's first messages have
  // somewhere to go.
  router_ = std::make_unique<BridgeRouter>(events_, *this, *clipboards_, dispatch_);

  WebKitWebContext* context = make_context();
  WebKitUserContentManager* manager = make_content_manager();
  WebKitSettings* settings = webkit_settings_new();
  // No developer tools, no windows opened by script and no swipe navigation. Console output goes
  // to stdout only when a marks script is set.
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  if (options_.marks_script)
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);

  // The view takes its own references on the context, the manager and the settings, which are
  // released right after.
  view_ = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", manager, "settings",
      settings, "is-controlled-by-automation", options_.automation ? TRUE : FALSE, nullptr));
  g_object_unref(settings);
  g_object_unref(manager);
  g_object_unref(context);

  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "context-menu", G_CALLBACK(on_context_menu), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  // The page has its own zoom; the web view's stays at 100 %.
  g_signal_connect(view_, "notify::zoom-level", G_CALLBACK(+[](WebKitWebView* view, GParamSpec*) {
                     // The check stops the loop: resetting to 1.0 notifies again, and that second
                     // notification finds 1.0 and does nothing.
                     if (webkit_web_view_get_zoom_level(view) != 1.0)
                       webkit_web_view_set_zoom_level(view, 1.0);
                   }),
                   nullptr);
  // Drag reports become drag events for this window's label and are delivered straight away,
  // without going through `run_on_main`.
  drop_target_ = std::make_unique<DropTarget>(
      GTK_WIDGET(view_),
      [this](DragPhase phase, const std::vector<std::string>& paths, DragPosition position) {
        deliver(drag_event_name(phase), window_settings::label,
                drag_payload(phase, paths, position));
      });

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(window_);
  gtk_window_set_title(window, std::string(window_settings::title).c_str());
  gtk_window_set_default_size(window, window_settings::width, window_settings::height);
  GdkGeometry limits{};
  limits.min_width = window_settings::min_width;
  limits.min_height = window_settings::min_height;
  // Only a minimum size is given.
  gtk_window_set_geometry_hints(window, nullptr, &limits, GDK_HINT_MIN_SIZE);
  set_icons(window);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  // The pointers are cleared so that later `emit`, `set_title`, `restore_and_focus` or `destroy`
  // jobs find no window; then the GTK main loop ends.
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     auto* main = static_cast<MainWindow*>(self);
                     main->window_ = nullptr;
                     main->view_ = nullptr;
                     gtk_main_quit();
                   }),
                   this);

  // The page comes through the custom scheme registered in `make_context`.
  webkit_web_view_load_uri(view_, kPageUrl);
  gtk_widget_show_all(window_);
  gtk_widget_grab_focus(GTK_WIDGET(view_));
}

// May be called from any thread. Event and payload are copied into owned strings because the
// caller's views may be gone before the job runs.
void MainWindow::emit(std::string_view event, std::string_view payload_json) {
  run_on_main([this, event = std::string(event), payload = std::string(payload_json)] {
    deliver(event, std::nullopt, payload);
  });
}

void MainWindow::deliver(std::string_view event, std::optional<std::string_view> window,
                         std::string_view payload_json) {
  // There is nothing to deliver once the window has been destroyed and `view_` cleared.
  if (view_ == nullptr) return;
  for (const auto& delivery : events_.deliveries(event, window, payload_json)) {
    const std::string script = delivery_script(delivery);
    // No callback is given, so script results and errors go unobserved.
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
  }
}

void MainWindow::restore_and_focus() {
  run_on_main([this] {
    if (window_ == nullptr) return;
    gtk_window_deiconify(GTK_WINDOW(window_));
    gtk_window_present(GTK_WINDOW(window_));
  });
}

void MainWindow::set_title(const std::string& title) {
  if (window_ != nullptr) gtk_window_set_title(GTK_WINDOW(window_), title.c_str());
}

void MainWindow::destroy() {
  // After the page's call has been answered: the reply goes out through this same loop.
  g_idle_add(
      [](gpointer self) -> gboolean {
        // Checked when the idle runs, since the window may already have been destroyed by then.
        auto* main = static_cast<MainWindow*>(self);
        if (main->window_ != nullptr) gtk_widget_destroy(main->window_);
        return G_SOURCE_REMOVE;
      },
      this);
}

void MainWindow::on_message(JSCValue* message, WebKitScriptMessageReply* reply) {
  // The reply is wrapped first, so every early return below can answer the page.
  Reply answer = reply_on_main(reply, jsc_value_get_context(message), texts_);
  std::optional<std::string> name, arguments;
  // Starts as an empty list, so a message with only a name and arguments has no large texts. A
  // failed claim turns it into nothing, and the message then counts as malformed.
  std::optional<std::vector<DetachedText>> texts = std::vector<DetachedText>();
  if (jsc_value_is_array(message)) {
    name = string_at(message, 0);
    arguments = string_at(message, 1);
    // The large texts, posted beforehand to an upload address, which the message names with
    // each text's number of slices: claimed once, whole, or the message is malformed. The bytes
    // are checked off this thread.
    if (length_of(message) > 2) {
      const auto address = string_at(message, 2);
      // Element 3 goes to `slice_counts` whatever it is; a missing element or a non-array gives no
      // counts.
      JSCValue* counts = jsc_value_object_get_property_at_index(message, 3);
      // An address that is not a string makes the message malformed. A missing name is claimed as
      // empty, but that message is refused below anyway.
      texts = address ? uploads_.claim(*address, name.value_or(""), slice_counts(counts))
                      : std::nullopt;
      g_object_unref(counts);
    }
  }
  if (!name || !arguments || !texts) {
    answer(Answer::failure("malformed bridge message"));
    return;
  }
  // The size is the arguments plus every claimed text. For example, 200 bytes of arguments and one
  // 3 MB text reach the 1 MiB mark that starts the memory-release timer.
  std::size_t size = arguments->size();
  std::vector<TextSize> sizes;
  for (const DetachedText& text : *texts) {
    sizes.push_back({text.at, text.text.size()});
    size += text.text.size();
  }
  note_command_size(size);
  // Only the page itself, shown in this window, speaks for the window "main".
  const CallOrigin origin{std::string(window_settings::label),
                          view_ != nullptr && is_page_url(webkit_web_view_get_uri(view_))};
  if (!origin.local_content) {
    answer(Answer::failure(not_found_message(*name)));
    return;
  }
  // Refused by their sizes alone, before any command looks at them.
  if (auto refused = sizes.empty() ? std::nullopt : oversized_texts(*name, sizes)) {
    answer(Answer::failure(std::move(*refused)));
    return;
  }
  // Everything is moved into the router, which may invoke `answer` later from another thread.
  router_->handle(origin, std::move(*name), std::move(*arguments), std::move(answer),
                  std::move(*texts));
}

gboolean MainWindow::on_script_message(WebKitUserContentManager*, JSCValue* message,
                                       WebKitScriptMessageReply* reply, gpointer self) {
  // Always returns TRUE: the message is taken and answered through its reply, even when it is
  // malformed.
  static_cast<MainWindow*>(self)->on_message(message, reply);
  return TRUE;
}

gboolean MainWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                      WebKitPolicyDecisionType type, gpointer) {
  // Requests for new windows are always refused.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // The page never leaves its origin: links go out through the `open_link` command.
    if (!is_page_url(uri)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  // FALSE leaves every other decision, including navigation within the page origin, to WebKit's
  // default.
  return FALSE;
}

gboolean MainWindow::on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                     WebKitHitTestResult*, gpointer) {
  // The items are copied because removing entries changes the menu's own list while it is being
  // walked.
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  for (GList* item = items; item != nullptr; item = item->next) {
    auto* entry = WEBKIT_CONTEXT_MENU_ITEM(item->data);
    if (is_navigation_entry(webkit_context_menu_item_get_stock_action(entry)))
      webkit_context_menu_remove(menu, entry);
  }
  g_list_free(items);
  // Nothing left to offer: no menu at all.
  return webkit_context_menu_get_n_items(menu) == 0;
}

gboolean MainWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* main = static_cast<MainWindow*>(self);
  constexpr std::string_view kCloseRequested = "window-close-requested";
  // Once the page listens, it decides: it closes the window itself with destroy_window.
  if (!main->events_.has_listener(kCloseRequested, window_settings::label)) return FALSE;
  // The payload is JSON null. Returning TRUE keeps the window open.
  main->deliver(kCloseRequested, window_settings::label, "null");
  return TRUE;
}

void MainWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  // A new document starts without subscriptions, and cannot fetch the old page's texts.
  if (event == WEBKIT_LOAD_COMMITTED) {
    auto* main = static_cast<MainWindow*>(self);
    main->events_ = {};
    main->texts_.clear();
    main->uploads_.clear();
  }
}

void MainWindow::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                       gpointer self) {
  // Tells WebDriver clients the product name and version of this build.
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, std::string(identity::product_name).c_str());
  webkit_application_info_set_version(info, identity::version_major, identity::version_minor,
                                      identity::version_patch);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  // The session drives the existing view instead of creating a new one.
  g_signal_connect(session, "create-web-view",
                   G_CALLBACK(+[](WebKitAutomationSession*, gpointer self) -> WebKitWebView* {
                     return static_cast<MainWindow*>(self)->view_;
                   }),
                   self);
}

}  // namespace penvale::shell
