// A scripted stand-in for the desktop host: every command the page sends lands here, is logged,
// and is answered by the handler the test set for it (a value, a promise, or a thrown message).

export function deferred() {
  let resolve;
  let reject;
  const promise = new Promise((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

export class FakeHost {
  constructor() {
    this.calls = [];
    this.subscriptions = [];
    this.handlers = {
      load_recovery: () => [],
      startup_paths: () => [],
      save_recovery: () => null,
      close_document: () => null,
      check_document: () => false,
      set_window_title: () => null,
      destroy_window: () => null,
      open_default_apps: () => null,
      listen_event: (args) => {
        const id = this.subscriptions.length + 1;
        this.subscriptions.push({ ...args, id });
        return id;
      },
    };
  }

  /** Sets the answer of a command: a function of its arguments, or a fixed value. */
  on(name, answer) {
    this.handlers[name] = typeof answer === 'function' ? answer : () => answer;
  }

  /** The arguments of every call of one command, in order. */
  sent(name) {
    return this.calls.filter((call) => call.name === name).map((call) => call.args);
  }

  names() {
    return this.calls.map((call) => call.name);
  }

  async handle(name, args) {
    this.calls.push({ name, args });
    const handler = this.handlers[name];
    try {
      if (!handler) throw `unknown command ${name}`;
      return { ok: (await handler(args)) ?? null };
    } catch (failure) {
      return { fail: typeof failure === 'string' ? failure : String(failure?.message ?? failure) };
    }
  }
}
