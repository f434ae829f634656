// Web content pasted with Ctrl+V from another program's clipboard, in the real window with real
// keys: keys typed while its images download from a slow server, also through an input method,
// stay where they were typed, and a pasted table reads in the read view as the copied one.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, readFileSync, readdirSync, realpathSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { setTimeout as sleep } from 'node:timers/promises';
import { after, afterEach, before, beforeEach, describe, test } from 'node:test';

import { World, binary, startImeSession, waitFor, windowsOf } from './harness.mjs';
import { editMode, editorValue, status } from './page-driver.mjs';
import { png, solidRow } from './png.mjs';

assert.ok(binary, 'PENVALE_BINARY names the executable');
// The images come from this machine, never through a proxy of the environment.
process.env.NO_PROXY = process.env.no_proxy = '127.0.0.1';

/** Presses keys or types text on the keyboard, into the program's focused window. */
function xdotool(app, ...args) {
  const [window] = windowsOf(app.child.pid);
  assert.ok(window, 'the window is on the display');
  spawnSync('xdotool', ['windowfocus', '--sync', window]);
  const run = spawnSync('xdotool', args, { encoding: 'utf8' });
  assert.equal(run.status, 0, `xdotool ${args.join(' ')}: ${run.stderr}`);
}
const press = (app, combination) => xdotool(app, 'key', '--clearmodifiers', combination);
const typeKeys = (app, text) => xdotool(app, 'type', '--delay', '40', text);

/** Puts HTML and its plain text on the clipboard from another program, until the test ends. */
async function offerHtml(world, html, plain) {
  const owner = spawn(process.env.PENVALE_CLIPBOARD_SOURCE, [html, plain], { stdio: ['ignore', 'pipe', 'ignore'] });
  world.processes.push(owner);
  let output = '';
  owner.stdout.setEncoding('utf8').on('data', (chunk) => (output += chunk));
  await waitFor('the clipboard', () => output.includes('ready'));
}

/** Waits until the editor shows `expected`, failing with what it shows instead. */
function editorShows(session, expected, what) {
  return waitFor(what, async () => (await editorValue(session)) === expected).catch(async (error) =>
    assert.fail(`${error.message}; the editor holds ${JSON.stringify(await editorValue(session))}`),
  );
}

describe('keys typed while the images of a paste download', () => {
  const picture = png(8, 6, () => solidRow(8, [200, 60, 30]));
  let server;
  let port;
  before(async () => {
    // Answers each image 2.5 s late, as a slow web server does.
    server = createServer((_request, response) => {
      setTimeout(() => response.writeHead(200, { 'content-type': 'image/png' }).end(picture), 2500);
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    port = server.address().port;
  });
  after(() => new Promise((resolve) => server.close(resolve)));

  let world;
  let dir;
  beforeEach(() => {
    world = new World();
    dir = realpathSync(world.dataDir);
  });
  afterEach(() => world.close());

  const html = () => `<p>Pic: <img src="http://127.0.0.1:${port}/slow.png" alt="s"></p>`;
  const stored = () => {
    const images = `${dir}/images`;
    const files = existsSync(images) ? readdirSync(images).filter((name) => !name.startsWith('.')) : [];
    return files.length === 1 && `${images}/${files[0]}`;
  };

  // Opens the documents, the first in edit mode, and pastes the web content at its end with the
  // keyboard, then types " one" at once.
  async function pastedWithTyping(names) {
    for (const name of names) writeFileSync(`${dir}/${name}`, 'notes\n');
    const { app, session } = await world.open(names.map((name) => `${dir}/${name}`).reverse());
    await editMode(session);
    await offerHtml(world, html(), 'Pic: s');
    press(app, 'ctrl+End');
    press(app, 'ctrl+v');
    await editorShows(session, `notes\nPic: ![s](<http://127.0.0.1:${port}/slow.png>)`, 'the pasted reference');
    typeKeys(app, ' one');
    return { app, session };
  }

  // The download has ended: the image is stored, and the status line says so.
  async function downloaded(session) {
    const path = await waitFor('the stored image', stored, { timeout: 20000 });
    await waitFor('the end of the batch', async () => (await status(session)) === '网页原图已保存，可离线查看');
    return path;
  }

  const shownTab = (session, name) =>
    waitFor(`the tab of ${name}`, async () => (await session.execute('return document.title')).startsWith(name));

  test('in the active tab the reference points at the stored image and the keys follow it', async () => {
    const { app, session } = await pastedWithTyping(['notes.md']);
    await editorShows(session, `notes\nPic: ![s](<http://127.0.0.1:${port}/slow.png>) one`, 'the typed keys');
    const path = await downloaded(session);
    typeKeys(app, ' two');
    const expected = `notes\nPic: ![s](<${path}>) one two`;
    await editorShows(session, expected, 'the keys typed after the download');
    // The auto-save writes the text as shown.
    await waitFor('the saved file', () => readFileSync(`${dir}/notes.md`, 'utf8') === expected, { timeout: 20000 }).catch(() =>
      assert.fail(`the file holds ${JSON.stringify(readFileSync(`${dir}/notes.md`, 'utf8'))}`),
    );
  });

  test('in a tab shown again after the download the caret is where the keys left it', async () => {
    const { app, session } = await pastedWithTyping(['a.md', 'b.md']);
    press(app, 'ctrl+Tab');
    await shownTab(session, 'b.md');
    const path = await downloaded(session);
    press(app, 'ctrl+Tab');
    await shownTab(session, 'a.md');
    await editorShows(session, `notes\nPic: ![s](<${path}>) one`, 'the first tab again');
    typeKeys(app, ' two');
    await editorShows(session, `notes\nPic: ![s](<${path}>) one two`, 'the keys typed after the download');
  });

  describe('through an input method', () => {
    // An X server of its own with ibus and the pinyin engine, showing the letters composed.
    let stopImeSession;
    before(() => (stopImeSession = startImeSession('1')));
    after(() => stopImeSession?.());

    test('a composition under way when the download ends commits where it was composed', async () => {
      writeFileSync(`${dir}/notes.md`, 'notes\n');
      const { app, session } = await world.open([`${dir}/notes.md`]);
      await editMode(session);
      await offerHtml(world, html(), 'Pic: s');
      press(app, 'ctrl+End');
      press(app, 'ctrl+v');
      const pasted = `notes\nPic: ![s](<http://127.0.0.1:${port}/slow.png>)`;
      await editorShows(session, pasted, 'the pasted reference');
      xdotool(app, 'type', '--delay', '150', 'nihao');
      await waitFor('the composition', async () => (await editorValue(session)) !== pasted);
      await waitFor('the stored image', stored, { timeout: 20000 });
      // Past the end of the download, still composing.
      await sleep(1000);
      press(app, 'space');
      const path = stored();
      await editorShows(session, `notes\nPic: ![s](<${path}>)你好`, 'the commit and the stored reference');
      await waitFor('the end of the batch', async () => (await status(session)) === '网页原图已保存，可离线查看');
    });
  });
});

describe('a pasted table', () => {
  let world;
  let app;
  let session;
  before(async () => {
    world = new World();
    const path = `${realpathSync(world.dataDir)}/table.md`;
    writeFileSync(path, '');
    ({ app, session } = await world.open([path]));
    await editMode(session);
  });
  after(() => world.close());

  test('keeps its rows and cells with "|" and line breaks inside them, also in the read view', async () => {
    const html =
      '<table><tr><th>A</th><th>B</th></tr><tr><td>a|b</td><td>line1<br>line2</td></tr>' +
      '<tr><td><code>x || y</code></td><td>ok</td></tr></table>';
    await offerHtml(world, html, 'A B a|b line1 line2 x || y ok');
    press(app, 'ctrl+v');
    await editorShows(
      session,
      '| A | B |\n| --- | --- |\n| a\\|b | line1 line2 |\n| `x \\|\\| y` | ok |',
      'the pasted table',
    );
    press(app, 'ctrl+Return');
    const cells = await waitFor('the read view', () =>
      session.execute(`const preview = document.querySelector('#preview');
        return !preview.hidden && [...preview.querySelectorAll('tr')].map((row) => [...row.cells].map((cell) => cell.textContent));`),
    );
    assert.deepEqual(cells, [
      ['A', 'B'],
      ['a|b', 'line1 line2'],
      ['x || y', 'ok'],
    ]);
  });
});
