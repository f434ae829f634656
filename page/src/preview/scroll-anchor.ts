// What the read view shows at its top, kept there while the pieces around it change.
import { preview } from '../workspace/elements';
import { holdPlaces, pieceAtOffset, pieceHolding, type Layout } from './layout-pieces';

/**
 * What the view shows at its top: its very top or bottom, or a place in the text and how far
 * below it the top is (a pixel of a laid-out piece, below its start; none in a place holder,
 * where the place is a guess from its share of the piece's height). A place in the text, not in
 * pixels, because a piece's height is a guess until it is laid out.
 */
export type Anchor = { edge: 'top' | 'bottom' } | { at: number; offset: number };

export function viewAnchor(layout: Layout): Anchor {
  const top = preview.scrollTop;
  if (top <= 0) return { edge: 'top' };
  if (top + preview.clientHeight >= preview.scrollHeight - 1) return { edge: 'bottom' };
  const piece = pieceAtOffset(layout, top) ?? layout.pieces[0];
  const offset = top - piece.element.offsetTop;
  if (piece.shown) return { at: piece.start, offset };
  const fraction = Math.min(1, Math.max(0, offset / Math.max(1, piece.element.offsetHeight)));
  return { at: piece.start + fraction * (piece.end - piece.start), offset: 0 };
}

/** Scrolls the view to `anchor`. */
export function restoreAnchor(layout: Layout, anchor: Anchor): void {
  if ('edge' in anchor) {
    preview.scrollTop = anchor.edge === 'top' ? 0 : preview.scrollHeight;
    return;
  }
  const piece = pieceHolding(layout, anchor.at);
  if (!piece) return;
  const into = ((anchor.at - piece.start) / Math.max(1, piece.end - piece.start)) * piece.element.offsetHeight;
  preview.scrollTop = piece.element.offsetTop + into + anchor.offset;
}

/** Runs `change` on the pieces, keeping what the view shows where it is on screen. */
export function keepView(layout: Layout, change: () => void): void {
  const anchor = viewAnchor(layout);
  change();
  holdPlaces(layout);
  restoreAnchor(layout, anchor);
}
