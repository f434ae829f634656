import { callHost } from './host-bridge';
import { state } from './page-state';
import { failureText } from './records';
import { TabStore } from './tab-store';
import { showStatus, renderStatus } from './workspace/status';
import { renderTabs } from './workspace/tabs';

const RECOVERY_DELAY = 500;

/** Redraws the strip and the status line, and writes the drafts 500 ms after the last change. */
export function onStoreChanged(): void {
  renderTabs();
  renderStatus();
  if (state.initializing) return;
  if (state.recoveryTimer !== null) clearTimeout(state.recoveryTimer);
  state.recoveryTimer = setTimeout(() => {
    state.recoveryTimer = null;
    store.persistRecovery().catch((failure) => showStatus(`草稿暂存失败：${failureText(failure)}`));
  }, RECOVERY_DELAY);
}

/** The page's one tab store. */
export const store = new TabStore(
  {
    save: (args) => callHost('save_document', { ...args }),
    recovery: (drafts) => callHost('save_recovery', { drafts }),
    close: (id) => callHost('close_document', { id }),
  },
  onStoreChanged,
);
