// What the web view does not hand the page, tried in the real window with the system's own
// clipboards and real keys: an image copied in another program and pasted with Ctrl+V, the
// primary selection holding what was selected last and pasted by the middle button, a large
// text and a stalled owner's pasted with Ctrl+V, and every shortcut of the key map pressed on
// the keyboard, Ctrl+Shift+Tab among them.
import assert from 'node:assert/strict';
import { createHash, randomBytes } from 'node:crypto';
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync, realpathSync, rmSync, writeFileSync } from 'node:fs';
import { setTimeout as sleep } from 'node:timers/promises';
import { after, afterEach, before, beforeEach, describe, test } from 'node:test';

import { World, binary, movePointer, waitFor, windowsOf } from './harness.mjs';
import { click, editMode, editorValue, status } from './page-driver.mjs';
import { PNG_SIGNATURE, png, solidRow } from './png.mjs';

assert.ok(binary, 'PENVALE_BINARY names the executable');

const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

/** A PNG of `width` x `height` in one colour, or of random pixels (which hardly compress). */
const coloured = (width, height, colour = [30, 90, 200], { noise = false } = {}) =>
  png(width, height, () => (noise ? randomBytes(width * 3) : solidRow(width, colour)));

/** Bytes that the image store takes for a PNG: its signature, then filler up to `size`. */
function pngSized(size) {
  const bytes = Buffer.alloc(size, 0x61);
  PNG_SIGNATURE.copy(bytes);
  return bytes;
}

/** A binary PPM (a format the image store does not take as it is) of `width` x `height`. */
function ppm(width, height) {
  return Buffer.concat([Buffer.from(`P6\n${width} ${height}\n255\n`), Buffer.alloc(width * height * 3, 0x80)]);
}

// The program's one window, focused, so that xdotool's keys and clicks go to it.
function focusWindow(app) {
  const [window] = windowsOf(app.child.pid);
  assert.ok(window, 'the window is on the display');
  spawnSync('xdotool', ['windowfocus', '--sync', window]);
  return window;
}

/** Presses a key combination on the keyboard, as xdotool names it ("ctrl+shift+Tab"). */
function press(app, combination) {
  focusWindow(app);
  const pressed = spawnSync('xdotool', ['key', combination]);
  assert.equal(pressed.status, 0, `xdotool key ${combination}`);
}

/** Clicks `button` (1 left, 2 middle) at a point of the page, in the page's pixels. */
function clickAt(app, button, x, y) {
  const window = focusWindow(app);
  movePointer(window, x, y);
  spawnSync('xdotool', ['click', String(button)]);
}

/** The screen box of the `index`th line the editor shows. */
const lineBox = (session, index) =>
  session.execute(`const box = document.querySelectorAll('#editor .cm-line')[${index}].getBoundingClientRect();
    return { left: box.left, top: box.top, height: box.height };`);

const targets = (selection) =>
  spawnSync('xclip', ['-o', '-selection', selection, '-t', 'TARGETS'], { encoding: 'utf8', timeout: 5000 }).stdout.split('\n');

/** What another program reads from `selection` ("primary" or "clipboard") as text. */
function readSelection(selection) {
  const read = spawnSync('xclip', ['-o', '-selection', selection], { maxBuffer: 64 << 20, timeout: 10000 });
  return read.status === 0 ? read.stdout : Buffer.alloc(0);
}

/** Puts `bytes` of MIME `type` on `selection` from another program (xclip), until the test ends. */
async function offer(world, selection, type, bytes) {
  const dir = mkdtempSync('/tmp/penvale-e2e-offer-');
  writeFileSync(`${dir}/data`, bytes);
  const owner = spawn('xclip', ['-quiet', '-selection', selection, '-t', type, '-i', `${dir}/data`], { stdio: 'ignore' });
  world.processes.push(owner);
  await waitFor(`xclip owning the ${selection}`, () => targets(selection).includes(type));
  rmSync(dir, { recursive: true, force: true });
  return owner;
}

/** Puts an image file on the clipboard as a GTK program does, beside `text` when given. */
function offerFromGtk(world, file, text) {
  return startGtkOwner(world, text === undefined ? [file] : [file, text]);
}

/** Puts `bytes` of MIME `type` on the clipboard from a GTK program. */
async function offerBytesFromGtk(world, type, bytes) {
  const dir = mkdtempSync('/tmp/penvale-e2e-offer-');
  writeFileSync(`${dir}/data`, bytes);
  try {
    return await startGtkOwner(world, ['--bytes', type, `${dir}/data`]);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

async function startGtkOwner(world, args) {
  const owner = spawn(process.env.PENVALE_IMAGE_CLIPBOARD_SOURCE, args, { stdio: ['ignore', 'pipe', 'ignore'] });
  world.processes.push(owner);
  let output = '';
  owner.stdout.setEncoding('utf8').on('data', (chunk) => (output += chunk));
  await waitFor('the image on the clipboard', () => output.includes('ready'));
  return owner;
}

const imageFiles = (dir) => (existsSync(dir) ? readdirSync(dir).filter((name) => !name.startsWith('.')) : []);

describe('an image on the clipboard pasted with Ctrl+V', () => {
  let world;
  let app;
  let session;
  let dir;
  let images;
  before(async () => {
    world = new World();
    dir = realpathSync(world.dataDir);
    images = `${dir}/images`;
    writeFileSync(`${dir}/notes.md`, 'first line\n');
    writeFileSync(`${dir}/plain.txt`, 'plain text\n');
    ({ app, session } = await world.open([`${dir}/plain.txt`, `${dir}/notes.md`]));
    await editMode(session);
  });
  after(() => world.close());
  beforeEach(() => rmSync(images, { recursive: true, force: true }));

  // The caret at the end of the Markdown tab's text, then Ctrl+V on the keyboard.
  async function pasteAtEnd() {
    await session.execute("document.querySelectorAll('.tab-name')[1].click()");
    await editMode(session);
    press(app, 'ctrl+End');
    press(app, 'ctrl+v');
  }

  const reference = (name) => `\n![图片](<${images}/${name}>)\n`;
  const blue = coloured(40, 30);
  const cases = [
    { name: 'a PNG offered by another program is stored as it is', type: 'image/png', bytes: blue, stored: blue, extension: 'png' },
    { name: 'a JPEG is stored as it is', type: 'image/jpeg', bytes: Buffer.from([0xff, 0xd8, 0xff, 0xe0, 1, 2, 3]), extension: 'jpg' },
    { name: 'an image in a format the store does not take is stored as PNG', type: 'image/x-portable-pixmap', bytes: ppm(6, 4), stored: null, extension: 'png' },
    { name: 'an image of exactly 20 MiB is stored', type: 'image/png', bytes: pngSized(20 * 1024 * 1024), extension: 'png', gtk: true },
  ];
  for (const { name, type, bytes, stored = bytes, extension, gtk = false } of cases) {
    test(`${name}, its reference inserted at the caret as one undo step`, async () => {
      const before = await editorValue(session);
      // xclip serves a large selection to one reader at a time, and the web view reads the
      // clipboard on the paste as well: a GTK program serves the large one.
      if (gtk) await offerBytesFromGtk(world, type, bytes);
      else await offer(world, 'clipboard', type, bytes);
      await pasteAtEnd();
      const text = await waitFor('the reference', async () => {
        const now = await editorValue(session);
        return now.startsWith(before + '\n![图片](<') && now;
      }).catch(async (error) => assert.fail(`${error.message}; status ${await status(session)}`));
      const [file] = imageFiles(images);
      assert.ok(file, 'a file in the image folder');
      assert.match(file, new RegExp(`^[0-9a-f]{64}\\.${extension}$`));
      const written = readFileSync(`${images}/${file}`);
      if (extension === 'png') assert.ok(written.subarray(0, 8).equals(PNG_SIGNATURE));
      if (stored) assert.ok(written.equals(stored), 'the bytes as offered');
      assert.equal(file, `${sha256(written)}.${extension}`);
      assert.equal(text, before + reference(file));
      press(app, 'ctrl+z');
      await waitFor('the paste undone', async () => (await editorValue(session)) === before);
    });
  }

  test('a screenshot of megabytes put there with gtk_clipboard_set_image is stored as PNG', async () => {
    const before = await editorValue(session);
    const file = `${dir}/shot.png`;
    writeFileSync(file, coloured(1200, 1000, undefined, { noise: true }));
    await offerFromGtk(world, file);
    await pasteAtEnd();
    await waitFor('the stored image', () => imageFiles(images).length === 1);
    const [stored] = imageFiles(images);
    const written = readFileSync(`${images}/${stored}`);
    assert.ok(written.subarray(0, 8).equals(PNG_SIGNATURE));
    assert.ok(written.length > 3e6, `${written.length} bytes`);
    await waitFor('the reference', async () => (await editorValue(session)) === before + reference(stored));
  });

  const refusals = [
    { name: 'one byte more than 20 MiB', type: 'image/png', bytes: pngSized(20 * 1024 * 1024 + 1), message: '图片超过20 MB，未插入', gtk: true },
    { name: 'bytes that are no image', type: 'image/png', bytes: Buffer.from('not an image at all'), message: '插图失败：无法识别图片，只支持PNG/JPEG/GIF/WebP/BMP/AVIF原图' },
  ];
  for (const { name, type, bytes, message, gtk = false } of refusals) {
    test(`${name}: refused with "${message}", nothing inserted or stored`, async () => {
      const before = await editorValue(session);
      if (gtk) await offerBytesFromGtk(world, type, bytes);
      else await offer(world, 'clipboard', type, bytes);
      await pasteAtEnd();
      await waitFor(`the message`, async () => (await status(session)) === message);
      assert.equal(await editorValue(session), before);
      assert.deepEqual(imageFiles(images), []);
    });
  }

  test('a clipboard holding text beside the image pastes the text', async () => {
    const before = await editorValue(session);
    const file = `${dir}/shot.png`;
    writeFileSync(file, coloured(24, 16));
    await offerFromGtk(world, file, 'words beside the picture');
    await pasteAtEnd();
    await waitFor('the text', async () => (await editorValue(session)) === before + 'words beside the picture').catch(async (error) =>
      assert.fail(`${error.message}; the editor holds ${JSON.stringify(await editorValue(session))}, status ${await status(session)}`));
    await sleep(500);
    assert.deepEqual(imageFiles(images), []);
  });

  test('a plain-text tab gets no image', async () => {
    await offer(world, 'clipboard', 'image/png', blue);
    await session.execute("document.querySelectorAll('.tab-name')[0].click()");
    await editMode(session);
    press(app, 'ctrl+End');
    press(app, 'ctrl+v');
    // Typed after the paste, so that the paste has been handled once it shows.
    press(app, 'x');
    await waitFor('the typed key', async () => (await editorValue(session)).endsWith('x'));
    await sleep(500);
    assert.equal(await editorValue(session), 'plain text\nx');
    assert.deepEqual(imageFiles(images), []);
    press(app, 'BackSpace');
  });
});

describe('the primary selection', () => {
  let world;
  beforeEach(() => (world = new World()));
  afterEach(() => world.close());

  test('holds the editor\'s whole selection, also of a large document scrolled afterwards', async () => {
    const path = realpathSync(world.dataDir) + '/large.md';
    // 1,866,666 bytes, as a long document of short lines.
    const lines = Array.from({ length: 155555 }, (_, i) => `line ${String(i).padStart(6, '0')}`);
    const text = lines.join('\n').padEnd(1866666, '.');
    writeFileSync(path, text);
    const { app, session } = await world.open([path]);
    await editMode(session);
    press(app, 'ctrl+a');
    await waitFor('the whole text in the primary selection', () => readSelection('primary').length === text.length, { timeout: 20000 })
      .catch(() => assert.fail(`the primary selection holds ${readSelection('primary').length} bytes, not ${text.length}`));
    // The wheel scrolls the view, which lays out other lines: the selection stays whole.
    focusWindow(app);
    for (let turn = 0; turn < 10; turn += 1) spawnSync('xdotool', ['click', '5']);
    await sleep(500);
    const read = readSelection('primary');
    assert.equal(read.length, text.length);
    assert.ok(read.equals(Buffer.from(text)), 'the primary selection is the text');
    // Still selected in the editor: the primary selection took nothing from it.
    assert.deepEqual(await session.execute("return [getSelection().isCollapsed, document.activeElement.className.includes('cm-content')]"), [false, true]);

    // A word selected with the keys is the primary selection then.
    press(app, 'ctrl+Home');
    press(app, 'ctrl+shift+Right');
    await waitFor('the word in the primary selection', () => readSelection('primary').toString() === 'line');
  });

  // Everything selected in the editor of a 224,000-byte document, given whole to other programs.
  async function wholeSelection() {
    const path = realpathSync(world.dataDir) + '/whole.md';
    const text = Array.from({ length: 8000 }, (_, i) => `row ${String(i).padStart(4, '0')} alpha beta gamma\n\n`).join('');
    writeFileSync(path, text);
    const { app, session } = await world.open([path]);
    await editMode(session);
    await click(session, '#editor .cm-content');
    press(app, 'ctrl+a');
    await waitFor('the whole text in the primary selection', () => readSelection('primary').length === text.length, { timeout: 20000 });
    return { app, session };
  }

  const expectPrimary = (expected) =>
    waitFor(`${JSON.stringify(expected)} in the primary selection`, () => readSelection('primary').toString() === expected).catch(() =>
      assert.fail(`the primary selection holds ${readSelection('primary').length} bytes: ${JSON.stringify(readSelection('primary').toString().slice(0, 60))}`));

  test('is a word double-clicked in the read view after the editor selected everything', async () => {
    const { app, session } = await wholeSelection();
    press(app, 'ctrl+Return');
    await waitFor('the read view', () => session.execute("return !document.querySelector('#preview').hidden && document.querySelector('#preview p') !== null"));
    const word = await session.execute(`for (const p of document.querySelectorAll('#preview p')) {
        const node = p.firstChild;
        const at = node.textContent.indexOf('beta');
        const range = document.createRange();
        range.setStart(node, at);
        range.setEnd(node, at + 4);
        const box = range.getBoundingClientRect();
        if (box.top > 0 && box.bottom < innerHeight) return { x: box.left + box.width / 2, y: box.top + box.height / 2 };
      }`);
    assert.ok(word, 'a "beta" on screen');
    const window = focusWindow(app);
    movePointer(window, word.x, word.y);
    spawnSync('xdotool', ['click', '--repeat', '2', '--delay', '80', '1']);
    await expectPrimary('beta');
  });

  test('is the text selected in the find field after the editor selected everything', async () => {
    const { app } = await wholeSelection();
    press(app, 'ctrl+f');
    spawnSync('xdotool', ['type', '--delay', '50', '2999']);
    press(app, 'shift+Home');
    await expectPrimary('2999');
  });

  test('a middle click inserts the primary selection at the click, whoever holds it, as one undo step', async () => {
    const path = realpathSync(world.dataDir) + '/mouse.md';
    writeFileSync(path, 'alpha beta\ngamma delta\nthird line\n');
    const { app, session } = await world.open([path]);
    await editMode(session);
    const expectText = (expected) =>
      waitFor(JSON.stringify(expected), async () => (await editorValue(session)) === expected).catch(async (error) =>
        assert.fail(`${error.message}; the editor holds ${JSON.stringify(await editorValue(session))}`));

    // "alpha" copied with Ctrl+C, then "beta" selected: the middle click pastes the selection.
    await click(session, '#editor .cm-content');
    press(app, 'ctrl+Home');
    press(app, 'ctrl+shift+Right');
    press(app, 'ctrl+c');
    await waitFor('the copy', () => readSelection('clipboard').toString() === 'alpha').catch(async (error) =>
      assert.fail(`${error.message}: the clipboard holds ${JSON.stringify(readSelection('clipboard').toString())}, the editor ${JSON.stringify(await editorValue(session))}, selected ${await session.execute('return getSelection().toString() + " in " + document.activeElement.className + " " + document.hasFocus()')}`));
    press(app, 'Right');
    press(app, 'Right');
    press(app, 'ctrl+shift+Right');
    await waitFor('the selected word in the primary selection', () => readSelection('primary').toString() === 'beta');
    let third = await lineBox(session, 2);
    clickAt(app, 2, third.left + 1, third.top + third.height / 2);
    await expectText('alpha beta\ngamma delta\nbetathird line\n');
    press(app, 'ctrl+z');
    await expectText('alpha beta\ngamma delta\nthird line\n');

    // Another program's selection, pasted at the start of the third line.
    await offer(world, 'primary', 'UTF8_STRING', Buffer.from('其他程序 '));
    third = await lineBox(session, 2);
    clickAt(app, 2, third.left + 1, third.top + third.height / 2);
    await expectText('alpha beta\ngamma delta\n其他程序 third line\n');
    press(app, 'ctrl+z');
    await expectText('alpha beta\ngamma delta\nthird line\n');

    // The find field takes it too.
    press(app, 'ctrl+f');
    await waitFor('the find field', () => session.execute("return document.activeElement === document.querySelector('#find-text')"));
    const field = await session.execute("const box = document.querySelector('#find-text').getBoundingClientRect(); return { x: box.left + 10, y: box.top + box.height / 2 };");
    clickAt(app, 2, field.x, field.y);
    await waitFor('the find field holding the word', () => session.execute("return document.querySelector('#find-text').value === '其他程序 '"));
  });
});

describe('the key map on the keyboard', () => {
  let world;
  let app;
  let session;
  let dir;
  before(async () => {
    world = new World();
    dir = realpathSync(world.dataDir);
    for (const name of ['a', 'b', 'c']) writeFileSync(`${dir}/${name}.md`, `${name} text\n`);
    ({ app, session } = await world.open(['a', 'b', 'c'].map((name) => `${dir}/${name}.md`)));
    await waitFor('three tabs', () => session.execute("return document.querySelectorAll('.tab').length === 3"));
  });
  after(() => world.close());

  const activeName = () => session.execute("return document.querySelector('.tab.active .tab-name').textContent");
  const activate = (index) => session.execute(`document.querySelectorAll('.tab-name')[${index}].click()`);
  async function expectActive(name, after) {
    await waitFor(`${name} active after ${after}`, async () => (await activeName()) === name).catch(async () =>
      assert.fail(`after ${after} the active tab is ${await activeName()}, not ${name}`));
  }

  test('Ctrl+Shift+Tab activates the previous tab and Ctrl+Tab the next, in read mode, in edit mode and in the find fields', async () => {
    await activate(0);
    await expectActive('a.md', 'a click');
    // Read mode: the focus on the page itself.
    await session.execute('document.activeElement.blur()');
    press(app, 'ctrl+shift+Tab');
    await expectActive('c.md', 'Ctrl+Shift+Tab on the first of three in read mode');
    press(app, 'ctrl+Tab');
    await expectActive('a.md', 'Ctrl+Tab on the last');
    press(app, 'ctrl+Tab');
    await expectActive('b.md', 'Ctrl+Tab');

    // Edit mode, the keys in the editor.
    await activate(0);
    await editMode(session);
    await click(session, '#editor .cm-content');
    press(app, 'ctrl+shift+Tab');
    await expectActive('c.md', 'Ctrl+Shift+Tab in the editor');
    press(app, 'ctrl+shift+Tab');
    await expectActive('b.md', 'Ctrl+Shift+Tab in read mode again');

    // The find panel's two fields.
    for (const field of ['#find-text', '#replace-text']) {
      press(app, 'ctrl+f');
      await click(session, field);
      await waitFor(`the focus in ${field}`, () => session.execute(`return document.activeElement === document.querySelector('${field}')`));
      const before = await activeName();
      press(app, 'ctrl+shift+Tab');
      const expected = { 'a.md': 'c.md', 'b.md': 'a.md', 'c.md': 'b.md' }[before];
      await expectActive(expected, `Ctrl+Shift+Tab in ${field}`);
    }
  });

  test('every other shortcut does its work when pressed on the keyboard', async () => {
    await activate(0);
    await editMode(session);
    const editorText = () => editorValue(session);
    const tabCount = () => session.execute("return document.querySelectorAll('.tab').length");
    const focused = (selector) => session.execute(`return document.activeElement === document.querySelector('${selector}')`);
    const windows = () => windowsOf(app.child.pid);

    // Undo and redo of typed text, then the three formats, in the editor.
    await click(session, '#editor .cm-content');
    press(app, 'ctrl+End');
    press(app, 'x');
    await waitFor('typed x', async () => (await editorText()) === 'a text\nx');
    const steps = [
      ['ctrl+z', 'a text\n'],
      ['ctrl+shift+z', 'a text\nx'],
      ['ctrl+z', 'a text\n'],
      ['ctrl+y', 'a text\nx'],
    ];
    for (const [keys, expected] of steps) {
      press(app, keys);
      await waitFor(`${keys} giving ${JSON.stringify(expected)}`, async () => (await editorText()) === expected);
    }
    press(app, 'ctrl+shift+Left');
    // Each puts the caret after what it wrote, so the next one writes its placeholder there.
    for (const [keys, expected] of [
      ['ctrl+b', 'a text\n**x**'],
      ['ctrl+i', 'a text\n**x***斜体文字*'],
      ['ctrl+k', 'a text\n**x***斜体文字*[链接文字](https://)'],
    ]) {
      press(app, keys);
      await waitFor(keys, async () => (await editorText()) === expected);
    }

    // Saving writes the file; save as and open show their dialogs.
    press(app, 'ctrl+s');
    await waitFor('the save', () => readFileSync(`${dir}/a.md`, 'utf8') !== 'a text\n');
    assert.equal(readFileSync(`${dir}/a.md`, 'utf8'), await editorText());
    for (const keys of ['ctrl+shift+s', 'ctrl+o']) {
      const before = windows();
      press(app, keys);
      const dialog = await waitFor(`the dialog of ${keys}`, () => windows().find((id) => !before.includes(id)));
      spawnSync('xdotool', ['windowfocus', '--sync', dialog]);
      spawnSync('xdotool', ['key', 'Escape']);
      await waitFor(`the dialog of ${keys} closed`, () => !windows().includes(dialog));
    }

    // The find panel, its replace field, and the mode switch.
    press(app, 'ctrl+f');
    await waitFor('ctrl+f', () => focused('#find-text'));
    press(app, 'ctrl+h');
    await waitFor('ctrl+h', () => focused('#replace-text'));
    press(app, 'ctrl+Return');
    await waitFor('ctrl+Return: read mode', () => session.execute("return !document.querySelector('#preview').hidden"));
    press(app, 'ctrl+Return');
    await waitFor('ctrl+Return: edit mode', () => session.execute("return !document.querySelector('#editor').hidden"));

    // A new tab, then closing it.
    const count = await tabCount();
    press(app, 'ctrl+n');
    await waitFor('ctrl+n', async () => (await tabCount()) === count + 1);
    press(app, 'ctrl+w');
    await waitFor('ctrl+w', async () => (await tabCount()) === count);
  });
});

describe('a text on the clipboard pasted with Ctrl+V', () => {
  let world;
  beforeEach(() => (world = new World()));
  afterEach(() => world.close());

  // A document holding `text`, in edit mode, the caret in the editor.
  async function editing(text) {
    const dir = realpathSync(world.dataDir);
    writeFileSync(`${dir}/paste.md`, text);
    const { app, session } = await world.open([`${dir}/paste.md`]);
    await editMode(session);
    await click(session, '#editor .cm-content');
    return { dir, app, session };
  }

  // 3,290,040 bytes of Chinese and ASCII lines (2,366,520 UTF-16 units).
  const notes = Array.from({ length: 57720 }, (_, i) => `${String(i).padStart(6, '0')} 编辑文档中文混合 some ascii words here ok\n`).join('');

  test('of megabytes from xclip goes in whole', async () => {
    const { dir, app, session } = await editing('');
    writeFileSync(`${dir}/notes.txt`, notes);
    const owner = spawn('xclip', ['-quiet', '-selection', 'clipboard', '-i', `${dir}/notes.txt`], { stdio: 'ignore' });
    world.processes.push(owner);
    await waitFor('xclip owning the clipboard', () => targets('clipboard').includes('UTF8_STRING'));
    press(app, 'ctrl+v');
    // The auto-save writes what went in.
    await waitFor('the whole text saved', () => readFileSync(`${dir}/paste.md`, 'utf8') === notes, { timeout: 60000 }).catch(async () =>
      assert.fail(`${readFileSync(`${dir}/paste.md`).length} of ${Buffer.byteLength(notes)} bytes saved; status ${await status(session).catch(() => 'unanswered')}; ${app.stderr()}`));
  });

  test('from a stalled owner is refused with a message, the window answering meanwhile', async () => {
    const { app, session } = await editing('');
    const owner = await offer(world, 'clipboard', 'UTF8_STRING', Buffer.from('never given'));
    owner.kill('SIGSTOP');
    press(app, 'ctrl+v');
    press(app, 'x');
    await waitFor('the typed key', async () => (await editorValue(session)) === 'x', { timeout: 5000 });
    await waitFor('the message', async () => (await status(session)) === '剪贴板没有响应，未粘贴');
    assert.equal(await editorValue(session), 'x');
  });

  test('into the find field goes there', async () => {
    const { app, session } = await editing('text\n');
    await offer(world, 'clipboard', 'UTF8_STRING', Buffer.from('查找 this'));
    press(app, 'ctrl+f');
    await waitFor('the find field', () => session.execute("return document.activeElement === document.querySelector('#find-text')"));
    press(app, 'ctrl+v');
    await waitFor('the find field holding the text', () => session.execute("return document.querySelector('#find-text').value === '查找 this'"));
    assert.equal(await editorValue(session), 'text\n');
  });
});
