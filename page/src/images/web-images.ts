// Web images of pasted content, downloaded into the image folder and referenced there.
import type { ImageReference } from '../clipboard';
import { callHost } from '../host-bridge';
import { store } from '../page-store';
import type { Tab } from '../tab';
import { fillEditor } from '../workspace/editor-sync';
import { editor } from '../workspace/elements';
import { showStatus } from '../workspace/status';
import { MAX_IMAGE_BYTES, type SavedImage } from './insert-image';
import { rewrittenReference } from './reference';

/** References handled per batch; the rest keep their addresses. */
export const BATCH_REFERENCES = 30;
/** 50 MiB of downloads per batch. */
export const BATCH_BYTES = 50 * 1024 * 1024;

/**
 * Downloads the images one at a time, each source once, and points their references in the
 * tab's current text at the stored files. A failure leaves its reference as it was; only a
 * closed tab ends the batch early.
 */
export async function saveWebImages(tab: Tab, references: ImageReference[]): Promise<void> {
  let failures = 0;
  let budget = BATCH_BYTES;
  const stored = new Map<string, string>();
  showStatus(`正在保存 ${references.length} 张原图…`);

  for (const { source, reference } of references.slice(0, BATCH_REFERENCES)) {
    if (!store.tabs.includes(tab)) break;
    try {
      let path = stored.get(source);
      if (path === undefined) {
        const saved = await callHost<SavedImage>('download_image', {
          url: source,
          maxBytes: Math.min(budget, MAX_IMAGE_BYTES),
        });
        path = saved.path;
        stored.set(source, path);
        budget = Math.max(0, budget - saved.bytes);
        if (!store.tabs.includes(tab)) break;
      }
      replaceReference(tab, reference, rewrittenReference(reference, path));
    } catch {
      failures += 1;
    }
  }
  failures += Math.max(0, references.length - BATCH_REFERENCES);

  tab.imageWarning = failures > 0 ? `${failures} 张图片未下载，已保留原地址；文字继续保存` : '';
  showStatus(tab.imageWarning || '网页原图已保存，可离线查看');
}

// No undo step: the text the user typed meanwhile stays, only the references change.
function replaceReference(tab: Tab, old: string, replacement: string): void {
  const text = tab.text.split(old).join(replacement);
  if (text === tab.text) return;
  store.update(tab, text);
  // A shown editor is never stale, and a hidden one ignores the selection.
  if (store.active === tab) fillEditor(text, editor.selectionStart, editor.selectionEnd);
}
