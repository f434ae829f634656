import { query } from '../dom';
import { callHost } from '../host-bridge';
import { state } from '../page-state';
import { store } from '../page-store';
import { failureText, type DocumentRecord } from '../records';
import { isDirty } from '../tab';
import { editor } from './elements';
import { extensions } from './extensions';
import { beginOpen } from './loading-view';
import { showDraftsFailure, showStatus } from './status';
import { captureView, renderView } from './view';

/**
 * Opens the given paths, or what the user picks in the open dialog. Never rejects; true when
 * the view was rendered with the documents.
 */
export async function openDocuments(paths?: string[]): Promise<boolean> {
  captureView();
  const open = beginOpen();
  try {
    const records = (
      paths
        ? await callHost('read_documents', { paths }, open.showHead)
        : await callHost('pick_documents', {}, open.showHead)
    ) as DocumentRecord[];
    open.finish();
    for (const record of records) store.addDocument(record);
    state.statusMessage = '';
    renderView();
    return true;
  } catch (failure) {
    if (open.finish()) renderView();
    showStatus(`打开失败：${failureText(failure)}`);
    return false;
  }
}

/** Saves the active tab, under a new name when asked. Never rejects. */
export async function saveActive(saveAs = false): Promise<void> {
  const tab = store.active;
  if (!tab) return;
  state.statusMessage = '';
  if (!(await store.save(tab, saveAs))) return;
  showStatus(isDirty(tab) ? '仍有新的修改，稍后继续保存' : '已保存');
  if (store.active === tab) {
    captureView();
    renderView();
  }
  try {
    await store.persistRecovery();
  } catch (failure) {
    showDraftsFailure(failure);
  }
}

export function newDocument(): void {
  captureView();
  store.make();
  state.statusMessage = '';
  renderView();
  editor.focus();
}

let switching: Promise<void> = Promise.resolve();

/** Switches the active tab between reading and editing; a switch asked meanwhile waits for it. */
export function toggleMode(): Promise<void> {
  switching = switching.then(switchMode);
  return switching;
}

async function switchMode(): Promise<void> {
  const tab = store.active;
  if (!tab) return;
  const from = tab.mode;
  // A large text goes into the editor over several tasks, not as one that holds up the page.
  if (from === 'read') await editor.prepare(tab.text);
  // Find may have switched the mode meanwhile: the user's later choice holds. A closed tab's
  // text is not kept for a switch that never comes.
  if (tab.mode !== from || !store.tabs.includes(tab)) editor.release(tab.text);
  if (store.active !== tab || tab.mode !== from) return;
  captureView();
  tab.mode = tab.mode === 'read' ? 'edit' : 'read';
  renderView();
  if (tab.mode === 'edit') editor.focus();
}

export function toggleOutline(): void {
  const outline = query('#outline');
  outline.hidden = !outline.hidden;
  const tab = store.active;
  if (!outline.hidden && tab) extensions.refreshOutline(tab);
}
