// Web images of pasted content, downloaded into the image folder and referenced there.
import type { ImageReference } from '../clipboard';
import { callHost } from '../host-bridge';
import { store } from '../page-store';
import type { Tab } from '../tab';
import { changeEditor } from '../workspace/editor-sync';
import { editor } from '../workspace/elements';
import { showStatus } from '../workspace/status';
import { MAX_IMAGE_BYTES, type SavedImage } from './insert-image';
import { rewrittenReference } from './reference';
import { changedText, mappedOffset, occurrences } from './reference-changes';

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
      }
      if (store.active === tab) await editor.compositionEnded();
      if (!store.tabs.includes(tab)) break;
      replaceReference(tab, reference, rewrittenReference(reference, path));
    } catch {
      failures += 1;
    }
  }
  failures += Math.max(0, references.length - BATCH_REFERENCES);

  tab.imageWarning = failures > 0 ? `${failures} 张图片未下载，已保留原地址；文字继续保存` : '';
  showStatus(tab.imageWarning || '网页原图已保存，可离线查看');
}

// No undo step. Each occurrence changes as a range of its own, so that what the user typed
// meanwhile, the caret and the selection (and a composition under way) stay where they were.
function replaceReference(tab: Tab, old: string, replacement: string): void {
  const changes = occurrences(tab.text, old, replacement);
  if (changes.length === 0) return;
  tab.selectionStart = mappedOffset(tab.selectionStart, changes);
  tab.selectionEnd = mappedOffset(tab.selectionEnd, changes);
  if (store.active === tab) changeEditor(changes);
  store.update(tab, changedText(tab.text, changes));
}
