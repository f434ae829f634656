// The read view of a long document is laid out piece by piece, on demand: the pieces that fill
// the view (down to its restored scroll offset) at once, the rest as the reader scrolls towards
// them. A piece is a run of whole top-level blocks, rendered with the whole document's link
// definitions, so the pieces read as the whole document does. A document of tens of megabytes
// then costs the memory and time of what is read; its structure is parsed in a worker, after a
// first piece found from a parse of its beginning. A plain text is laid out the same way, in
// runs of whole lines, each in a <pre> of its own: one <pre> of megabytes costs seconds.
import { callHost } from '../host-bridge';
import { state } from '../page-state';
import { preview } from '../workspace/elements';
import type { DocumentStructure, OutlineItem, PieceSizes, References } from '../preview';
import type { PreviewModule } from './module';
import { plainPieceStarts } from './plain-pieces';

// Markdown dense with inline markup takes up to about a tenth of a second per 32 K here, so a
// piece of that size keeps each task short. The sizes are a test's seam.
export const pieceSizes: PieceSizes = { first: 8 * 1024, piece: 32 * 1024, block: 256 * 1024, transfer: 1024 * 1024 };
// How far below the visible part the layout runs ahead, in heights of the view.
const AHEAD_VIEWS = 2;

export interface Layout {
  readonly text: string;
  readonly path: string;
  readonly module: PreviewModule | null; // null for a plain text
  readonly generation: number; // image answers of a later render are dropped
  readonly current: () => boolean; // false once a newer render, another tab or mode took over
  starts: number[]; // where the pieces known so far begin; the last one known ends at the next
  complete: boolean; // `starts` holds every piece
  next: number; // the first piece not laid out yet
  structure: DocumentStructure | null; // of a document cut into pieces, once parsed
  readonly ready: Promise<void>; // settles once `complete`
  moved: boolean; // a jump to an anchor moved the view: the scroll restore is dropped
  jump: number; // the latest jump to a heading not laid out yet
  first: { html: string; nodes: ChildNode[]; references: References } | null; // an early first piece
}

let active: Layout | null = null;
let filling = false;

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
    starts: whole ? [0] : early ? [0, early.end] : [],
    complete: whole,
    ready: whole ? Promise.resolve() : new Promise((resolve) => (settle = resolve)),
    first: early && { html: '', nodes: [], references: early.references },
  });
  if (!whole) void module.readStructure(text, pieceSizes.transfer).then((structure) => completeLayout(layout, structure, settle));
  return layout;
}

/** Makes `layout` the active one, nothing of it laid out yet. */
function begin(layout: Pick<Layout, 'text' | 'path' | 'module' | 'current' | 'starts' | 'complete' | 'ready' | 'first'>): Layout {
  active = { ...layout, generation: state.renderGeneration, next: 0, structure: null, moved: false, jump: 0 };
  return active;
}

function completeLayout(layout: Layout, structure: DocumentStructure, settle: () => void): void {
  layout.structure = structure;
  const { text, first } = layout;
  const module = layout.module!;
  const from = layout.starts[1];
  const restart = from !== undefined && !sortedHas(structure.blockStarts, from);
  if (restart) {
    // Never expected: the early piece ended where no block begins. Start again from the top.
    layout.first = null;
    layout.next = 0;
  }
  layout.starts =
    layout.first && from !== undefined
      ? [0, ...module.pieceStarts(text, structure.blockStarts, from, pieceSizes)]
      : module.pieceStarts(text, structure.blockStarts, 0, pieceSizes);
  layout.complete = true;
  if (restart && isActive(layout)) layOutPiece(layout);
  if (first && layout.first && layout.next > 0 && isActive(layout)) redoFirstPiece(layout, first);
  settle();
  if (isActive(layout)) void fillAhead();
}

/**
 * The early first piece was rendered with the definitions of the beginning alone; with the
 * whole document's it may read differently (a link defined further down). Then it is replaced.
 */
function redoFirstPiece(layout: Layout, first: NonNullable<Layout['first']>): void {
  const module = layout.module!;
  const result = module.renderMarkdown(layout.text.slice(0, layout.starts[1]), layout.path, 1, references(layout));
  if (result.html === first.html) return;
  const markup = pieceMarkup(layout, result.html);
  const blocks = module.markedBlocks(markup);
  first.nodes[0]?.before(markup);
  for (const node of first.nodes) node.remove();
  module.highlightBlocks(blocks);
}

export function stopLayout(): void {
  active = null;
}

export function hasMorePieces(layout: Layout): boolean {
  return layout.next < (layout.complete ? layout.starts.length : layout.starts.length - 1);
}

/** Whether the laid-out part reaches the margin ahead of a view scrolled to `offset`. */
export function filledTo(offset: number): boolean {
  return preview.scrollHeight >= offset + (AHEAD_VIEWS + 1) * preview.clientHeight;
}

/** Renders the next piece into `#preview`; the first one replaces what the view showed. */
export function layOutPiece(layout: Layout): void {
  if (!hasMorePieces(layout)) return;
  const index = layout.next++;
  const start = layout.starts[index];
  const end = layout.starts[index + 1] ?? layout.text.length;
  const headings = layout.structure ? countBelow(layout.structure.headingStarts, start) : 0;
  const piece = start === 0 && end === layout.text.length ? layout.text : layout.text.slice(start, end);
  const { module } = layout;
  if (!module) {
    const body = document.createElement('pre');
    body.className = 'plain-text';
    body.textContent = piece;
    if (index === 0) preview.replaceChildren(body);
    else preview.append(body);
    return;
  }
  const result = module.renderMarkdown(piece, layout.path, headings + 1, references(layout));
  const markup = pieceMarkup(layout, result.html);
  if (index === 0 && layout.first) {
    layout.first.html = result.html;
    layout.first.nodes = [...markup.childNodes];
  }
  // Taken before the markup moves into the page, so no piece searches the whole view.
  const blocks = module.markedBlocks(markup);
  if (index === 0) preview.replaceChildren(markup);
  else preview.append(markup);
  module.highlightBlocks(blocks);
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

function isActive(layout: Layout): boolean {
  return active === layout && layout.current();
}

/** Lays out the pieces that the reader scrolls towards, one per task. */
async function fillAhead(): Promise<void> {
  if (filling) return;
  filling = true;
  try {
    for (let layout = active; layout?.current() && hasMorePieces(layout); layout = active) {
      if (filledTo(preview.scrollTop)) break;
      layOutPiece(layout);
      await nextTask();
    }
  } finally {
    filling = false;
  }
}

/**
 * Scrolls the element with this id to the top of the read view. A heading's id ("heading-" and
 * its number) that the pieces laid out so far lack has the document laid out down to that
 * heading first, a piece per task; other ids are never in later pieces, as the renderer gives
 * ids to headings only, and a number past the last heading lays out nothing.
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
  if (layout && heading) void layOutToHeading(layout, Number(heading[1]), id);
}

async function layOutToHeading(layout: Layout, number: number, id: string): Promise<void> {
  const jump = ++layout.jump;
  const stillWanted = () => isActive(layout) && layout.jump === jump;
  await layout.ready;
  const headingStarts = layout.structure?.headingStarts ?? [];
  if (!stillWanted() || number > headingStarts.length) return;
  const piece = countBelow(layout.starts, headingStarts[number - 1] + 1) - 1;
  while (layout.next <= piece) {
    layOutPiece(layout);
    await nextTask();
    if (!stillWanted()) return;
  }
  const target = findById(id);
  if (!target) return;
  layout.moved = true;
  target.scrollIntoView({ block: 'start' });
}

function findById(id: string): Element | undefined {
  return [...preview.querySelectorAll('[id]')].find((element) => element.id === id);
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

export function wirePreviewLayout(): void {
  preview.addEventListener('scroll', () => void fillAhead(), { passive: true });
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

export function nextTask(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

/** Whether the active layout has every piece in the view (for the tests). */
export function laidOutWhole(): boolean {
  return !!active && active.complete && !hasMorePieces(active);
}
