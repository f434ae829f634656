// Starts chromium once per test file and opens the page against a FakeHost.
import { readFile } from 'node:fs/promises';
import { join, extname } from 'node:path';
import { chromium } from 'playwright-core';
import { FakeHost } from './fake-host.mjs';
import { pageBundle } from './page-bundle.mjs';

const ORIGIN = 'http://penvale.test';
const CLOCK_START = Date.UTC(2026, 0, 5, 9, 0, 0);
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' };

export async function launchBrowser() {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
    // playwright gives every launch a fresh temporary profile of its own.
  });
}

/**
 * Opens the page with a fresh storage. Options: `shell` (the page sees the shell's bridge object
 * instead of the test hook), `clock` (fake timers, installed before the page loads), `storage`
 * (local storage entries), `setup` (called with the host before the page loads).
 */
export async function openPage(browser, options = {}) {
  const dir = await pageBundle();
  const context = await browser.newContext({ viewport: { width: 1180, height: 780 } });
  openContexts.push(context);
  const page = await context.newPage();
  const host = new FakeHost();
  options.setup?.(host);
  const errors = [];
  page.on('pageerror', (error) => errors.push(error));
  await page.exposeFunction('__hostCall', (name, args) => host.handle(name, args));
  await page.addInitScript(
    ({ shell, storage }) => {
      for (const [key, value] of Object.entries(storage)) localStorage.setItem(key, value);
      // Head listeners of the calls so far, for `deliverHead`.
      window.__headListeners = [];
      const call = async (name, args, onHead) => {
        if (onHead) window.__headListeners.push([name, onHead]);
        const answer = await window.__hostCall(name, JSON.parse(JSON.stringify(args ?? {})));
        if ('fail' in answer) throw answer.fail;
        return answer.ok;
      };
      if (shell) {
        const callbacks = new Map();
        window.__HOST_BRIDGE__ = {
          windowLabel: 'main',
          callCommand: call,
          registerCallback(callback) {
            callbacks.set(callbacks.size + 1, callback);
            return callbacks.size;
          },
        };
        window.__deliverHostEvent = (handler, message) => callbacks.get(handler)?.(message);
      } else {
        window.__MD_TEST_IO__ = call;
      }
      window.addEventListener('unhandledrejection', (event) => {
        window.__unhandled = (window.__unhandled ?? []).concat(String(event.reason));
      });
    },
    { shell: !!options.shell, storage: options.storage ?? {} },
  );
  if (options.clock) {
    // Time stands still until a test moves it.
    await page.clock.install({ time: CLOCK_START });
    await page.clock.pauseAt(CLOCK_START + 1000);
  }
  await page.route(`${ORIGIN}/**`, async (route) => {
    let path = new URL(route.request().url()).pathname;
    if (path === '/') path = '/index.html';
    try {
      const body = await readFile(join(dir, path));
      await route.fulfill({ body, contentType: TYPES[extname(path)] ?? 'application/octet-stream' });
    } catch {
      await route.fulfill({ status: 404, body: '' });
    }
  });
  await page.goto(`${ORIGIN}/`);
  return { page, host, context, errors };
}

const openContexts = [];

/** Closes the pages opened so far; run after each test. */
export async function closePages() {
  await Promise.all(openContexts.splice(0).map((context) => context.close()));
}

/** Delivers a host event to every subscription of that name, as the shell does. */
export async function emitHostEvent(page, host, event, payload) {
  for (const subscription of host.subscriptions.filter((s) => s.event === event)) {
    await page.evaluate(
      ([handler, message]) => window.__deliverHostEvent(handler, message),
      [subscription.handler, { event, id: subscription.id, payload }],
    );
  }
}

/**
 * Waits, with real time, until the check gives a truthy value; gives that value. The ceiling is
 * generous because CI runs these beside the crash suite, which keeps every processor busy.
 */
export async function until(check, what = 'condition', timeout = 15000) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
}

/**
 * Gives the page the head of an answer still pending, as the shell does for large opened texts:
 * to the head listener of the `nth` call of `name`.
 */
export function deliverHead(page, name, head, nth = 0) {
  return page.evaluate(
    ([name, head, nth]) => window.__headListeners.filter(([called]) => called === name)[nth][1](head),
    [name, head, nth],
  );
}

/** Lets the page's pending promise work run (host answers travel through real events). */
export async function settle(page) {
  for (let i = 0; i < 5; i++) await page.evaluate(() => new Promise((r) => queueMicrotask(r)));
  await new Promise((resolve) => setTimeout(resolve, 20));
}

/** Text of an element of the page. */
export function text(page, selector) {
  return page.locator(selector).first().textContent();
}

/** Replaces the active tab's text, as the editor tools do through the store. */
export function edit(page, value) {
  return page.evaluate((v) => {
    const { store } = window.__penvale;
    store.update(store.active, v);
  }, value);
}

/** A few fields of every tab, for assertions. */
export function tabs(page) {
  return page.evaluate(() =>
    window.__penvale.store.tabs.map((t) => ({
      id: t.id,
      path: t.path,
      text: t.text,
      savedText: t.savedText,
      revision: t.revision,
      mode: t.mode,
      conflict: t.conflict,
      error: t.error,
      saving: !!t.saving,
      timer: t.timer !== null,
      active: t.id === window.__penvale.store.activeId,
    })),
  );
}

export function record(id, path, text, revision = `rev-${id}`, encoding = 'UTF-8') {
  return { id, path, text, encoding, revision };
}

/** Opens the page and waits until start-up has dealt with the drafts and the start-up paths. */
export async function startedPage(browser, options = {}) {
  const opened = await openPage(browser, options);
  await until(
    () => opened.page.evaluate(() => window.__penvale?.state.initializing === false),
    'start-up',
  );
  return opened;
}

/** Options that open the given files (path -> text) at start-up, one tab each. */
export function withFiles(files, more = {}) {
  return {
    ...more,
    setup(host) {
      host.on('startup_paths', Object.keys(files));
      host.on('read_documents', ({ paths }) =>
        paths.map((path) => {
          if (!(path in files)) throw `系统找不到指定的文件: ${path}`;
          const index = Object.keys(files).indexOf(path) + 1;
          return record(`file-${index}`, path, files[path]);
        }),
      );
      more.setup?.(host);
    },
  };
}

/** Presses a key combination as a key-down on the window; gives whether the page prevented it. */
export function shortcut(page, key, { shift = false, ctrl = true, meta = false, composing = false } = {}) {
  return page.evaluate(
    ([key, shift, ctrl, meta, composing]) => {
      const event = new KeyboardEvent('keydown', {
        key,
        shiftKey: shift,
        ctrlKey: ctrl,
        metaKey: meta,
        isComposing: composing,
        bubbles: true,
        cancelable: true,
      });
      (document.activeElement ?? window).dispatchEvent(event);
      return event.defaultPrevented;
    },
    [key, shift, ctrl, meta, composing],
  );
}

/** Answers the open question dialog by clicking the button of a choice. */
export async function answer(page, choice) {
  await until(() => page.evaluate(() => document.querySelector('#confirm').open), 'question');
  await page.click(`#confirm [data-choice="${choice}"]`);
}
