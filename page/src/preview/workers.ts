// The page's side of the preview module's workers. Each is the preview module's own file run
// as a module worker, so it loads from the page's origin like the module itself.
import DOMPurify from 'dompurify';
import { documentStructure, type DocumentStructure } from './structure';
import type { WorkerAnswer, WorkerRequest } from './worker-side';

// A highlight that has not answered by then (counted from when the worker was loaded and
// started on it) is dropped with its worker: the block stays plain.
const HIGHLIGHT_BUDGET_MS = 1000;

function startWorker(name: string): Worker {
  return new Worker(new URL(import.meta.url), { type: 'module', name });
}

function post(worker: Worker, request: WorkerRequest): void {
  worker.postMessage(request);
}

let structureWorker: Worker | null = null;
let structureFailed = false;
let lastStructure: { text: string; answer: Promise<DocumentStructure> } | null = null;
const structureWaiting: ((structure: DocumentStructure | null) => void)[] = [];

/**
 * The structure of `text`, parsed in a worker; on this thread when no worker can run. The last
 * answer is kept, as the read view and the outline ask about the same text. The text goes to
 * the worker `part` characters per task: copying tens of megabytes at once held the page.
 */
export function readStructure(text: string, part = 1024 * 1024): Promise<DocumentStructure> {
  if (lastStructure?.text === text) return lastStructure.answer;
  const answer = parseInWorker(text, part).then((structure) => structure ?? documentStructure(text));
  lastStructure = { text, answer };
  return answer;
}

function parseInWorker(text: string, part: number): Promise<DocumentStructure | null> {
  if (structureFailed) return Promise.resolve(null);
  if (!structureWorker) {
    try {
      structureWorker = startWorker('structure');
    } catch {
      structureFailed = true;
      return Promise.resolve(null);
    }
    structureWorker.onmessage = ({ data }: MessageEvent<WorkerAnswer>) => {
      if (!('structure' in data)) return;
      structureWaiting.shift()?.(data.structure);
      // Its heap holds the parse of a whole document: it goes with the worker.
      if (structureWaiting.length === 0) {
        structureWorker?.terminate();
        structureWorker = null;
      }
    };
    structureWorker.onerror = () => {
      structureFailed = true;
      structureWorker = null;
      for (const resolve of structureWaiting.splice(0)) resolve(null);
    };
  }
  const worker = structureWorker;
  return new Promise((resolve) => {
    structureWaiting.push(resolve);
    sendText(worker, text, part);
  });
}

// One text at a time: the worker joins the parts it gets in order.
let sending: Promise<void> = Promise.resolve();

function sendText(worker: Worker, text: string, part: number): void {
  const last = Math.max(0, Math.ceil(text.length / part) - 1) * part;
  sending = sending.then(async () => {
    for (let at = 0; at < last; at += part) {
      if (structureWorker !== worker) return;
      post(worker, { structurePart: text.slice(at, at + part) });
      await new Promise((resolve) => setTimeout(resolve, 0));
    }
    if (structureWorker === worker) post(worker, { structure: text.slice(last) });
  });
}

let highlighter: { worker: Worker; ready: boolean } | null = null;
let highlighterFailed = false;
const highlightQueue: HTMLElement[] = [];
let highlighting: { element: HTMLElement; timer: ReturnType<typeof setTimeout> | null } | null = null;

/**
 * Colours the plain code blocks marked with their language (from `markedBlocks`), one after
 * another, once they are in the page.
 */
export function highlightBlocks(blocks: Iterable<HTMLElement>): void {
  highlightQueue.push(...blocks);
  if (!highlighting) highlightNext();
}

export function markedBlocks(root: ParentNode): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>('code[data-highlight]')];
}

function highlightNext(): void {
  let element: HTMLElement | undefined;
  while ((element = highlightQueue.shift()) && !element.isConnected);
  if (!element) {
    idleHighlighter();
    return;
  }
  if (idleTimer !== null) clearTimeout(idleTimer);
  idleTimer = null;
  const running = highlighterFailed ? null : (highlighter ?? startHighlighter());
  if (!running) {
    finish(element, null);
    highlightNext();
    return;
  }
  highlighting = { element, timer: running.ready ? startBudget(running) : null };
  post(running.worker, { code: element.textContent ?? '', language: element.dataset.highlight ?? '' });
}

// A highlighter left idle this long goes, and its heap with it; the next block starts another.
const HIGHLIGHTER_IDLE_MS = 3000;
let idleTimer: ReturnType<typeof setTimeout> | null = null;

function idleHighlighter(): void {
  if (idleTimer !== null) clearTimeout(idleTimer);
  idleTimer = setTimeout(() => {
    idleTimer = null;
    if (highlighting || highlightQueue.length > 0) return;
    highlighter?.worker.terminate();
    highlighter = null;
  }, HIGHLIGHTER_IDLE_MS);
}

function startBudget(running: NonNullable<typeof highlighter>): ReturnType<typeof setTimeout> {
  return setTimeout(() => {
    running.worker.terminate();
    if (highlighter === running) highlighter = null;
    done(null);
  }, HIGHLIGHT_BUDGET_MS);
}

function startHighlighter(): typeof highlighter {
  try {
    const running = { worker: startWorker('highlight'), ready: false };
    running.worker.onmessage = ({ data }: MessageEvent<WorkerAnswer>) => {
      if (highlighter !== running) return;
      if ('markup' in data) {
        done(data.markup);
      } else if ('ready' in data) {
        running.ready = true;
        if (highlighting) highlighting.timer = startBudget(running);
      }
    };
    running.worker.onerror = () => {
      if (highlighter !== running) return;
      highlighterFailed = true;
      highlighter = null;
      done(null);
    };
    highlighter = running;
    return running;
  } catch {
    highlighterFailed = true;
    return null;
  }
}

function done(markup: string | null): void {
  if (!highlighting) return;
  if (highlighting.timer !== null) clearTimeout(highlighting.timer);
  finish(highlighting.element, markup);
  highlighting = null;
  highlightNext();
}

/** Puts the colours in (sanitised like all of the view's markup), or leaves the block plain. */
function finish(element: HTMLElement, markup: string | null): void {
  if (markup !== null && element.isConnected) {
    element.innerHTML = DOMPurify.sanitize(markup, { USE_PROFILES: { html: true } });
  }
  element.removeAttribute('data-highlight');
}
