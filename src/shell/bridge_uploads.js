// The large texts of the page's requests, sent to the host as bytes. Joined with the bridge
// script at build time, inside its scope: the bridge calls bridgeUploads once as it starts.
//
// Each large text is taken out of the JSON (its place holds an empty string). A call with such
// texts gets a one-time address of the page origin ("/.uploads/" and 32 random hex digits) and
// first posts there its command and each text's place and length in UTF-16 code units, which
// bound its bytes: {"command": name, "texts": [[place, length], ...]}. A call its command would
// refuse anyway is refused then, before any bytes go, with the command's message (status 413).
// Then the UTF-8 bytes of text t are posted in slices, one at a time, slice n to the address +
// "/t/n"; the message last names the address and each text's number of slices:
// [name, JSON, address, [slices, ...]].
function bridgeUploads(window, channel, nextTask) {
  // Taken before any page script runs, so that nothing the page does can change them.
  const BytesRequest = window.XMLHttpRequest;
  const randomFill = window.crypto.getRandomValues.bind(window.crypto);
  const uploads = window.location.origin + "/.uploads/";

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

  // The values made by textInParts: {text, parts}.
  const joinedTexts = new WeakSet();
  // The text a large text of the arguments stands for (a string or a value of textInParts).
  const textOf = (text) => (typeof text === "string" ? text : text.text);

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

  // Posts `body` to `address` with `request`: settles once the host has it. The host's refusal
  // with a message of the command's rejects with that message.
  function post(request, address, body) {
    return new Promise((resolve, reject) => {
      request.onload = () => {
        if (request.status === 200) resolve();
        else if (request.status === 413 && request.responseText) reject(request.responseText);
        else reject(new Error("the text could not be sent: status " + request.status));
      };
      request.onerror = () => reject(new Error("the text could not be sent"));
      request.open("POST", address);
      request.send(body);
    });
  }

  // Posts the UTF-8 bytes of `text` (a string or a value of textInParts) to `address` in slices
  // of a few megabytes, each encoded and sent once the one before has arrived: gives the number
  // of slices. Encoding and handing over a slice each take milliseconds, where the whole text
  // at once would hold the page. A slice never spans two parts of a joined text (the end of one
  // waits for the beginning of the next instead), nor ends between the two halves of a
  // surrogate pair.
  function upload(request, address, text, sent) {
    const parts = typeof text === "string" ? [text] : text.parts;
    const last = parts.length - 1;
    let slices = 0;
    let held = "";
    const postSlice = (slice) => {
      const { written } = encoder.encodeInto(slice, encoded);
      const posted = post(request, address + "/" + slices, encoded.subarray(0, written));
      slices += 1;
      return posted;
    };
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
        const posted = slice.length > 0 ? postSlice(slice) : Promise.resolve();
        if (closing) return posted.then(() => slices);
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
    const sent = new Map(texts.map(([place, text]) => [place, { text: textOf(text), wellFormed: true }]));
    const address = uploadAddress();
    // One request object carries the whole call: each slice's copy is let go as the next one is
    // sent, where requests of their own would keep theirs until the collector came by.
    const request = new BytesRequest();
    const declaration = { command: name, texts: texts.map(([place, text]) => [place, textOf(text).length]) };
    // One text after another, one slice at a time, whatever the number of texts.
    const slices = texts.reduce(
      (previous, [place, text], index) =>
        previous.then((all) =>
          upload(request, address + "/" + index, text, sent.get(place)).then((count) => [...all, count]),
        ),
      post(request, address, JSON.stringify(declaration)).then(() => []),
    );
    return { sent, reply: slices.then((counts) => channel.postMessage([name, json, address, counts])) };
  }

  return { textInParts, send, sentText };
}
