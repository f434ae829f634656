import { store } from '../page-store';
import { failureText } from '../records';
import type { Tab } from '../tab';
import { askSaveChanges } from './dialog';
import { editor } from './elements';
import { showStatus } from './status';
import { captureView, renderView } from './view';

/**
 * What a tab's close button and Ctrl+W do. A removal that fails after the tab left the list
 * still redraws the strip and the view, and reports the failure instead of losing it.
 */
export async function closeTab(tab: Tab): Promise<void> {
  captureView();
  try {
    if (await store.remove(tab, askSaveChanges)) editor.release(tab.text);
    renderView();
  } catch (failure) {
    renderView();
    showStatus(`关闭失败：${failureText(failure)}`);
  }
}
