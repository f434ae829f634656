// Image files into the text: stored by the host in the image folder, then referenced.
import { insertText } from '../editor/insert-text';
import { callHost } from '../host-bridge';
import { store } from '../page-store';
import { failureText } from '../records';
import { isPlainText, type Tab } from '../tab';
import { syncEditor } from '../workspace/editor-sync';
import { editor } from '../workspace/elements';
import { showStatus } from '../workspace/status';
import { insertedImage } from './reference';

export const IMAGE_TYPES = ['image/png', 'image/jpeg', 'image/gif', 'image/webp', 'image/bmp'];
/** 20 MiB; a file of exactly this size is accepted. */
export const MAX_IMAGE_BYTES = 20 * 1024 * 1024;
export const WRONG_TYPE_MESSAGE = '支持 PNG/JPEG/GIF/WebP/BMP 图片';
export const TOO_LARGE_MESSAGE = '图片超过20 MB，未插入';

/** The host's answer for a stored image. */
export interface SavedImage {
  path: string;
  bytes: number;
  reused: boolean;
}

/**
 * Stores the image file and inserts a reference to it over the editor's selection, unless the
 * tab was closed or its text changed while the host stored the file.
 */
export async function insertImageFile(file: File, tab: Tab | null = store.active): Promise<void> {
  if (!tab || isPlainText(tab) || tab.mode !== 'edit') return;
  syncEditor();
  const { selectionStart: start, selectionEnd: end } = editor;
  const text = tab.text;
  if (!store.tabs.includes(tab)) return;
  if (!IMAGE_TYPES.includes(file.type)) {
    showStatus(WRONG_TYPE_MESSAGE);
    return;
  }
  if (file.size > MAX_IMAGE_BYTES) {
    showStatus(TOO_LARGE_MESSAGE);
    return;
  }
  try {
    const bytes = Array.from(new Uint8Array(await file.arrayBuffer()));
    const saved = await callHost<SavedImage>('save_image', { bytes });
    insertSavedImage(saved, tab, text, start, end);
  } catch (failure) {
    showStatus(`插图失败：${failureText(failure)}`);
  }
}

/**
 * Inserts the reference to a stored image over `start`..`end`, taken when the tab held `text`,
 * unless the tab was closed or its text changed meanwhile.
 */
export function insertSavedImage(saved: SavedImage, tab: Tab, text: string, start: number, end: number): void {
  if (!store.tabs.includes(tab)) return;
  if (tab.text !== text) {
    showStatus('保存图片期间文字已变化，本次未插入，请重新粘贴图片');
    return;
  }
  insertText(tab, insertedImage(saved.path), start, end);
}
