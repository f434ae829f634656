// The read view of a tab and the outline of its headings.
import { callHost } from '../host-bridge';
import { query } from '../dom';
import { state } from '../page-state';
import { store } from '../page-store';
import { isPlainText, type Tab } from '../tab';
import { preview } from '../workspace/elements';
import { loadPreviewModule } from './module';
import type { OutlineItem } from '../preview';
import { renderOutline } from './outline';
import { splitMarkdown } from './split-markdown';

// About a quarter of a second of layout on a slow machine.
const PIECE_CHARS = 256 * 1024;

/**
 * Fills `#preview` for the tab. Work of a render that a newer one has overtaken (a later
 * `renderView` or `renderPreview`) is dropped: the module wait, image answers, scroll restore.
 */
export async function renderPreview(tab: Tab): Promise<void> {
  const generation = ++state.renderGeneration;
  const current = () => generation === state.renderGeneration;
  const { text, path } = tab;

  if (isPlainText(tab)) {
    const body = document.createElement('pre');
    body.className = 'plain-text';
    body.textContent = text;
    preview.replaceChildren(body);
    query('#headings').replaceChildren();
  } else {
    const loading = document.createElement('p');
    loading.className = 'loading';
    loading.textContent = '正在排版…';
    preview.replaceChildren(loading);
    const module = await loadPreviewModule();
    if (!current() || store.active !== tab || tab.mode !== 'read') return;

    // A long document is laid out piece by piece, each in a task of its own, so that the window
    // answers between them; a render that is overtaken stops at the next piece.
    const outline: OutlineItem[] = [];
    const pieces = splitMarkdown(text, PIECE_CHARS);
    for (const [index, piece] of pieces.entries()) {
      if (index > 0) {
        await nextTask();
        if (!current() || store.active !== tab || tab.mode !== 'read') return;
      }
      const result = module.renderMarkdown(piece, path, outline.length + 1);
      outline.push(...result.outline);
      const markup = document.createElement('template');
      markup.innerHTML = result.html;
      const images = markup.content.querySelectorAll<HTMLImageElement>('img[data-local-path]');
      loadLocalImages(images, current);
      if (index === 0) preview.replaceChildren(markup.content);
      else preview.append(markup.content);
    }
    if (!query('#outline').hidden) renderOutline(outline);
  }
  if (current()) preview.scrollTop = tab.readScroll;
}

function loadLocalImages(images: Iterable<HTMLImageElement>, current: () => boolean): void {
  for (const image of images) {
    callHost<string>('read_image_data', { path: image.dataset.localPath }).then(
      (url) => {
        if (current()) image.src = url;
      },
      () => {
        image.classList.add('unavailable-image');
        image.title = '无法读取本地图片';
      },
    );
  }
}

function nextTask(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

/** Fills the outline from the tab's current text; a plain-text tab has no headings. */
export async function refreshOutline(tab: Tab): Promise<void> {
  if (isPlainText(tab)) {
    renderOutline([]);
    return;
  }
  const module = await loadPreviewModule();
  if (store.active === tab) renderOutline(module.renderMarkdown(tab.text, tab.path).outline);
}
