// Keys and mouse clicks come to the page in queues of their own: while the page is busy with
// typed keys, a click on a tab can arrive ahead of keys that were pressed before it. Events
// carry the time they happened, so such a key is known by its time, and it is typed into the
// tab that was on screen when it was pressed rather than into the one shown now.
import { pushHistory } from '../editor/history';
import { state } from '../page-state';
import { store } from '../page-store';
import type { Tab } from '../tab';
import { activateTab } from './view';

// Keys in their queue come in one after the other within a fraction of this.
const KEEP_MS = 3000;
const MODIFIERS = new Set(['Shift', 'Control', 'Alt', 'Meta', 'AltGraph', 'CapsLock']);

/** Tab changes by the mouse, recent ones only: the tab left and when the button was pressed. */
let switches: { from: Tab | null; at: number }[] = [];

/** A press on a tab's name (or its click from the keyboard): the tab is shown at once. */
export function activateClickedTab(id: string, event: Event): void {
  switches = switches.filter((change) => event.timeStamp - change.at < KEEP_MS);
  switches.push({ from: store.active, at: event.timeStamp });
  activateTab(id);
}

/** Key-down on the window, before anything else handles it: a key pressed before a tab change. */
export function routeEarlierKey(event: KeyboardEvent): void {
  // The tab on screen when the key was pressed is the one the first later change left.
  const change = switches.find((candidate) => event.timeStamp < candidate.at);
  if (!change || change.from === store.active || event.isComposing) return;
  if (event.ctrlKey || event.metaKey || event.altKey || MODIFIERS.has(event.key)) return;
  // Only keys for the text: the find panel's fields keep theirs.
  if (!(event.target instanceof Element && event.target.closest('#editor'))) return;
  event.preventDefault();
  event.stopImmediatePropagation();
  const tab = change.from;
  if (tab && store.tabs.includes(tab) && tab.mode === 'edit') typeInto(tab, event.key);
}

// What a text area does with the key at the tab's kept selection; other keys are dropped.
function typeInto(tab: Tab, key: string): void {
  const { text, selectionStart: start, selectionEnd: end } = tab;
  let from = start;
  let to = end;
  let insert = '';
  if (key === 'Enter') insert = '\n';
  else if (key === 'Backspace') from = start === end ? start - unitsBefore(text, start) : start;
  else if (key === 'Delete') to = start === end ? end + unitsAfter(text, end) : end;
  else if ([...key].length === 1) insert = key;
  else return;
  state.statusMessage = '';
  pushHistory(tab, text, start, end);
  tab.selectionStart = tab.selectionEnd = from + insert.length;
  store.update(tab, text.slice(0, from) + insert + text.slice(to));
}

const isLow = (unit: number) => unit >= 0xdc00 && unit <= 0xdfff;
const isHigh = (unit: number) => unit >= 0xd800 && unit <= 0xdbff;

function unitsBefore(text: string, at: number): number {
  if (at === 0) return 0;
  return at >= 2 && isLow(text.charCodeAt(at - 1)) && isHigh(text.charCodeAt(at - 2)) ? 2 : 1;
}

function unitsAfter(text: string, at: number): number {
  if (at >= text.length) return 0;
  return isHigh(text.charCodeAt(at)) && isLow(text.charCodeAt(at + 1)) ? 2 : 1;
}
