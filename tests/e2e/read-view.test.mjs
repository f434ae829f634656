// The read view of a long document in the real window: real keys and the real mouse reach its
// end and its beginning, the outline's entries reach their headings, a tab switch never leaves
// the other tab's headings in the outline, and a tab switch brings back the text that was at the
// top of the view.
import assert from 'node:assert/strict';
import { realpathSync, writeFileSync } from 'node:fs';
import { spawnSync } from 'node:child_process';
import { setTimeout as sleep } from 'node:timers/promises';
import { after, afterEach, before, beforeEach, describe, test } from 'node:test';

import { World, binary, pageOrigin, waitFor, windowsOf } from './harness.mjs';

assert.ok(binary, 'PENVALE_BINARY names the executable');

const LAST_LINE = 'The very last line of the document.';

/** A Markdown text of about `size` bytes in sections headed "`name` N", ending with LAST_LINE. */
function sections(name, size) {
  const parts = [];
  let bytes = 0;
  for (let n = 1; bytes < size; n += 1) {
    const part =
      `## ${name} ${n}\n\n` +
      `Some **bold** text of ${name.toLowerCase()} ${n}, \`code\`, a [link](https://example.test/${n}) and 中文内容继续写下去，写得长一些，让它折成两行。\n\n` +
      `- item one of ${n}\n- item two with *emphasis*\n\n` +
      '```js\nconst answer = 42;\n```\n\n' +
      `| a | b |\n|---|---|\n| ${n} | 2 |\n\n` +
      `${'A plain paragraph that fills the section with words. '.repeat(8)}\n\n`;
    parts.push(part);
    bytes += Buffer.byteLength(part);
  }
  parts.push(`${LAST_LINE}\n`);
  return { text: parts.join(''), headings: parts.length - 1 };
}

/** The X window of the program and the page's origin on the screen. */
function origin(pid) {
  const [window] = windowsOf(pid);
  return { window, ...pageOrigin(window) };
}

const xdotool = (...args) => spawnSync('xdotool', args.map(String));

/** Moves the real pointer to a point of the page, given in the page's pixels. */
function pointTo(pid, x, y) {
  const { x: left, y: top } = origin(pid);
  xdotool('mousemove', '--sync', left + Math.round(x), top + Math.round(y));
}

function clickAt(pid, x, y) {
  pointTo(pid, x, y);
  xdotool('click', 1);
}

/** Real keys to the program's window, e.g. "ctrl+End". */
function key(pid, name) {
  xdotool('windowfocus', '--sync', origin(pid).window);
  xdotool('key', '--clearmodifiers', name);
}

/** Drags with the real pointer from one point of the page to another, in steps. */
async function drag(pid, from, to) {
  pointTo(pid, from.x, from.y);
  xdotool('mousedown', 1);
  for (let step = 1; step <= 10; step += 1) {
    pointTo(pid, from.x + ((to.x - from.x) * step) / 10, from.y + ((to.y - from.y) * step) / 10);
    await sleep(30);
  }
  await sleep(200);
  xdotool('mouseup', 1);
}

// The box of the first element `selector` finds, or of its `nth` (from 1).
const box = (session, selector, nth = 1) =>
  session.execute(`const element = document.querySelectorAll(arguments[0])[arguments[1] - 1];
    if (!element) return null;
    const { left, top, right, bottom } = element.getBoundingClientRect();
    return { left, top, right, bottom };`, [selector, nth]);

// Whether a text of the read view is on screen: inside the view's visible box. Only looks.
const onScreen = (session, text) =>
  session.execute(`const preview = document.querySelector('#preview');
    const view = preview.getBoundingClientRect();
    const walker = document.createTreeWalker(preview, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      if (!node.data.includes(arguments[0])) continue;
      const range = document.createRange();
      range.selectNodeContents(node);
      const { top, bottom } = range.getBoundingClientRect();
      if (bottom > view.top && top < view.bottom) return { top: top - view.top };
    }
    return false;`, [text]);

const headingText = (name, n) => `${name} ${n}`;

describe('the read view of a long document', () => {
  let world;
  let app;
  let session;
  const { text, headings } = sections('Section', 6e6);

  before(async () => {
    world = new World();
    const path = realpathSync(world.dataDir) + '/long.md';
    writeFileSync(path, text);
    ({ app, session } = await world.open([path]));
    await waitFor('the first section', () => onScreen(session, headingText('Section', 1)), { timeout: 60000 });
  });
  after(() => world.close());

  const pid = () => app.child.pid;
  const clickIntoView = async () => {
    const view = await box(session, '#preview');
    clickAt(pid(), (view.left + view.right) / 2, view.top + 20);
  };

  test('Ctrl+End, Ctrl+Home, End, Home and the scroll bar dragged to its bottom reach the end and the beginning', async () => {
    await clickIntoView();
    for (const [keys, shown] of [
      ['ctrl+End', LAST_LINE],
      ['ctrl+Home', headingText('Section', 1)],
      ['End', LAST_LINE],
      ['Home', headingText('Section', 1)],
    ]) {
      key(pid(), keys);
      await waitFor(`${keys} to show "${shown}"`, () => onScreen(session, shown), { timeout: 30000 });
    }

    // The thumb, from the top of the bar down past its bottom: the bar stands for the whole text.
    const view = await box(session, '#preview');
    await drag(pid(), { x: view.right - 4, y: view.top + 4 }, { x: view.right - 4, y: view.bottom + 60 });
    await waitFor('the end after the drag', () => onScreen(session, LAST_LINE), { timeout: 30000 });
    assert.ok(app.child.exitCode === null, app.stderr());
  });

  test('a click on the last and on the first outline entry shows that heading at the top, without laying out the text between', async () => {
    const toggle = await box(session, '#outline-toggle');
    clickAt(pid(), (toggle.left + toggle.right) / 2, (toggle.top + toggle.bottom) / 2);
    await waitFor('every heading in the outline', async () =>
      (await session.execute("return document.querySelectorAll('#headings button').length")) === headings, { timeout: 60000 });

    for (const [n, outlineKey] of [
      [headings, 'End'],
      [1, 'Home'],
    ]) {
      // The outline scrolled by the real keys, from its first visible entry.
      const first = await box(session, '#headings button');
      clickAt(pid(), first.left + 30, Math.max(first.top, (await box(session, '#outline')).top) + 12);
      // On a busy machine the key must not reach the page before the click has moved the focus.
      await waitFor('the focus in the outline', () =>
        session.execute("return !!document.activeElement?.closest('#outline')"));
      key(pid(), outlineKey);
      const entry = await waitFor(`the outline scrolled to entry ${n}`, async () => {
        const found = await box(session, '#headings button', n);
        const outline = await box(session, '#outline');
        return found && found.top >= outline.top && found.bottom <= outline.bottom && found;
      });
      clickAt(pid(), entry.left + 30, (entry.top + entry.bottom) / 2);
      const shown = await waitFor(`heading ${n} at the top of the view`, () => session.execute(`
        const heading = document.getElementById('heading-' + arguments[0]);
        if (!heading || heading.textContent !== arguments[1]) return false;
        const preview = document.querySelector('#preview');
        const top = heading.getBoundingClientRect().top - preview.getBoundingClientRect().top;
        // As near the top as the end of the text allows.
        const atEnd = preview.scrollTop + preview.clientHeight >= preview.scrollHeight - 1;
        return top >= -2 && (top < 100 || (atEnd && top < preview.clientHeight)) && { top, laidOut: preview.querySelectorAll('h2').length };`,
      [n, headingText('Section', n)]), { timeout: 30000 });
      assert.ok(shown.laidOut < headings / 4, `${shown.laidOut} of ${headings} sections laid out to show heading ${n}`);
    }
    assert.ok(app.child.exitCode === null, app.stderr());
  });
});

describe('the outline across a tab switch', () => {
  let world;
  before(() => (world = new World()));
  after(() => world.close());

  test("never shows the other tab's headings, and each entry goes to its own heading", async () => {
    const folder = realpathSync(world.dataDir);
    const small = sections('Alpha', 60e3);
    const large = sections('Bravo', 6e6);
    writeFileSync(`${folder}/alpha.md`, small.text);
    writeFileSync(`${folder}/bravo.md`, large.text);
    const { app, session } = await world.open([`${folder}/alpha.md`, `${folder}/bravo.md`]);
    const pid = app.child.pid;
    await waitFor('both tabs', async () =>
      (await session.execute("return document.querySelectorAll('.tab').length")) === 2 &&
      onScreen(session, headingText('Bravo', 1)), { timeout: 60000 });

    const tabs = await session.execute(`return [...document.querySelectorAll('.tab .tab-name')].map((name) => {
      const { left, top, right, bottom } = name.getBoundingClientRect();
      return { text: name.textContent, x: (left + right) / 2, y: (top + bottom) / 2 };
    });`);
    const tab = (name) => tabs.find((found) => found.text.startsWith(name));
    clickAt(pid, tab('alpha').x, tab('alpha').y);
    await waitFor('the small document', () => onScreen(session, headingText('Alpha', 1)));
    const toggle = await box(session, '#outline-toggle');
    clickAt(pid, (toggle.left + toggle.right) / 2, (toggle.top + toggle.bottom) / 2);
    await waitFor("the small document's outline", async () =>
      (await session.execute("return document.querySelectorAll('#headings button').length")) === small.headings);

    // Watches every frame, from now on, for an outline entry of the other tab's document.
    await session.execute(`window.__mixedOutline = [];
      const watch = () => {
        const active = document.querySelector('.tab.active .tab-name')?.textContent ?? '';
        const entries = [...document.querySelectorAll('#headings button')];
        const other = active.startsWith('bravo') ? 'Alpha' : 'Bravo';
        const stray = entries.find((entry) => entry.textContent.startsWith(other));
        if (stray) window.__mixedOutline.push(active + ': ' + stray.textContent);
        requestAnimationFrame(watch);
      };
      requestAnimationFrame(watch);`);
    clickAt(pid, tab('bravo').x, tab('bravo').y);
    await waitFor("the large document's outline", async () =>
      (await session.execute("return document.querySelectorAll('#headings button').length")) === large.headings, { timeout: 60000 });
    assert.deepEqual((await session.execute('return window.__mixedOutline')).slice(0, 3), []);

    const entry = await box(session, '#headings button', 3);
    clickAt(pid, entry.left + 30, (entry.top + entry.bottom) / 2);
    await waitFor('the third heading of the large document at the top', () => session.execute(`
      const heading = document.getElementById('heading-3');
      const top = heading && heading.getBoundingClientRect().top - document.querySelector('#preview').getBoundingClientRect().top;
      return heading?.textContent === arguments[0] && top >= -2 && top < 100;`, [headingText('Bravo', 3)]));
    assert.ok(app.child.exitCode === null, app.stderr());
  });
});

/** `items` short list items, then `paragraphs` long paragraphs that wrap to several lines. */
function listThenParagraphs(items, paragraphs) {
  const lines = [];
  for (let n = 1; n <= items; n += 1) lines.push(`- item ${n}`);
  lines.push('');
  for (let n = 1; n <= paragraphs; n += 1) {
    lines.push(`Paragraph ${n}. ${'Words of a long paragraph that wraps to several lines of the view, 还有一些中文。'.repeat(6 + (n % 5))}`, '');
  }
  return lines.join('\n');
}

// The block at the top of the read view: the start of its text and how far above the view's
// edge it begins. Null while that place is not laid out. Only looks.
const topOfView = (session) =>
  session.execute(`const preview = document.querySelector('#preview');
    const view = preview.getBoundingClientRect();
    const blocks = preview.querySelectorAll('.piece > p, .piece li');
    for (const block of blocks) {
      const { top, bottom } = block.getBoundingClientRect();
      if (bottom > view.top + 1) return top < view.bottom ? { text: block.textContent.slice(0, 14), above: Math.round(view.top - top) } : null;
    }
    return null;`);

/** Waits until the top of the view stays the same for a while, and gives it. */
async function settledTop(session) {
  let last = null;
  return waitFor('the view to settle', async () => {
    const now = await topOfView(session);
    const same = now && last && now.text === last.text && now.above === last.above;
    last = now;
    return same && now;
  }, { timeout: 60000, interval: 700 });
}

describe('the reading place across tab switches', () => {
  let world;
  beforeEach(() => (world = new World()));
  afterEach(() => world.close());

  for (const [size, items, paragraphs] of [
    ['0.5 MB', 1200, 700],
    ['5 MB', 12000, 7000],
  ]) {
    test(`a tab click and Ctrl+Tab there and back bring back the same text at the top (${size})`, async () => {
      const folder = realpathSync(world.dataDir);
      const path = `${folder}/place-${items}.md`;
      writeFileSync(path, listThenParagraphs(items, paragraphs));
      // Long too: its structure is read in place of the first one's, which is then read again.
      writeFileSync(`${folder}/other.md`, listThenParagraphs(100, 1500));
      const { app, session } = await world.open([path, `${folder}/other.md`]);
      const pid = app.child.pid;
      await waitFor('both tabs', async () => (await session.execute("return document.querySelectorAll('.tab').length")) === 2, { timeout: 60000 });
      const tabAt = (index) => session.execute(`const box = document.querySelectorAll('.tab .tab-name')[arguments[0]].getBoundingClientRect();
        return { x: (box.left + box.right) / 2, y: (box.top + box.bottom) / 2 };`, [index]);
      const activeTab = () => session.execute("return [...document.querySelectorAll('.tab')].findIndex((tab) => tab.classList.contains('active'))");
      const clickTab = async (index) => {
        const { x, y } = await tabAt(index);
        clickAt(pid, x, y);
        await waitFor(`tab ${index} active`, async () => (await activeTab()) === index);
      };
      await clickTab(0);
      await waitFor('the first item', () => onScreen(session, 'item 1'), { timeout: 60000 });

      // The scroll bar's thumb dragged well into the paragraphs.
      const view = await box(session, '#preview');
      await drag(pid, { x: view.right - 4, y: view.top + 4 }, { x: view.right - 4, y: view.top + (view.bottom - view.top) * 0.8 });
      const before = await settledTop(session);
      assert.ok(before.text.startsWith('Paragraph'), `the drag shows ${JSON.stringify(before)}`);

      await clickTab(1);
      await clickTab(0);
      const afterClicks = await settledTop(session);
      key(pid, 'ctrl+Tab');
      await waitFor('the other tab', async () => (await activeTab()) === 1);
      key(pid, 'ctrl+Tab');
      await waitFor('the first tab', async () => (await activeTab()) === 0);
      const afterKeys = await settledTop(session);
      for (const [how, after] of [['tab clicks', afterClicks], ['Ctrl+Tab', afterKeys]]) {
        assert.ok(after.text === before.text && Math.abs(after.above - before.above) <= 2,
          `after ${how} the top shows ${JSON.stringify(after)}, before ${JSON.stringify(before)}`);
      }
      assert.ok(app.child.exitCode === null, app.stderr());
    });
  }
});
