// Keys and the mouse across tabs and modes in the real window: keys pressed in read mode never
// reach the hidden text, and after tab clicks the caret, the scroll offset and typed keys stay
// with the tab they belong to. Keys and clicks are real X input (xdotool); WebDriver only looks.
import assert from 'node:assert/strict';
import { readFileSync, realpathSync, writeFileSync } from 'node:fs';
import { spawnSync } from 'node:child_process';
import { setTimeout as sleep } from 'node:timers/promises';
import { afterEach, beforeEach, describe, test } from 'node:test';

import { World, binary, pageOrigin, waitFor, windowsOf } from './harness.mjs';
import { editMode } from './page-driver.mjs';

assert.ok(binary, 'PENVALE_BINARY names the executable');

const xdotool = (...args) => spawnSync('xdotool', args.map(String), { encoding: 'utf8' });

// The window's top-left corner on the screen, which is the page's origin; its keyboard focus.
function focusWindow(pid) {
  const [window] = windowsOf(pid);
  xdotool('windowfocus', '--sync', window);
  return pageOrigin(window);
}

// The point of the page at `x`, `y` (the page's pixels) in screen pixels.
const at = (origin, x, y) => [origin.x + Math.round(x), origin.y + Math.round(y)];

function clickAt(origin, x, y) {
  xdotool('mousemove', '--sync', ...at(origin, x, y));
  xdotool('click', 1);
}

// The middle of the name of the tab at `index` of the strip.
const tabPoint = (session, index) =>
  session.execute(`const box = document.querySelectorAll('#tabs .tab-name')[arguments[0]].getBoundingClientRect();
    return { x: box.left + box.width / 2, y: box.top + box.height / 2 };`, [index]);

const activeTab = (session) =>
  session.execute("return [...document.querySelectorAll('#tabs .tab')].findIndex((tab) => tab.classList.contains('active'))");

async function clickTab(session, origin, index) {
  const { x, y } = await tabPoint(session, index);
  clickAt(origin, x, y);
  await waitFor(`tab ${index} active`, async () => (await activeTab(session)) === index);
}

const mode = (session) =>
  session.execute("return document.querySelector('#editor').hidden ? 'read' : 'edit'");

// Where the keyboard focus is: in the editor, hidden or not, or elsewhere.
const focusInEditor = (session) =>
  session.execute("return !!document.activeElement?.closest('#editor')");

const scroller = "document.querySelector('#editor .cm-scroller')";

// What the editing area shows at its top: the first line on screen and how far above the
// screen's edge it starts, and the scroll offset.
const topOfScreen = (session) =>
  session.execute(`const screen = ${scroller}.getBoundingClientRect();
    const line = [...document.querySelectorAll('#editor .cm-line')].find((line) => line.getBoundingClientRect().bottom > screen.top + 1);
    return { line: line.textContent.slice(0, 7), above: Math.round(screen.top - line.getBoundingClientRect().top), offset: ${scroller}.scrollTop };`);

describe('keys in read mode', () => {
  let world;
  beforeEach(() => (world = new World()));
  afterEach(() => world.close());

  test('never reach the hidden text: after a switch back to reading, a tab change and a second launch', async () => {
    const dir = realpathSync(world.dataDir);
    const first = `${dir}/other.md`;
    const second = `${dir}/second.md`;
    const firstBytes = '# Other\n\nsecond launch file\n';
    const secondBytes = 'the second file\n';
    writeFileSync(first, firstBytes);
    writeFileSync(second, secondBytes);
    const { app, session } = await world.open([first, second]);
    await waitFor('two tabs', () => session.execute("return document.querySelectorAll('#tabs .tab').length === 2 && !document.querySelector('#preview').hidden"));
    const origin = focusWindow(app.child.pid);
    const press = () => {
      xdotool('key', '--delay', 40, 'space', 'space', 'BackSpace', 'Delete', 'Return');
      xdotool('type', '--delay', 40, 'xyz');
    };

    // Edit mode and back to reading by Ctrl+Enter, then keys.
    xdotool('key', 'ctrl+Return');
    await waitFor('edit mode', async () => (await mode(session)) === 'edit' && (await focusInEditor(session)));
    xdotool('key', 'ctrl+Return');
    await waitFor('read mode', async () => (await mode(session)) === 'read');
    press();
    assert.equal(await focusInEditor(session), false, 'the hidden editor has the focus after the switch');

    // The first tab in edit mode with the focus, then Ctrl+Tab to the other in read mode.
    await clickTab(session, origin, 0);
    xdotool('key', 'ctrl+Return');
    await waitFor('edit mode', async () => (await mode(session)) === 'edit' && (await focusInEditor(session)));
    xdotool('key', 'ctrl+Tab');
    await waitFor('the second tab', async () => (await activeTab(session)) === 1 && (await mode(session)) === 'read');
    press();
    assert.equal(await focusInEditor(session), false, 'the hidden editor has the focus after a tab change');

    // A second launch brings the window forward.
    const later = world.launch([second]);
    await waitFor('the second launch to end', () => Promise.race([later.exited, null]));
    focusWindow(app.child.pid);
    press();
    assert.equal(await focusInEditor(session), false, 'the hidden editor has the focus after a second launch');

    // Past the auto-save's delay.
    await sleep(4000);
    assert.equal(readFileSync(first, 'utf8'), firstBytes);
    assert.equal(readFileSync(second, 'utf8'), secondBytes);
    const dirty = await session.execute("return [...document.querySelectorAll('#tabs .tab-name')].map((name) => name.textContent)");
    assert.deepEqual(dirty, ['other.md', 'second.md']);
    assert.equal(app.child.exitCode, null, app.stderr());
  });
});

// 20,000 numbered lines, a blank line after every third: 1.9 MB.
function numberedLines() {
  const lines = [];
  for (let n = 1; n <= 20000; n += 1) {
    lines.push(`${String(n).padStart(7, '0')} 这里写下一些中文文字 and some English words, enough of them to fill the line.`);
    if (n % 3 === 0) lines.push('');
  }
  return lines.join('\n') + '\n';
}

describe('clicking tabs in edit mode', () => {
  let world;
  beforeEach(() => (world = new World()));
  afterEach(() => world.close());

  async function twoTabsInEditMode() {
    const dir = realpathSync(world.dataDir);
    const large = `${dir}/numbered.md`;
    const small = `${dir}/small.md`;
    const largeText = numberedLines();
    writeFileSync(large, largeText);
    writeFileSync(small, 'a small second file\n');
    const { app, session } = await world.open([large, small]);
    await waitFor('two tabs', () => session.execute("return document.querySelectorAll('#tabs .tab').length === 2"));
    const origin = focusWindow(app.child.pid);
    await editMode(session);
    await clickTab(session, origin, 0);
    await editMode(session);
    return { app, session, origin, large, small, largeText };
  }

  test('the caret and the scroll offset come back, and a typed key goes to that caret alone', async () => {
    const { app, session, origin, large, small, largeText } = await twoTabsInEditMode();

    // The wheel down some way, then a click inside a line in the middle of the screen.
    const screen = await session.execute(`const box = ${scroller}.getBoundingClientRect();
      return { x: box.left + box.width / 2, y: box.top + box.height / 2 };`);
    xdotool('mousemove', '--sync', ...at(origin, screen.x, screen.y));
    for (let turn = 0; turn < 40; turn += 1) xdotool('click', 5);
    await waitFor('the wheel scroll', () => session.execute(`return ${scroller}.scrollTop > 1500`));
    await sleep(300);
    const target = await session.execute(`const screen = ${scroller}.getBoundingClientRect();
      const line = [...document.querySelectorAll('#editor .cm-line')]
        .find((line) => line.textContent && line.getBoundingClientRect().top > (screen.top + screen.bottom) / 2);
      const box = line.getBoundingClientRect();
      return { x: box.left + 120, y: box.top + 8, number: line.textContent.slice(0, 7) };`);
    clickAt(origin, target.x, target.y);
    // Where the click put the caret, as an offset into the text.
    const caret = await waitFor('the caret', () => session.execute(`const selection = getSelection();
      const line = selection.focusNode?.parentElement?.closest('.cm-line');
      if (!line || !line.textContent.startsWith(arguments[0])) return null;
      const range = document.createRange();
      range.setStart(line, 0);
      range.setEnd(selection.focusNode, selection.focusOffset);
      return { line: line.textContent, column: range.toString().length };`, [target.number]));
    const before = await topOfScreen(session);

    await clickTab(session, origin, 1);
    await clickTab(session, origin, 0);
    const after = await topOfScreen(session);
    // The caret the page shows is the one the key goes to: no other is left at the top.
    const shownCaret = await session.execute(`const selection = getSelection();
      const line = selection.focusNode?.parentElement?.closest('.cm-line');
      return selection.rangeCount === 1 && selection.isCollapsed && line?.textContent === arguments[0];`, [caret.line]);
    xdotool('type', 'Z');

    const lineStart = largeText.indexOf(caret.line);
    const expected = largeText.slice(0, lineStart + caret.column) + 'Z' + largeText.slice(lineStart + caret.column);
    await waitFor('the auto-save', () => readFileSync(large, 'utf8') !== largeText, { timeout: 10000 }).catch(() => {});
    const saved = readFileSync(large, 'utf8');
    if (saved !== expected) {
      const from = Math.max(0, lineStart - 200);
      assert.fail(`around the caret the file holds ${JSON.stringify(saved.slice(from, lineStart + 200))}, ` +
        `expected ${JSON.stringify(expected.slice(from, lineStart + 200))}`);
    }
    assert.equal(readFileSync(small, 'utf8'), 'a small second file\n');
    assert.ok(shownCaret, 'the caret on screen is not in the line clicked');
    assert.ok(before.line === after.line && Math.abs(after.above - before.above) <= 1,
      `at the top of the screen before the tab clicks ${JSON.stringify(before)}, after ${JSON.stringify(after)}`);
    assert.equal(app.child.exitCode, null, app.stderr());
  });

  test('deep in a text of lines of many lengths, Ctrl+Tab and tab clicks bring back what was on screen and the caret', async () => {
    const dir = realpathSync(world.dataDir);
    const large = `${dir}/paragraphs.md`;
    const paragraphs = [];
    for (let n = 1; paragraphs.join('\n').length < 3e6; n += 1) {
      paragraphs.push(`${String(n).padStart(7, '0')} ${'这里写下一些中文文字 and some English words. '.repeat((n * 7) % 13)}`, '');
    }
    writeFileSync(large, paragraphs.join('\n'));
    writeFileSync(`${dir}/small.md`, 'small\n');
    const { app, session } = await world.open([large, `${dir}/small.md`]);
    await waitFor('two tabs', () => session.execute("return document.querySelectorAll('#tabs .tab').length === 2"));
    const origin = focusWindow(app.child.pid);
    await editMode(session);
    await clickTab(session, origin, 0);
    await editMode(session);

    // The caret at the end, then the wheel up a little.
    xdotool('key', 'ctrl+End');
    await waitFor('the end of the text', () => session.execute(`return ${scroller}.scrollTop > 100000`));
    const screen = await session.execute(`const box = ${scroller}.getBoundingClientRect();
      return { x: box.left + box.width / 2, y: box.top + box.height / 2 };`);
    xdotool('mousemove', '--sync', ...at(origin, screen.x, screen.y));
    for (let turn = 0; turn < 6; turn += 1) xdotool('click', 4);
    await sleep(500);
    // The caret into a line in the middle of the screen.
    const target = await session.execute(`const screen = ${scroller}.getBoundingClientRect();
      const line = [...document.querySelectorAll('#editor .cm-line')]
        .find((line) => line.textContent && line.getBoundingClientRect().top > (screen.top + screen.bottom) / 2);
      const box = line.getBoundingClientRect();
      return { x: box.left + 120, y: box.top + 8 };`);
    clickAt(origin, target.x, target.y);
    await sleep(300);
    const caretLine = () => session.execute(`const node = getSelection().focusNode;
      return (node?.nodeType === 1 ? node : node?.parentElement)?.closest('.cm-line')?.textContent.slice(0, 7) ?? null;`);
    const before = { top: await topOfScreen(session), caret: await caretLine() };

    const seen = {};
    xdotool('key', 'ctrl+Tab');
    await waitFor('the second tab', async () => (await activeTab(session)) === 1);
    xdotool('key', 'ctrl+Tab');
    await waitFor('the first tab', async () => (await activeTab(session)) === 0);
    await sleep(300);
    seen['Ctrl+Tab'] = { top: await topOfScreen(session), caret: await caretLine() };
    await clickTab(session, origin, 1);
    await clickTab(session, origin, 0);
    await sleep(300);
    seen.clicks = { top: await topOfScreen(session), caret: await caretLine() };
    for (const [how, after] of Object.entries(seen)) {
      assert.ok(after.top.line === before.top.line && Math.abs(after.top.above - before.top.above) <= 1 && after.caret === before.caret,
        `after ${how}: ${JSON.stringify(after)}, before: ${JSON.stringify(before)}`);
    }
    assert.equal(app.child.exitCode, null, app.stderr());
  });

  test('keys typed just before a click on another tab stay in the tab they were typed in', async () => {
    const { app, session, origin, large, small, largeText } = await twoTabsInEditMode();
    // The caret at the end of the large text, then fast typing and at once a click on the small one.
    xdotool('key', 'ctrl+End');
    await waitFor('the caret at the end', () => session.execute(`return ${scroller}.scrollTop > 1000`));
    const tab = await tabPoint(session, 1);
    xdotool('mousemove', '--sync', ...at(origin, tab.x, tab.y));
    xdotool('type', '--delay', 8, 'TYPED-IN-A-0123456789');
    xdotool('click', 1);
    await waitFor('the second tab', async () => (await activeTab(session)) === 1);

    await waitFor('the auto-save', () => readFileSync(large, 'utf8') !== largeText, { timeout: 15000 }).catch(() => {});
    await sleep(4000);
    const saved = readFileSync(large, 'utf8');
    assert.equal(saved.slice(-40), (largeText + 'TYPED-IN-A-0123456789').slice(-40));
    assert.equal(saved.length, largeText.length + 21);
    assert.equal(readFileSync(small, 'utf8'), 'a small second file\n');
    assert.equal(app.child.exitCode, null, app.stderr());
  });
});

describe('the font size and the theme', () => {
  let world;
  beforeEach(() => (world = new World()));
  afterEach(() => world.close());

  test('after A＋, A− or a theme change a click puts the caret on the line clicked', async () => {
    const path = `${realpathSync(world.dataDir)}/lines.md`;
    writeFileSync(path, numberedLines().slice(0, 400e3));
    const { app, session } = await world.open([path]);
    const origin = focusWindow(app.child.pid);
    await editMode(session);
    const screen = await session.execute(`const box = ${scroller}.getBoundingClientRect();
      return { x: box.left + box.width / 2, y: box.top + box.height / 2 };`);
    xdotool('mousemove', '--sync', ...at(origin, screen.x, screen.y));
    for (let turn = 0; turn < 30; turn += 1) xdotool('click', 5);
    await waitFor('the wheel scroll', () => session.execute(`return ${scroller}.scrollTop > 1500`));
    await sleep(300);
    clickAt(origin, screen.x, screen.y);

    const landed = [];
    // Buttons pressed one after the other, then a click in the text.
    for (const buttons of [['#zoom-in', '#zoom-in', '#zoom-in'], ['#zoom-out', '#zoom-out'], ['#zoom-in', '#theme']]) {
      for (const button of buttons) {
        const point = await session.execute(`const box = document.querySelector(arguments[0]).getBoundingClientRect();
          return { x: box.left + box.width / 2, y: box.top + box.height / 2 };`, [button]);
        clickAt(origin, point.x, point.y);
        await sleep(150);
      }
      const button = buttons.join(' ');
      const target = await session.execute(`const screen = ${scroller}.getBoundingClientRect();
        const line = [...document.querySelectorAll('#editor .cm-line')]
          .find((line) => line.textContent && line.getBoundingClientRect().top > (screen.top + screen.bottom) / 2);
        const box = line.getBoundingClientRect();
        return { x: box.left + 60, y: box.top + 6, line: line.textContent.slice(0, 7) };`);
      clickAt(origin, target.x, target.y);
      await sleep(200);
      const caret = await session.execute(`const node = getSelection().focusNode;
        return (node?.nodeType === 1 ? node : node?.parentElement)?.closest('.cm-line')?.textContent.slice(0, 7) ?? null;`);
      landed.push({ button, clicked: target.line, caret });
    }
    assert.deepEqual(landed.filter(({ clicked, caret }) => clicked !== caret), [], JSON.stringify(landed));
    assert.equal(app.child.exitCode, null, app.stderr());
  });
});
