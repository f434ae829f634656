import { clearHistory } from './editor/history';
import { callHost } from './host-bridge';
import { state } from './page-state';
import { store } from './page-store';
import { failureText, type DocumentRecord } from './records';
import { isDirty, takeFileText, type Tab } from './tab';
import { renderIndicators } from './workspace/indicators';
import { captureView, renderView } from './workspace/view';

const CHECK_INTERVAL = 5000;

function enterConflict(tab: Tab, error: string): void {
  if (tab.timer !== null) clearTimeout(tab.timer);
  tab.timer = null;
  tab.conflict = true;
  tab.error = error;
  renderIndicators();
}

/** One pass of the disk watcher over the tabs that have a file. */
export async function checkDisk(): Promise<void> {
  if (state.checkingDisk || state.initializing || state.closing) return;
  state.checkingDisk = true;
  try {
    for (const tab of [...store.tabs]) {
      if (!tab.path || tab.saving || tab.conflict) continue;
      try {
        await checkTab(tab);
      } catch (failure) {
        enterConflict(tab, `磁盘文件无法读取，请另存为：${failureText(failure)}`);
      }
    }
  } finally {
    state.checkingDisk = false;
  }
}

async function checkTab(tab: Tab): Promise<void> {
  const expected = tab.revision;
  const changed = await callHost('check_document', { id: tab.id, expected });
  // A save that ran meanwhile, finished or not, makes the answer stale.
  if (changed === false || !store.tabs.includes(tab) || tab.saving || tab.revision !== expected) return;
  if (isDirty(tab)) {
    enterConflict(tab, '磁盘文件已变化，自动保存已暂停');
    return;
  }
  const records = (await callHost('read_documents', { paths: [tab.path] })) as DocumentRecord[];
  const record = records[0];
  // Edits or a save that began meanwhile win; the next pass finds the file changed again.
  if (!record || isDirty(tab) || tab.saving || !store.tabs.includes(tab)) return;
  const active = store.active === tab;
  if (active) captureView();
  takeFileText(tab, record);
  // An undo step would give back a text without the other program's change, and the auto-save
  // would then write it over that change.
  clearHistory(tab);
  if (active) {
    store.activeId = tab.id;
    renderView();
  }
}

/** Runs a pass whenever the window gains focus and every 5 s while the page is visible. */
export function startDiskWatcher(): void {
  window.addEventListener('focus', () => void checkDisk());
  setInterval(() => {
    if (document.visibilityState !== 'hidden') void checkDisk();
  }, CHECK_INTERVAL);
}
