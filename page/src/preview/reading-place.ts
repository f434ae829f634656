// The read view's place per tab. Pieces not laid out stand at estimated heights, so a scroll
// offset in pixels shows other text once the view is laid out again; the place in the text at
// the top of the view, kept with the offset, shows the same text again.
import type { Tab } from '../tab';
import { preview } from '../workspace/elements';
import { currentLayout, isActive } from './active-layout';
import { holdPlaces, inView, measure, pieceHolding, showPiece, type Layout } from './layout-pieces';
import { restoreAnchor, viewAnchor, type Anchor } from './scroll-anchor';

// Kept against the tab's count of edits: its text is not held, nor read again to compare.
const kept = new WeakMap<Tab, { edits: number; offset: number; place: Anchor }>();
// A place to show once its layout is cut: until then, and unless the reader scrolls away from
// `top`, it is the place the view stands for.
let pending: { layout: Layout; place: Anchor; top: number } | null = null;

/** Keeps what the read view shows of the active tab; call once `readScroll` is captured. */
export function keepReadingPlace(tab: Tab): void {
  const place = preview.hidden ? null : shownPlace();
  if (place) kept.set(tab, { edits: tab.edits, offset: tab.readScroll, place });
  else kept.delete(tab);
}

function shownPlace(): Anchor | null {
  const layout = currentLayout();
  if (!layout || !inView(layout)) return null;
  return pending?.layout === layout && pending.top === preview.scrollTop ? pending.place : viewAnchor(layout);
}

/**
 * Scrolls a new layout of the tab to where the reader left it: the kept place while the text is
 * unchanged, else `readScroll`. A jump or a scroll the reader makes meanwhile wins.
 */
export async function showReadingPlace(layout: Layout, tab: Tab): Promise<void> {
  const view = kept.get(tab);
  if (!view || view.offset !== tab.readScroll || view.edits !== tab.edits) {
    preview.scrollTop = tab.readScroll;
    return;
  }
  const waiting = { layout, place: view.place, top: preview.scrollTop };
  pending = waiting;
  await layout.ready;
  if (pending !== waiting) return;
  pending = null;
  if (!isActive(layout) || layout.moved || !inView(layout) || preview.scrollTop !== waiting.top) return;
  const piece = 'at' in view.place ? pieceHolding(layout, view.place.at) : undefined;
  if (piece && !piece.shown) {
    showPiece(layout, piece);
    measure(layout, piece);
    holdPlaces(layout);
  }
  restoreAnchor(layout, view.place);
}
