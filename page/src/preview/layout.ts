// The read view of a long document is laid out piece by piece, on demand: the pieces that fill
// the view (down to its restored scroll offset) at once, the rest as the reader scrolls towards
// them. A document of tens of megabytes then costs the memory and time of what is read.
import { callHost } from '../host-bridge';
import { state } from '../page-state';
import { preview } from '../workspace/elements';
import type { PreviewModule } from './module';
import { splitMarkdown } from './split-markdown';

// Markdown dense with code blocks takes a few tenths of a second per piece on a slow machine.
const PIECE_CHARS = 64 * 1024;
// How far below the visible part the layout runs ahead, in heights of the view.
const AHEAD_VIEWS = 2;

export interface Layout {
  readonly pieces: string[];
  next: number; // the first piece not laid out yet
  headings: number; // headings laid out so far: the next piece numbers its own after them
  readonly path: string;
  readonly module: PreviewModule;
  readonly generation: number; // image answers of a later render are dropped
  readonly current: () => boolean; // false once a newer render, another tab or mode took over
  moved: boolean; // a jump to an anchor moved the view: the scroll restore is dropped
}

let active: Layout | null = null;
let filling = false;

/** Starts the layout of a Markdown text in `#preview`; stops the one before. */
export function startLayout(
  text: string,
  path: string,
  module: PreviewModule,
  current: () => boolean,
): Layout {
  active = {
    pieces: splitMarkdown(text, PIECE_CHARS),
    next: 0,
    headings: 0,
    path,
    module,
    generation: state.renderGeneration,
    current,
    moved: false,
  };
  return active;
}

export function stopLayout(): void {
  active = null;
}

export function hasMorePieces(layout: Layout): boolean {
  return layout.next < layout.pieces.length;
}

/** Whether the laid-out part reaches the margin ahead of a view scrolled to `offset`. */
export function filledTo(offset: number): boolean {
  return preview.scrollHeight >= offset + (AHEAD_VIEWS + 1) * preview.clientHeight;
}

/** Renders the next piece into `#preview`; the first one replaces what the view showed. */
export function layOutPiece(layout: Layout): void {
  const index = layout.next++;
  const result = layout.module.renderMarkdown(layout.pieces[index], layout.path, layout.headings + 1);
  layout.headings += result.outline.length;
  const markup = document.createElement('template');
  markup.innerHTML = result.html;
  loadLocalImages(markup.content.querySelectorAll<HTMLImageElement>('img[data-local-path]'), layout.generation);
  if (index === 0) preview.replaceChildren(markup.content);
  else preview.append(markup.content);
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
 * The element with this id in the read view. A heading's id ("heading-" and its number) that
 * the pieces laid out so far lack has the document laid out down to that heading; other ids
 * are never in later pieces, as the renderer gives ids to headings only. Finding the element
 * marks the view as moved.
 */
export function findInPreview(id: string): Element | undefined {
  const byId = () => [...preview.querySelectorAll('[id]')].find((element) => element.id === id);
  const layout = active?.current() ? active : null;
  const heading = /^heading-([1-9][0-9]*)$/.exec(id);
  if (layout && heading) {
    const number = Number(heading[1]);
    while (layout.headings < number && hasMorePieces(layout)) layOutPiece(layout);
  }
  const target = byId();
  if (target && layout) layout.moved = true;
  return target;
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

export function nextTask(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, 0));
}
