// Ctrl+V and Ctrl+Shift+V: the host reads the clipboard's text once, with an end to every wait,
// and the page inserts it; the web view's own paste reads it several times over and waits
// without end, which an owner of a large text, or a stalled one, does not serve. A clipboard of
// markup or images the host hands to the web view's paste, and the paste listeners take it.
import { callHost } from '../host-bridge';
import { toEditorText } from '../line-endings';
import { store } from '../page-store';
import { failureText } from '../records';
import { editor } from '../workspace/elements';
import { showStatus } from '../workspace/status';
import { insertText } from './insert-text';

type Field = HTMLInputElement | HTMLTextAreaElement;

// One read at a time: a key pressed again meanwhile pastes nothing more.
let reading = false;

function isPasteKey(event: KeyboardEvent): boolean {
  return event.ctrlKey && !event.altKey && !event.metaKey && event.key.toLowerCase() === 'v';
}

function focusedField(): Field | null {
  const field = document.activeElement;
  return field instanceof HTMLInputElement || field instanceof HTMLTextAreaElement ? field : null;
}

function onKeyDown(event: KeyboardEvent): void {
  if (!isPasteKey(event)) return;
  const field = focusedField();
  if (!field && !editor.hasFocus) return;
  event.preventDefault();
  if (!reading) void paste(field, event.shiftKey);
}

async function paste(field: Field | null, plain: boolean): Promise<void> {
  reading = true;
  let answer: { text: string } | null;
  try {
    answer = await callHost<{ text: string } | null>('paste_clipboard', { plain });
  } catch (failure) {
    showStatus(failureText(failure));
    return;
  } finally {
    reading = false;
  }
  if (!answer || answer.text === '') return;
  if (field) {
    if (document.activeElement === field) document.execCommand('insertText', false, answer.text);
    return;
  }
  const tab = store.active;
  if (tab && tab.mode === 'edit' && editor.hasFocus) insertText(tab, toEditorText(answer.text));
}

export function wirePasteKey(): void {
  window.addEventListener('keydown', onKeyDown, true);
}
