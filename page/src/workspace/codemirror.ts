// The editor library as the surface's modules see it. Only types are imported here: the
// library's code runs on the surface's first use, not when these modules load.
import type { EditorView } from '@codemirror/view';

/** Both packages of the library, as the surface loads them. */
export type CodeMirror = typeof import('@codemirror/state') & typeof import('@codemirror/view');

/**
 * Measures the surface now rather than in the next frame; the library keeps this method out of
 * its typings, but a scroll offset can be set exactly only once the lines around it are measured.
 */
export const measureNow = (view: EditorView) => (view as unknown as { measure(): void }).measure();
