// Edit mode with the real keyboard, mouse and input method: pinyin composed through ibus, the
// arrows in a long paragraph, double clicks on Chinese, dragged text, long lines and find.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readFileSync, realpathSync, writeFileSync } from 'node:fs';
import { setTimeout as sleep } from 'node:timers/promises';
import { after, afterEach, before, beforeEach, describe, test } from 'node:test';

import { World, binary, movePointer, startImeSession, waitFor, windowsOf } from './harness.mjs';
import { EDITOR, editMode, editorValue, findThroughPanel, keys, shortcut, status, type } from './page-driver.mjs';

assert.ok(binary, 'PENVALE_BINARY names the executable');

const xdotool = (...args) => {
  const run = spawnSync('xdotool', args.map(String), { encoding: 'utf8' });
  assert.equal(run.status, 0, `xdotool ${args.join(' ')}: ${run.stderr}`);
  return run.stdout;
};

/** The program's window, with the keyboard's focus. */
function focusWindow(pid) {
  const [window] = windowsOf(pid);
  xdotool('windowfocus', '--sync', window);
  return window;
}

/** Moves the real mouse to a point of the page, given in the page's pixels. */
function pointAt(pid, x, y) {
  const [window] = windowsOf(pid);
  const moved = movePointer(window, x, y);
  assert.equal(moved.status, 0, `xdotool mousemove: ${moved.stderr}`);
}

/** The screen box of characters `from`..`to` of the `index`th line element of the editor. */
const charBox = (session, index, from, to) =>
  session.execute(`const line = document.querySelectorAll('#editor .cm-line')[arguments[0]];
    const walker = document.createTreeWalker(line, NodeFilter.SHOW_TEXT);
    let offset = 0;
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      if (offset + node.length > arguments[1]) {
        const range = document.createRange();
        range.setStart(node, arguments[1] - offset);
        range.setEnd(node, Math.min(node.length, arguments[2] - offset));
        const box = range.getBoundingClientRect();
        return { left: box.left, top: box.top, width: box.width, height: box.height };
      }
      offset += node.length;
    }
    return null;`, [index, from, to]);

const scrollTop = (session) => session.execute("return document.querySelector('#editor .cm-scroller').scrollTop");

async function saved(session) {
  await shortcut(session, 's');
  await waitFor('the save', async () => (await status(session)) === '已保存');
}

describe('pinyin through an input method', () => {
  // Each case has an X server of its own with ibus and the pinyin engine; the program runs there.
  for (const { name, style } of [
    { name: 'Chinese candidates shown while composing', style: '' },
    { name: 'pinyin letters shown while composing', style: '1' },
  ]) {
    describe(name, () => {
      let world;
      let stopImeSession;
      before(() => (stopImeSession = startImeSession(style)));
      beforeEach(() => (world = new World()));
      afterEach(() => world.close());
      after(() => stopImeSession?.());

      // Opens "ab" with the caret after it and the keyboard's focus in the editor.
      async function opened(file) {
        const path = realpathSync(world.dataDir) + '/' + file;
        writeFileSync(path, 'ab');
        const { app, session } = await world.open([path]);
        await editMode(session);
        await type(session, keys.ctrl + keys.end + keys.ctrl);
        focusWindow(app.child.pid);
        return { path, app, session };
      }
      const tabName = (session) => session.execute("return document.querySelector('.tab .tab-name').textContent");

      test('a composition is nothing to the file until committed, and its commit is one undo step', async () => {
        const { path, session } = await opened('commit.md');
        // Pauses longer than an undo step's grouping between the keys of one composition.
        xdotool('type', '--delay', 800, 'nihao');
        await waitFor('the composition', async () => (await editorValue(session)) !== 'ab');
        // Past the auto-save's delay after the last key.
        await sleep(4500);
        assert.equal(readFileSync(path, 'utf8'), 'ab');
        assert.equal(await tabName(session), 'commit.md');

        xdotool('key', 'space');
        await waitFor('the commit', async () => (await editorValue(session)) === 'ab你好');
        xdotool('key', 'ctrl+z');
        await waitFor('the undo', async () => (await editorValue(session)) === 'ab');
        xdotool('key', 'ctrl+y');
        await waitFor('the redo', async () => (await editorValue(session)) === 'ab你好');
        await saved(session);
        assert.equal(readFileSync(path, 'utf8'), 'ab你好');
      });

      test('a cancelled composition leaves no trace, also after undo', async () => {
        const { path, session } = await opened('cancel.md');
        xdotool('type', '--delay', 800, 'nihao');
        await waitFor('the composition', async () => (await editorValue(session)) !== 'ab');
        // A pause before the cancel as well.
        await sleep(800);
        xdotool('key', 'Escape');
        await waitFor('the cancel', async () => (await editorValue(session)) === 'ab');
        await sleep(800);
        xdotool('type', '5');
        await waitFor('the digit', async () => (await editorValue(session)) === 'ab5');
        // Each undo step back to the text as opened, and no further.
        const undone = [];
        for (let press = 0; press < 3; press += 1) {
          xdotool('key', 'ctrl+z');
          await sleep(300);
          undone.push(await editorValue(session));
        }
        assert.deepEqual(undone, ['ab', 'ab', 'ab']);
        await saved(session);
        assert.equal(readFileSync(path, 'utf8'), 'ab');
      });
    });
  }
});

/** The editor's box in the page's pixels. */
const editorBox = (session) =>
  session.execute(`const box = document.querySelector('#editor .cm-scroller').getBoundingClientRect();
    return { left: box.left, top: box.top, width: box.width, height: box.height };`);

/** Scrolls the editor down with the real mouse wheel until it is at least `pixels` down. */
async function wheelDown(session, pid, pixels) {
  const box = await editorBox(session);
  pointAt(pid, box.left + box.width / 2, box.top + box.height / 2);
  await waitFor(`a scroll of ${pixels} px`, async () => {
    if ((await scrollTop(session)) >= pixels) return true;
    xdotool('click', 5);
    return false;
  }, { interval: 50 });
}

/** Where the caret is against the editor's screen, in pixels from its top and bottom edges. */
const caretOnScreen = (session) =>
  session.execute(`const box = getSelection().getRangeAt(0).getBoundingClientRect();
    const screen = document.querySelector('#editor .cm-scroller').getBoundingClientRect();
    return { top: Math.round(box.top - screen.top), bottom: Math.round(screen.bottom - box.bottom) };`);

describe('the editing area with real keys and mouse', () => {
  let world;
  beforeEach(() => (world = new World()));
  afterEach(() => world.close());

  async function opened(file, content) {
    const path = realpathSync(world.dataDir) + '/' + file;
    writeFileSync(path, content);
    const { app, session } = await world.open([path]);
    await editMode(session);
    return { path, app, session, pid: app.child.pid };
  }

  // One paragraph of 8,489 characters, Chinese and English, without a line break.
  const sentence = '这是一段很长的中文段落，没有换行，写得很长。Some English words in between, and more. ';
  const paragraph = sentence.repeat(Math.ceil(8489 / sentence.length)).slice(0, 8489);

  test('Down and Shift+Down in a long paragraph scrolled away from the caret move one line from the caret and show it', async () => {
    const { path, session, pid } = await opened('paragraph.md', paragraph + '\n\nlast\n');
    await type(session, keys.ctrl + keys.home + keys.ctrl);
    await wheelDown(session, pid, 1500);
    focusWindow(pid);
    xdotool('key', 'Down');
    await sleep(300);
    const shown = await caretOnScreen(session);
    xdotool('key', 'Z');
    await saved(session);
    const typed = readFileSync(path, 'utf8');
    const typedAt = typed.indexOf('Z');
    assert.ok(typedAt > 0 && typedAt < 200, `Down moved the caret to ${typedAt}, not one line down`);
    assert.ok(shown.top >= 0 && shown.bottom >= 0, `the caret is on screen after Down: ${JSON.stringify(shown)}`);

    await type(session, keys.ctrl + keys.home + keys.ctrl);
    await wheelDown(session, pid, 1500);
    focusWindow(pid);
    xdotool('key', 'shift+Down');
    await sleep(300);
    xdotool('key', 'Delete');
    await saved(session);
    const left = readFileSync(path, 'utf8');
    const removed = typed.length - left.length;
    assert.ok(removed > 0 && removed < 200, `Shift+Down and Delete removed ${removed} characters`);
    assert.equal(left, typed.slice(removed), 'the start of the paragraph went');
  });

  test('a line without break opportunities wraps inside the column, and nothing scrolls sideways', async () => {
    const url = 'https://example.test/' + 'a1b2c3d4e5'.repeat(28);
    const { session } = await opened('url.md', `# 链接\n\n${url}\n\nafter\n`);
    const layout = await session.execute(`const scroller = document.querySelector('#editor .cm-scroller');
      const content = document.querySelector('#editor .cm-content');
      const line = [...content.querySelectorAll('.cm-line')].find((l) => l.textContent.startsWith('https:'));
      const column = content.getBoundingClientRect();
      const style = getComputedStyle(content);
      return {
        scrollWidth: scroller.scrollWidth,
        clientWidth: scroller.clientWidth,
        lineRight: Math.round(line.getBoundingClientRect().right),
        columnRight: Math.round(column.right - parseFloat(style.paddingRight)),
        screenRight: Math.round(scroller.getBoundingClientRect().right),
      };`);
    assert.ok(layout.scrollWidth <= layout.clientWidth, `the editor scrolls sideways: ${JSON.stringify(layout)}`);
    assert.ok(layout.lineRight <= layout.columnRight && layout.columnRight < layout.screenRight,
      `the long line overflows its column: ${JSON.stringify(layout)}`);
  });

  test('a double click selects a word of Chinese text as the engine breaks words, and of English as before', async () => {
    const line = '0000001 这里写下一些中文文字 and some English words';
    const { session, pid } = await opened('words.md', `${line}\n`);
    const selected = [];
    for (const word of ['中文', '写下', 'English']) {
      const at = line.indexOf(word);
      const box = await charBox(session, 0, at, at + 1);
      pointAt(pid, box.left + box.width / 2, box.top + box.height / 2);
      xdotool('click', '--repeat', 2, '--delay', 80, 1);
      await sleep(300);
      selected.push(await session.execute('return getSelection().toString()'));
      // Past the double click's time, so that the next one is no triple click.
      await sleep(600);
    }
    assert.deepEqual(selected, ['中文', '写下', 'English']);
  });

  test('Ctrl+Home scrolls to the very top, and dragged text shows where it will drop', async () => {
    const lines = Array.from({ length: 400 }, (_, i) => `line ${String(i).padStart(4, '0')} with some words`);
    const { session, pid } = await opened('drag.md', lines.join('\n'));
    await wheelDown(session, pid, 1200);
    focusWindow(pid);
    xdotool('key', 'ctrl+Home');
    await waitFor('the scroll to the top', async () => (await scrollTop(session)) < 100);
    await sleep(300);
    assert.equal(await scrollTop(session), 0);

    // Selects "some" of the first line with keys, then drags it with the mouse to the fifth line.
    await type(session, keys.right.repeat(15) + keys.shift + keys.right.repeat(4) + keys.shift);
    assert.equal(await session.execute('return getSelection().toString()'), 'some');
    const from = await charBox(session, 0, 16, 17);
    const to = await charBox(session, 4, 5, 6);
    pointAt(pid, from.left + from.width / 2, from.top + from.height / 2);
    xdotool('mousedown', 1);
    const caret = async () =>
      session.execute("const c = document.querySelector('#editor .cm-dropCursor'); return !!c && getComputedStyle(c).display !== 'none'");
    // In small steps, as a hand moves: the drag starts a few pixels away from where it began.
    const steps = 40;
    for (let step = 1; step <= steps; step += 1) {
      const x = from.left + from.width / 2 + ((to.left - from.left) * step) / steps;
      const y = from.top + from.height / 2 + ((to.top - from.top) * step) / steps;
      pointAt(pid, x, y);
      await sleep(30);
    }
    await sleep(200);
    const shown = await caret();
    xdotool('mouseup', 1);
    await sleep(300);
    assert.ok(shown, 'a drop caret shows where the dragged text goes');
    await waitFor('the drop', async () => (await editorValue(session)).split('\n')[4].startsWith('line some'));
  });

  // 1.1 MB of numbered lines with a blank line after every third, some of them wrapped; and
  // 1.1 MB on one line, which the editor lays out only around the screen.
  const marker = 'FINDMARK';
  function numberedLines() {
    const lines = [];
    let size = 0;
    for (let n = 1; size < 1.1e6; n += 1) {
      const long = n % 7 === 0 ? '，再写长一些，让这一行在窗口里折成两行，就像平常的笔记一样。'.repeat(3) : '';
      const line = `${String(n).padStart(7, '0')} 这里写下一些中文文字 and some English words${long}`;
      lines.push(line);
      if (n % 3 === 0) lines.push('');
      size += Buffer.byteLength(line) + 1;
    }
    lines.splice(Math.round(lines.length * 0.6), 0, `中间这一行 ${marker} 之后继续`);
    return lines.join('\n');
  }
  function oneLine() {
    const half = 'alpha beta 中文 gamma delta '.repeat(20000);
    return `${half}${marker} ${half}`;
  }
  for (const [name, content] of [['numbered lines', numberedLines], ['one line', oneLine]]) {
    test(`find shows the match near the top of the screen with about four lines above it: ${name}`, async () => {
      const { session } = await opened('find.md', content());
      await findThroughPanel(session, marker);
      const found = await waitFor('the match selected in the editor', () =>
        session.execute(`const content = document.querySelector(arguments[0]);
          const selection = getSelection();
          if (document.activeElement !== content || selection.toString() !== arguments[1]) return false;
          const match = selection.getRangeAt(0).getClientRects()[0];
          const screen = content.closest('.cm-scroller').getBoundingClientRect();
          const line = parseFloat(getComputedStyle(content).lineHeight);
          return { above: (match.top - screen.top) / line, line };`, [EDITOR, marker]),
      );
      assert.ok(found.above >= 3.5 && found.above <= 4.7, `lines above the match: ${JSON.stringify(found)}`);
    });
  }
});
