// The editor library's code, run on its first use rather than when the page loads.
import type { AnnotationType } from '@codemirror/state';
import type { CodeMirror } from './codemirror';

declare function require(name: '@codemirror/state'): typeof import('@codemirror/state');
declare function require(name: '@codemirror/view'): typeof import('@codemirror/view');

// CodeMirror's code is run on the surface's first use (or when the page is idle after start-up),
// not while the page starts: a document opened in read mode paints without waiting for it.
let codeMirror: CodeMirror | null = null;
// Marks what the page itself dispatches: its changes are no input of the user's.
export let pageWrite: AnnotationType<true>;

export function cm(): CodeMirror {
  if (codeMirror) return codeMirror;
  codeMirror = { ...require('@codemirror/state'), ...require('@codemirror/view') };
  pageWrite = codeMirror.Annotation.define<true>();
  return codeMirror;
}
