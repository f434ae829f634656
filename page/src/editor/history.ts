// The page's own undo history: whole-text states of a tab, grouped while typing goes on.
import type { HistoryEntry, Tab } from '../tab';

/** Edits closer together than this form one undo step. */
export const HISTORY_GROUP_MS = 700;
export const HISTORY_MAX_ENTRIES = 100;
/** Bound of the text lengths (UTF-16 code units) of all undo entries together. */
export const HISTORY_MAX_CHARACTERS = 16_000_000;

/**
 * Records the state before an edit. An edit within 700 ms of the previous one joins its step
 * unless `force` is set; every recorded edit empties the redo list.
 */
export function pushHistory(
  tab: Tab,
  text: string,
  start: number,
  end: number,
  force = false,
  now = performance.now(),
): void {
  tab.undo ??= [];
  tab.redo ??= [];
  const last = tab.lastEdit ?? 0;
  if (force || last === 0 || now - last > HISTORY_GROUP_MS) tab.undo.push({ text, start, end });
  tab.lastEdit = now;
  tab.redo = [];
  trimUndo(tab.undo);
}

// Drops the oldest entries past the bounds; a single entry stays whatever its size.
function trimUndo(undo: HistoryEntry[]): void {
  let characters = undo.reduce((sum, entry) => sum + entry.text.length, 0);
  while (
    undo.length > HISTORY_MAX_ENTRIES ||
    (undo.length > 1 && characters > HISTORY_MAX_CHARACTERS)
  ) {
    characters -= undo.shift()!.text.length;
  }
}

/** Forgets every undo and redo step: they hold whole texts, older than the one the tab has now. */
export function clearHistory(tab: Tab): void {
  tab.undo = [];
  tab.redo = [];
  tab.lastEdit = 0;
}

/**
 * One undo (or redo) step: keeps `current` on the other list and gives the state to show, or
 * null when there is nothing to undo (redo). The next edit starts a new step.
 */
export function stepHistory(tab: Tab, redo: boolean, current: HistoryEntry): HistoryEntry | null {
  const source = redo ? tab.redo : tab.undo;
  if (!source || source.length === 0) return null;
  const other = redo ? (tab.undo ??= []) : (tab.redo ??= []);
  other.push(current);
  const entry = source.pop()!;
  tab.lastEdit = 0;
  return entry;
}
