// The primary selection of the desktop: the text last selected, which a middle click pastes.
// The web view takes it from the selection in the page, which in the editor covers only the
// lines laid out, so the page offers the host the editor's whole selection to give instead, for
// as long as it is the selection.
// The web view's own middle click pastes the clipboard into the editor, so the page asks the
// host for the primary selection and inserts it at the click, whoever holds it.
import { callHost, registerProvider } from '../host-bridge';
import { toEditorText } from '../line-endings';
import { store } from '../page-store';
import { editor } from '../workspace/elements';
import { insertText } from './insert-text';

const MIDDLE = 1;
// A selection up to this length goes to the host with the offer; a longer one only when another
// program asks for it, so that selecting copies nothing.
const SENT_WITH_OFFER = 64 * 1024;

// The text and range of the editor's last selection. The text is the whole string the editor
// held then (keeping a string copies nothing).
let selected = { text: '', from: 0, to: 0 };
let offered = false;
let settleDue = false;
let provider: number | undefined;

const selectedText = () => selected.text.slice(selected.from, selected.to);

// One look for the selection changes of one task (a drag of the mouse makes many).
function onSelectionMoved(): void {
  if (settleDue) return;
  settleDue = true;
  setTimeout(settle, 0);
}

// The primary selection is what was selected last, wherever: the editor's selection is offered
// while it is that; a collapsed one, or one made elsewhere, takes the offer back. A caret put
// into a field selects nothing, so the offer stays.
function settle(): void {
  settleDue = false;
  if (selectedElsewhere()) return withdraw();
  if (!editor.hasFocus || !store.active) return;
  const from = editor.selectionStart;
  const to = editor.selectionEnd;
  if (from === to) return withdraw();
  const text = editor.value;
  // The editor sets the page's selection again as it lays out other lines.
  if (offered && selected.text === text && selected.from === from && selected.to === to) return;
  selected = { text, from, to };
  offered = true;
  const offer = to - from <= SENT_WITH_OFFER ? { text: selectedText() } : { handler: (provider ??= registerProvider(selectedText)) };
  callHost('offer_primary_selection', offer).catch(() => {});
}

function selectedElsewhere(): boolean {
  const field = document.activeElement;
  if (field instanceof HTMLInputElement || field instanceof HTMLTextAreaElement) return field.selectionStart !== field.selectionEnd;
  const selection = getSelection();
  return !!selection && !selection.isCollapsed && !editor.element.contains(selection.anchorNode);
}

function withdraw(): void {
  if (!offered) return;
  offered = false;
  selected = { text: '', from: 0, to: 0 };
  callHost('offer_primary_selection', {}).catch(() => {});
}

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
  editor.addEventListener('select', onSelectionMoved);
  document.addEventListener('selectionchange', onSelectionMoved);
  // A field's own selection, which the page's selection does not show.
  window.addEventListener('select', onSelectionMoved, true);
  editor.element.addEventListener('mousedown', onMouseDown, true);
  // Before every listener of the editor's own.
  window.addEventListener('paste', onPaste, true);
  // Any other key or click ends the middle click's turn.
  window.addEventListener('keydown', () => (pressedAt = null), true);
  window.addEventListener('mousedown', (event) => event.button !== MIDDLE && (pressedAt = null), true);
}
