// The preview module as a worker: parses a document's structure and highlights code blocks off
// the page's thread, so that neither can hold the window.
import { highlightedMarkup } from './markdown-renderer';
import { documentStructure, type DocumentStructure } from './structure';

// A long text comes as parts ({ structurePart }) before its last part ({ structure }).
export type WorkerRequest = { structure: string } | { structurePart: string } | { code: string; language: string };

interface WorkerScope {
  onmessage: ((event: MessageEvent<WorkerRequest>) => void) | null;
  postMessage(message: unknown): void;
}

export function isWorker(): boolean {
  return typeof document === 'undefined' && 'WorkerGlobalScope' in globalThis;
}

export type WorkerAnswer = { ready: true } | { structure: DocumentStructure } | { markup: string };

/** Answers requests in order; first says that it is loaded, so time spent loading is not counted. */
export function serveRequests(scope: WorkerScope): void {
  const answer = (message: WorkerAnswer) => scope.postMessage(message);
  let parts: string[] = [];
  scope.onmessage = ({ data }) => {
    if ('structurePart' in data) {
      parts.push(data.structurePart);
    } else if ('structure' in data) {
      const text = parts.length > 0 ? parts.join('') + data.structure : data.structure;
      parts = [];
      answer({ structure: documentStructure(text) });
    } else {
      answer({ markup: highlightedMarkup(data.code, data.language) });
    }
  };
  answer({ ready: true });
}
