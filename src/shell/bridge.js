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
//       Large texts of the arguments travel the other way as bytes: each is taken out of the
//       JSON (its place holds an empty string) and given a one-time address of the page origin
//       ("/.uploads/" and 32 random hex digits); its UTF-8 bytes are posted there in slices,
//       one at a time, slice n to the address + "/n" (the first with "?length=" the text's
//       length in UTF-16 code units, which bounds its bytes); the message then names each
//       text's address and number of slices: [name, JSON, [place, ...], [[address, n], ...]]. A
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
  const BytesRequest = window.XMLHttpRequest;
  const later = window.setTimeout.bind(window);
  const randomFill = window.crypto.getRandomValues.bind(window.crypto);
  const uploads = window.location.origin + "/.uploads/";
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

  // A text as its UTF-8 bytes carried it: a lone surrogate became U+FFFD. Whether it had one
  // was found slice by slice as it was sent (reading the whole text again would copy a joined
  // one whole).
  function sentText(sent) {
    if (sent === undefined) return "";
    if (sent.wellFormed || typeof sent.text.toWellFormed !== "function") return sent.text;
    return sent.text.toWellFormed();
  }

  // Texts of at least this many code units travel as bytes.
  const SENT_AS_BYTES = 32 * 1024;
  // One slice of a text is encoded per task: a few milliseconds.
  const ENCODE_STEP = 1024 * 1024;
  const encoder = new TextEncoder();
  // Every slice is encoded into this one buffer, right before it is sent (a request copies its
  // body as it is sent): buffers of their own, one per slice, would wait for the collector, tens
  // of megabytes on each drafts write of a large text. A UTF-16 code unit takes at most 3 bytes.
  const encoded = new Uint8Array(3 * ENCODE_STEP);
  const nextTask = () => new Promise((resolve) => later(resolve, 0));

  // The values made by textInParts: {text, parts}.
  const joinedTexts = new WeakSet();

  function textInParts(text, parts) {
    const joined = Object.freeze({ text: String(text), parts: Object.freeze(Array.from(parts, String)) });
    // Parts that do not make up the text would send another one: the text itself goes then.
    let length = 0;
    for (const part of joined.parts) length += part.length;
    if (length !== joined.text.length) return joined.text;
    joinedTexts.add(joined);
    return joined;
  }

  // The arguments as JSON with each large text's place emptied, and those texts by place (each
  // a string or a value of textInParts).
  function detach(args) {
    const places = new WeakMap();
    const texts = [];
    const json = JSON.stringify(args, function (key, value) {
      const parent = places.get(this);
      const place = parent === undefined ? "" : parent + "/" + String(key).replace(/~/g, "~0").replace(/\//g, "~1");
      const joined = value !== null && typeof value === "object" && joinedTexts.has(value);
      const text = joined ? value.text : value;
      if (typeof text === "string" && text.length >= SENT_AS_BYTES) {
        texts.push([place, value]);
        return "";
      }
      if (joined) return text;
      if (value !== null && typeof value === "object") places.set(value, place);
      return value;
    });
    return { json: json === undefined ? "{}" : json, texts };
  }

  // Posts the UTF-8 bytes of `text` (a string or a value of textInParts) in slices of a few
  // megabytes, each encoded and sent once the one before has arrived: gives [address, number
  // of slices]. Encoding and handing over a slice each take milliseconds, where the whole text
  // at once would hold the page. One request object carries them all: each slice's copy is let
  // go as the next one is sent, where requests of their own would keep theirs until the
  // collector came by. A slice never spans two parts of a joined text (the end of one waits for
  // the beginning of the next instead), nor ends between the two halves of a surrogate pair.
  function upload(text, sent) {
    const parts = typeof text === "string" ? [text] : text.parts;
    const length = typeof text === "string" ? text.length : text.text.length;
    const last = parts.length - 1;
    const address = uploadAddress();
    const request = new BytesRequest();
    let slices = 0;
    let held = "";
    const post = (slice) =>
      new Promise((resolve, reject) => {
        const { written } = encoder.encodeInto(slice, encoded);
        request.onload = () =>
          request.status === 200 ? resolve() : reject(new Error("the text could not be sent: status " + request.status));
        request.onerror = () => reject(new Error("the text could not be sent"));
        request.open("POST", address + "/" + slices + (slices === 0 ? "?length=" + length : ""));
        request.send(encoded.subarray(0, written));
        slices += 1;
      });
    const step = (index, at) => {
      for (;;) {
        const part = parts[index];
        const end = Math.min(at + Math.max(0, ENCODE_STEP - held.length), part.length);
        // Not `held + ...` when nothing is held: the engine may then make a join of the empty
        // string and the slice, which reading it copies, a megabyte per slice.
        let slice = held === "" ? part.slice(at, end) : held + part.slice(at, end);
        held = "";
        if (end === part.length && index < last) {
          held = slice;
          index += 1;
          at = 0;
          continue;
        }
        const closing = end === part.length && index === last;
        const lastCode = slice.charCodeAt(slice.length - 1);
        if (!closing && lastCode >= 0xd800 && lastCode <= 0xdbff) {
          held = slice.slice(-1);
          slice = slice.slice(0, -1);
        }
        if (typeof slice.isWellFormed === "function" && !slice.isWellFormed()) sent.wellFormed = false;
        const posted = slice.length > 0 ? post(slice) : Promise.resolve();
        if (closing) return posted.then(() => [address, slices]);
        return posted.then(() => step(index, end));
      }
    };
    return nextTask().then(() => step(0, 0));
  }

  function uploadAddress() {
    const random = randomFill(new Uint8Array(16));
    return uploads + Array.from(random, (byte) => byte.toString(16).padStart(2, "0")).join("");
  }

  function send(name, args) {
    const { json, texts } = detach(args);
    if (texts.length === 0) return { sent: new Map(), reply: channel.postMessage([name, json]) };
    const places = texts.map(([place]) => place);
    const sent = new Map(
      texts.map(([place, text]) => [place, { text: typeof text === "string" ? text : text.text, wellFormed: true }]),
    );
    // One text after another, one slice at a time, whatever the number of texts.
    const addresses = texts.reduce(
      (previous, [place, text]) =>
        previous.then((all) => upload(text, sent.get(place)).then((address) => [...all, address])),
      Promise.resolve([]),
    );
    return { sent, reply: addresses.then((named) => channel.postMessage([name, json, places, named])) };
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
