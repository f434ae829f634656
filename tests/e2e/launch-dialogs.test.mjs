// Linux habits of a launch and of the dialogs, in the real window: relative paths typed in a
// terminal, where the save dialog starts, the default-program button on a desktop that does not
// know the program, and the tab strip under the real mouse.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, realpathSync, writeFileSync } from 'node:fs';
import { setTimeout as sleep } from 'node:timers/promises';
import { after, afterEach, before, beforeEach, describe, test } from 'node:test';

import { World, answerDialog, binary, movePointer, waitFor, windowsOf } from './harness.mjs';
import { click, editMode, status, type } from './page-driver.mjs';

assert.ok(binary, 'PENVALE_BINARY names the executable');

// Runs `body` with the test process (and so every program it starts) in `folder` and with the
// environment changed by `env` (a value of undefined removes the variable).
async function within(folder, env, body) {
  const cwd = process.cwd();
  const saved = Object.fromEntries(Object.keys(env).map((name) => [name, process.env[name]]));
  const assign = (values) => {
    for (const [name, value] of Object.entries(values)) {
      if (value === undefined) delete process.env[name];
      else process.env[name] = value;
    }
  };
  process.chdir(folder);
  assign(env);
  try {
    return await body();
  } finally {
    process.chdir(cwd);
    assign(saved);
  }
}

const tabNames = (session) =>
  session.execute("return [...document.querySelectorAll('#tabs .tab-name')].map((name) => name.textContent)");
const activeTab = (session) =>
  session.execute("return document.querySelector('#tabs .tab.active .tab-name')?.textContent ?? null");

// Moves the real mouse to a point of the page given in the page's pixels (not where it is
// already: xdotool then waits for a move that never comes).
function moveMouse(pid, x, y) {
  const [window] = windowsOf(pid);
  movePointer(window, x, y);
}

// A real mouse button where the mouse is (1 the left one, 5 the wheel turned down a step).
const press = (button = 1) => spawnSync('xdotool', ['click', String(button)]);

describe('a document path typed in a terminal', () => {
  let world;
  before(() => (world = new World()));
  after(() => world.close());

  test('a relative path names the file of the folder the launch was made in, first and later', async () => {
    const notes = realpathSync(world.dataDir) + '/notes';
    mkdirSync(`${notes}/sub`, { recursive: true });
    writeFileSync(`${notes}/today.md`, '# today\n');
    writeFileSync(`${notes}/sub/later.md`, '# later\n');
    writeFileSync(`${world.dataDir}/elsewhere.txt`, 'elsewhere\n');

    const { session } = await within(notes, {}, () => world.open(['today.md']));
    await waitFor('today.md in a tab', async () => (await tabNames(session)).includes('today.md'));

    // A later launch from another folder hands its own working directory over.
    const later = await within(`${notes}/sub`, {}, async () => {
      const launched = world.launch(['later.md', '../../elsewhere.txt', 'missing.pdf']);
      return waitFor('the later launch to end', () => Promise.race([launched.exited, null]));
    });
    assert.equal(later.code, 0);
    await waitFor('the handed-over documents in tabs', async () => {
      const names = await tabNames(session);
      return names.includes('later.md') && names.includes('elsewhere.txt');
    });
    assert.deepEqual(
      await session.execute("return [...document.querySelectorAll('#tabs .tab')].map((tab) => tab.title)"),
      [`${notes}/today.md`, `${notes}/sub/later.md`, `${realpathSync(world.dataDir)}/elsewhere.txt`],
    );
  });
});

describe('the save dialog', () => {
  let world;
  let home;
  let elsewhere;
  before(() => {
    world = new World();
    home = `${realpathSync(world.runtimeDir)}/home`;
    elsewhere = `${realpathSync(world.runtimeDir)}/elsewhere`;
    mkdirSync(`${home}/Documents`, { recursive: true });
    mkdirSync(elsewhere);
  });
  after(() => world.close());

  test("Save As starts in the document's folder, an untitled tab's first save in Documents", async () => {
    const folder = realpathSync(world.dataDir) + '/notes';
    mkdirSync(folder);
    writeFileSync(`${folder}/a.md`, 'a\n');
    // The program runs in another folder than the document's.
    const env = { HOME: home, XDG_CONFIG_HOME: undefined };
    const { app, session } = await within(elsewhere, env, () => world.open([`${folder}/a.md`]));
    await waitFor('a.md in a tab', async () => (await activeTab(session)) === 'a.md');

    await answerDialog(app.child.pid, () => click(session, '#save-as'), 'b.md');
    await waitFor('the tab under its new name', async () => (await activeTab(session)) === 'b.md');
    assert.equal(readFileSync(`${folder}/b.md`, 'utf8'), 'a\n');
    assert.equal(existsSync(`${elsewhere}/b.md`), false);

    await click(session, '#new');
    await editMode(session);
    await type(session, 'untitled');
    await answerDialog(app.child.pid, () => click(session, '#save'));
    await waitFor('the saved tab', async () => (await activeTab(session)) === '未命名.md');
    assert.equal(readFileSync(`${home}/Documents/未命名.md`, 'utf8'), 'untitled');
    assert.equal(existsSync(`${elsewhere}/未命名.md`), false);
  });
});

describe('the default-program button', () => {
  let world;
  beforeEach(() => (world = new World()));
  afterEach(() => world.close());

  test('leaves the desktop defaults alone while the program is not installed, and says so', async () => {
    const desktop = realpathSync(world.runtimeDir);
    const config = `${desktop}/config`;
    const applications = `${desktop}/data/applications`;
    mkdirSync(config);
    mkdirSync(applications, { recursive: true });
    mkdirSync(`${desktop}/system/applications`, { recursive: true });
    // GTK and WebKit need the system's data folder (their settings schemas live there).
    assert.equal(existsSync('/usr/share/applications/penvale.desktop'), false, 'Penvale is not installed system-wide');
    const env = {
      XDG_CONFIG_HOME: config,
      XDG_DATA_HOME: `${desktop}/data`,
      XDG_DATA_DIRS: `${desktop}/system:/usr/share`,
      XDG_CURRENT_DESKTOP: undefined,
    };
    const { app, session } = await within(desktop, env, () => world.open());
    const button = await session.execute(
      "const box = document.querySelector('#default-apps').getBoundingClientRect(); return { x: box.left + box.width / 2, y: box.top + box.height / 2 };",
    );
    moveMouse(app.child.pid, button.x, button.y);
    press();
    await waitFor('the message', async () =>
      (await status(session)) === 'Penvale 尚未安装（未找到 penvale.desktop），请先安装再设为默认打开工具');
    assert.equal(existsSync(`${config}/mimeapps.list`), false);

    // Once installed for this user, the same click makes it the default.
    writeFileSync(`${applications}/penvale.desktop`, '[Desktop Entry]\nType=Application\nName=Penvale\nExec=penvale %F\n');
    await session.execute("document.querySelector('#status').textContent = ''");
    press();
    // xdg-mime writes the list once per type: it is whole once the last of them is in.
    const types = ['text/markdown', 'text/x-markdown', 'text/plain'];
    const defaults = () => (existsSync(`${config}/mimeapps.list`) ? readFileSync(`${config}/mimeapps.list`, 'utf8') : '');
    const chosen = (list, type) => new RegExp(`^${type.replace('/', '\\/')}=penvale\\.desktop`, 'm').test(list);
    await waitFor('the defaults for every type', () => types.every((type) => chosen(defaults(), type)), { timeout: 20000 });
  });
});

describe('the tab strip with more tabs than fit', () => {
  let world;
  before(() => (world = new World()));
  after(() => world.close());

  test('a click anywhere on a label activates its tab; only the user scrolls the strip', async () => {
    const folder = realpathSync(world.dataDir);
    const paths = Array.from({ length: 24 }, (_, i) => {
      const path = `${folder}/note-${String(i).padStart(2, '0')}.md`;
      writeFileSync(path, `# note ${i}\n`);
      return path;
    });
    const { app, session } = await world.open(paths);
    await waitFor('every tab', async () => (await tabNames(session)).length === paths.length);
    const strip = () =>
      session.execute("const s = document.querySelector('#tabs'); return { scrollLeft: s.scrollLeft, overflow: s.scrollWidth > s.clientWidth };");
    assert.equal((await strip()).overflow, true, 'the tabs overflow the strip');
    assert.equal((await strip()).scrollLeft, 0, 'the page leaves the strip unscrolled');
    // A scroll bar, if any, lies below the labels.
    assert.equal(
      await session.execute(`const strip = document.querySelector('#tabs');
        const bottom = strip.getBoundingClientRect().top + strip.clientTop + strip.clientHeight;
        return [...strip.querySelectorAll('.tab-name')].every((name) => name.getBoundingClientRect().bottom <= bottom);`),
      true,
    );

    const label = (index) =>
      session.execute(`const box = document.querySelectorAll('#tabs .tab-name')[${index}].getBoundingClientRect();
        return { left: box.left, top: box.top, width: box.width, height: box.height };`);
    // Above the middle, in the middle and low on the label, the mouse resting there first, as a
    // user's does on the way to a click.
    for (const [index, part] of [[2, 0.3], [4, 0.5], [6, 0.75], [8, 0.9]]) {
      const box = await label(index);
      const x = box.left + box.width / 2;
      const y = box.top + box.height * part;
      moveMouse(app.child.pid, x, y);
      await sleep(300);
      press();
      const name = `note-${String(index).padStart(2, '0')}.md`;
      await waitFor(`${name} active`, async () => (await activeTab(session)) === name);
      assert.equal((await strip()).scrollLeft, 0, 'the page leaves the strip unscrolled');
    }
    // The keys that follow go to the tab clicked last.
    await editMode(session);
    await type(session, 'x');
    await waitFor('the edit in note-08', async () => (await tabNames(session))[8] === '● note-08.md');

    // The user may scroll the strip with the wheel.
    const lastInView = () =>
      session.execute(`const strip = document.querySelector('#tabs').getBoundingClientRect();
        const names = [...document.querySelectorAll('#tabs .tab-name')];
        return names.findLastIndex((name) => name.getBoundingClientRect().right <= strip.right);`);
    const shownBefore = await lastInView();
    const box = await label(1);
    moveMouse(app.child.pid, box.left + box.width / 2, box.top + box.height / 2);
    press(5);
    press(5);
    const scrolled = await waitFor('the strip scrolled', async () => {
      const { scrollLeft } = await strip();
      return scrollLeft > 0 && scrollLeft;
    });
    // A click on a tab brought into view so leaves the strip where the user put it.
    const shown = await lastInView();
    assert.ok(shown > shownBefore, `the last tab in view: ${shown}, before: ${shownBefore}`);
    const later = await label(shown);
    moveMouse(app.child.pid, later.left + later.width / 2, later.top + later.height * 0.8);
    press();
    const name = `note-${String(shown).padStart(2, '0')}.md`;
    await waitFor(`${name} active`, async () => (await activeTab(session)) === name);
    assert.equal((await strip()).scrollLeft, scrolled);
  });
});
