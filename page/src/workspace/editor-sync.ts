// Read mode hides the editor, and filling it with a large text is one long task on the page's
// thread: the active tab's text and selection go into it only when something needs them.
import { store } from '../page-store';
import type { ChangedRange } from './changed-range';
import { editor } from './elements';

let stale = false;

/** The editor no longer holds the active tab's text and selection; the tab's own are current. */
export function markEditorStale(): void {
  stale = true;
}

/** Fills a stale editor from the active tab; call before reading or editing the editor. */
export function syncEditor(): void {
  if (!stale) return;
  stale = false;
  const tab = store.active;
  if (!tab) return;
  editor.value = tab.text;
  editor.setSelectionRange(tab.selectionStart, tab.selectionEnd);
}

/** Puts the active tab's text and selection into the editor; while it is hidden, only later. */
export function fillEditor(text: string, start: number, end: number): void {
  if (editor.hidden) {
    markEditorStale();
    return;
  }
  stale = false;
  editor.value = text;
  editor.setSelectionRange(start, end);
}

/**
 * Makes `changes` to the active tab's text in the editor, the rest of its text, its selection
 * and a composition under way kept. A hidden editor takes the tab's text when it is shown.
 */
export function changeEditor(changes: readonly ChangedRange[]): void {
  if (stale) return;
  if (editor.hidden) {
    markEditorStale();
    return;
  }
  editor.replaceRanges(changes);
}
