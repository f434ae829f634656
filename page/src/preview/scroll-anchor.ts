// What the read view shows at its top, kept there while the pieces around it change.
import { preview } from '../workspace/elements';
import { holdPlaces, pieceAtOffset, pieceHolding, type Layout, type Piece } from './layout-pieces';

type Anchor = { edge: 'top' | 'bottom' } | { piece: Piece; offset: number; at: number | null };

/**
 * What the view shows at its top: its very top or bottom, or a point of a piece (a pixel of a
 * laid-out one, a place in the text of a place holder).
 */
function viewAnchor(layout: Layout): Anchor {
  const top = preview.scrollTop;
  if (top <= 0) return { edge: 'top' };
  if (top + preview.clientHeight >= preview.scrollHeight - 1) return { edge: 'bottom' };
  const piece = pieceAtOffset(layout, top) ?? layout.pieces[0];
  const offset = top - piece.element.offsetTop;
  if (piece.shown) return { piece, offset, at: null };
  const fraction = Math.min(1, Math.max(0, offset / Math.max(1, piece.element.offsetHeight)));
  return { piece, offset, at: piece.start + fraction * (piece.end - piece.start) };
}

/** Scrolls the view back to `anchor` after the pieces changed. */
function restoreAnchor(layout: Layout, anchor: Anchor): void {
  if ('edge' in anchor) {
    preview.scrollTop = anchor.edge === 'top' ? 0 : preview.scrollHeight;
    return;
  }
  let { piece } = anchor;
  let offset = anchor.offset;
  if (anchor.at !== null) {
    piece = pieceHolding(layout, anchor.at) ?? piece;
    offset = ((anchor.at - piece.start) / Math.max(1, piece.end - piece.start)) * piece.element.offsetHeight;
  }
  preview.scrollTop = piece.element.offsetTop + offset;
}

/** Runs `change` on the pieces, keeping what the view shows where it is on screen. */
export function keepView(layout: Layout, change: () => void): void {
  const anchor = viewAnchor(layout);
  change();
  holdPlaces(layout);
  restoreAnchor(layout, anchor);
}
