import { store } from '../page-store';
import { isPlainText } from '../tab';
import { syncEditor } from '../workspace/editor-sync';
import { editor } from '../workspace/elements';
import { formatEdit, type FormatKind } from './format';
import { insertText } from './insert-text';

/** Applies a Markdown format to the editor's selection; only in edit mode of a Markdown tab. */
export function applyFormat(kind: FormatKind): void {
  const tab = store.active;
  if (!tab || tab.mode !== 'edit' || isPlainText(tab)) return;
  syncEditor();
  const edit = formatEdit(kind, tab.text, editor.selectionStart, editor.selectionEnd);
  insertText(tab, edit.insert, edit.start, edit.end);
}

export function wireFormatBar(): void {
  for (const button of document.querySelectorAll<HTMLElement>('#format-bar [data-format]')) {
    button.addEventListener('click', () => applyFormat(button.dataset.format as FormatKind));
  }
}
