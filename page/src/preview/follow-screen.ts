// The read view follows the screen: the pieces on it and a little around it are laid out, one
// per task, and those far from it go back to their place holders.
import { preview } from '../workspace/elements';
import { currentLayout } from './active-layout';
import { hidePiece, inView, measure, pieceAtOffset, showPiece, type Layout, type Piece } from './layout-pieces';
import { keepView } from './scroll-anchor';

// In heights of the view: how far below the screen the layout runs ahead, and how far from it
// laid-out pieces are kept. A test's seam too.
export const viewMargins = { ahead: 2, keep: 6 };

/**
 * The piece to lay out next: the first of those on screen that is not laid out, then those below
 * it, then above. 'wait' when that piece is the rest of a text not cut yet.
 */
function nextPiece(layout: Layout): Piece | 'wait' | null {
  const top = preview.scrollTop;
  const height = preview.clientHeight;
  const ranges = [
    [top, top + height],
    [top + height, top + (viewMargins.ahead + 1) * height],
    [top - height, top],
  ];
  for (const [from, to] of ranges) {
    const first = pieceAtOffset(layout, from);
    if (!first) return null;
    for (let i = layout.pieces.indexOf(first); i < layout.pieces.length; i++) {
      const piece = layout.pieces[i];
      if (piece.element.offsetTop >= to) break;
      if (piece.element.offsetTop + piece.element.offsetHeight <= from || piece.shown) continue;
      return piece.uncut ? 'wait' : piece;
    }
  }
  return null;
}

/** The laid-out pieces far from the screen. */
function farPieces(layout: Layout): Piece[] {
  const keep = viewMargins.keep * preview.clientHeight;
  const from = preview.scrollTop - keep;
  const to = preview.scrollTop + preview.clientHeight + keep;
  return layout.pieces.filter(
    (piece) => piece.shown && (piece.element.offsetTop > to || piece.element.offsetTop + piece.element.offsetHeight < from),
  );
}

let scheduled = false;

/** Lays out what the screen needs, a piece per task, once the first piece is painted. */
export function schedule(): void {
  if (scheduled) return;
  scheduled = true;
  setTimeout(step, 0);
}

function step(): void {
  scheduled = false;
  const layout = currentLayout();
  if (!layout || !inView(layout) || preview.hidden) return;
  const next = nextPiece(layout);
  if (next === 'wait') return; // the layout goes on once the text is cut
  const far = farPieces(layout);
  if (!next && far.length === 0) return;
  keepView(layout, () => {
    for (const piece of far) hidePiece(piece);
    if (next) {
      showPiece(layout, next);
      measure(layout, next);
    }
  });
  if (next) schedule();
}

/** Lays out what the screen shows now, after a scroll set by the caller. */
export function followView(): void {
  schedule();
}
