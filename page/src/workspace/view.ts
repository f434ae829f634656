import { query } from '../dom';
import { appWindow, inShell } from '../host-bridge';
import { headOnView, state } from '../page-state';
import { store } from '../page-store';
import { keepReadingPlace } from '../preview/reading-place';
import { isPlainText } from '../tab';
import { fillEditor } from './editor-sync';
import { keepEditScroll, restoreEditScroll } from './edit-scroll';
import { editor, preview } from './elements';
import { extensions } from './extensions';
import { renderStatus } from './status';
import { focusShownTab } from './tab-focus';
import { tabName } from './tab-name';
import { renderTabs } from './tabs';

/** The buttons that act on the active tab. */
export const NEEDS_TAB = ['#save', '#save-as', '#toggle', '#outline-toggle', '#find-toggle'];

/** Keeps the active tab's scroll offsets and selection before the view changes. */
export function captureView(): void {
  const tab = store.active;
  if (!tab || headOnView()) return;
  // A hidden view has no scroll offset; reading one would lay out the whole page first.
  tab.editScroll = editor.hidden ? 0 : editor.scrollTop;
  tab.readScroll = preview.hidden ? 0 : preview.scrollTop;
  keepEditScroll(tab);
  keepReadingPlace(tab);
  // The hidden editor may be stale; in read mode the tab's own selection is current.
  if (editor.hidden) return;
  tab.selectionStart = editor.selectionStart;
  tab.selectionEnd = editor.selectionEnd;
}

export function activateTab(id: string): void {
  captureView();
  store.activeId = id;
  state.statusMessage = '';
  renderView();
  focusShownTab();
}

/** Renders the active tab, or the empty state, completely. */
export function renderView(): void {
  const tab = store.active;
  state.renderGeneration += 1;

  query('#empty').hidden = !!tab;
  editor.hidden = tab?.mode !== 'edit';
  preview.hidden = tab?.mode !== 'read';
  query('#format-bar').hidden = !(tab?.mode === 'edit' && !isPlainText(tab));
  for (const selector of NEEDS_TAB) query<HTMLButtonElement>(selector).disabled = !tab;

  let title = 'Penvale';
  if (tab) {
    fillEditor(tab.text, tab.selectionStart, tab.selectionEnd);
    // A hidden editor keeps no offset, and setting one would lay out the stale read view.
    if (!editor.hidden) restoreEditScroll(tab);
    query('#toggle').textContent = tab.mode === 'read' ? '编辑' : '阅读';
    if (tab.mode === 'read') {
      void extensions.renderPreview(tab).catch(() => undefined);
    } else if (!query('#outline').hidden) {
      extensions.refreshOutline(tab);
    }
    title = `${tabName(tab)} — Penvale`;
  } else {
    preview.replaceChildren();
    query('#headings').replaceChildren();
  }
  document.title = title;
  if (inShell) void appWindow.setWindowTitle(title).catch(() => undefined);

  renderTabs();
  renderStatus();
}
