// The read view of a tab and the outline of its headings.
import { callHost } from '../host-bridge';
import { query } from '../dom';
import { state } from '../page-state';
import { store } from '../page-store';
import { isPlainText, type Tab } from '../tab';
import { preview } from '../workspace/elements';
import { loadPreviewModule } from './module';
import { renderOutline } from './outline';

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

    const result = module.renderMarkdown(text, path);
    preview.innerHTML = result.html;
    if (!query('#outline').hidden) renderOutline(result.outline);
    for (const image of preview.querySelectorAll<HTMLImageElement>('img[data-local-path]')) {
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
  if (current()) preview.scrollTop = tab.readScroll;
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
