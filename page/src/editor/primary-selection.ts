// The primary selection of the desktop: the text last selected, which a middle click pastes.
// The web view's own middle click pastes the clipboard into the editor instead, so the page
// asks the host for the primary selection and inserts it at the click, whoever holds it.
import { callHost } from '../host-bridge';
import { toEditorText } from '../line-endings';
import { store } from '../page-store';
import { editor } from '../workspace/elements';
import { insertText } from './insert-text';

const MIDDLE = 1;

/** Inserts the primary selection at `at` of the active tab's text, as one undo step. */
async function pastePrimary(at: number): Promise<void> {
  const tab = store.active;
  if (!tab || tab.mode !== 'edit') return;
  const text = tab.text;
  let primary: string;
  try {
    primary = await callHost<string>('read_primary_selection');
  } catch {
    return;
  }
  const value = toEditorText(primary);
  if (value === '' || !store.tabs.includes(tab) || tab.text !== text) return;
  insertText(tab, value, at, at);
}

// Where the middle button went down in the editor. The web view pastes on its release, with a
// paste event of its own, which goes no further: the primary selection is inserted instead.
let pressedAt: number | null = null;

function onMouseDown(event: MouseEvent): void {
  pressedAt = event.button === MIDDLE ? editor.offsetAt(event.clientX, event.clientY) : null;
}

function onPaste(event: ClipboardEvent): void {
  if (pressedAt === null) return;
  const at = pressedAt;
  pressedAt = null;
  event.preventDefault();
  event.stopImmediatePropagation();
  void pastePrimary(at);
}

export function wirePrimarySelection(): void {
  editor.element.addEventListener('mousedown', onMouseDown, true);
  // Before every listener of the editor's own.
  window.addEventListener('paste', onPaste, true);
  // Any other key or click ends the middle click's turn.
  window.addEventListener('keydown', () => (pressedAt = null), true);
  window.addEventListener('mousedown', (event) => event.button !== MIDDLE && (pressedAt = null), true);
}
