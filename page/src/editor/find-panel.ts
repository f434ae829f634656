// The find panel: search, step through and replace in the active tab.
import { query } from '../dom';
import { store, watchStore } from '../page-store';
import type { Tab } from '../tab';
import { syncEditor } from '../workspace/editor-sync';
import { editor } from '../workspace/elements';
import { captureView, renderView } from '../workspace/view';
import { FoldedTexts, findMatches as findIn, sameText, type Match } from './find';
import { insertText } from './insert-text';

// Lines kept above the match's line.
const SCROLL_CONTEXT_LINES = 4;

const searchText = () => query<HTMLInputElement>('#find-text').value;
const matchCase = () => query<HTMLInputElement>('#find-case').checked;
const showCount = (text: string) => (query('#find-count').textContent = text);
// Kept while the searches go on; any change of the tabs ends them.
const folds = new FoldedTexts();

/** Shows the find panel with its search field focused and selected; only with an active tab. */
export function openFind(): void {
  if (!store.active) return;
  query('#find-panel').hidden = false;
  const field = query<HTMLInputElement>('#find-text');
  field.focus();
  field.select();
}

/** The matches in the active tab. */
export function findMatches(): Match[] {
  const tab = store.active;
  if (!tab) return [];
  return findIn(tab.text, searchText(), matchCase(), folds);
}

// Find and replace work in the editor: a tab in read mode switches to edit mode first.
function ensureEditMode(tab: Tab): void {
  if (tab.mode === 'edit') return;
  captureView();
  tab.mode = 'edit';
  renderView();
}

/** Selects the next match after the selection (backwards: the one before it), wrapping round. */
export function findNext(backwards = false): void {
  const tab = store.active;
  if (!tab) return;
  const matches = findMatches();
  if (matches.length === 0) {
    showCount('无匹配');
    return;
  }
  ensureEditMode(tab);
  syncEditor();

  let index: number;
  if (backwards) {
    index = matches.length - 1;
    while (index >= 0 && matches[index]!.start >= editor.selectionStart) index--;
    if (index < 0) index = matches.length - 1;
  } else {
    index = matches.findIndex((match) => match.start >= editor.selectionEnd);
    if (index < 0) index = 0;
  }
  const match = matches[index]!;

  editor.focus();
  editor.setSelectionRange(match.start, match.end);
  tab.selectionStart = match.start;
  tab.selectionEnd = match.end;
  editor.revealNearTop(SCROLL_CONTEXT_LINES);
  showCount(`${index + 1} / ${matches.length}`);
}

/** Replaces the selection when it is the search text, then goes on to the next match. */
export function replaceCurrent(): void {
  const tab = store.active;
  const search = searchText();
  if (!tab || search === '') return;
  syncEditor();
  const { selectionStart: start, selectionEnd: end } = editor;
  if (sameText(tab.text.slice(start, end), search, matchCase())) {
    insertText(tab, query<HTMLInputElement>('#replace-text').value, start, end);
  }
  findNext();
}

/** Replaces every match as one undo step. */
export function replaceAllMatches(): void {
  const tab = store.active;
  const matches = findMatches();
  const replacement = query<HTMLInputElement>('#replace-text').value;
  if (!tab || matches.length === 0) return;
  ensureEditMode(tab);
  const old = tab.text;
  const pieces: string[] = [];
  let from = 0;
  for (const match of matches) {
    pieces.push(old.slice(from, match.start), replacement);
    from = match.end;
  }
  pieces.push(old.slice(from));
  insertText(tab, pieces.join(''), 0, old.length);
  showCount(`已替换 ${matches.length} 处`);
}

export function wireFindPanel(): void {
  query('#find-toggle').addEventListener('click', openFind);
  query('#find-close').addEventListener('click', () => {
    query('#find-panel').hidden = true;
    folds.forget();
  });
  watchStore({ changed: () => folds.forget(), recoveryFailed: () => undefined });
  const field = query<HTMLInputElement>('#find-text');
  field.addEventListener('input', () => showCount(`${findMatches().length} 处`));
  field.addEventListener('keydown', (event) => {
    // Enter ending a composition is the input method's. With Ctrl the key map switches the
    // mode after this, as it does for Ctrl+Enter anywhere.
    if (event.key !== 'Enter' || event.isComposing) return;
    event.preventDefault();
    findNext(event.shiftKey);
  });
  query('#find-next').addEventListener('click', () => findNext());
  query('#find-prev').addEventListener('click', () => findNext(true));
  query('#replace').addEventListener('click', replaceCurrent);
  query('#replace-all').addEventListener('click', replaceAllMatches);
}
