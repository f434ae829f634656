// The page's road to the host, put into the page before any of its scripts runs.
//
//   __HOST_BRIDGE__.callCommand(name, args, onHead?) -> Promise
//       resolves with the command's JSON answer (null included); rejects with the host's
//       message as a plain string. Large texts of an answer travel beside its JSON: the
//       host names, for each, its place in the answer and a one-time address of the page
//       origin, whose bytes (UTF-8) are fetched here and put in that place, so the answer
//       resolved with is the whole one. The texts of opened documents also come with their
//       beginning: onHead (when given) is called once with a copy of the answer that holds,
//       in each such place, only that beginning; the rest is fetched once the promise it may
//       give has settled (the page shows the beginning first: the bytes' arrival would keep
//       it from painting).
//       Large texts of the arguments travel the other way as bytes (bridge_uploads.js). A
//       text the answer would only give back ("echoes": [[place, request place]]) is not sent
//       back: the one sent is put in its place (as its bytes said it: lone surrogates replaced).
//   __HOST_BRIDGE__.textInParts(text, parts) -> a value that stands for `text` in arguments
//       when `parts` are the strings it was joined from: the bytes are encoded from the parts,
//       so that the characters of `text` itself are never read. The engine keeps a string
//       built with `+` as a join of its parts until they are read, and a slice across two of
//       them copies the whole string: tens of megabytes on each drafts write of a large text.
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
//   save_clipboard_image {}                  -> the SavedImage of the clipboard's image, stored
//                                               in the image folder; null when it holds none;
//                                               {text} when it holds text beside the image
//   offer_primary_selection {text} or {handler} -> null; while the web view holds the
//                                               primary selection for the editor, it gives
//                                               text, or for a long text what the callback
//                                               handler (an id from registerCallback) returns
//                                               when asked; {} withdraws the offer
//   paste_clipboard {plain}                  -> {text} for a clipboard of text without markup
//                                               (or any text when plain), else null: the
//                                               web view pastes it
//   read_primary_selection {}                -> the primary selection's text ("" for none)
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
  // Taken before any page script runs, so that nothing the page does can change them.
  const fetchBytes = window.fetch.bind(window);
  const later = window.setTimeout.bind(window);
  const nextTask = () => new Promise((resolve) => later(resolve, 0));
  const { textInParts, send, sentText } = bridgeUploads(window, channel, nextTask);
  // A text may begin with U+FEFF: it is part of the text, not a byte-order mark to drop.
  const decoder = new TextDecoder("utf-8", { ignoreBOM: true });
  const callbacks = new Map();
  let lastCallback = 0;

  // The answer with each text fetched and put in its place (a JSON pointer, "/0/text").
  function withTexts(envelope, onHead, sent) {
    let shown = Promise.resolve();
    const heads = envelope.texts.filter((text) => text.length > 2);
    if (typeof onHead === "function" && heads.length > 0) {
      const partial = JSON.parse(JSON.stringify(envelope.answer));
      for (const [place, , head] of heads) put(partial, place, head);
      // A fault of the page's own: the answer still comes.
      try {
        shown = Promise.resolve(onHead(partial)).catch((error) => console.error(error));
      } catch (error) {
        console.error(error);
      }
    }
    const fetches = envelope.texts.map(([place, address]) =>
      shown
        .then(() => fetchBytes(address, { cache: "no-store" }))
        .then((response) => {
          if (!response.ok) throw new Error("status " + response.status);
          return response.arrayBuffer();
        })
        .then(decodeInSteps)
        .then((text) => [place, text]),
    );
    return Promise.all(fetches).then(
      (texts) => {
        for (const [place, text] of texts) put(envelope.answer, place, text);
        for (const [place, from] of envelope.echoes || []) put(envelope.answer, place, sentText(sent.get(from)));
        return envelope.answer;
      },
      (error) => {
        throw "the answer's text could not be read: " + String(error && error.message ? error.message : error);
      },
    );
  }

  // A text of many megabytes is decoded one megabyte per task, so that the page goes on
  // painting and answering meanwhile; the whole text then comes in a task of its own.
  const DECODE_STEP = 1024 * 1024;
  function decodeInSteps(bytes) {
    const all = new Uint8Array(bytes);
    if (all.length <= DECODE_STEP) return decoder.decode(all);
    const streaming = new TextDecoder("utf-8", { ignoreBOM: true });
    const parts = [];
    const step = (at) => {
      const end = Math.min(at + DECODE_STEP, all.length);
      parts.push(streaming.decode(all.subarray(at, end), { stream: end < all.length }));
      if (end < all.length) return nextTask().then(() => step(end));
      const text = parts.join("");
      return nextTask().then(() => text);
    };
    return step(0);
  }

  function put(answer, place, value) {
    const keys = place
      .split("/")
      .slice(1)
      .map((key) => key.replace(/~1/g, "/").replace(/~0/g, "~"));
    let parent = answer;
    for (const key of keys.slice(0, -1)) parent = parent[key];
    parent[keys[keys.length - 1]] = value;
  }

  const bridge = {
    windowLabel: "main",
    textInParts,
    callCommand(name, args, onHead) {
      let request;
      try {
        request = send(String(name), args === undefined ? {} : args);
      } catch (error) {
        return Promise.reject(String(error && error.message ? error.message : error));
      }
      return request.reply.then(
        (answer) => {
          if (answer[0] === "1") return JSON.parse(answer.slice(1));
          if (answer[0] === "2") return withTexts(JSON.parse(answer.slice(1)), onHead, request.sent);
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
  // The host asks the page for a value it needs at once (the editor's selected text).
  Object.defineProperty(bridge, "__ask", {
    value(handler) {
      const callback = callbacks.get(handler);
      return callback ? callback() : undefined;
    },
  });
  Object.defineProperty(window, "__HOST_BRIDGE__", {
    value: Object.freeze(bridge),
    enumerable: false,
    writable: false,
    configurable: false,
  });
})();
