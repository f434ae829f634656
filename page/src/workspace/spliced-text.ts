// The editor's text as one string that a key changes without copying it whole. A string is
// never changed in place, so a new text built from slices costs a copy of all of it on every
// key, tens of megabytes in a large document. Here the text is a flat `base` with one stretch
// replaced by `middle`: typing copies only that stretch, and `value` joins the three parts,
// which the engine keeps as a join of the parts until something reads its characters.

import type { JoinedText } from '../records';

// A stretch longer than this is copied into a new base instead of growing further.
const MAX_MIDDLE = 1 << 16;

export class SplicedText {
  private base: string;
  // `base` from `from` to `to` reads as `middle`.
  private from = 0;
  private to = 0;
  private middle = '';
  private joined: string;

  constructor(text: string) {
    this.base = text;
    this.joined = text;
  }

  /** The text; the same string until the next change. */
  get value(): string {
    return this.joined;
  }

  /** The text with the parts it is a join of, which are slices of a flat base or short. */
  get parts(): JoinedText {
    if (this.joined === this.base) return { text: this.joined, parts: [this.base] };
    return {
      text: this.joined,
      parts: [this.base.slice(0, this.from), this.middle, this.base.slice(this.to)],
    };
  }

  /** Replaces `from`..`to` of the text (UTF-16 offsets) with `insert`. */
  replace(from: number, to: number, insert: string): void {
    const end = this.from + this.middle.length;
    const start = Math.min(from, this.from);
    const stop = Math.max(to, end);
    if (stop - start > MAX_MIDDLE || insert.length > MAX_MIDDLE) {
      this.rebase(from, to, insert);
      return;
    }
    // Widen the stretch to `start`..`stop` of the text.
    this.middle =
      this.base.slice(start, this.from) + this.middle + this.base.slice(this.to, this.to + stop - end);
    this.to += stop - end;
    this.from = start;
    const at = from - this.from;
    this.middle = this.middle.slice(0, at) + insert + this.middle.slice(to - this.from);
    this.joined = this.base.slice(0, this.from) + this.middle + this.base.slice(this.to);
  }

  // The text so far becomes the base (one copy of it, unless it is a single string already)
  // and the change its stretch. A long insertion goes into the base instead, or typing after
  // it would copy it on every key.
  private rebase(from: number, to: number, insert: string): void {
    if (insert.length > MAX_MIDDLE) {
      this.base = this.joined.slice(0, from) + insert + this.joined.slice(to);
      this.from = this.to = from + insert.length;
      this.middle = '';
      this.joined = this.base;
      return;
    }
    this.base = this.joined;
    this.from = from;
    this.to = to;
    this.middle = insert;
    this.joined = this.base.slice(0, from) + insert + this.base.slice(to);
  }
}
