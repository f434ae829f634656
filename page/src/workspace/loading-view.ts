// While an open is pending, the beginning of a large document it reads stands in the read view
// and the status says that the document is loading. No tab is made from it: a document can be
// edited, saved or written to drafts only once its whole text is in.
import { query } from '../dom';
import { toEditorText } from '../line-endings';
import { state } from '../page-state';
import { nextFrame, showFirstPiece } from '../preview/layout';
import { startViewLayout } from '../preview/render-preview';
import type { DocumentRecord } from '../records';
import { isPlainText } from '../tab';
import { editor, preview } from './elements';
import { showStatus } from './status';
import { tabName } from './tab-name';
import { captureView, NEEDS_TAB } from './view';

let latestOpen = 0;

export interface PendingOpen {
  /**
   * Shows the head of the document the open will make active; given by the host bridge, which
   * fetches the rest once the head is painted.
   */
  showHead(head: unknown): Promise<void> | undefined;
  /** The open has settled. True when its head was on view: the caller then renders anew. */
  finish(): boolean;
}

/**
 * Starts an open. Its head shows only while nothing was drawn since it began: a later open, a
 * tab switch or any other render of the view is never painted over.
 */
export function beginOpen(): PendingOpen {
  const open = ++latestOpen;
  const begun = state.renderGeneration;
  let shown = -1;
  let settled = false;
  const onView = () => shown === state.renderGeneration;

  return {
    showHead(head) {
      if (settled || open !== latestOpen || state.renderGeneration !== begun) return;
      const record = lastRecord(head);
      if (!record) return;
      captureView();
      shown = ++state.renderGeneration;
      state.headGeneration = shown;
      return showHeadView(record, onView);
    },
    finish() {
      settled = true;
      return onView();
    },
  };
}

function lastRecord(head: unknown): DocumentRecord | undefined {
  const records = Array.isArray(head) ? (head as DocumentRecord[]) : [];
  const record = records[records.length - 1];
  return typeof record?.text === 'string' && typeof record.path === 'string' ? record : undefined;
}

function showHeadView(record: DocumentRecord, onView: () => boolean): Promise<void> {
  query('#empty').hidden = true;
  editor.hidden = true;
  preview.hidden = false;
  query('#format-bar').hidden = true;
  for (const selector of NEEDS_TAB) query<HTMLButtonElement>(selector).disabled = true;
  query('#headings').replaceChildren();
  preview.scrollTop = 0;
  showStatus(`正在载入 ${tabName(record)}…`);
  const text = toEditorText(record.text);
  if (!isPlainText(record)) preview.replaceChildren();
  // Without the module the view stays blank until the whole text comes.
  return startViewLayout(text, record.path, onView).then((layout) => {
    if (!layout) return;
    showFirstPiece(layout);
    return nextFrame();
  }, () => undefined);
}

