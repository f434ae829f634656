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
  /** How many times `text` was set. */
  edits: number;
  /** `edits` when `savedText` was taken from `text`; undefined while not known to be. */
  savedAt?: number;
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

// A text compared with an equal one is read whole (the engine's compiled comparison does so
// even with the same string, after joining one kept in parts): tens of milliseconds on each of
// the redraws that follow a save of a large text. A text unchanged since it was saved is clean
// unread.
export function isDirty(tab: Tab): boolean {
  if (tab.savedAt !== undefined && tab.savedAt === tab.edits) return false;
  return tab.text !== tab.savedText;
}

/** Records that the tab's file holds `text`, its text as of its `edits`-th change. */
export function markSaved(tab: Tab, text: string, edits: number): void {
  tab.savedText = text;
  tab.savedAt = edits;
}

/** Puts the text the tab's file holds, read again, into the tab. */
export function takeFileText(tab: Tab, record: DocumentRecord): void {
  Object.assign(tab, documentFields(record));
  tab.edits += 1;
  markSaved(tab, tab.text, tab.edits);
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
