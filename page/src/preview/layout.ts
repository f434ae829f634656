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
import { state } from '../page-state';
import { preview } from '../workspace/elements';
import type { DocumentStructure, OutlineItem, PieceSizes } from '../preview';
import { activeLayout, isActive, setActiveLayout } from './active-layout';
import { onEdgeKey } from './edge-keys';
import { schedule } from './follow-screen';
import { holdPlaces, inView, measure, piecesAt, showPiece, sortedHas, type Layout } from './layout-pieces';
import type { PreviewModule } from './module';
import { plainPieceStarts } from './plain-pieces';
import { keepView } from './scroll-anchor';

// Markdown dense with inline markup took up to a quarter of a second per 32 K to lay out in the
// window on a busy machine, so a piece of half that keeps each task short. The sizes are a
// test's seam.
export const pieceSizes: PieceSizes = { first: 8 * 1024, piece: 16 * 1024, block: 256 * 1024, transfer: 1024 * 1024 };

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
  const layout: Layout = {
    ...rest,
    pieces,
    generation: state.renderGeneration,
    structure: null,
    moved: false,
    jump: 0,
    started: false,
    measured: { characters: 0, pixels: 0 },
  };
  setActiveLayout(layout);
  return layout;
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
  setActiveLayout(null);
}

/** The outline of the whole document: its headings, laid out or not. */
export async function layoutOutline(layout: Layout): Promise<OutlineItem[]> {
  await layout.ready;
  if (!layout.module) return [];
  return layout.structure?.outline ?? layout.module.outlineOf(layout.text);
}

export function wirePreviewLayout(): void {
  preview.addEventListener('scroll', schedule, { passive: true });
  window.addEventListener('keydown', onEdgeKey);
}

/** Settles in a task after the next frame, or after a while in a window that paints none. */
export function nextFrame(): Promise<void> {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, 200);
    requestAnimationFrame(() => setTimeout(() => (clearTimeout(timer), resolve()), 0));
  });
}

/** Whether the active layout has every piece in the view (for the tests). */
export function laidOutWhole(): boolean {
  const layout = activeLayout();
  return !!layout && layout.complete && layout.pieces.every((piece) => piece.shown);
}
