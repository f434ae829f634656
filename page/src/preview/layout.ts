// The read view of a long document is laid out piece by piece, on demand. Every piece has its
// place in the view from the first paint: the pieces not laid out stand there as empty blocks
// of an estimated height, so the scroll bar stands for the whole document and any part of it
// is one piece's layout away. The pieces on screen and a little around it are laid out, one per
// task; pieces far from the screen go back to their place holders. Each layout keeps what is on
// screen where it is. A piece is a run of whole top-level blocks, rendered with the whole
// document's link definitions, so the pieces read as the whole document does. A document of
// tens of megabytes then costs the memory and time of what is read; its structure is parsed in
// a worker, after a first piece found from a parse of its beginning. A plain text is laid out
// the same way, in runs of whole lines, each in a <pre> of its own: one <pre> of megabytes
// costs seconds.
import { callHost } from '../host-bridge';
import { state } from '../page-state';
import { preview } from '../workspace/elements';
import type { DocumentStructure, OutlineItem, PieceSizes, References } from '../preview';
import type { PreviewModule } from './module';
import { plainPieceStarts } from './plain-pieces';

// Markdown dense with inline markup took up to a quarter of a second per 32 K to lay out in the
// window on a busy machine, so a piece of half that keeps each task short. The sizes are a
// test's seam.
export const pieceSizes: PieceSizes = { first: 8 * 1024, piece: 16 * 1024, block: 256 * 1024, transfer: 1024 * 1024 };
// In heights of the view: how far below the screen the layout runs ahead, and how far from it
// laid-out pieces are kept. A test's seam too.
export const viewMargins = { ahead: 2, keep: 6 };
// WebKit lays out no box taller than about 33.5 million pixels: the place holders shrink so
// that the whole view stays below this.
const TALLEST_VIEW_PX = 16_000_000;
// Until a piece has been measured: a guess of the height of a character of Markdown.
const GUESSED_PX_PER_CHARACTER = 0.5;

/** A run of the text and its place in the view. */
interface Piece {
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

let active: Layout | null = null;

/** Starts the layout of a plain text in `#preview`; stops the one before. */
export function startPlainLayout(text: string, current: () => boolean): Layout {
  return begin({
    text,
    path: '',
    module: null,
    current,
    starts: plainPieceStarts(text, pieceSizes.piece, pieceSizes.block),
    complete: true,
    ready: Promise.resolve(),
    first: null,
  });
}

/** Starts the layout of a Markdown text in `#preview`; stops the one before. */
export function startLayout(text: string, path: string, module: PreviewModule, current: () => boolean): Layout {
  const whole = text.length <= pieceSizes.piece;
  const early = whole ? null : module.firstPiece(text, pieceSizes.first);
  let settle = () => {};
  const layout = begin({
    text,
    path,
    module,
    current,
    starts: whole ? [0] : early ? [0, early.end] : [0],
    complete: whole,
    ready: whole ? Promise.resolve() : new Promise((resolve) => (settle = resolve)),
    first: early && { html: '', references: early.references },
  });
  if (!whole) void module.readStructure(text, pieceSizes.transfer).then((structure) => completeLayout(layout, structure, settle));
  return layout;
}

interface Beginning {
  text: string;
  path: string;
  module: PreviewModule | null;
  current: () => boolean;
  starts: number[];
  complete: boolean;
  ready: Promise<void>;
  first: Layout['first'];
}

/** Makes a layout the active one, nothing of it laid out yet. */
function begin({ starts, ...rest }: Beginning): Layout {
  const pieces = piecesAt(rest.text, starts, !rest.complete);
  active = {
    ...rest,
    pieces,
    generation: state.renderGeneration,
    structure: null,
    moved: false,
    jump: 0,
    started: false,
    measured: { characters: 0, pixels: 0 },
  };
  return active;
}

/** Pieces beginning at `starts`; with `uncut`, the last one is the rest of the text. */
function piecesAt(text: string, starts: readonly number[], uncut: boolean): Piece[] {
  return starts.map((start, i) => {
    const element = document.createElement('div');
    element.className = 'piece';
    return { start, end: starts[i + 1] ?? text.length, element, shown: false, height: null, uncut: uncut && i === starts.length - 1 };
  });
}

/**
 * Paints the beginning: the first piece, with every other piece in its place. A document whose
 * beginning cannot be cut before its structure is known keeps what the view showed until then.
 */
export function showFirstPiece(layout: Layout): void {
  layout.started = true;
  const [first] = layout.pieces;
  if (!first || first.uncut || !isActive(layout)) return;
  // In the page first: code blocks are coloured only once they are in it.
  preview.replaceChildren(...layout.pieces.map((piece) => piece.element));
  showPiece(layout, first);
  measure(layout, first);
  holdPlaces(layout);
}

function inView(layout: Layout): boolean {
  return layout.pieces[0]?.element.parentNode === preview;
}

function completeLayout(layout: Layout, structure: DocumentStructure, settle: () => void): void {
  layout.structure = structure;
  const { text } = layout;
  const module = layout.module!;
  const early = layout.pieces.length > 1 ? layout.pieces[0] : null;
  // Never expected: the early piece ended where no block begins. Then it is cut again.
  const keepEarly = !!early && sortedHas(structure.blockStarts, early.end);
  const starts = keepEarly
    ? module.pieceStarts(text, structure.blockStarts, early.end, pieceSizes)
    : module.pieceStarts(text, structure.blockStarts, 0, pieceSizes);
  const cut = piecesAt(text, starts, false);
  const replace = () => {
    const gone = keepEarly ? layout.pieces.slice(1) : layout.pieces;
    layout.pieces = keepEarly ? [early, ...cut] : cut;
    if (inView(layout) || gone[0]?.element.parentNode === preview) {
      gone[0].element.before(...cut.map((piece) => piece.element));
      for (const piece of gone) piece.element.remove();
    }
  };
  layout.complete = true;
  if (!isActive(layout) || !inView(layout)) {
    replace();
    if (layout.started && isActive(layout)) showFirstPiece(layout);
  } else {
    keepView(layout, () => {
      replace();
      // The early piece was rendered with the definitions of the beginning alone; with the
      // whole document's it may read differently (a link defined further down).
      if (keepEarly && early.shown && layout.first) showPiece(layout, early, layout.first.html);
    });
  }
  settle();
  if (isActive(layout)) schedule();
}

export function stopLayout(): void {
  active = null;
}

/**
 * Lays out a piece in its place. With `unless`, a piece whose markup would be that markup is
 * left as it is.
 */
function showPiece(layout: Layout, piece: Piece, unless?: string): void {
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
function hidePiece(piece: Piece): void {
  piece.shown = false;
  piece.element.replaceChildren();
}

function measure(layout: Layout, piece: Piece): void {
  const height = piece.element.offsetHeight;
  if (piece.height === null) {
    layout.measured.characters += piece.end - piece.start;
    layout.measured.pixels += height;
  }
  piece.height = height;
}

/** Gives every place holder its height: as measured, else estimated from what was measured. */
function holdPlaces(layout: Layout): void {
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
function keepView(layout: Layout, change: () => void): void {
  const anchor = viewAnchor(layout);
  change();
  holdPlaces(layout);
  restoreAnchor(layout, anchor);
}

/** The piece holding the character at `at` of the text. */
function pieceHolding(layout: Layout, at: number): Piece | undefined {
  return layout.pieces[countBelow(layout.pieces.map((piece) => piece.start), at + 1) - 1];
}

/** The piece at a vertical offset of the view's content. */
function pieceAtOffset(layout: Layout, offset: number): Piece | undefined {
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

function isActive(layout: Layout): boolean {
  return active === layout && layout.current();
}

let scheduled = false;

/** Lays out what the screen needs, a piece per task, once the first piece is painted. */
function schedule(): void {
  if (scheduled) return;
  scheduled = true;
  setTimeout(step, 0);
}

function step(): void {
  scheduled = false;
  const layout = active;
  if (!layout || !isActive(layout) || !inView(layout) || preview.hidden) return;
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

/**
 * Scrolls the element with this id to the top of the read view. A heading's id ("heading-" and
 * its number) that the pieces laid out lack has its piece laid out first, in its place; other
 * ids are never in other pieces, as the renderer gives ids to headings only, and a number past
 * the last heading lays out nothing.
 */
export function scrollToId(id: string): void {
  const layout = active && isActive(active) ? active : null;
  const found = findById(id);
  if (found) {
    if (layout) layout.moved = true;
    found.scrollIntoView({ block: 'start' });
    return;
  }
  const heading = /^heading-([1-9][0-9]*)$/.exec(id);
  if (layout && heading) void showHeading(layout, Number(heading[1]), id);
}

async function showHeading(layout: Layout, number: number, id: string): Promise<void> {
  const jump = ++layout.jump;
  await layout.ready;
  const headingStarts = layout.structure?.headingStarts ?? [];
  if (!isActive(layout) || layout.jump !== jump || !inView(layout) || number > headingStarts.length) return;
  const piece = pieceHolding(layout, headingStarts[number - 1]);
  if (!piece) return;
  if (!piece.shown) {
    showPiece(layout, piece);
    measure(layout, piece);
    holdPlaces(layout);
  }
  const target = findById(id, piece.element);
  if (!target) return;
  layout.moved = true;
  target.scrollIntoView({ block: 'start' });
  schedule();
}

/** Scrolls the read view to the end or the beginning of its document. */
export function scrollToEdge(end: boolean): void {
  preview.scrollTop = end ? preview.scrollHeight : 0;
  if (active && isActive(active)) active.moved = true;
  schedule();
}

function findById(id: string, within: Element = preview): Element | undefined {
  return [...within.querySelectorAll('[id]')].find((element) => element.id === id);
}

/** The outline of the whole document: its headings, laid out or not. */
export async function layoutOutline(layout: Layout): Promise<OutlineItem[]> {
  await layout.ready;
  if (!layout.module) return [];
  return layout.structure?.outline ?? layout.module.outlineOf(layout.text);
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

function sortedHas(values: readonly number[], value: number): boolean {
  const index = countBelow(values, value);
  return values[index] === value;
}

/** Home and End in read mode: the keys that the view's own scrolling takes to its edges. */
function onEdgeKey(event: KeyboardEvent): void {
  if (event.key !== 'Home' && event.key !== 'End') return;
  if (preview.hidden || event.defaultPrevented || event.isComposing || event.altKey || event.shiftKey || event.metaKey) return;
  const target = event.target instanceof Element ? event.target : null;
  if (target?.closest('input, textarea, select, dialog, [contenteditable]:not([contenteditable="false"])')) return;
  // Without Ctrl the keys scroll what has the focus; the view has it when nothing else does.
  if (!event.ctrlKey && target && target !== document.body && !preview.contains(target)) return;
  event.preventDefault();
  scrollToEdge(event.key === 'End');
}

export function wirePreviewLayout(): void {
  preview.addEventListener('scroll', schedule, { passive: true });
  window.addEventListener('keydown', onEdgeKey);
}

function loadLocalImages(images: Iterable<HTMLImageElement>, generation: number): void {
  for (const image of images) {
    callHost<string>('read_image_data', { path: image.dataset.localPath }).then(
      (url) => {
        if (generation === state.renderGeneration) image.src = url;
      },
      () => {
        image.classList.add('unavailable-image');
        image.title = '无法读取本地图片';
      },
    );
  }
}

/** Settles in a task after the next frame, or after a while in a window that paints none. */
export function nextFrame(): Promise<void> {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, 200);
    requestAnimationFrame(() => setTimeout(() => (clearTimeout(timer), resolve()), 0));
  });
}

/** Lays out what the screen shows now, after a scroll set by the caller. */
export function followView(): void {
  schedule();
}

/** Whether the active layout has every piece in the view (for the tests). */
export function laidOutWhole(): boolean {
  return !!active && active.complete && active.pieces.every((piece) => piece.shown);
}
