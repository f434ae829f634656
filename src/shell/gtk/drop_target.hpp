#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "shell/drag_events.hpp"

namespace penvale::shell {

// Takes file drags from other programs over `widget` (the web view) before the web view sees
// them and reports them as drag events; drags that start inside the window stay the web
// view's own.
class DropTarget {
 public:
  using Report = std::function<void(DragPhase, const std::vector<std::string>&, DragPosition)>;

  DropTarget(GtkWidget* widget, Report report);
  DropTarget(const DropTarget&) = delete;
  DropTarget& operator=(const DropTarget&) = delete;

 private:
  static gboolean on_motion(GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer);
  static gboolean on_drop(GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer);
  static void on_leave(GtkWidget*, GdkDragContext*, guint, gpointer);
  static void on_data(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData*, guint, guint,
                      gpointer);

  bool ours(GdkDragContext* context);
  DragPosition position(gint x, gint y) const;
  void reset();

  GtkWidget* widget_;
  Report report_;
  GtkTargetList* targets_;
  // The drag in progress over the widget, when it is ours.
  GdkDragContext* drag_ = nullptr;
  bool entered_ = false;
  bool dropping_ = false;
  DragPosition last_{};
};

}  // namespace penvale::shell
