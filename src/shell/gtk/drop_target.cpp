/*
 * Watches a GTK widget for drags of files from outside the window and reports their enter, over,
 * drop and leave phases through report_. A new drag's context is held with a reference in drag_,
 * and its uri-list data is requested. on_data then reports enter with the paths, or drop once
 * on_drop has set dropping_. on_leave decides later, from an idle callback, so that the leave GTK
 * sends before a drop is not reported. reset drops the reference and clears the flags between
 * drags.
 */
#include "shell/gtk/drop_target.hpp"

namespace penvale::shell {
namespace {

std::optional<std::string> file_path(const std::string& uri) {
  gchar* host = nullptr;
  gchar* path = g_filename_from_uri(uri.c_str(), &host, nullptr);
  const bool local = path != nullptr && (host == nullptr || g_strcmp0(host, "localhost") == 0);
  std::optional<std::string> result;
  if (local) result = path;
  g_free(host);
  g_free(path);
  return result;
}

std::vector<std::string> paths_of(GtkSelectionData* data) {
  std::vector<std::string> uris;
  if (gchar** list = gtk_selection_data_get_uris(data)) {
    for (gchar** uri = list; *uri != nullptr; ++uri) uris.emplace_back(*uri);
    g_strfreev(list);
  }
  return dropped_paths(uris, file_path);
}

}  // namespace

DropTarget::DropTarget(GtkWidget* widget, Report report)
    : widget_(widget), report_(std::move(report)) {
  static const GtkTargetEntry kUriList[] = {{const_cast<gchar*>("text/uri-list"), 0, 0}};
  targets_ = gtk_target_list_new(kUriList, 1);
  // Connected before the web view's own handlers run (they are class handlers).
  g_signal_connect(widget, "drag-motion", G_CALLBACK(on_motion), this);
  g_signal_connect(widget, "drag-drop", G_CALLBACK(on_drop), this);
  g_signal_connect(widget, "drag-leave", G_CALLBACK(on_leave), this);
  g_signal_connect(widget, "drag-data-received", G_CALLBACK(on_data), this);
}

bool DropTarget::ours(GdkDragContext* context) {
  // Once a drag is taken, its later signals are handled without checking its targets again.
  if (context == drag_) return true;
  // Drags from inside the window (text, links) stay the page's own.
  if (gtk_drag_get_source_widget(context) != nullptr) return false;
  // Only drags that offer text/uri-list are taken; the others are left to the web view.
  return gtk_drag_dest_find_target(widget_, context, targets_) != GDK_NONE;
}

DragPosition DropTarget::position(gint x, gint y) const {
  // GTK gives logical coordinates, and the scale factor turns them into physical pixels. For
  // example, (10, 20) at scale 2 becomes (20, 40).
  const int scale = gtk_widget_get_scale_factor(widget_);
  return {static_cast<double>(x) * scale, static_cast<double>(y) * scale};
}

void DropTarget::reset() {
  if (drag_ != nullptr) g_object_unref(drag_);
  drag_ = nullptr;
  entered_ = false;
  dropping_ = false;
}

gboolean DropTarget::on_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                               guint time, gpointer data) {
  auto* self = static_cast<DropTarget*>(data);
  // Returning FALSE leaves the signal to the web view's own handling.
  if (!self->ours(context)) return FALSE;
  self->last_ = self->position(x, y);
  if (self->drag_ != context) {
    // A new drag: its paths arrive with the data; "enter" is reported then.
    self->reset();
    self->drag_ = GDK_DRAG_CONTEXT(g_object_ref(context));
    // The paths arrive later in on_data. Until enter has been reported there, motions report
    // nothing.
    gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
  } else if (self->entered_) {
    // over is only reported after enter, so the page never sees over first.
    self->report_(DragPhase::over, {}, self->last_);
  }
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

gboolean DropTarget::on_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                             gpointer data) {
  auto* self = static_cast<DropTarget*>(data);
  if (!self->ours(context)) return FALSE;
  // A drop whose drag was never seen in a motion is taken here, so that on_data accepts its data.
  if (self->drag_ != context) {
    self->reset();
    self->drag_ = GDK_DRAG_CONTEXT(g_object_ref(context));
  }
  self->dropping_ = true;
  self->last_ = self->position(x, y);
  // The data is asked for again even after enter, because on_data checks dropping_ first and
  // reports the drop with these paths.
  gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
  return TRUE;
}

void DropTarget::on_leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer data) {
  auto* self = static_cast<DropTarget*>(data);
  if (context != self->drag_) return;
  // Stopping the emission keeps the web view from handling the leave of a drag that was taken
  // here.
  g_signal_stop_emission_by_name(widget, "drag-leave");
  // GTK also sends a leave right before a drop: report it only when no drop follows.
  g_idle_add(
      [](gpointer data) -> gboolean {
        auto* self = static_cast<DropTarget*>(data);
        // By the time the idle callback runs, a drop that follows the leave has set dropping_, and
        // that drag is left alone.
        if (self->drag_ != nullptr && !self->dropping_) {
          // leave is reported only after an enter, as over is.
          if (self->entered_) self->report_(DragPhase::leave, {}, {});
          self->reset();
        }
        return G_SOURCE_REMOVE;
      },
      self);
}

void DropTarget::on_data(GtkWidget* widget, GdkDragContext* context, gint, gint,
                         GtkSelectionData* selection, guint, guint time, gpointer data) {
  auto* self = static_cast<DropTarget*>(data);
  if (context != self->drag_) return;
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  const auto paths = paths_of(selection);
  if (self->dropping_) {
    self->report_(DragPhase::drop, paths, self->last_);
    // The drop succeeded, and the source is not asked to delete its data.
    gtk_drag_finish(context, TRUE, FALSE, time);
    self->reset();
    return;
  }
  // Data that arrives again during the same drag does not report a second enter.
  if (!self->entered_) {
    self->entered_ = true;
    self->report_(DragPhase::enter, paths, self->last_);
  }
}

}  // namespace penvale::shell
