// The pieces of a read view's layout: each laid out in its place or standing there as an empty
// block of its measured or estimated height, and found by a place in the text or in the view.
import type { DocumentStructure, References } from '../preview';
import { preview } from '../workspace/elements';
import { loadLocalImages } from './local-images';
import type { PreviewModule } from './module';

// WebKit lays out no box taller than about 33.5 million pixels: the place holders shrink so
// that the whole view stays below this.
const TALLEST_VIEW_PX = 16_000_000;
// Until a piece has been measured: a guess of the height of a character of Markdown.
const GUESSED_PX_PER_CHARACTER = 0.5;

/** A run of the text and its place in the view. */
export interface Piece {
  readonly start: number;
  readonly end: number;
  readonly element: HTMLElement;
  shown: boolean; // laid out, not a place holder
  height: number | null; // as laid out, once it has been
  // The rest of a text whose structure is not known yet: laid out only once it is cut.
  readonly uncut: boolean;
}

export interface Layout {
  readonly text: string;
  readonly path: string;
  readonly module: PreviewModule | null; // null for a plain text
  readonly generation: number; // image answers of a later render are dropped
  readonly current: () => boolean; // false once a newer render, another tab or mode took over
  pieces: Piece[];
  complete: boolean; // `pieces` cover the text, cut where its structure allows
  structure: DocumentStructure | null; // of a document cut into pieces, once parsed
  readonly ready: Promise<void>; // settles once `complete`
  moved: boolean; // a jump moved the view: the scroll restore is dropped
  jump: number; // the latest jump to a heading
  started: boolean; // the caller has asked for the first paint
  measured: { characters: number; pixels: number };
  first: { html: string; references: References } | null; // an early first piece
}

/** Pieces beginning at `starts`; with `uncut`, the last one is the rest of the text. */
export function piecesAt(text: string, starts: readonly number[], uncut: boolean): Piece[] {
  return starts.map((start, i) => {
    const element = document.createElement('div');
    element.className = 'piece';
    return { start, end: starts[i + 1] ?? text.length, element, shown: false, height: null, uncut: uncut && i === starts.length - 1 };
  });
}

export function inView(layout: Layout): boolean {
  return layout.pieces[0]?.element.parentNode === preview;
}

/**
 * Lays out a piece in its place. With `unless`, a piece whose markup would be that markup is
 * left as it is.
 */
export function showPiece(layout: Layout, piece: Piece, unless?: string): void {
  const { module } = layout;
  const text = piece.start === 0 && piece.end === layout.text.length ? layout.text : layout.text.slice(piece.start, piece.end);
  piece.element.style.height = '';
  piece.shown = true;
  if (!module) {
    const body = document.createElement('pre');
    body.className = 'plain-text';
    body.textContent = text;
    piece.element.replaceChildren(body);
    return;
  }
  const headings = layout.structure ? countBelow(layout.structure.headingStarts, piece.start) : 0;
  const { html } = module.renderMarkdown(text, layout.path, headings + 1, references(layout));
  if (unless !== undefined && html === unless) return;
  if (piece === layout.pieces[0] && layout.first) layout.first.html = html;
  const markup = pieceMarkup(layout, html);
  // Taken before the markup moves into the page, so no piece searches the whole view.
  const blocks = module.markedBlocks(markup);
  piece.element.replaceChildren(markup);
  module.highlightBlocks(blocks);
}

/** Puts a laid-out piece back to its place holder, of the height it had. */
export function hidePiece(piece: Piece): void {
  piece.shown = false;
  piece.element.replaceChildren();
}

export function measure(layout: Layout, piece: Piece): void {
  const height = piece.element.offsetHeight;
  if (piece.height === null) {
    layout.measured.characters += piece.end - piece.start;
    layout.measured.pixels += height;
  }
  piece.height = height;
}

/** Gives every place holder its height: as measured, else estimated from what was measured. */
export function holdPlaces(layout: Layout): void {
  const { characters, pixels } = layout.measured;
  const perCharacter = characters > 0 ? pixels / characters : GUESSED_PX_PER_CHARACTER;
  let total = 0;
  const heights = layout.pieces.map((piece) => {
    const height = piece.shown ? (piece.height ?? 0) : (piece.height ?? (piece.end - piece.start) * perCharacter);
    total += height;
    return height;
  });
  const scale = Math.min(1, TALLEST_VIEW_PX / Math.max(1, total));
  layout.pieces.forEach((piece, i) => {
    if (piece.shown) return;
    const held = `${Math.max(1, Math.round(heights[i] * scale))}px`;
    // A style written, even unchanged, has the whole view laid out again.
    if (piece.element.style.height !== held) piece.element.style.height = held;
  });
}

/** The piece holding the character at `at` of the text. */
export function pieceHolding(layout: Layout, at: number): Piece | undefined {
  return layout.pieces[countBelow(layout.pieces.map((piece) => piece.start), at + 1) - 1];
}

/** The piece at a vertical offset of the view's content. */
export function pieceAtOffset(layout: Layout, offset: number): Piece | undefined {
  const { pieces } = layout;
  let low = 0;
  let high = pieces.length - 1;
  while (low < high) {
    const middle = (low + high + 1) >> 1;
    if (pieces[middle].element.offsetTop <= offset) low = middle;
    else high = middle - 1;
  }
  return pieces[low];
}

function references(layout: Layout): References | undefined {
  return layout.structure?.references ?? layout.first?.references;
}

function pieceMarkup(layout: Layout, html: string): DocumentFragment {
  const markup = document.createElement('template');
  markup.innerHTML = html;
  loadLocalImages(markup.content.querySelectorAll<HTMLImageElement>('img[data-local-path]'), layout.generation);
  return markup.content;
}

/** How many of the ascending `values` are below `limit`. */
function countBelow(values: readonly number[], limit: number): number {
  let low = 0;
  let high = values.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (values[middle] < limit) low = middle + 1;
    else high = middle;
  }
  return low;
}

export function sortedHas(values: readonly number[], value: number): boolean {
  const index = countBelow(values, value);
  return values[index] === value;
}
