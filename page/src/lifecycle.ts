import { clearHistory } from './editor/history';
import { appWindow, callHost, inShell, listenHostEvent, type DragDropPayload } from './host-bridge';
import { detectLineEnding, toEditorText } from './line-endings';
import { state } from './page-state';
import { onStoreChanged, store } from './page-store';
import { failureText, type DocumentRecord, type Draft } from './records';
import { documentFields, takeFileText, type Tab } from './tab';
import { loadPreviewModule } from './preview/module';
import { openDocuments } from './workspace/actions';
import { askSaveChanges, confirmChoice } from './workspace/dialog';
import { editor } from './workspace/elements';
import { showStatus } from './workspace/status';
import { captureView, renderView } from './workspace/view';

const DOCUMENT_EXTENSION = /\.(md|markdown|txt)$/i;

/** Drives the page from its first render to its window's close. Runs once, waited for by none. */
export async function startUp(): Promise<void> {
  // The read view's module, asked for before the start-up documents' texts: behind them in
  // the same channel it would keep their heads waiting, and it is fetched in more than one step.
  if (inShell) void loadPreviewModule();
  await offerDrafts();
  let rendered = false;
  try {
    const paths = (await callHost('startup_paths')) as string[];
    if (paths.length > 0) rendered = await openDocuments(paths);
  } catch {
    // No start-up paths to open.
  }
  state.initializing = false;
  // Once more would lay out the read view of a long document twice.
  if (!rendered) renderView();
  // After the first paint, so that it does not wait for the editor's code.
  setTimeout(() => editor.loadCode(), 0);
  if (inShell) await subscribe().catch(() => undefined);
}

async function subscribe(): Promise<void> {
  await appWindow.onWindowCloseRequest(onCloseRequest);
  await listenHostEvent('open-paths', onOpenPaths);
  // Paths a second launch handed over while the subscriptions were made; a failure here
  // ends the sequence like a failed subscription.
  const paths = await callHost<string[]>('startup_paths');
  if (paths.length > 0) await openDocuments(paths);
  await appWindow.onWindowDragDrop(onFileDrop);
}

async function offerDrafts(): Promise<void> {
  try {
    const drafts = (await callHost('load_recovery')) as Draft[];
    if (drafts.length === 0) return;
    const choice = await confirmChoice(
      '恢复上次未保存的内容？',
      `发现 ${drafts.length} 份本机恢复记录，恢复后不会自动覆盖磁盘文件。`,
      [
        ['cancel', '稍后处理'],
        ['discard', '丢弃恢复记录'],
        ['save', '恢复内容'],
      ],
    );
    if (choice === 'save') {
      for (const draft of drafts) await restoreDraft(draft);
    } else if (choice === 'discard') {
      await callHost('save_recovery', { drafts: [] });
    } else {
      store.recoveryBlocked = true;
      showStatus('原恢复记录已保留，本次暂停更新恢复文件');
    }
  } catch (failure) {
    store.recoveryBlocked = true;
    showStatus(`恢复文件保留：${failureText(failure)}`);
  }
}

async function restoreDraft(draft: Draft): Promise<void> {
  let record: DocumentRecord | undefined;
  if (draft.path) {
    try {
      record = ((await callHost('read_documents', { paths: [draft.path] })) as DocumentRecord[])[0];
    } catch {
      record = undefined;
    }
  }
  const text = toEditorText(draft.text);
  store.make({
    ...(record ? documentFields(record) : { lineEnding: detectLineEnding(draft.text) }),
    text,
    savedText: toEditorText(draft.saved_text),
    revision: draft.revision,
    path: record?.path ?? '',
    mode: 'edit',
    conflict: !!record,
    error: record ? '已恢复未保存内容，请核对磁盘文件后另存为或重新读取' : '',
  });
}

/** The window's close: every tab settled, the last drafts written, then the window destroyed. */
export async function onCloseRequest(event: { preventDefault(): void }): Promise<void> {
  event.preventDefault();
  if (state.closing) return;
  state.closing = true;
  if (state.recoveryTimer !== null) clearTimeout(state.recoveryTimer);
  state.recoveryTimer = null;
  try {
    captureView();
    for (const tab of [...store.tabs]) {
      if (!(await store.remove(tab, askSaveChanges))) {
        renderView();
        return;
      }
    }
    if (!store.recoveryBlocked) await store.persistRecovery();
    await appWindow.destroyWindow();
  } catch (failure) {
    // Tabs removed so far stay removed; the strip and the view must show that.
    renderView();
    showStatus(`退出已取消：${failureText(failure)}`);
  } finally {
    state.closing = false;
  }
}

/** Opens what a second launch handed over. */
export async function onOpenPaths(): Promise<void> {
  let paths: string[];
  try {
    paths = (await callHost('startup_paths')) as string[];
  } catch {
    return;
  }
  if (paths.length > 0) await openDocuments(paths);
}

/** Opens the document files dropped on the window; everything else is ignored. */
export function onFileDrop(payload: DragDropPayload): void {
  if (payload.type !== 'drop') return;
  const paths = (payload.paths ?? []).filter((path) => DOCUMENT_EXTENSION.test(path));
  if (paths.length > 0) void openDocuments(paths);
}

/** Replaces the active tab's text with its file's content, after asking. */
export async function reloadFromDisk(): Promise<void> {
  const tab = store.active;
  if (!tab) return;
  const choice = await confirmChoice(
    '重新读取磁盘文件？',
    '当前标签的未保存修改将被磁盘内容替换。也可以取消后另存为。',
    [
      ['cancel', '取消'],
      ['save', '重新读取'],
    ],
  );
  if (choice !== 'save') return;
  let record: DocumentRecord | undefined;
  try {
    record = ((await callHost('read_documents', { paths: [tab.path] })) as DocumentRecord[])[0];
  } catch (failure) {
    showStatus(failureText(failure));
    return;
  }
  if (!record || !store.tabs.includes(tab)) return;
  if (store.active === tab) captureView();
  replaceFromDisk(tab, record);
  renderView();
  onStoreChanged();
}

function replaceFromDisk(tab: Tab, record: DocumentRecord): void {
  const wasActive = store.activeId === tab.id;
  if (tab.timer !== null) clearTimeout(tab.timer);
  tab.timer = null;
  takeFileText(tab, record);
  tab.conflict = false;
  tab.error = '';
  clearHistory(tab);
  tab.firstDirty = 0;
  if (wasActive) store.activeId = tab.id;
}
