// Typing with the real keyboard in a text on one very long line, which the editor lays out only
// around the screen: what find put on screen stays there while the user moves and types.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { realpathSync, writeFileSync } from 'node:fs';
import { afterEach, beforeEach, describe, test } from 'node:test';

import { World, binary, waitFor, windowsOf } from './harness.mjs';
import { EDITOR, editMode, editorValue } from './page-driver.mjs';

assert.ok(binary, 'PENVALE_BINARY names the executable');

const xdotool = (...args) => {
  const run = spawnSync('xdotool', args.map(String), { encoding: 'utf8' });
  assert.equal(run.status, 0, `xdotool ${args.join(' ')}: ${run.stderr}`);
  return run.stdout;
};

// Where the caret is, in lines from the top of the editor's screen, with the editor's focus.
const caretLines = (session) =>
  session.execute(`const content = document.querySelector(arguments[0]);
    const selection = getSelection();
    if (document.activeElement !== content || !selection.rangeCount) return null;
    const caret = selection.getRangeAt(0).getClientRects()[0] ?? selection.getRangeAt(0).getBoundingClientRect();
    const screen = content.closest('.cm-scroller').getBoundingClientRect();
    return (caret.top - screen.top) / parseFloat(getComputedStyle(content).lineHeight);`, [EDITOR]);

describe('typing on one very long line', () => {
  let world;
  beforeEach(() => (world = new World()));
  afterEach(() => world.close());

  test('the caret stays where find showed the match while the user moves and types there', async () => {
    const marker = 'zqjmid';
    const words = (from, to) =>
      Array.from({ length: to - from }, (_, i) => `Words ${from + i} of a text on one single line, 中文内容继续写下去. `).join('');
    const content = `${words(0, 9000)}${marker} ${words(9000, 18000)}`;
    const path = `${realpathSync(world.dataDir)}/oneline.txt`;
    writeFileSync(path, content);
    const { app, session } = await world.open([path]);
    await editMode(session);
    const [window] = windowsOf(app.child.pid);
    xdotool('windowfocus', '--sync', window);

    xdotool('key', 'ctrl+f');
    await waitFor('the find field', () => session.execute("return document.activeElement === document.querySelector('#find-text')"));
    xdotool('type', marker);
    xdotool('key', 'Return');
    await waitFor('the match selected in the editor', () =>
      session.execute(`return document.activeElement === document.querySelector(arguments[0]) &&
        getSelection().toString() === arguments[1];`, [EDITOR, marker]));
    const found = await caretLines(session);
    assert.ok(found >= 3.5 && found <= 4.7, `lines above the match: ${found}`);

    xdotool('key', 'Right');
    await waitFor('the selection collapsed', () => session.execute('return getSelection().isCollapsed'));
    const places = [];
    for (const letter of 'abc') {
      xdotool('type', letter);
      await waitFor(`"${letter}" typed`, async () => (await editorValue(session)).includes(`${marker}${'abc'.slice(0, 'abc'.indexOf(letter) + 1)} `));
      places.push(await caretLines(session));
    }
    // The text does not move under the caret: it is where find put the match, a letter further.
    for (const place of places) {
      assert.ok(Math.abs(place - found) < 0.5, `lines above the caret after Right and each key: ${found} then ${places}`);
    }
  });
});
