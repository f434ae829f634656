// A file changed by another program under an open tab, in the real window: the user's keys are
// real X input (xdotool), the change is made by another process, WebDriver only looks.
import assert from 'node:assert/strict';
import { readFileSync, realpathSync, writeFileSync } from 'node:fs';
import { spawnSync } from 'node:child_process';
import { setTimeout as sleep } from 'node:timers/promises';
import { after, before, describe, test } from 'node:test';

import { World, binary, waitFor, windowsOf } from './harness.mjs';
import { editMode, editorValue } from './page-driver.mjs';

assert.ok(binary, 'PENVALE_BINARY names the executable');

const xdotool = (...args) => spawnSync('xdotool', args.map(String), { encoding: 'utf8' });

describe('a clean tab reloaded silently after another program changed its file', () => {
  let world;
  before(() => (world = new World()));
  after(() => world.close());

  test('Ctrl+Z afterwards never brings back a text without that change, nor saves one', async () => {
    const path = `${realpathSync(world.dataDir)}/notes.md`;
    writeFileSync(path, 'first line\n');
    const { app, session } = await world.open([path]);
    await editMode(session);
    const [window] = windowsOf(app.child.pid);
    xdotool('windowfocus', '--sync', window);
    await waitFor('the editor focused', () => session.execute("return !!document.activeElement?.closest('#editor')"));

    xdotool('key', '--clearmodifiers', 'ctrl+End');
    xdotool('type', '--delay', 20, 'typed');
    xdotool('key', '--clearmodifiers', 'ctrl+s');
    await waitFor('the save', () => readFileSync(path, 'utf8') === 'first line\ntyped');

    const appended = spawnSync('sh', ['-c', 'printf "\\nappended by another program\\n" >> "$0"', path]);
    assert.equal(appended.status, 0);
    const changed = 'first line\ntyped\nappended by another program\n';
    await waitFor('the silent reload', async () => (await editorValue(session)) === changed, { timeout: 20000 });

    xdotool('key', '--clearmodifiers', 'ctrl+z');
    // Longer than the auto-save's delay after an edit.
    await sleep(4500);
    assert.equal(readFileSync(path, 'utf8'), changed);
    assert.equal(await editorValue(session), changed);
    assert.equal(app.child.exitCode, null, app.stderr());
  });
});
