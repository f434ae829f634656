/*
 * Shows GTK native file choosers on the main loop for a worker thread, which blocks until the user
 * answers. `run` queues `show` through `run_on_main` and waits on a shared `Pending`. The dialog's
 * response handler turns the chosen files into local UTF-8 paths, frees the dialog and wakes the
 * worker through `Pending::answer`. The public methods describe each dialog with a `DialogSetup`
 * and shape the result: opening can return several entries, while saving and folder picking keep
 * only the first.
 */
#include "shell/gtk/file_dialogs.hpp"

#include <condition_variable>
#include <mutex>

#include "common/utf8.hpp"
#include "shell/gtk/main_loop.hpp"
#include "shell/messages.hpp"

namespace penvale::shell {
namespace {

// A named file filter whose glob patterns are added to one GTK filter, one by one.
struct Filter {
  const char* name;
  std::vector<const char*> patterns;
};

// Everything `show` needs to build one chooser. `suggested_name` is used only for the save action,
// and `folder` becomes the starting folder when it is set.
struct DialogSetup {
  GtkFileChooserAction action;
  bool multiple = false;
  std::vector<Filter> filters;
  std::string suggested_name;
  std::optional<std::string> folder;
};

// Chosen entries, or nothing when the user cancelled.
using Choice = std::optional<std::vector<Result<std::string>>>;

// A failure when the file has no local path (g_file_get_path gives null) or when the path is not
// valid UTF-8. Each file gets its own result, so one bad entry does not drop the others.
Result<std::string> local_path(GFile* file) {
  gchar* path = g_file_get_path(file);
  if (path == nullptr) return fail(messages::kNotLocalFile);
  std::string text(path);
  g_free(path);
  if (!utf8::is_valid(text)) return fail(messages::kPathNotUtf8);
  return text;
}

// The dialog's life on the main loop; the worker waits on `done`.
struct Pending {
  std::mutex mutex;
  std::condition_variable done;
  // The worker waits on this flag, not on the notification alone, so a spurious wakeup does not
  // end its wait early.
  bool answered = false;
  Choice choice;

  void answer(Choice value) {
    {
      std::lock_guard lock(mutex);
      choice = std::move(value);
      answered = true;
    }
    // The worker is notified after the lock is released, so it does not wake only to block on the
    // mutex.
    done.notify_one();
  }
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  Choice choice;
  if (response == GTK_RESPONSE_ACCEPT) {
    // An accepted dialog gives an engaged list, which may be empty. Any other response, such as
    // cancel or close, leaves `choice` empty, and callers read that as cancelled.
    choice.emplace();
    GSList* files = gtk_file_chooser_get_files(GTK_FILE_CHOOSER(dialog));
    for (GSList* item = files; item != nullptr; item = item->next)
      choice->push_back(local_path(G_FILE(item->data)));
    g_slist_free_full(files, g_object_unref);
  }
  // Drops the reference that gtk_file_chooser_native_new returned, once the chosen files have been
  // read.
  g_object_unref(dialog);
  // This must be the last use of `pending`: once the worker wakes, `run` returns and its
  // shared_ptr may free the object.
  pending->answer(std::move(choice));
}

void show(const DialogSetup& setup, GtkWindow* parent, Pending* pending) {
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(nullptr, parent, setup.action, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, setup.multiple);
  for (const auto& filter : setup.filters) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter.name);
    for (const char* pattern : filter.patterns) gtk_file_filter_add_pattern(gtk_filter, pattern);
    gtk_file_chooser_add_filter(chooser, gtk_filter);
  }
  if (setup.action == GTK_FILE_CHOOSER_ACTION_SAVE) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_file_chooser_set_current_name(chooser, setup.suggested_name.c_str());
  }
  // A folder that is gone is not an error: the chooser shows its nearest existing parent.
  if (setup.folder) gtk_file_chooser_set_current_folder(chooser, setup.folder->c_str());
  // `pending` is passed as a raw pointer; it stays valid because `run` holds its shared_ptr until
  // the answer arrives.
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

// Blocks the calling worker until the user has answered the dialog on the main loop.
Choice run(const DialogSetup& setup, const std::function<GtkWindow*()>& parent) {
  // The response is delivered by the main loop, so waiting for it on the main thread would never
  // return.
  if (g_main_context_is_owner(g_main_context_default()))
    fatal_programming_error("a native dialog was requested on the main thread");
  auto pending = std::make_shared<Pending>();
  // `parent()` is called on the main thread, at the moment the dialog is shown.
  run_on_main([setup, parent, pending] { show(setup, parent(), pending.get()); });
  std::unique_lock lock(pending->mutex);
  pending->done.wait(lock, [&] { return pending->answered; });
  return std::move(pending->choice);
}

// Both letter cases of an extension, for filters that match names exactly.
std::vector<const char*> patterns(std::initializer_list<const char*> list) {
  return list;
}

}  // namespace

// One filter matches md, markdown and txt names in any letter case through bracket patterns, and
// several files may be chosen.
std::optional<std::vector<Result<std::string>>> FileDialogs::open_documents() {
  DialogSetup setup{
      GTK_FILE_CHOOSER_ACTION_OPEN,
      true,
      {{"Markdown / 文本",
        patterns({"*.[mM][dD]", "*.[mM][aA][rR][kK][dD][oO][wW][nN]", "*.[tT][xX][tT]"})}},
      {},
      {}};
  return run(setup, parent_);
}

std::optional<Result<std::string>> FileDialogs::save_document(
    const std::string& suggested_name, const std::optional<std::string>& folder) {
  DialogSetup setup{GTK_FILE_CHOOSER_ACTION_SAVE,
                    false,
                    {{"Markdown", patterns({"*.[mM][dD]", "*.[mM][aA][rR][kK][dD][oO][wW][nN]"})},
                     {"纯文本", patterns({"*.[tT][xX][tT]"})}},
                    suggested_name,
                    folder};
  auto choice = run(setup, parent_);
  // A cancelled dialog and an accepted one with no file both give nothing; otherwise only the
  // first entry counts.
  if (!choice || choice->empty()) return std::nullopt;
  return std::move(choice->front());
}

std::optional<Result<std::string>> FileDialogs::pick_folder() {
  // No filters and no starting folder, so the chooser decides where to open.
  auto choice = run({GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, false, {}, {}, {}}, parent_);
  if (!choice || choice->empty()) return std::nullopt;
  return std::move(choice->front());
}

}  // namespace penvale::shell
