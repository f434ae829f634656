import { state } from '../page-state';
import { store } from '../page-store';
import { editor } from '../workspace/elements';
import { pushHistory } from './history';

/** The editor's value has already changed: record the state before it, then update the tab. */
export function onEditorInput(): void {
  const tab = store.active;
  if (!tab) return;
  state.statusMessage = '';
  pushHistory(tab, tab.text, tab.selectionStart, tab.selectionEnd);
  tab.selectionStart = editor.selectionStart;
  tab.selectionEnd = editor.selectionEnd;
  store.update(tab, editor.value, editor.joinedValue);
}

export function onEditorSelect(): void {
  const tab = store.active;
  if (!tab) return;
  tab.selectionStart = editor.selectionStart;
  tab.selectionEnd = editor.selectionEnd;
}

export function wireEditorListeners(): void {
  editor.addEventListener('input', onEditorInput);
  editor.addEventListener('select', onEditorSelect);
}
