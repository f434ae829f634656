// The part of a text that another text replaces, so that writing a new text into the editor
// changes only what differs and the editor keeps its place and its laid-out lines.

/** Replacing `from`..`to` of the old text with `insert` gives the new text. */
export interface ChangedRange {
  from: number;
  to: number;
  insert: string;
}

// Comparing this many code units at a time keeps the scan at the speed of a memory compare.
const CHUNK = 1 << 16;

/** The smallest range of `old` to replace, keeping the longest common start, then end. */
export function changedRange(old: string, text: string): ChangedRange {
  const start = commonStart(old, text);
  const end = commonEnd(old, text, start);
  return { from: start, to: old.length - end, insert: text.slice(start, text.length - end) };
}

function commonStart(a: string, b: string): number {
  const limit = Math.min(a.length, b.length);
  let at = 0;
  while (at + CHUNK <= limit && a.substr(at, CHUNK) === b.substr(at, CHUNK)) at += CHUNK;
  while (at < limit && a.charCodeAt(at) === b.charCodeAt(at)) at++;
  return at;
}

// The common end, not reaching into the first `start` code units of either text.
function commonEnd(a: string, b: string, start: number): number {
  const limit = Math.min(a.length, b.length) - start;
  let length = 0;
  while (
    length + CHUNK <= limit &&
    a.substr(a.length - length - CHUNK, CHUNK) === b.substr(b.length - length - CHUNK, CHUNK)
  ) {
    length += CHUNK;
  }
  while (length < limit && a.charCodeAt(a.length - 1 - length) === b.charCodeAt(b.length - 1 - length)) {
    length++;
  }
  return length;
}
