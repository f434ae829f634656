// A reference replaced where it stands, as changes of its own ranges: the text around it, and
// the caret and the selection in that text, stay as they were.
import type { ChangedRange } from '../workspace/changed-range';

/** Every occurrence of `old` in `text`, as changes to `replacement`, in order. */
export function occurrences(text: string, old: string, replacement: string): ChangedRange[] {
  const changes: ChangedRange[] = [];
  if (old === '') return changes;
  for (let from = text.indexOf(old); from >= 0; from = text.indexOf(old, from + old.length)) {
    changes.push({ from, to: from + old.length, insert: replacement });
  }
  return changes;
}

/** `text` with `changes` (in order, apart) made. */
export function changedText(text: string, changes: readonly ChangedRange[]): string {
  let result = '';
  let at = 0;
  for (const { from, to, insert } of changes) {
    result += text.slice(at, from) + insert;
    at = to;
  }
  return result + text.slice(at);
}

/**
 * Where `offset` is once `changes` (in order, apart) are made: it moves with the text before or
 * after it, and an offset inside a replaced range goes to the start of what replaces it.
 */
export function mappedOffset(offset: number, changes: readonly ChangedRange[]): number {
  let shift = 0;
  for (const { from, to, insert } of changes) {
    if (offset < to) return Math.min(offset, from) + shift;
    shift += insert.length - (to - from);
  }
  return offset + shift;
}
