import type { Preferences } from './preferences';

/** Values the page's parts share for the whole run, each set and read on the page's one thread. */
export const state = {
  /** Start-up has not finished: no recovery write is scheduled and the disk watcher rests. */
  initializing: true,
  /** Number of the latest render; a slower render of an earlier one is dropped. */
  renderGeneration: 0,
  /** The render that showed the head of a document still loading (see `headOnView`). */
  headGeneration: -1,
  /** The pending recovery write, 500 ms after the last change of the store. */
  recoveryTimer: null as ReturnType<typeof setTimeout> | null,
  checkingDisk: false,
  closing: false,
  convertingPaste: false,
  previewModule: null as Promise<unknown> | null,
  clipboardModule: null as Promise<unknown> | null,
  /** The transient status text. */
  statusMessage: '',
  preferences: null as unknown as Preferences,
};

/** The view shows the head of a document still loading: no tab's text, status or offsets. */
export function headOnView(): boolean {
  return state.headGeneration === state.renderGeneration;
}
