import { callHost, textArgument } from './host-bridge';
import { state } from './page-state';
import { TabStore } from './tab-store';

const RECOVERY_DELAY = 500;

/** What the page shows of the store; the workspace subscribes once, at load. */
export interface StoreWatcher {
  /** Runs after every change of the store. */
  changed(): void;
  /** Runs when a drafts write scheduled after a change fails. */
  recoveryFailed(failure: unknown): void;
}

const watchers: StoreWatcher[] = [];

export function watchStore(watcher: StoreWatcher): void {
  watchers.push(watcher);
}

/** Announces the change, and writes the drafts 500 ms after the last change. */
export function onStoreChanged(): void {
  for (const watcher of watchers) watcher.changed();
  if (state.initializing) return;
  if (state.recoveryTimer !== null) clearTimeout(state.recoveryTimer);
  state.recoveryTimer = setTimeout(() => {
    state.recoveryTimer = null;
    store.persistRecovery().catch((failure) => {
      for (const watcher of watchers) watcher.recoveryFailed(failure);
    });
  }, RECOVERY_DELAY);
}

/** The page's one tab store. */
export const store = new TabStore(
  {
    save: (args) => callHost('save_document', { ...args, text: textArgument(args.text) }),
    recovery: (drafts) =>
      callHost('save_recovery', {
        drafts: drafts.map((draft) => ({
          ...draft,
          text: textArgument(draft.text),
          saved_text: textArgument(draft.saved_text),
        })),
      }),
    close: (id) => callHost('close_document', { id }),
  },
  onStoreChanged,
);
