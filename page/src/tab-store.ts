import { toHostText, type LineEnding } from './line-endings';
import { pathKey } from './path-key';
import {
  failureText,
  outgoingText,
  type DocumentRecord,
  type Draft,
  type JoinedText,
  type OutgoingText,
} from './records';
import { documentFields, isDirty, markSaved, type Tab } from './tab';

export interface SaveArgs {
  id: string;
  text: OutgoingText;
  expected: string;
  saveAs: boolean;
}

/** The store's three host operations, each giving the host's answer unchanged. */
export interface StoreIo {
  save(args: SaveArgs): Promise<unknown>;
  recovery(drafts: OutgoingDraft[]): Promise<unknown>;
  close(id: string): Promise<unknown>;
}

/** A draft as it is sent: its texts may come with their parts. */
export type OutgoingDraft = Omit<Draft, 'text' | 'saved_text'> & { text: OutgoingText; saved_text: OutgoingText };

export type SaveChoice = 'cancel' | 'discard' | 'save';
export type AskSave = (tab: Tab) => Promise<SaveChoice>;

export const CONFLICT_REFUSED = '磁盘文件已变化，请重新读取或另存为';
export const RECOVERY_BLOCKED = '原恢复记录不可读，已暂停覆盖恢复文件';

const AUTO_SAVE_DELAY = 3000;
const AUTO_SAVE_CAP = 15000;

/** The open documents, in tab-strip order, with the save protocol and the drafts writer. */
export class TabStore {
  readonly io: StoreIo;
  readonly changed: () => void;
  tabs: Tab[] = [];
  activeId: string | null = null;
  seq = 0;
  recoveryChain: Promise<unknown> = Promise.resolve();
  recoveryBlocked = false;

  constructor(io: StoreIo, changed: () => void = () => {}) {
    this.io = io;
    this.changed = changed;
  }

  get active(): Tab | null {
    return this.tabs.find((tab) => tab.id === this.activeId) ?? null;
  }

  make(overrides: Partial<Tab> = {}): Tab {
    this.seq += 1;
    const tab: Tab = {
      id: `draft-${Date.now()}-${this.seq}`,
      path: '',
      text: '',
      savedText: '',
      revision: '',
      encoding: 'UTF-8',
      lineEnding: '\n',
      mode: 'edit',
      editScroll: 0,
      readScroll: 0,
      selectionStart: 0,
      selectionEnd: 0,
      firstDirty: 0,
      conflict: false,
      error: '',
      saving: null,
      timer: null,
      edits: 0,
      ...overrides,
    };
    this.tabs.push(tab);
    this.activeId = tab.id;
    this.changed();
    return tab;
  }

  addDocument(record: DocumentRecord): Tab {
    const key = pathKey(record.path);
    const open = this.tabs.find((tab) => tab.id === record.id || pathKey(tab.path) === key);
    if (open) {
      this.activeId = open.id;
      this.changed();
      return open;
    }
    const fields = documentFields(record);
    return this.make({ ...fields, savedText: fields.text, savedAt: 0, mode: 'read' });
  }

  /** `joined`: the text with its parts, when known. */
  update(tab: Tab, text: string, joined: JoinedText | null = null): void {
    tab.text = text;
    tab.edits += 1;
    tab.joinedText = joined;
    tab.error = '';
    if (tab.firstDirty === 0 && isDirty(tab)) tab.firstDirty = Date.now();
    this.cancelAutoSave(tab);
    if (tab.path && !tab.conflict && isDirty(tab)) {
      const sinceFirst = Date.now() - tab.firstDirty;
      const delay = Math.max(0, Math.min(AUTO_SAVE_DELAY, AUTO_SAVE_CAP - sinceFirst));
      tab.timer = setTimeout(() => {
        tab.timer = null;
        void this.save(tab);
      }, delay);
    }
    this.changed();
  }

  async save(tab: Tab, saveAs = false): Promise<boolean> {
    if (!this.tabs.includes(tab)) return false;
    this.cancelAutoSave(tab);
    if (tab.saving) {
      await tab.saving;
      return this.save(tab, saveAs);
    }
    if (tab.conflict && !saveAs) {
      tab.error = CONFLICT_REFUSED;
      this.changed();
      return false;
    }
    if (tab.path && !isDirty(tab) && !saveAs) return true;

    const snapshot = tab.text;
    const edits = tab.edits;
    const operation = this.sendSave(tab, snapshot, edits, outgoingText(snapshot, tab.joinedText), saveAs);
    tab.saving = operation;
    this.changed();
    const saved = await operation;
    tab.saving = null;
    this.changed();
    // Edits typed while the snapshot was written keep the tab dirty; save them later.
    if (saved && isDirty(tab)) this.update(tab, tab.text, tab.joinedText);
    return saved;
  }

  private async sendSave(
    tab: Tab,
    snapshot: string,
    edits: number,
    sent: OutgoingText,
    saveAs: boolean,
  ): Promise<boolean> {
    let saved = false;
    try {
      const record = (await this.io.save({
        id: tab.id,
        text: hostText(snapshot, sent, tab.lineEnding),
        expected: tab.revision,
        saveAs,
      })) as DocumentRecord | null;
      if (record) {
        tab.path = record.path;
        tab.revision = record.revision;
        tab.encoding = record.encoding;
        markSaved(tab, snapshot, edits);
        tab.joinedSavedText = typeof sent === 'string' ? null : sent;
        tab.error = '';
        tab.conflict = false;
        tab.firstDirty = 0;
        saved = true;
      }
    } catch (failure) {
      tab.error = failureText(failure);
      // Only a successful save or a reload ends a conflict; a failed save as must not, or the
      // next edit would auto-save over the file that changed on disk.
      if (tab.error.includes('CONFLICT')) tab.conflict = true;
    }
    this.changed();
    return saved;
  }

  snapshots(): OutgoingDraft[] {
    return this.tabs.filter(isDirty).map((tab) => ({
      id: tab.id,
      path: tab.path,
      text: outgoingText(tab.text, tab.joinedText),
      saved_text: outgoingText(tab.savedText, tab.joinedSavedText),
      revision: tab.revision,
      mode: tab.mode,
    }));
  }

  persistRecovery(): Promise<unknown> {
    if (this.recoveryBlocked) return Promise.reject(new Error(RECOVERY_BLOCKED));
    const drafts = this.snapshots();
    const chain = this.recoveryChain.catch(() => undefined).then(() => this.io.recovery(drafts));
    this.recoveryChain = chain;
    return chain;
  }

  async remove(tab: Tab, ask: AskSave): Promise<boolean> {
    this.cancelAutoSave(tab);
    while (tab.saving) await tab.saving;
    // A save that finished meanwhile may have armed the auto-save again.
    this.cancelAutoSave(tab);
    if (isDirty(tab)) {
      const choice = await ask(tab);
      if (choice === 'save') {
        if (!(await this.save(tab)) || isDirty(tab)) return false;
      } else if (choice !== 'discard') {
        this.update(tab, tab.text, tab.joinedText);
        return false;
      }
    }
    const index = this.tabs.indexOf(tab);
    if (index < 0) return false;
    this.tabs.splice(index, 1);
    if (this.activeId === tab.id) {
      this.activeId = (this.tabs[index] ?? this.tabs[this.tabs.length - 1])?.id ?? null;
    }
    await this.io.close(tab.id);
    if (!this.recoveryBlocked) await this.persistRecovery();
    this.changed();
    return true;
  }

  private cancelAutoSave(tab: Tab): void {
    if (tab.timer !== null) clearTimeout(tab.timer);
    tab.timer = null;
  }
}

// The text as the document's file holds it. A joined text with line feeds only goes as it is,
// its parts looked through for carriage returns rather than the text itself (which reading
// would copy whole).
function hostText(snapshot: string, sent: OutgoingText, ending: LineEnding): OutgoingText {
  if (typeof sent !== 'string' && ending === '\n' && !sent.parts.some((part) => part.includes('\r'))) return sent;
  return toHostText(snapshot, ending);
}
