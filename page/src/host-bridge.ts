// The page's only road to the host. In the desktop shell every call goes through the bridge
// object that the shell puts into the page before any script runs; outside the shell (tests)
// the page global `__MD_TEST_IO__` stands in for the host.
//
// Wire of the shell's own operations used here (the shell checks them against the page's
// permission set):
//   set_window_title {label, value}        destroy_window {label}
//   listen_event {event, target, handler}  answers the subscription id (a number);
//                                          target is a window label, or null for any window
//   unlisten_event {event, eventId}
// A subscribed event reaches the callback registered for it as {event, id, payload}.

import type { OutgoingText } from './records';

/**
 * Gets, before the rest of an answer travels, a copy of it in which each large text of an
 * opened document holds only its beginning; the rest is fetched once the promise it may give
 * has settled.
 */
export type HeadListener = (head: unknown) => unknown;

/** The object the shell injects as `window.__HOST_BRIDGE__`. */
export interface HostBridge {
  /**
   * Settles with the command's JSON answer, or fails with the host's message as a string;
   * `onHead` is called at most once, before it settles.
   */
  callCommand(name: string, args: Record<string, unknown>, onHead?: HeadListener): Promise<unknown>;
  /** Keeps `callback` for the shell, which later calls it through the returned id. */
  registerCallback(callback: (event: HostEvent) => void): number;
  /** Label of the page's own window; "main" when the bridge names none. */
  readonly windowLabel?: string;
  /** Stands for `text` in arguments, sent from `parts`, the strings it was joined from. */
  textInParts?(text: string, parts: readonly string[]): unknown;
}

/** Stand-in for the host outside the shell: same contract as `callCommand`. */
export type TestIo = (name: string, args: Record<string, unknown>, onHead?: HeadListener) => unknown;

export interface HostEvent<Payload = unknown> {
  event: string;
  id: number;
  payload: Payload;
}

export interface WindowCloseEvent {
  /** Keeps the window open; without it the window is destroyed once the handler is done. */
  preventDefault(): void;
}

export interface Position {
  x: number;
  y: number;
}

/** A file drag over the window; `paths` with "enter" and "drop", `position` (physical pixels) but with "leave". */
export interface DragDropPayload {
  type: 'enter' | 'over' | 'drop' | 'leave';
  paths?: string[];
  position?: Position;
}

/** Ends a subscription (the page itself never does). */
export type Unlisten = () => Promise<void>;

/** The page's handle on its own window. */
export interface AppWindow {
  readonly label: string;
  setWindowTitle(title: string): Promise<void>;
  /** Closes the window without a further close request. */
  destroyWindow(): Promise<void>;
  /** Settles once the shell has confirmed the subscription. */
  onWindowCloseRequest(handler: (event: WindowCloseEvent) => unknown): Promise<Unlisten>;
  /** Settles once all four drag subscriptions are confirmed. */
  onWindowDragDrop(handler: (payload: DragDropPayload) => void): Promise<Unlisten>;
}

/** The page globals the bridge reads (`window.__HOST_BRIDGE__`, `window.__MD_TEST_IO__`). */
export interface BridgeScope {
  __HOST_BRIDGE__?: HostBridge;
  __MD_TEST_IO__?: TestIo;
}

export const missingHostMessage = '请在桌面应用中使用文件操作';

const defaultWindowLabel = 'main';

const dragEvents: ReadonlyArray<[string, DragDropPayload['type']]> = [
  ['window-drag-enter', 'enter'],
  ['window-drag-over', 'over'],
  ['window-drag-drop', 'drop'],
  ['window-drag-leave', 'leave'],
];

/**
 * Builds the bridge functions over `scope` (the page's global object). Whether the page runs in
 * the shell is decided here, once: the bridge object must exist when the script loads.
 */
export function createHostBridge(scope: BridgeScope) {
  const shell = scope.__HOST_BRIDGE__;
  const inShell = shell !== undefined && shell !== null;

  // Answers asked for before the page needed them, each given to the first identical call,
  // with the head that came for it while it is pending. The rest of a head waits for the page
  // to take the answer (and show the head), or to drop the early answers.
  interface EarlyAnswer {
    answer: Promise<unknown>;
    taken?: boolean;
    head?: unknown;
    listener?: HeadListener;
    release?: (shown?: unknown) => void;
  }
  const early = new Map<string, EarlyAnswer>();
  const earlyKey = (command: string, args: Record<string, unknown>) =>
    `${command}\n${JSON.stringify(args)}`;

  function callShell(command: string, args: Record<string, unknown>, onHead?: HeadListener): Promise<unknown> {
    return settle(() => shell!.callCommand(command, args, onHead));
  }

  function askEarly(command: string, args: Record<string, unknown>): Promise<unknown> {
    const entry: EarlyAnswer = { answer: Promise.resolve() };
    entry.answer = callShell(command, args, (head) => {
      entry.head = head;
      if (entry.taken) return entry.listener?.(head);
      return new Promise((resolve) => (entry.release = resolve));
    });
    // Never taken (the page asked otherwise): its failure is nobody's. A head is news only
    // while the answer is pending.
    const done = () => (entry.head = undefined);
    entry.answer.then(done, done);
    early.set(earlyKey(command, args), entry);
    return entry.answer;
  }

  /**
   * Asks for the start-up paths and their documents at once, while the page is still being
   * built; the page's own `startup_paths` and `read_documents` calls for them get these answers.
   */
  function askStartupEarly(): void {
    if (!inShell) return;
    void askEarly('startup_paths', {}).then(
      (paths) => {
        if (Array.isArray(paths) && paths.length > 0) void askEarly('read_documents', { paths });
      },
      () => undefined,
    );
  }

  function takeEarly(
    command: string,
    args: Record<string, unknown>,
    onHead?: HeadListener,
  ): Promise<unknown> | undefined {
    // Only these two are asked early (the arguments of a save can be a whole document).
    if (early.size === 0 || (command !== 'startup_paths' && command !== 'read_documents')) return;
    const key = earlyKey(command, args);
    const entry = early.get(key);
    if (entry === undefined) {
      // A second startup_paths call is past the start-up: early answers left now are stale.
      if (command === 'startup_paths') {
        for (const stale of early.values()) stale.release?.();
        early.clear();
      }
      return;
    }
    early.delete(key);
    entry.taken = true;
    entry.listener = onHead;
    if (entry.head !== undefined && onHead) entry.release?.(settle(() => onHead(entry.head)).catch(reportFailure));
    else entry.release?.();
    return entry.answer;
  }

  /** Sends a command; `onHead` gets the heads of large opened texts before the answer is in. */
  function callHost<T = unknown>(
    command: string,
    args: Record<string, unknown> = {},
    onHead?: HeadListener,
  ): Promise<T> {
    if (inShell) {
      const answer = takeEarly(command, args, onHead);
      return (answer ?? callShell(command, args, onHead)) as Promise<T>;
    }
    const io = scope.__MD_TEST_IO__;
    if (io !== undefined && io !== null) return settle(() => io(command, args, onHead)) as Promise<T>;
    return Promise.reject(missingHostMessage);
  }

  async function listen<Payload>(
    event: string,
    handler: (event: HostEvent<Payload>) => unknown,
    target: string | null,
  ): Promise<Unlisten> {
    if (!inShell) throw missingHostMessage;
    // A failing handler is reported like an uncaught error; it never reaches the shell.
    const callback = (delivered: HostEvent) =>
      void settle(() => handler(delivered as HostEvent<Payload>)).catch(reportFailure);
    const handlerId = shell.registerCallback(callback);
    const id = await callHost<number>('listen_event', { event, target, handler: handlerId });
    return () => callHost('unlisten_event', { event, eventId: id }).then(() => undefined);
  }

  /** Subscribes `handler` to the host event `name` from any window. */
  function listenHostEvent<Payload = unknown>(
    name: string,
    handler: (event: HostEvent<Payload>) => unknown,
  ): Promise<Unlisten> {
    return listen(name, handler, null);
  }

  const label = inShell && typeof shell.windowLabel === 'string' ? shell.windowLabel : defaultWindowLabel;

  const appWindow: AppWindow = {
    label,
    setWindowTitle: (title) =>
      callHost('set_window_title', { label, value: title }).then(() => undefined),
    destroyWindow: () => callHost('destroy_window', { label }).then(() => undefined),

    onWindowCloseRequest: (handler) =>
      listen(
        'window-close-requested',
        async () => {
          let prevented = false;
          // A handler that fails keeps the window open: closing could lose unsaved text.
          await handler({ preventDefault: () => (prevented = true) });
          if (!prevented) await appWindow.destroyWindow();
        },
        label,
      ),

    onWindowDragDrop: async (handler) => {
      const subscriptions = await Promise.all(
        dragEvents.map(([event, type]) =>
          listen<Partial<DragDropPayload> | null>(
            event,
            ({ payload }) => handler(dragPayload(type, payload)),
            label,
          ),
        ),
      );
      return () => Promise.all(subscriptions.map((unlisten) => unlisten())).then(() => undefined);
    },
  };

  let lastProvider = 0;
  /**
   * Registers `provide`, which the host calls when it needs a value from the page at once; the
   * id names it to the host. Outside the shell nobody calls it.
   */
  function registerProvider(provide: () => unknown): number {
    return inShell ? shell.registerCallback(provide as (event: HostEvent) => void) : ++lastProvider;
  }

  /** A text as an argument: a string, or what the bridge sends from the text's parts. */
  function textArgument(text: OutgoingText): unknown {
    if (typeof text === 'string') return text;
    return inShell && typeof shell.textInParts === 'function' ? shell.textInParts(text.text, text.parts) : text.text;
  }

  return { inShell, callHost, listenHostEvent, appWindow, askStartupEarly, registerProvider, textArgument };
}

// Turns a synchronous throw into a failed result, so every caller sees one shape.
function settle(call: () => unknown): Promise<unknown> {
  try {
    return Promise.resolve(call());
  } catch (failure) {
    return Promise.reject(failure);
  }
}

function reportFailure(failure: unknown): void {
  console.error(failure);
}

function dragPayload(
  type: DragDropPayload['type'],
  payload: Partial<DragDropPayload> | null,
): DragDropPayload {
  const result: DragDropPayload = { type };
  if ((type === 'enter' || type === 'drop') && payload?.paths) result.paths = payload.paths;
  if (type !== 'leave' && payload?.position) result.position = payload.position;
  return result;
}

const pageBridge = createHostBridge(globalThis as BridgeScope);
// The page's first request: the host reads the documents while the page is built.
pageBridge.askStartupEarly();

/** True when the shell's bridge object existed as the script loaded; fixed from then on. */
export const inShell = pageBridge.inShell;
/** Sends a command to the host: its JSON answer, or the host's message as a plain string. */
export const callHost = pageBridge.callHost;
/** Listens for a host event from any window; gives the function that would end it. */
export const listenHostEvent = pageBridge.listenHostEvent;
/** Registers a function the host calls for a value it needs at once; gives its id. */
export const registerProvider = pageBridge.registerProvider;
/** A text as an argument of `callHost`: from its parts, when it has them, in the shell. */
export const textArgument = pageBridge.textArgument;
/** The page's own window; used only in the shell. */
export const appWindow = pageBridge.appWindow;
