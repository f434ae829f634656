// The read view of a tab and the outline of its headings.
import { query } from '../dom';
import { state } from '../page-state';
import { store } from '../page-store';
import { isPlainText, type Tab } from '../tab';
import { preview } from '../workspace/elements';
import {
  filledTo,
  hasMorePieces,
  layOutPiece,
  layoutOutline,
  nextFrame,
  nextTask,
  pieceSizes,
  startLayout,
  startPlainLayout,
  stopLayout,
  type Layout,
} from './layout';
import { loadPreviewModule } from './module';
import { renderOutline } from './outline';

/**
 * Fills `#preview` for the tab. Work of a render that a newer one has overtaken (a later
 * `renderView` or `renderPreview`) is dropped: the module wait, image answers, scroll restore.
 */
export async function renderPreview(tab: Tab): Promise<void> {
  const generation = ++state.renderGeneration;
  const current = () =>
    generation === state.renderGeneration && store.active === tab && tab.mode === 'read';
  const { text, path } = tab;
  stopLayout();

  if (isPlainText(tab)) {
    query('#headings').replaceChildren();
  } else {
    const loading = document.createElement('p');
    loading.className = 'loading';
    loading.textContent = '正在排版…';
    preview.replaceChildren(loading);
  }
  const layout = await startViewLayout(text, path, current);
  if (!layout) return;

  // The pieces down to the restored offset, each in a task of its own so that the window
  // answers between them; the rest follow the reader's scrolling. Past the first piece of a
  // long document they wait for its structure.
  if (hasMorePieces(layout)) layOutPiece(layout);
  // The first piece is painted before any other is laid out.
  await nextFrame();
  if (!current()) return;
  for (;;) {
    if (!hasMorePieces(layout) && !layout.complete && !filledTo(tab.readScroll)) await layout.ready;
    if (!hasMorePieces(layout) || filledTo(tab.readScroll)) break;
    await nextTask();
    if (!current()) return;
    // The reader's scrolling may have laid out the rest meanwhile.
    if (hasMorePieces(layout)) layOutPiece(layout);
  }
  if (!current()) return;
  if (!layout.moved) preview.scrollTop = tab.readScroll;
  if (query('#outline').hidden) return;
  const outline = await layoutOutline(layout);
  if (current()) renderOutline(outline);
}

/**
 * Starts the layout of a text in `#preview`: a plain text at once, Markdown once the preview
 * module is in. Null when a newer render took over meanwhile.
 */
export async function startViewLayout(text: string, path: string, current: () => boolean): Promise<Layout | null> {
  if (isPlainText({ path })) return startPlainLayout(text, current);
  const module = await loadPreviewModule();
  return current() ? startLayout(text, path, module, current) : null;
}

/** Fills the outline from the tab's current text; a plain-text tab has no headings. */
export async function refreshOutline(tab: Tab): Promise<void> {
  if (isPlainText(tab)) {
    renderOutline([]);
    return;
  }
  const module = await loadPreviewModule();
  if (store.active !== tab) return;
  const { text } = tab;
  const outline = text.length <= pieceSizes.piece ? module.outlineOf(text) : (await module.readStructure(text, pieceSizes.transfer)).outline;
  if (store.active === tab) renderOutline(outline);
}
