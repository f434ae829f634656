// The read view of a tab and the outline of its headings.
import { query } from '../dom';
import { state } from '../page-state';
import { store } from '../page-store';
import { isPlainText, type Tab } from '../tab';
import { preview } from '../workspace/elements';
import { followView } from './follow-screen';
import { layoutOutline, nextFrame, pieceSizes, showFirstPiece, startLayout, startPlainLayout, stopLayout } from './layout';
import type { Layout } from './layout-pieces';
import { loadPreviewModule } from './module';
import { keepOutlineFor, renderOutline } from './outline';
import { showReadingPlace } from './reading-place';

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
    keepOutlineFor(tab);
    const loading = document.createElement('p');
    loading.className = 'loading';
    loading.textContent = '正在排版…';
    preview.replaceChildren(loading);
  }
  const layout = await startViewLayout(text, path, current);
  if (!layout) return;

  showFirstPiece(layout);
  // The first piece is painted before the view moves to where the reader left it.
  await nextFrame();
  if (!current()) return;
  if (!layout.moved) await showReadingPlace(layout, tab);
  followView();
  if (query('#outline').hidden) return;
  const outline = await layoutOutline(layout);
  if (current()) renderOutline(outline, tab);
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
  keepOutlineFor(tab);
  const module = await loadPreviewModule();
  if (store.active !== tab) return;
  const { text } = tab;
  const outline = text.length <= pieceSizes.piece ? module.outlineOf(text) : (await module.readStructure(text, pieceSizes.transfer)).outline;
  if (store.active === tab) renderOutline(outline, tab);
}
