// Drives the real executable for the end-to-end tests: starts it in test-data mode with a
// debug port, attaches WebKitWebDriver to that port and talks W3C WebDriver over node's fetch.
// Every wait is bounded, every port is free when taken, and every process started here is
// killed when the test ends.
import { spawn, spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { setTimeout as sleep } from 'node:timers/promises';

export const binary = process.env.PENVALE_BINARY;
export const testRoot = '/tmp/Workspace/任务临时区/';

export async function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

export async function waitFor(what, probe, { timeout = 15000, interval = 100 } = {}) {
  const deadline = Date.now() + timeout;
  let last;
  while (Date.now() < deadline) {
    try {
      last = await probe();
      if (last) return last;
    } catch (error) {
      last = error;
    }
    await sleep(interval);
  }
  throw new Error(`timed out waiting for ${what} (last: ${last})`);
}

// One test's world: its own test-data directory and its own single-instance folder.
export class World {
  constructor() {
    mkdirSync(testRoot, { recursive: true });
    this.dataDir = mkdtempSync(testRoot + 'e2e-');
    this.runtimeDir = mkdtempSync('/tmp/penvale-e2e-run-');
    this.processes = [];
  }

  env(extra = {}) {
    return {
      ...process.env,
      XDG_RUNTIME_DIR: this.runtimeDir,
      GSETTINGS_BACKEND: 'memory',
      NO_AT_BRIDGE: '1',
      ...extra,
    };
  }

  // Starts the program; `exited` settles with {code, signal}, `stderr()` gives its error output.
  launch(args, env = this.env()) {
    const child = spawn(binary, args, { env, stdio: ['ignore', 'ignore', 'pipe'] });
    let stderr = '';
    child.stderr.setEncoding('utf8').on('data', (chunk) => (stderr += chunk));
    const exited = new Promise((resolve) =>
      child.on('exit', (code, signal) => resolve({ code, signal })),
    );
    this.processes.push(child);
    return { child, exited, stderr: () => stderr };
  }

  // The program with a debug port, and a WebDriver session on its window.
  async open(extraArgs = []) {
    const debugPort = await freePort();
    const app = this.launch(['--test-data-dir', this.dataDir, ...extraArgs], this.env({
      PENVALE_TEST_DEBUG_PORT: String(debugPort),
    }));
    const driverPort = await freePort();
    const driver = spawn('WebKitWebDriver', [`--port=${driverPort}`, `--target=127.0.0.1:${debugPort}`], {
      env: this.env(),
      stdio: 'ignore',
    });
    this.processes.push(driver);
    const session = new Session(`http://127.0.0.1:${driverPort}`);
    await waitFor('a WebDriver session', async () => {
      if (app.child.exitCode !== null) throw new Error(`the program ended: ${app.stderr()}`);
      return session.start();
    }, { timeout: 45000, interval: 250 });
    await waitFor('the page and its bridge', () =>
      session.execute('return document.readyState === "complete" && !!window.__HOST_BRIDGE__'),
    );
    return { app, session };
  }

  async close() {
    for (const child of this.processes) {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
    }
    // WebKit's helper processes may still be writing into the data folder as they die, and the
    // removal gives up on a folder that something was written into meanwhile: it is tried again.
    const gone = { recursive: true, force: true, maxRetries: 10, retryDelay: 100 };
    for (let attempt = 1; ; attempt += 1) {
      try {
        rmSync(this.dataDir, gone);
        rmSync(this.runtimeDir, gone);
        return;
      } catch (error) {
        if (error.code !== 'ENOTEMPTY' || attempt === 10) throw error;
        await sleep(200);
      }
    }
  }
}

export class Session {
  constructor(base) {
    this.base = base;
    this.id = null;
  }

  async request(method, path, body) {
    const response = await fetch(this.base + path, {
      method,
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(20000),
    });
    const answer = await response.json();
    if (!response.ok) throw new Error(`${method} ${path}: ${JSON.stringify(answer.value)}`);
    return answer.value;
  }

  async start() {
    const value = await this.request('POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': {} } },
    });
    this.id = value.sessionId;
    return true;
  }

  execute(script, args = []) {
    return this.request('POST', `/session/${this.id}/execute/sync`, { script, args });
  }

  // Runs `body` (an async function's source taking `bridge`) in the page and gives its result.
  async page(body, ...args) {
    const script = `const done = arguments[arguments.length - 1];
      (${body})(window.__HOST_BRIDGE__, ...Array.from(arguments).slice(0, -1))
        .then((value) => done({ value }), (error) => done({ error, type: typeof error }));`;
    return this.request('POST', `/session/${this.id}/execute/async`, { script, args });
  }

  // One command through the bridge: {value} or {error, type}.
  call(name, args) {
    return this.page('(bridge, name, args) => bridge.callCommand(name, args)', name, args);
  }
}

// Window names on the display, through xdotool.
export function windowNames() {
  const found = spawnSync('xdotool', ['search', '--onlyvisible', '--name', 'Penvale'], {
    encoding: 'utf8',
  });
  return found.stdout
    .split('\n')
    .filter(Boolean)
    .map((id) => spawnSync('xdotool', ['getwindowname', id], { encoding: 'utf8' }).stdout.trim());
}

// The visible, named windows of process `pid` (GTK names an untitled dialog after the program).
export function windowsOf(pid) {
  const found = spawnSync('xdotool', ['search', '--onlyvisible', '--pid', String(pid), '--name', ''], {
    encoding: 'utf8',
  });
  return found.stdout
    .split('\n')
    .filter(Boolean)
    .filter((id) => spawnSync('xdotool', ['getwindowname', id], { encoding: 'utf8' }).stdout.trim());
}

// Answers the file dialog that `open` makes appear: types `path` into its location field and
// confirms, confirms what it holds (a save dialog's suggested name) when `path` is undefined,
// or cancels it when `path` is null. xdotool types ASCII reliably only.
export async function answerDialog(pid, open, path) {
  const before = new Set(windowsOf(pid));
  const answer = open();
  const dialog = await waitFor('the dialog', () => windowsOf(pid).find((id) => !before.has(id)));
  spawnSync('xdotool', ['windowfocus', '--sync', dialog]);
  if (path === null) {
    spawnSync('xdotool', ['key', '--clearmodifiers', 'Escape']);
  } else {
    if (path !== undefined) {
      // The open dialog shows its location field on ctrl+l; the save dialog's name field has
      // the focus already, holding the suggested name.
      spawnSync('xdotool', ['key', '--clearmodifiers', 'ctrl+l']);
      spawnSync('xdotool', ['key', '--clearmodifiers', 'ctrl+a']);
      spawnSync('xdotool', ['type', '--delay', '5', path]);
    }
    // The first Return may only take the location field's completion.
    await waitFor('the dialog to close', () => {
      if (!windowsOf(pid).includes(dialog)) return true;
      spawnSync('xdotool', ['key', '--clearmodifiers', 'Return']);
      return false;
    }, { interval: 400 });
  }
  return answer;
}

// Drags `uris` from another program's window onto the screen point `to` with the mouse.
export async function dragFiles(uris, to) {
  const source = spawn(process.env.PENVALE_DRAG_SOURCE, ['1300', '100', ...uris], {
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  try {
    let output = '';
    source.stdout.setEncoding('utf8').on('data', (chunk) => (output += chunk));
    await waitFor('the drag source', () => output.includes('ready'));
    const xdotool = (...args) => spawnSync('xdotool', args.map(String));
    xdotool('mousemove', '--sync', 1380, 180);
    xdotool('mousedown', 1);
    const steps = 12;
    for (let step = 1; step <= steps; step += 1) {
      const x = Math.round(1380 + ((to.x - 1380) * step) / steps);
      const y = Math.round(180 + ((to.y - 180) * step) / steps);
      xdotool('mousemove', x, y);
      await sleep(60);
    }
    await sleep(300);
    xdotool('mouseup', 1);
    await sleep(300);
  } finally {
    source.kill('SIGKILL');
  }
}

/** Where the page's top-left corner is on the screen: the top-left of its X `window`. */
export function pageOrigin(window) {
  const geometry = spawnSync('xdotool', ['getwindowgeometry', '--shell', String(window)], { encoding: 'utf8' }).stdout;
  const found = Object.fromEntries(geometry.split('\n').filter(Boolean).map((line) => line.split('=')));
  return { x: Number(found.X), y: Number(found.Y) };
}

/** Moves the real mouse to a point of the page in `window`, in the page's pixels; gives xdotool's run. */
export function movePointer(window, x, y) {
  const origin = pageOrigin(window);
  const to = [origin.x + Math.round(x), origin.y + Math.round(y)].map(String);
  return spawnSync('xdotool', ['mousemove', '--sync', ...to], { encoding: 'utf8' });
}

// The shared tools lie beside the repository.
const imeSession =
  process.env.PENVALE_IME_SESSION ?? join(dirname(fileURLToPath(import.meta.url)), '../../../shared/tools/ime-session');

/**
 * Starts an X server of its own with ibus and the pinyin engine (`style` "1" shows the letters
 * composed) and points this process's environment, and so the programs it starts, at it. Gives
 * the function that stops it and gives the environment back.
 */
export function startImeSession(style = '') {
  const started = spawnSync(imeSession, ['start'], {
    encoding: 'utf8',
    env: { ...process.env, IME_DISPLAY_STYLE: style },
    timeout: 60000,
  });
  if (started.status !== 0) throw new Error(`ime-session at ${imeSession}: ${started.error ?? started.stderr}`);
  const env = Object.fromEntries([...started.stdout.matchAll(/(\w+)=(?:'([^']*)'|(\S+))/g)].map((m) => [m[1], m[2] ?? m[3]]));
  const savedEnv = { ...process.env };
  Object.assign(process.env, env);
  return () => {
    for (const key of Object.keys(process.env)) if (!(key in savedEnv)) delete process.env[key];
    Object.assign(process.env, savedEnv);
    spawnSync(imeSession, ['stop', env.IME_SESSION_DIR]);
  };
}
