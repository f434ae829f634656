/*
 * Keeps the page's event subscriptions in creation order and turns one emitted event into
 * deliveries. listen hands out ids from the counter last_id_, and unlisten removes a subscription
 * only when both its id and its event match. deliveries wraps the payload in an event object for
 * each subscription whose event name and window match.
 */
#include "shell/event_subscriptions.hpp"

#include <algorithm>

#include "common/json.hpp"

namespace penvale::shell {
namespace {

bool reaches(const Subscription& subscription, std::optional<std::string_view> window) {
  // A match when the emit names no window, when the subscription is for any window, or when both
  // name the same window.
  return !window || !subscription.window || *subscription.window == *window;
}

}  // namespace

std::uint64_t EventSubscriptions::listen(std::string event, std::optional<std::string> window,
                                         std::uint64_t handler) {
  // The pre-increment makes the first id 1. last_id_ only grows, so an id is not handed out again
  // after unlisten.
  subscriptions_.push_back({++last_id_, std::move(event), std::move(window), handler});
  return last_id_;
}

void EventSubscriptions::unlisten(std::string_view event, std::uint64_t id) {
  // An id given with a different event name removes nothing.
  std::erase_if(subscriptions_, [&](const Subscription& subscription) {
    return subscription.id == id && subscription.event == event;
  });
}

bool EventSubscriptions::has_listener(std::string_view event, std::string_view window) const {
  return std::any_of(subscriptions_.begin(), subscriptions_.end(),
                     [&](const Subscription& subscription) {
                       return subscription.event == event && reaches(subscription, window);
                     });
}

std::vector<Delivery> EventSubscriptions::deliveries(std::string_view event,
                                                     std::optional<std::string_view> window,
                                                     std::string_view payload_json) const {
  std::vector<Delivery> out;
  for (const auto& subscription : subscriptions_) {
    if (subscription.event != event || !reaches(subscription, window)) continue;
    std::string text;
    json::Writer(text)
        .begin_object()
        .key("event")
        .string(event)
        .key("id")
        .number(subscription.id)
        .key("payload")
        .raw(payload_json)
        .end_object();
    out.push_back({subscription.handler, std::move(text)});
  }
  return out;
}

std::string delivery_script(const Delivery& delivery) {
  // JSON text is a valid script expression, so the event object goes in as it is.
  return "window.__HOST_BRIDGE__.__deliver(" + std::to_string(delivery.handler) + "," +
         delivery.event_json + ");";
}

}  // namespace penvale::shell
