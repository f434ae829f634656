#include "shell/gtk/system_clipboards.hpp"

#include <algorithm>
#include <memory>

#include "common/json.hpp"
#include "common/utf8.hpp"
#include "shell/laid_out_part.hpp"
#include "shell/messages.hpp"

namespace penvale::shell {
namespace {

// How long a program that asks for the primary selection waits for the page's text at most.
constexpr guint kAskTimeoutMs = 3000;
// How long a paste waits for the clipboard's owner to say what it holds, and then for its text.
constexpr guint kTargetsTimeoutMs = 2000;
constexpr guint kTextTimeoutMs = 10000;
// The key under which GTK keeps the display's clipboard widget, which owns and reads selections.
constexpr const char* kClipboardWidget = "gtk-clipboard-widget";

}  // namespace

// The web view reads the clipboard several times over for one paste (its own data, the types,
// the text), and waits for each without end: an owner of a large text that serves one reader at
// a time then gives nothing or a part, or stalls, and the page with it. So a paste of text reads
// the text once, here, and each wait has an end; a late answer of the owner's is dropped.
struct SystemClipboards::TextPaste {
  SystemClipboards* self;
  bool plain;
  Reply reply;
  bool answered = false;
  guint timer = 0;

  using Shared = std::shared_ptr<TextPaste>;

  void answer(Answer given) {
    if (answered) return;
    answered = true;
    if (timer != 0) g_source_remove(timer);
    timer = 0;
    reply(std::move(given));
  }

  // Fails the paste with `message` unless it is answered within `ms`.
  static void limit(const Shared& paste, guint ms, const char* message) {
    if (paste->timer != 0) g_source_remove(paste->timer);
    struct Limit {
      Shared paste;
      const char* message;
    };
    paste->timer = g_timeout_add_full(
        G_PRIORITY_DEFAULT, ms,
        [](gpointer data) -> gboolean {
          auto& [paste, message] = *static_cast<Limit*>(data);
          paste->timer = 0;
          paste->answer(Answer::failure(message));
          return G_SOURCE_REMOVE;
        },
        new Limit{paste, message}, [](gpointer data) { delete static_cast<Limit*>(data); });
  }
};

void SystemClipboards::paste(bool plain, Reply reply) {
  auto paste = std::make_shared<TextPaste>(TextPaste{this, plain, std::move(reply)});
  TextPaste::limit(paste, kTargetsTimeoutMs, messages::kClipboardNoAnswer);
  gtk_clipboard_request_targets(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), on_paste_targets,
                                new TextPaste::Shared(paste));
}

void SystemClipboards::on_paste_targets(GtkClipboard* clipboard, GdkAtom* atoms, gint count,
                                        gpointer data) {
  std::unique_ptr<TextPaste::Shared> paste(static_cast<TextPaste::Shared*>(data));
  if ((*paste)->answered) return;
  const bool text = atoms != nullptr && gtk_targets_include_text(atoms, count);
  const auto offered = [&](const char* type) {
    const GdkAtom atom = gdk_atom_intern_static_string(type);
    return std::find(atoms, atoms + count, atom) != atoms + count;
  };
  // Markup, images and files are the web view's to paste (and then the page's).
  if (!text || (!(*paste)->plain && offered("text/html"))) {
    if (WebKitWebView* view = (*paste)->self->view_())
      webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_PASTE);
    (*paste)->answer(Answer::success("null"));
    return;
  }
  TextPaste::limit(*paste, kTextTimeoutMs, messages::kClipboardNoAnswer);
  gtk_clipboard_request_text(clipboard, on_paste_text, paste.release());
}

void SystemClipboards::on_paste_text(GtkClipboard*, const gchar* text, gpointer data) {
  const std::unique_ptr<TextPaste::Shared> paste(static_cast<TextPaste::Shared*>(data));
  if (text == nullptr) {
    (*paste)->answer(Answer::failure(messages::kClipboardTextUnread));
    return;
  }
  (*paste)->answer(Answer::success("{\"text\":" + json::quote(utf8::lossy(text)) + "}"));
}

SystemClipboards::SystemClipboards(std::function<WebKitWebView*()> view, ImageStore store)
    : view_(std::move(view)), images_(std::move(store)) {}

void SystemClipboards::save_image(Reply reply) {
  images_.read(std::move(reply));
}

// The web view takes the primary selection from the page's selection, which in the editor covers
// only the lines laid out; and when another owner takes the primary selection from it, it
// collapses the page's selection. So the web view keeps owning it, and its answers are
// replaced: while the page offers the editor's selection and the web view's text is the part of
// it laid out, the answer is the whole of it.
void SystemClipboards::offer_primary(std::optional<OfferedText> text) {
  offered_ = std::move(text);
  asked_.reset();
  ++offers_;
  watch_selection_requests();
}

void SystemClipboards::watch_selection_requests() {
  if (selection_widget_ != nullptr) return;
  GdkDisplay* display = gdk_display_get_default();
  auto* widget = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(display), kClipboardWidget));
  // Not made until the first selection is set or read.
  if (widget == nullptr) return;
  selection_widget_ = widget;
  // "event" comes before the specific event's signal, "selection-get" after GTK's own answer.
  g_signal_connect(widget, "event", G_CALLBACK(on_event), this);
  g_signal_connect(widget, "event-after", G_CALLBACK(on_event_after), this);
  g_signal_connect(widget, "selection-get", G_CALLBACK(on_selection_get), this);
}

gboolean SystemClipboards::on_event(GtkWidget*, GdkEvent* event, gpointer self) {
  if (event->type == GDK_SELECTION_REQUEST)
    static_cast<SystemClipboards*>(self)->page_may_answer_ = true;
  return FALSE;
}

void SystemClipboards::on_event_after(GtkWidget*, GdkEvent* event, gpointer self) {
  if (event->type == GDK_SELECTION_REQUEST)
    static_cast<SystemClipboards*>(self)->page_may_answer_ = false;
}

void SystemClipboards::on_selection_get(GtkWidget*, GtkSelectionData* data, guint, guint,
                                        gpointer user_data) {
  auto* self = static_cast<SystemClipboards*>(user_data);
  if (!self->offered_ || gtk_selection_data_get_selection(data) != GDK_SELECTION_PRIMARY) return;
  // Only a text answer of the web view's is replaced.
  guchar* raw = gtk_selection_data_get_text(data);
  if (raw == nullptr) return;
  const std::string given(reinterpret_cast<const char*>(raw));
  g_free(raw);
  const std::string* whole = self->offered_text(self->page_may_answer_);
  // The web view holds a selection of its own, not the editor's.
  if (whole == nullptr || !is_laid_out_part(*whole, given)) return;
  gtk_selection_data_set_text(data, whole->data(), static_cast<gint>(whole->size()));
}

const std::string* SystemClipboards::offered_text(bool may_ask_page) {
  if (const auto* text = std::get_if<std::string>(&*offered_)) return text;
  // A request that comes while the page is being asked gets the web view's own answer.
  if (!asked_ && may_ask_page && !asking_) {
    const std::uint64_t offer = offers_;
    asking_ = true;
    auto text = ask_page(std::get<std::uint64_t>(*offered_));
    asking_ = false;
    // An offer made or withdrawn meanwhile holds now.
    if (offer != offers_) return nullptr;
    asked_ = std::move(text);
  }
  return asked_ ? &*asked_ : nullptr;
}

// The answer must be given before the request's handler returns: the page is asked, and the
// main loop runs meanwhile, for a bounded time.
std::optional<std::string> SystemClipboards::ask_page(std::uint64_t handler) {
  WebKitWebView* view = view_();
  if (view == nullptr) return std::nullopt;
  struct Asking {
    std::optional<std::string> text;
    bool timed_out = false;
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    ~Asking() { g_main_loop_unref(loop); }
  };
  using Shared = std::shared_ptr<Asking>;
  auto asking = std::make_shared<Asking>();
  const std::string script = "window.__HOST_BRIDGE__.__ask(" + std::to_string(handler) + ")";
  webkit_web_view_evaluate_javascript(
      view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        const std::unique_ptr<Shared> asking(static_cast<Shared*>(data));
        JSCValue* value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        if (value != nullptr) {
          if (jsc_value_is_string(value)) {
            gchar* text = jsc_value_to_string(value);
            (*asking)->text = text;
            g_free(text);
          }
          g_object_unref(value);
        }
        g_main_loop_quit((*asking)->loop);
      },
      new Shared(asking));
  const guint timeout = g_timeout_add_full(
      G_PRIORITY_DEFAULT, kAskTimeoutMs,
      [](gpointer data) -> gboolean {
        Asking& asking = **static_cast<Shared*>(data);
        asking.timed_out = true;
        g_main_loop_quit(asking.loop);
        return G_SOURCE_REMOVE;
      },
      new Shared(asking), [](gpointer data) { delete static_cast<Shared*>(data); });
  g_main_loop_run(asking->loop);
  if (!asking->timed_out) g_source_remove(timeout);
  return std::move(asking->text);
}

void SystemClipboards::read_primary(Reply reply) {
  watch_selection_requests();
  // When this process holds the selection, GTK answers within this call.
  page_may_answer_ = true;
  gtk_clipboard_request_text(
      gtk_clipboard_get(GDK_SELECTION_PRIMARY),
      [](GtkClipboard*, const gchar* text, gpointer data) {
        std::unique_ptr<Reply> reply(static_cast<Reply*>(data));
        (*reply)(Answer::success(json::quote(utf8::lossy(text != nullptr ? text : ""))));
      },
      new Reply(std::move(reply)));
  page_may_answer_ = false;
}

}  // namespace penvale::shell
