// The page's road to the host, put into the page before any of its scripts runs.
//
//   __HOST_BRIDGE__.callCommand(name, args) -> Promise
//       resolves with the command's JSON answer (null included); rejects with the host's
//       message as a plain string.
//   __HOST_BRIDGE__.registerCallback(fn) -> number
//       the id under which the host later calls fn(event) for host events.
//   __HOST_BRIDGE__.windowLabel -> "main"
//
// The shell's own operations, called through callCommand like any command:
//   listen_event   {event, target, handler} -> subscription id (number); target is null,
//                  "any" or {kind: "Any"} for every window, or a window label (also as
//                  {label}); handler is an id from registerCallback. Each delivery calls the
//                  handler with {event, id, payload}.
//   unlisten_event {event, eventId}          -> null
//   set_window_title {label, value}          -> null
//   destroy_window {label}                   -> null
// Events: "open-paths" (payload null), "window-close-requested" (payload null; while a
// listener exists the window does not close by itself: the page calls destroy_window),
// "window-drag-enter" {type, paths, position}, "window-drag-over" {type, position},
// "window-drag-drop" {type, paths, position}, "window-drag-leave" {type}; position is
// {x, y} in physical pixels.
(() => {
  "use strict";
  if (window !== window.top || Object.prototype.hasOwnProperty.call(window, "__HOST_BRIDGE__"))
    return;
  const channel = window.webkit.messageHandlers.penvale;
  const callbacks = new Map();
  let lastCallback = 0;

  const bridge = {
    windowLabel: "main",
    callCommand(name, args) {
      let argumentsText;
      try {
        argumentsText = JSON.stringify(args === undefined ? {} : args);
      } catch (error) {
        return Promise.reject(String(error && error.message ? error.message : error));
      }
      if (argumentsText === undefined) argumentsText = "{}";
      return channel.postMessage([String(name), argumentsText]).then(
        (answer) => {
          if (answer[0] === "1") return JSON.parse(answer.slice(1));
          throw answer.slice(1);
        },
        (error) => {
          throw String(error && error.message ? error.message : error);
        },
      );
    },
    registerCallback(callback) {
      lastCallback += 1;
      callbacks.set(lastCallback, callback);
      return lastCallback;
    },
  };
  Object.defineProperty(bridge, "__deliver", {
    value(handler, event) {
      const callback = callbacks.get(handler);
      if (callback) callback(event);
    },
  });
  Object.defineProperty(window, "__HOST_BRIDGE__", {
    value: Object.freeze(bridge),
    enumerable: false,
    writable: false,
    configurable: false,
  });
})();
