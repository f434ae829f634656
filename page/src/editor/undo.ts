import { store } from '../page-store';
import { fillEditor, syncEditor } from '../workspace/editor-sync';
import { editor } from '../workspace/elements';
import { stepHistory } from './history';

/** Undo, or redo, in the active tab; only in edit mode. */
export function undoOrRedo(redo = false): void {
  const tab = store.active;
  if (!tab || tab.mode !== 'edit') return;
  syncEditor();
  const current = { text: tab.text, start: editor.selectionStart, end: editor.selectionEnd };
  const entry = stepHistory(tab, redo, current);
  if (!entry) return;
  store.update(tab, entry.text);
  fillEditor(entry.text, entry.start, entry.end);
  editor.revealSelection();
  tab.selectionStart = entry.start;
  tab.selectionEnd = entry.end;
}
