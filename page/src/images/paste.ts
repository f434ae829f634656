// Pastes into the editor: image files are stored, HTML is converted to Markdown.
import { insertText } from '../editor/insert-text';
import { state } from '../page-state';
import { store } from '../page-store';
import { isPlainText } from '../tab';
import { syncEditor } from '../workspace/editor-sync';
import { editor } from '../workspace/elements';
import { showStatus } from '../workspace/status';
import { carriesNothing, insertClipboardImage } from './clipboard-image';
import { insertImageFile } from './insert-image';
import { saveWebImages } from './web-images';

type ClipboardModule = typeof import('../clipboard');

/** The conversion module: loaded by the first HTML paste, shared, never retried after a failure. */
export function loadClipboardModule(): Promise<ClipboardModule> {
  state.clipboardModule ??= import('../clipboard');
  return state.clipboardModule as Promise<ClipboardModule>;
}

// The paste event does not tell whether Shift is held (Ctrl+Shift+V pastes plain text), so
// the keys say it as they go down and up.
let shiftHeld = false;
function trackShift(event: KeyboardEvent): void {
  shiftHeld = event.shiftKey;
}

/**
 * Takes over pastes of images and of HTML into a Markdown tab; anything else pastes as usual. An
 * image copied from another program arrives as a paste without any data: the host reads it.
 */
export async function onEditorPaste(event: ClipboardEvent): Promise<void> {
  const tab = store.active;
  const data = event.clipboardData;
  if (!tab || !data) return;
  const html = data.getData('text/html');
  const plain = data.getData('text/plain');

  const image = [...data.items].find((item) => item.kind === 'file' && item.type.startsWith('image/'));
  if (image && !isPlainText(tab) && html === '') {
    const file = image.getAsFile();
    if (file) {
      event.preventDefault();
      await insertImageFile(file, tab);
      return;
    }
  }
  if (carriesNothing(data)) {
    if (isPlainText(tab) || tab.mode !== 'edit') return;
    event.preventDefault();
    await insertClipboardImage(tab);
    return;
  }
  if (isPlainText(tab) || html === '' || shiftHeld) return;

  event.preventDefault();
  if (state.convertingPaste) {
    showStatus('上一段内容正在转换，请稍后再粘贴');
    return;
  }
  state.convertingPaste = true;
  syncEditor();
  const { selectionStart: start, selectionEnd: end } = editor;
  const text = tab.text;
  try {
    const { htmlToMarkdown } = await loadClipboardModule();
    const result = htmlToMarkdown(html);
    if (!store.tabs.includes(tab)) return;
    if (tab.text !== text) {
      showStatus('转换期间内容已变化，本次未插入，请重新粘贴');
      return;
    }
    insertText(tab, result.text || plain, start, end);
    if (result.warning) showStatus(result.warning);
    if (result.images.length > 0) await saveWebImages(tab, result.images);
  } catch {
    if (store.tabs.includes(tab) && tab.text === text) insertText(tab, plain, start, end);
    showStatus('格式转换失败，已尝试保留纯文字');
  } finally {
    state.convertingPaste = false;
  }
}

export function wireEditorPaste(): void {
  window.addEventListener('keydown', trackShift, true);
  window.addEventListener('keyup', trackShift, true);
  window.addEventListener('blur', () => (shiftHeld = false));
  editor.addEventListener('paste', (event) => void onEditorPaste(event));
}
