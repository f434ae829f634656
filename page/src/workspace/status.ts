import { query } from '../dom';
import { headOnView, state } from '../page-state';
import { store } from '../page-store';
import { hostTextLength } from '../line-endings';
import { failureText } from '../records';
import { isDirty, type Tab } from '../tab';
import { editor } from './elements';

export function showStatus(text: string): void {
  state.statusMessage = text;
  renderStatus();
}

/** Reports a failed drafts write. */
export function showDraftsFailure(failure: unknown): void {
  showStatus(`草稿暂存失败：${failureText(failure)}`);
}

/** The status line, the character count and the conflict banner of the active tab. */
export function renderStatus(): void {
  const tab = activeTab();
  const status = query('#status');
  status.textContent = statusText();
  status.classList.toggle('error', !!tab && (tab.error !== '' || tab.conflict));
  query('#count').textContent = tab ? `${characterCount(tab).toLocaleString()} 字符 · ${tab.encoding}` : '';
  query('#conflict').hidden = !tab?.conflict;
}

// The editor knows the line breaks of its own text without reading it, on every key.
function characterCount(tab: Tab): number {
  return hostTextLength(tab.text, tab.lineEnding, editor.lineBreaksIn(tab.text));
}

function statusText(): string {
  const tab = activeTab();
  if (tab?.error) return tab.error;
  if (tab?.conflict) return '磁盘文件已变化，请重新读取或另存为';
  if (tab?.saving) return '正在保存…';
  if (tab?.imageWarning) return tab.imageWarning;
  if (state.statusMessage) return state.statusMessage;
  if (!tab) return '就绪';
  if (!isDirty(tab)) return '已保存';
  return tab.path ? '有修改 · 自动保存中' : '未命名 · 自动暂存草稿';
}

// While the view shows a document still loading, the status is about that one.
function activeTab() {
  return headOnView() ? undefined : store.active;
}
