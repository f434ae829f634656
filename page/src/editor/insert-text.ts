import { store } from '../page-store';
import type { Tab } from '../tab';
import { fillEditor, syncEditor } from '../workspace/editor-sync';
import { editor } from '../workspace/elements';
import { pushHistory } from './history';

/**
 * Replaces `start`..`end` of the tab's text with `value` as one undo step and puts the caret
 * after it. The range defaults to the editor's selection at the time of the call.
 */
export function insertText(
  tab: Tab,
  value: string,
  start?: number,
  end?: number,
): void {
  if (start === undefined || end === undefined) {
    syncEditor();
    start ??= editor.selectionStart;
    end ??= editor.selectionEnd;
  }
  const text = tab.text;
  pushHistory(tab, text, start, end, true);
  store.update(tab, text.slice(0, start) + value + text.slice(end));
  const caret = start + value.length;
  tab.selectionStart = caret;
  tab.selectionEnd = caret;
  if (store.active === tab) {
    fillEditor(tab.text, caret, caret);
    editor.focus();
    editor.revealSelection();
  }
}
