// Typing as people type, with pauses, into a large document in the real window: the drafts
// written after each pause and the auto-save that follows carry the whole text, and closing the
// window while an auto-save is under way still leaves the file and the drafts as closing says.
import assert from 'node:assert/strict';
import { readFileSync, readdirSync, realpathSync, writeFileSync } from 'node:fs';
import { spawnSync } from 'node:child_process';
import { setTimeout as sleep } from 'node:timers/promises';
import { afterEach, beforeEach, describe, test } from 'node:test';

import { World, binary, waitFor, windowsOf } from './harness.mjs';
import { editMode, findThroughPanel, keys, status, type } from './page-driver.mjs';

assert.ok(binary, 'PENVALE_BINARY names the executable');

const MARKER = 'PAUSEMARK';

/** Markdown of about `size` bytes, CJK and ASCII, with the marker on a line in its middle. */
function largeMarkdown(size) {
  const lines = [];
  let bytes = 0;
  for (let n = 0; bytes < size; n += 1) {
    const line = n % 3 === 0 ? `## 第 ${n} 节 Section ${n}` : `段落 ${n}：中文 English ${n * 7} 😀 写得长一些，像平常的笔记一样。`;
    lines.push(line);
    bytes += Buffer.byteLength(line) + 1;
  }
  lines.splice(lines.length >> 1, 0, `中间 ${MARKER} 之后`);
  return Buffer.from(lines.join('\n') + '\n');
}

/** The drafts file's list; empty while there is none. */
function draftsOf(dataDir) {
  const found = readdirSync(dataDir, { recursive: true }).filter((name) => String(name).endsWith('/drafts.json') || name === 'drafts.json');
  assert.ok(found.length <= 1, `one drafts file: ${found}`);
  return found.length === 0 ? [] : JSON.parse(readFileSync(`${dataDir}/${found[0]}`, 'utf8'));
}

/** The original with `typed` right after the marker. */
function edited(original, typed) {
  const at = original.indexOf(MARKER) + MARKER.length;
  return Buffer.concat([original.subarray(0, at), Buffer.from(typed), original.subarray(at)]);
}

async function openAtMarker(world, original) {
  const path = realpathSync(world.dataDir) + '/large.md';
  writeFileSync(path, original);
  const opened = await world.open([path]);
  await editMode(opened.session);
  await findThroughPanel(opened.session, MARKER);
  await type(opened.session, keys.right);
  return { path, ...opened };
}

describe('typing with pauses in a large document', () => {
  let world;
  beforeEach(() => (world = new World()));
  afterEach(() => world.close());

  test('each key lands in the drafts after its pause, and the auto-save writes them all to the file', async () => {
    const original = largeMarkdown(8e6);
    const { path, app, session } = await openAtMarker(world, original);
    const typed = ['甲', 'b', '丁', 'd', '乙'];
    for (let i = 0; i < typed.length; i += 1) {
      await type(session, typed[i]);
      const sofar = typed.slice(0, i + 1).join('');
      // The drafts are written half a second after a change: each pause below a second leaves
      // a write that holds the keys so far (waited for, so a slow machine only waits longer).
      await waitFor(`the drafts with "${sofar}"`, () => {
        const [draft] = draftsOf(world.dataDir);
        return draft !== undefined && draft.text.includes(MARKER + sofar);
      }, { timeout: 30000, interval: 100 });
      await sleep(600);
    }
    const expected = edited(original, typed.join(''));
    await waitFor('the auto-saved file', () => readFileSync(path).equals(expected), { timeout: 30000, interval: 100 });
    await waitFor('the drafts emptied once the file holds the text', () => draftsOf(world.dataDir).length === 0, { timeout: 30000 });
    assert.equal(app.child.exitCode, null, app.stderr());
  });

  test('closing the window during an auto-save waits for it: the file holds the keys, the drafts none', async () => {
    const original = largeMarkdown(12e6);
    const { path, app, session } = await openAtMarker(world, original);
    await type(session, '丙');
    await sleep(600);
    await type(session, 'e');
    await waitFor('the auto-save under way', async () => (await status(session)) === '正在保存…', { timeout: 30000, interval: 10 });
    const [window] = windowsOf(app.child.pid);
    assert.equal(spawnSync(process.env.PENVALE_CLOSE_WINDOW, [window]).status, 0);

    const ended = await waitFor('the program to end', () => Promise.race([app.exited, null]), { timeout: 60000 });
    assert.equal(ended.code, 0, app.stderr());
    assert.ok(readFileSync(path).equals(edited(original, '丙e')), 'the file holds both keys');
    assert.deepEqual(draftsOf(world.dataDir), []);
  });
});
