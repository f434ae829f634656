// The editor's place on screen per tab. Lines off screen have estimated heights, so a scroll
// offset in pixels shows other lines once the text is put back into the editor; the line at the
// top of the screen, kept with the offset, shows the same ones again.
import type { Tab } from '../tab';
import { editor } from './elements';

// Kept against the tab's count of edits: its text is not held, nor read again to compare.
const kept = new WeakMap<Tab, { edits: number; offset: number; snapshot: unknown }>();

/** Keeps what the editor shows of the active tab; call once `editScroll` is captured. */
export function keepEditScroll(tab: Tab): void {
  const snapshot = editor.hidden ? null : editor.scrollSnapshot();
  if (snapshot) kept.set(tab, { edits: tab.edits, offset: tab.editScroll, snapshot });
  else kept.delete(tab);
}

/** Shows the tab's text where it was left, while it is unchanged; else at `editScroll`. */
export function restoreEditScroll(tab: Tab): void {
  const view = kept.get(tab);
  if (view && view.offset === tab.editScroll && view.edits === tab.edits) editor.restoreScroll(view.snapshot);
  else editor.scrollTop = tab.editScroll;
}
