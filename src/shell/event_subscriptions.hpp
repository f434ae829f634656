#pragma once

// The page's event subscriptions (`listen_event`) and the deliveries of one emitted event.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace penvale::shell {

struct Subscription {
  std::uint64_t id;
  std::string event;
  std::optional<std::string> window;  // nothing: any window
  std::uint64_t handler;              // the page callback from `registerCallback`
};

// One call of a page callback: the handler and the event object
// {"event":NAME,"id":SUBSCRIPTION,"payload":PAYLOAD} as JSON text.
struct Delivery {
  std::uint64_t handler;
  std::string event_json;
};

class EventSubscriptions {
 public:
  // Answers the new subscription's id (1 for the first).
  std::uint64_t listen(std::string event, std::optional<std::string> window, std::uint64_t handler);
  void unlisten(std::string_view event, std::uint64_t id);

  // True when a listener for `event` would receive it when emitted to `window`.
  bool has_listener(std::string_view event, std::string_view window) const;

  // Deliveries of `event` with `payload_json`, in subscription order. Emitted to every
  // listener when `window` is nothing, else to those of any window or of that window.
  std::vector<Delivery> deliveries(std::string_view event, std::optional<std::string_view> window,
                                   std::string_view payload_json) const;

 private:
  std::vector<Subscription> subscriptions_;
  std::uint64_t last_id_ = 0;
};

// The script that hands one delivery to the page.
std::string delivery_script(const Delivery& delivery);

}  // namespace penvale::shell
