// The page in the real window: documents opened from the command line, edited with real keys
// and saved in their own encodings, a large document edited in its middle, undo, paging, the
// close question, drafts after a crash, read mode, pasted web fragments and the two themes.
import assert from 'node:assert/strict';
import { readFileSync, readdirSync, realpathSync, writeFileSync } from 'node:fs';
import { spawn, spawnSync } from 'node:child_process';
import { setTimeout as sleep } from 'node:timers/promises';
import { after, afterEach, before, beforeEach, describe, test } from 'node:test';

import { World, binary, movePointer, waitFor, windowsOf } from './harness.mjs';
import { png, solidRow } from './png.mjs';
import {
  EDITOR,
  answer,
  clearEditor,
  click,
  editMode,
  editorValue,
  findThroughPanel,
  keys,
  question,
  screenshot,
  shortcut,
  status,
  type,
  typeAtEnd,
} from './page-driver.mjs';

assert.ok(binary, 'PENVALE_BINARY names the executable');

const utf16le = (text) => Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from(text, 'utf16le')]);
// 中文笔记 in GBK.
const GBK_NOTE = Buffer.from([0xd6, 0xd0, 0xce, 0xc4, 0xb1, 0xca, 0xbc, 0xc7]);

const ended = (app) => waitFor('the program to end', () => Promise.race([app.exited, null]));

function requestClose(pid) {
  const [window] = windowsOf(pid);
  assert.equal(spawnSync(process.env.PENVALE_CLOSE_WINDOW, [window]).status, 0);
}

/** A PNG of `width` x `height`: a blue field with an orange band across its middle. */
const banded = (width, height) =>
  png(width, height, (y) => solidRow(width, Math.abs(y - height / 2) < height / 6 ? [240, 140, 20] : [30, 90, 200]));

describe('a document opened from the command line', () => {
  let world;
  beforeEach(() => (world = new World()));
  afterEach(() => world.close());

  // Typed text, Enter included, reaches the disk in the file's encoding with its line breaks.
  const cases = [
    {
      name: 'UTF-16 LE with CR LF line endings',
      file: 'wide.md',
      encoding: 'utf-16le',
      bytes: utf16le('# 标题\r\n\r\nfirst line\r\n'),
      typed: `second 第二${keys.enter}third`,
      saved: utf16le('# 标题\r\n\r\nfirst line\r\nsecond 第二\r\nthird'),
    },
    {
      name: 'GBK with line feeds',
      file: 'gbk.txt',
      encoding: 'gbk',
      bytes: Buffer.concat([GBK_NOTE, Buffer.from('\nline\n')]),
      typed: `more ${keys.enter}中文笔记`,
      saved: Buffer.concat([GBK_NOTE, Buffer.from('\nline\nmore \n'), GBK_NOTE]),
    },
  ];
  for (const { name, file, encoding, bytes, typed, saved } of cases) {
    test(`${name}: typed text and Ctrl+S keep the encoding and the line endings`, async () => {
      const path = realpathSync(world.dataDir) + '/' + file;
      writeFileSync(path, bytes);
      const { app, session } = await world.open([path]);
      await editMode(session);
      await typeAtEnd(session, typed);
      await shortcut(session, 's');
      // Sooner than the autosave, which starts 3 s after the last key.
      await waitFor('the saved file', () => readFileSync(path).equals(saved), { timeout: 2500 }).catch(() => {});
      const decode = (data) => JSON.stringify(new TextDecoder(encoding, { ignoreBOM: true }).decode(data));
      const written = readFileSync(path);
      assert.ok(written.equals(saved), `the file holds ${decode(written)}, expected ${decode(saved)}`);
      assert.equal(app.child.exitCode, null, app.stderr());
      session.call('destroy_window', { label: 'main' }).catch(() => {});
      assert.equal((await ended(app)).code, 0, app.stderr());
    });
  }
});

/**
 * A Markdown document of at least `size` bytes in UTF-8 with `eol` line breaks: headings,
 * paragraphs, lists, quotes and blank lines, CJK among them, and in the middle one line that
 * holds `marker`.
 */
function largeMarkdown(size, eol, marker) {
  const kinds = [
    (n) => `## 第 ${n} 节 Section ${n}`,
    (n) => `段落 ${n}：这是一段中文文字，夹着 English words 和数字 ${n * 7}，写得长一些，让它在窗口里折成两行或更多行，就像平常的笔记一样。`,
    (n) => `- item ${n} 列表项 **粗体** \`code ${n}\``,
    (n) => `Plain ASCII line ${n} with [a link](https://example.test/${n}) and *emphasis*.`,
    () => '',
    (n) => `> 引用 ${n}「全角标点」，テキスト、한국어 ${n}`,
  ];
  const lines = [];
  let bytes = 0;
  for (let n = 0; bytes < size; n += 1) {
    const line = kinds[n % kinds.length](n);
    lines.push(line);
    bytes += Buffer.byteLength(line) + eol.length;
  }
  lines.splice(lines.length >> 1, 0, `中间这一行 ${marker} 之后继续`);
  return Buffer.from(lines.join(eol) + eol);
}

describe('a large document edited in the middle', () => {
  let world;
  beforeEach(() => (world = new World()));
  afterEach(() => world.close());

  const marker = 'CARETMARK';
  for (const { name, eol } of [
    { name: 'line feeds', eol: '\n' },
    { name: 'CR LF', eol: '\r\n' },
  ]) {
    test(`1.1 MB with ${name}: find shows the match, typed text, undo and Ctrl+S save the edit at the caret, line breaks kept`, async () => {
      const path = realpathSync(world.dataDir) + '/large.md';
      const shot = `large-${name.replace(/ /g, '-')}`;
      const original = largeMarkdown(1.1e6, eol, marker);
      writeFileSync(path, original);
      const { app, session } = await world.open([path]);
      await editMode(session);

      // The page's find puts the caret on the marker, with the focus back in the editor.
      await findThroughPanel(session, marker);
      const found = await waitFor('the match selected in the editor', () =>
        session.execute(`const content = document.querySelector(arguments[0]);
          const selection = getSelection();
          if (document.activeElement !== content || selection.toString() !== arguments[1]) return false;
          const match = selection.getRangeAt(0).getBoundingClientRect();
          const screen = content.closest('.cm-scroller').getBoundingClientRect();
          return { top: match.top - screen.top, bottom: screen.bottom - match.bottom };`, [EDITOR, marker]),
      );
      await screenshot(session, `${shot}-found`);

      // Keys closer together than 700 ms are one undo step: the pause makes the second typing
      // a step of its own, which Ctrl+Z takes back alone.
      await type(session, keys.right + ' alpha 中文' + keys.enter + '末行');
      await sleep(1200);
      await type(session, ' beta 汉字');
      await shortcut(session, 'z');
      await type(session, ' gamma 三');
      await screenshot(session, `${shot}-typed`);
      assert.notEqual(await status(session), '已保存');
      await shortcut(session, 's');
      await waitFor('the save', async () => (await status(session)) === '已保存');

      const at = original.indexOf(marker) + marker.length;
      const expected = Buffer.concat([
        original.subarray(0, at),
        Buffer.from(` alpha 中文${eol}末行 gamma 三`),
        original.subarray(at),
      ]);
      const saved = readFileSync(path);
      if (!saved.equals(expected)) {
        const from = Math.max(0, at - 40);
        assert.fail(`the file around the caret holds ${JSON.stringify(saved.subarray(from, at + 80).toString())}, ` +
          `expected ${JSON.stringify(expected.subarray(from, at + 80).toString())}; ` +
          `${saved.length} bytes, expected ${expected.length}`);
      }
      // Checked last, so that the edit is checked as well when the view is off.
      assert.ok(found.top >= 0 && found.bottom >= 0, `the match is on screen after find: ${JSON.stringify(found)} px from the edges`);
      assert.equal(app.child.exitCode, null, app.stderr());
    });
  }
});

describe('undo', () => {
  let world;
  before(() => (world = new World()));
  after(() => world.close());

  test('Ctrl+Z takes back the last typing and gives the caret back where it was typed, after the caret moved by keys', async () => {
    const path = realpathSync(world.dataDir) + '/undo.md';
    writeFileSync(path, 'one\ntwo\n');
    const { session } = await world.open([path]);
    await editMode(session);
    await type(session, 'A');
    // Keys closer together than 700 ms are one undo step: the pause ends the first.
    await sleep(1200);
    await type(session, keys.down + keys.end + 'B');
    assert.equal(await editorValue(session), 'Aone\ntwoB\n');
    await shortcut(session, 'z');
    assert.equal(await editorValue(session), 'Aone\ntwo\n');
    await type(session, 'C');
    assert.equal(await editorValue(session), 'Aone\ntwoC\n');
  });
});

describe('moving through a long document', () => {
  let world;
  before(() => (world = new World()));
  after(() => world.close());

  test('PageDown and PageUp keep the caret on screen, from the edge of the screen, over wrapped lines', async () => {
    const path = realpathSync(world.dataDir) + '/long.md';
    writeFileSync(path, largeMarkdown(200e3, '\n', 'CARETMARK'));
    const { session } = await world.open([path]);
    await editMode(session);
    // The caret's distances from the screen's top edge and to its bottom edge. A caret on an
    // empty line has no box of its own: its line's stands in.
    const caret = () =>
      session.execute(`const selection = getSelection();
        let box = selection.getRangeAt(0).getBoundingClientRect();
        if (box.height === 0) {
          const node = selection.focusNode;
          box = (node.nodeType === Node.ELEMENT_NODE ? node : node.parentElement).closest('.cm-line').getBoundingClientRect();
        }
        const screen = document.querySelector('#editor .cm-scroller').getBoundingClientRect();
        return { top: Math.round(box.top - screen.top), bottom: Math.round(screen.bottom - box.bottom) };`);
    // More lines than the screen holds take the caret to its bottom edge, and back up to its top.
    const seen = {};
    for (const [name, arrow, page, edge] of [
      ['PageDown', keys.down, keys.pageDown, 'bottom'],
      ['PageUp', keys.up, keys.pageUp, 'top'],
    ]) {
      await type(session, arrow.repeat(40));
      const start = await caret();
      assert.ok(start[edge] >= 0 && start[edge] < 60, `the caret at the ${edge} of the screen: ${JSON.stringify(start)}`);
      seen[name] = [];
      for (let press = 0; press < 6; press += 1) {
        await type(session, page);
        seen[name].push(await caret());
      }
    }
    const onScreen = Object.values(seen).flat().every(({ top, bottom }) => top >= 0 && bottom >= 0);
    assert.ok(onScreen, `the caret after each key: ${JSON.stringify(seen)}`);
  });
});

describe('the mouse in a long document', () => {
  let world;
  before(() => (world = new World()));
  after(() => world.close());

  // Real mouse buttons through xdotool, at a point of the page given in the page's pixels.
  async function mouse(session, pid, button, x, y) {
    const [window] = windowsOf(pid);
    movePointer(window, x, y);
    spawnSync('xdotool', ['click', String(button)]);
  }
  const lineBox = (session, index) =>
    session.execute(`const box = document.querySelectorAll('#editor .cm-line')[${index}].getBoundingClientRect();
      return { left: box.left, top: box.top, height: box.height };`);

  test('a middle click pastes the primary selection where it clicks; Select All of the context menu takes the whole text', async () => {
    const path = realpathSync(world.dataDir) + '/mouse.md';
    const lines = Array.from({ length: 3000 }, (_, i) => `line ${i}`);
    writeFileSync(path, lines.join('\n'));
    const { app, session } = await world.open([path]);
    await editMode(session);

    // Selecting "line" makes it the primary selection; the middle click puts it at the start of line 2.
    await type(session, keys.ctrl + keys.home + keys.ctrl + keys.shift + keys.right.repeat(4) + keys.shift);
    const third = await lineBox(session, 2);
    await mouse(session, app.child.pid, 2, third.left + 1, third.top + third.height / 2);
    await waitFor('the paste', () =>
      session.execute("return document.querySelectorAll('#editor .cm-line')[2].textContent === 'lineline 2'"));

    // The context menu's Select All (its mnemonic "a"), then one letter in place of everything.
    const box = await lineBox(session, 5);
    await mouse(session, app.child.pid, 3, box.left + 20, box.top + box.height / 2);
    await sleep(500);
    spawnSync('xdotool', ['key', 'a']);
    await sleep(300);
    await type(session, 'Q');
    await shortcut(session, 's');
    await waitFor('the save', async () => (await status(session)) === '已保存');
    assert.equal(readFileSync(path, 'utf8'), 'Q');
  });
});

describe('closing the window with unsaved text', () => {
  let world;
  beforeEach(() => (world = new World()));
  afterEach(() => world.close());

  test('cancel keeps the window and the text, discard closes it', async () => {
    const { app, session } = await world.open();
    await click(session, '#new');
    await editMode(session);
    await type(session, 'not kept');
    requestClose(app.child.pid);
    assert.equal(await question(session), '保存修改？');
    assert.equal(await session.execute("return document.querySelector('#confirm-text').textContent"), '未命名文档 有尚未保存的内容。');
    await answer(session, 'cancel');
    assert.equal(await editorValue(session), 'not kept');
    assert.equal(app.child.exitCode, null);

    requestClose(app.child.pid);
    await question(session);
    await answer(session, 'discard', { ends: true });
    assert.equal((await ended(app)).code, 0, app.stderr());
  });

  test('save writes the document before the window closes', async () => {
    const path = realpathSync(world.dataDir) + '/closing.md';
    writeFileSync(path, 'before\n');
    const { app, session } = await world.open([path]);
    await editMode(session);
    // Well inside the autosave delay, so that the question is what saves.
    await typeAtEnd(session, 'after');
    requestClose(app.child.pid);
    assert.equal(await question(session), '保存修改？');
    await answer(session, 'save', { ends: true });
    assert.equal((await ended(app)).code, 0, app.stderr());
    assert.equal(readFileSync(path, 'utf8'), 'before\nafter');
  });
});

describe('after a crash', () => {
  let world;
  before(() => (world = new World()));
  after(() => world.close());

  const draftsText = () => {
    const found = readdirSync(world.dataDir, { recursive: true }).filter((name) => String(name).endsWith('drafts.json'));
    return found.map((name) => readFileSync(`${world.dataDir}/${name}`, 'utf8')).join('\n');
  };

  test('the next start offers the drafts and restores the edit, the file untouched', async () => {
    const path = realpathSync(world.dataDir) + '/crashed.md';
    writeFileSync(path, 'on disk\n');
    const first = await world.open([path]);
    await editMode(first.session);
    await typeAtEnd(first.session, 'only in the draft');
    await waitFor('the drafts', () => draftsText().includes('only in the draft'), { timeout: 2500, interval: 50 });
    first.app.child.kill('SIGKILL');
    assert.equal((await ended(first.app)).signal, 'SIGKILL');

    const second = await world.open();
    assert.equal(await question(second.session), '恢复上次未保存的内容？');
    await answer(second.session, 'save');
    await editMode(second.session);
    assert.equal(await editorValue(second.session), 'on disk\nonly in the draft');
    assert.equal(readFileSync(path, 'utf8'), 'on disk\n');
  });
});

describe('the window as it looks', () => {
  let world;
  let session;
  before(async () => {
    world = new World();
    const dir = realpathSync(world.dataDir);
    writeFileSync(dir + '/picture.png', banded(96, 48));
    writeFileSync(
      dir + '/look.md',
      [
        '# 阅读模式',
        '',
        '正文一段，带 `行内代码` 与 **加粗**。',
        '',
        '```js',
        'const answer = 42; // 注释',
        'console.log(answer);',
        '```',
        '',
        '| 名称 | 数量 |',
        '| --- | ---: |',
        '| 苹果 | 3 |',
        '| pear | 12 |',
        '',
        '![本地图片](picture.png)',
        '',
      ].join('\n'),
    );
    ({ session } = await world.open([dir + '/look.md']));
  });
  after(() => world.close());

  test('read mode shows the code block, the table and the local image as a data URL', async () => {
    const view = await waitFor('the rendered document', async () => {
      const seen = await session.execute(`const preview = document.querySelector('#preview');
        const img = preview.querySelector('img');
        // The code's colours come from a worker, after the block is shown plain.
        return !preview.hidden && img && img.complete && img.naturalWidth > 0 && !preview.querySelector('[data-highlight]') && {
          code: preview.querySelector('pre code')?.textContent,
          highlighted: preview.querySelectorAll('pre code span').length,
          cells: [...preview.querySelectorAll('table th, table td')].map((cell) => cell.textContent),
          src: img.getAttribute('src').slice(0, 22),
          size: [img.naturalWidth, img.naturalHeight],
          shown: img.getBoundingClientRect().width,
        };`);
      return seen;
    });
    assert.equal(view.code, 'const answer = 42; // 注释\nconsole.log(answer);\n');
    assert.ok(view.highlighted > 0, 'the code is highlighted');
    assert.deepEqual(view.cells, ['名称', '数量', '苹果', '3', 'pear', '12']);
    assert.equal(view.src, 'data:image/png;base64,');
    assert.deepEqual(view.size, [96, 48]);
    assert.ok(view.shown > 0);
    await screenshot(session, 'read-light');
  });

  test('the theme button turns the whole window dark and back', async () => {
    const colours = () =>
      session.execute(`const style = (s) => getComputedStyle(document.querySelector(s));
        return [document.documentElement.getAttribute('data-theme'), style('body').backgroundColor,
          style('#preview').color, style('.toolbar').backgroundColor];`);
    const light = await colours();
    await click(session, '#theme');
    const dark = await waitFor('the other theme', async () => {
      const now = await colours();
      return now[0] !== light[0] && now;
    });
    assert.notEqual(dark[1], light[1]);
    assert.notEqual(dark[2], light[2]);
    await screenshot(session, 'read-dark');
    await editMode(session);
    await screenshot(session, 'edit-dark');
    await click(session, '#theme');
    await waitFor('the first theme again', async () => (await colours())[0] === light[0]);
    await screenshot(session, 'edit-light');
  });
});

describe('pasting a web fragment copied in another program', () => {
  let world;
  let session;
  before(async () => {
    world = new World();
    ({ session } = await world.open());
    await click(session, '#new');
    await editMode(session);
  });
  after(() => world.close());

  const fragment =
    '<h2>Fruit</h2><p><b>Fresh</b> from <a href="https://example.test/shop">the shop</a></p><ul><li>apple</li><li>pear</li></ul>';
  const plain = 'Fruit Fresh from the shop apple pear';
  const markdown = /^## Fruit\n\n\*\*Fresh\*\* from \[the shop\]\(https:\/\/example\.test\/shop\)\n\n[-*] +apple\n[-*] +pear/;
  const cases = [
    { name: 'Ctrl+V with HTML and its plain text inserts the Markdown', offered: [fragment, plain], shift: false, expected: markdown },
    { name: 'Ctrl+V with HTML alone inserts the Markdown', offered: [fragment], shift: false, expected: markdown },
    { name: 'Ctrl+Shift+V inserts the plain text', offered: [fragment, plain], shift: true, expected: new RegExp(`^${plain}$`) },
  ];
  for (const { name, offered, shift, expected } of cases) {
    test(name, async () => {
      await clearEditor(session);
      await waitFor('an empty editor', async () => (await editorValue(session)) === '');
      const owner = spawn(process.env.PENVALE_CLIPBOARD_SOURCE, offered, { stdio: ['ignore', 'pipe', 'ignore'] });
      world.processes.push(owner);
      let output = '';
      owner.stdout.setEncoding('utf8').on('data', (chunk) => (output += chunk));
      await waitFor('the clipboard', () => output.includes('ready'));
      const modifiers = shift ? keys.ctrl + keys.shift : keys.ctrl;
      await type(session, modifiers + 'v' + modifiers);
      const value = await waitFor('the pasted text', async () => {
        const now = await editorValue(session);
        return expected.test(now) && now;
      }).catch(async (error) => assert.fail(`${error.message}; the editor holds ${JSON.stringify(await editorValue(session))}`));
      assert.match(value, expected);
    });
  }
});
