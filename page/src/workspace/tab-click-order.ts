// Keys and mouse clicks come to the page in queues of their own: while the page is busy with
// typed keys, a click on a tab can arrive ahead of keys that were pressed before it. The switch
// of such a click waits until those keys are in, so that each key edits the tab it was typed in.
// Events carry the time they happened, which tells the keys pressed before the click.
import { store } from '../page-store';
import { activateTab } from './view';

// Keys waiting in their queue arrive one after the other: this long after the last one was
// handled, none is left.
const QUIET_MS = 150;

let lastKeyAt = -Infinity;
let pending: { id: string; pressedAt: number; timer: ReturnType<typeof setTimeout> } | null = null;

/** Key-down on the window, seen before anything handles it. */
export function noteKey(event: KeyboardEvent): void {
  lastKeyAt = performance.now();
  if (!pending) return;
  // A key pressed after the click belongs to the tab clicked: the switch comes first.
  if (event.timeStamp >= pending.pressedAt) {
    switchNow();
    return;
  }
  clearTimeout(pending.timer);
  pending.timer = setTimeout(switchNow, QUIET_MS);
}

/** Any other press or click: a switch it comes after is made first, so that it acts on its tab. */
export function noteClick(event: MouseEvent): void {
  if (!pending || event.timeStamp < pending.pressedAt) return;
  // The click that ends a press on a tab's name is part of that press.
  if (event.type === 'click' && event.detail > 0 && (event.target as Element).closest?.('.tab-name')) return;
  switchNow();
}

/** A press on a tab's name: activates the tab once the keys pressed before it are in. */
export function activateClickedTab(id: string, event: Event): void {
  if (pending) clearTimeout(pending.timer);
  pending = null;
  if (performance.now() - lastKeyAt > QUIET_MS) {
    activateTab(id);
    return;
  }
  pending = { id, pressedAt: event.timeStamp, timer: setTimeout(switchNow, QUIET_MS) };
}

function switchNow(): void {
  if (!pending) return;
  clearTimeout(pending.timer);
  const { id } = pending;
  pending = null;
  // The tab may have been closed meanwhile.
  if (store.tabs.some((tab) => tab.id === id)) activateTab(id);
}
