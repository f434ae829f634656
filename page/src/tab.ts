import { detectLineEnding, toEditorText, type LineEnding } from './line-endings';
import type { DocumentRecord, JoinedText } from './records';

export type TabMode = 'edit' | 'read';

/** One state of a tab for undo and redo. */
export interface HistoryEntry {
  text: string;
  start: number;
  end: number;
}

/** The page's record of one open tab. Offsets count UTF-16 code units. */
export interface Tab {
  id: string;
  path: string;
  /** Current text, with line feeds only. */
  text: string;
  savedText: string;
  /** `text` and `savedText` with their parts, when the editor made them (else null or stale). */
  joinedText?: JoinedText | null;
  joinedSavedText?: JoinedText | null;
  revision: string;
  encoding: string;
  /** The line break of the document's file, given back to the text when it is saved. */
  lineEnding: LineEnding;
  mode: TabMode;
  editScroll: number;
  readScroll: number;
  selectionStart: number;
  selectionEnd: number;
  firstDirty: number;
  conflict: boolean;
  error: string;
  saving: Promise<boolean> | null;
  timer: ReturnType<typeof setTimeout> | null;
  // Added on first use by the editor tools and the image handling.
  undo?: HistoryEntry[];
  redo?: HistoryEntry[];
  lastEdit?: number;
  imageWarning?: string;
}

export function isDirty(tab: Tab): boolean {
  return tab.text !== tab.savedText;
}

export function isPlainText(tab: Pick<Tab, 'path'>): boolean {
  return tab.path.toLowerCase().endsWith('.txt');
}

/** The fields of a tab that a document read from disk sets, in the editor's line-feed form. */
export function documentFields(record: DocumentRecord) {
  const text = toEditorText(record.text);
  return {
    id: record.id,
    path: record.path,
    text,
    encoding: record.encoding,
    revision: record.revision,
    lineEnding: detectLineEnding(record.text),
  };
}
