#include "shell/gtk/bounded_clipboard_read.hpp"

#include <X11/Xlib.h>
#include <glib-unix.h>
#include <glib.h>

#include <cstring>
#include <utility>

namespace penvale::shell {
namespace {

// An owner that sends nothing for this long has stopped.
constexpr guint kStalledMs = 5000;

using Outcome = ClipboardData::Outcome;

class Read {
 public:
  Read(Display* display, const std::string& target, std::uint64_t max_bytes,
       std::function<void(ClipboardData)> done)
      : display_(display),
        window_(XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0)),
        property_(XInternAtom(display, "PENVALE_CLIPBOARD", False)),
        incr_(XInternAtom(display, "INCR", False)),
        max_bytes_(max_bytes),
        done_(std::move(done)) {
    XSelectInput(display_, window_, PropertyChangeMask);
    XConvertSelection(display_, XInternAtom(display, "CLIPBOARD", False),
                      XInternAtom(display, target.c_str(), False), property_, window_, CurrentTime);
    // Xlib reads what has arrived when it flushes, which the watch of the connection then
    // misses: once now, and after each event, the queue is emptied.
    XFlush(display_);
    watch_ = g_unix_fd_add(ConnectionNumber(display_), G_IO_IN, on_readable, this);
    first_look_ = g_idle_add(on_first_look, this);
    restart_stall_timer();
  }

  ~Read() {
    for (guint source : {watch_, first_look_, stall_timer_})
      if (source != 0) g_source_remove(source);
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
  }

 private:
  static gboolean on_readable(gint, GIOCondition, gpointer self) {
    auto* read = static_cast<Read*>(self);
    if (read->handle_queued()) delete read;
    return G_SOURCE_CONTINUE;
  }

  static gboolean on_first_look(gpointer self) {
    auto* read = static_cast<Read*>(self);
    read->first_look_ = 0;
    if (read->handle_queued()) delete read;
    return G_SOURCE_REMOVE;
  }

  static gboolean on_stalled(gpointer self) {
    auto* read = static_cast<Read*>(self);
    read->stall_timer_ = 0;
    read->finish(Outcome::none);
    delete read;
    return G_SOURCE_REMOVE;
  }

  // Handles every event that has arrived; true once the read has finished.
  bool handle_queued() {
    while (!finished_ && XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      handle(event);
    }
    return finished_;
  }

  void handle(const XEvent& event) {
    if (event.type == SelectionNotify && event.xselection.requestor == window_) {
      if (event.xselection.property == None) return finish(Outcome::none);
      restart_stall_timer();
      return take_first_answer();
    }
    if (event.type == PropertyNotify && incremental_ && event.xproperty.window == window_ &&
        event.xproperty.atom == property_ && event.xproperty.state == PropertyNewValue) {
      restart_stall_timer();
      take_chunk();
    }
  }

  // The owner's answer: the data itself, or the announcement of data sent in chunks (INCR)
  // with a lower bound of its size.
  void take_first_answer() {
    Atom type = None;
    const std::uint64_t size = property_size(type);
    if (type == incr_) {
      std::string announced;
      // Deleting the announcement asks the owner for the first chunk.
      if (!take_property(announced) || announced.size() < sizeof(long))
        return finish(Outcome::none);
      long lower_bound = 0;
      std::memcpy(&lower_bound, announced.data(), sizeof lower_bound);
      if (lower_bound > static_cast<long>(max_bytes_)) return finish(Outcome::too_large);
      incremental_ = true;
      return;
    }
    if (size > max_bytes_) return finish(Outcome::too_large);
    finish(take_property(bytes_) ? Outcome::read : Outcome::none);
  }

  // One chunk; an empty one ends the data.
  void take_chunk() {
    Atom type = None;
    if (bytes_.size() + property_size(type) > max_bytes_) return finish(Outcome::too_large);
    std::string chunk;
    if (!take_property(chunk)) return finish(Outcome::none);
    if (chunk.empty()) return finish(Outcome::read);
    bytes_ += chunk;
  }

  // The size in bytes of the property as it stands, and its type.
  std::uint64_t property_size(Atom& type) {
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, window_, property_, 0, 0, False, AnyPropertyType, &type,
                           &format, &items, &after, &data) != Success)
      return 0;
    if (data != nullptr) XFree(data);
    return after;
  }

  // Reads the whole property into `out` and deletes it, which tells the owner it was taken.
  // Items of 32 bits arrive as longs, as Xlib gives them.
  bool take_property(std::string& out) {
    Atom type = None;
    const std::uint64_t size = property_size(type);
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const bool got =
        XGetWindowProperty(display_, window_, property_, 0, static_cast<long>((size + 3) / 4), True,
                           AnyPropertyType, &type, &format, &items, &after, &data) == Success;
    XFlush(display_);
    if (!got) return false;
    const std::size_t item_size = format == 32 ? sizeof(long) : format == 16 ? sizeof(short) : 1;
    if (data != nullptr) {
      out.assign(reinterpret_cast<const char*>(data), items * item_size);
      XFree(data);
    }
    return type != None;
  }

  void restart_stall_timer() {
    if (stall_timer_ != 0) g_source_remove(stall_timer_);
    stall_timer_ = g_timeout_add(kStalledMs, on_stalled, this);
  }

  // Answers once; the callback that saw the read finish deletes it.
  void finish(Outcome outcome) {
    finished_ = true;
    done_({outcome, outcome == Outcome::read ? std::move(bytes_) : std::string()});
  }

  Display* display_;
  Window window_;
  Atom property_;
  Atom incr_;
  std::uint64_t max_bytes_;
  std::function<void(ClipboardData)> done_;
  std::string bytes_;
  bool incremental_ = false;
  bool finished_ = false;
  guint watch_ = 0;
  guint first_look_ = 0;
  guint stall_timer_ = 0;
};

}  // namespace

bool read_clipboard_bounded(const std::string& display, const std::string& target,
                            std::uint64_t max_bytes, std::function<void(ClipboardData)> done) {
  Display* connection = XOpenDisplay(display.c_str());
  if (connection == nullptr) return false;
  new Read(connection, target, max_bytes, std::move(done));
  return true;
}

}  // namespace penvale::shell
