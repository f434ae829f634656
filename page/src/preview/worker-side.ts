// The preview module as a worker: parses a document's structure and highlights code blocks off
// the page's thread, so that neither can hold the window.
import { highlightedMarkup } from './markdown-renderer';
import { documentStructure, type DocumentStructure } from './structure';

export type WorkerRequest = { structure: string } | { code: string; language: string };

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
  scope.onmessage = ({ data }) => {
    if ('structure' in data) answer({ structure: documentStructure(data.structure) });
    else answer({ markup: highlightedMarkup(data.code, data.language) });
  };
  answer({ ready: true });
}
