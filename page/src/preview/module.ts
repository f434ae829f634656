import { state } from '../page-state';

export type PreviewModule = typeof import('../preview');

/** The preview module: loaded by the first caller, shared by all, never retried after a failure. */
export function loadPreviewModule(): Promise<PreviewModule> {
  state.previewModule ??= import('../preview');
  return state.previewModule as Promise<PreviewModule>;
}
