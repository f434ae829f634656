// An image pasted from the system clipboard. The web view's paste event carries neither items
// nor files for image content, so the host reads the image from the clipboard and stores it.
import { insertText } from '../editor/insert-text';
import { callHost } from '../host-bridge';
import { toEditorText } from '../line-endings';
import { store } from '../page-store';
import { failureText } from '../records';
import type { Tab } from '../tab';
import { syncEditor } from '../workspace/editor-sync';
import { editor } from '../workspace/elements';
import { showStatus } from '../workspace/status';
import { insertSavedImage, TOO_LARGE_MESSAGE, WRONG_TYPE_MESSAGE, type SavedImage } from './insert-image';

/** True for a paste that brings the page no text and no file: all the web view gives for an image. */
export function carriesNothing(data: DataTransfer): boolean {
  return data.files.length === 0 && !data.types.some((type) => type.startsWith('text/'));
}

/**
 * Has the host store the clipboard's image and inserts a reference to it over the editor's
 * selection, as for an image file; a clipboard without an image pastes nothing, and one with
 * text beside the image pastes the text (the web view hands the page neither).
 */
export async function insertClipboardImage(tab: Tab): Promise<void> {
  syncEditor();
  const { selectionStart: start, selectionEnd: end } = editor;
  const text = tab.text;
  try {
    const answer = await callHost<SavedImage | { text: string } | null>('save_clipboard_image');
    if (!answer) return;
    if ('path' in answer) {
      insertSavedImage(answer, tab, text, start, end);
    } else if (store.tabs.includes(tab) && tab.text === text && answer.text !== '') {
      insertText(tab, toEditorText(answer.text), start, end);
    }
  } catch (failure) {
    // The host refuses an image the page would refuse as a file with the page's own words.
    const message = failureText(failure);
    const own = message === WRONG_TYPE_MESSAGE || message === TOO_LARGE_MESSAGE;
    showStatus(own ? message : `插图失败：${message}`);
  }
}
