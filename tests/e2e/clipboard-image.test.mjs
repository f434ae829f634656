// An image that another program offers on the clipboard in a format the image store does not
// take, pasted with Ctrl+V in the real window: converted to PNG within bounds, and refused when
// it is too large to read or to decode, with the host's memory watched from /proc.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync, realpathSync, rmSync, writeFileSync } from 'node:fs';
import { after, before, beforeEach, describe, test } from 'node:test';

import { World, binary, waitFor, windowsOf } from './harness.mjs';
import { editMode, editorValue, status } from './page-driver.mjs';
import { PNG_SIGNATURE } from './png.mjs';
import { tiff } from './tiff.mjs';

assert.ok(binary, 'PENVALE_BINARY names the executable');

const MiB = 1024 * 1024;

/** A 24-bit BMP of `width` x `height` in one colour. */
function bmp(width, height, [r, g, b] = [200, 60, 20]) {
  const stride = Math.ceil((width * 3) / 4) * 4;
  const header = Buffer.alloc(54);
  header.write('BM', 0, 'latin1');
  header.writeUInt32LE(54 + stride * height, 2);
  header.writeUInt32LE(54, 10);
  header.writeUInt32LE(40, 14);
  header.writeInt32LE(width, 18);
  header.writeInt32LE(height, 22);
  header.writeUInt16LE(1, 26);
  header.writeUInt16LE(24, 28);
  const row = Buffer.alloc(stride);
  for (let x = 0; x < width; x += 1) row.set([b, g, r], x * 3);
  return Buffer.concat([header, ...Array.from({ length: height }, () => row)]);
}

/** The width and height a PNG's header gives. */
const pngSize = (bytes) => [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];

let owner;

/**
 * Puts `bytes` of MIME `type` on the clipboard from another program, until the test ends; the
 * previous owner is ended first, so that what the clipboard offers is this one's.
 */
async function offer(world, type, bytes) {
  if (owner && owner.exitCode === null && owner.signalCode === null) {
    const ended = new Promise((resolve) => owner.once('exit', resolve));
    owner.kill();
    await ended;
  }
  const dir = mkdtempSync('/tmp/penvale-e2e-offer-');
  writeFileSync(`${dir}/data`, bytes);
  // xclip serves a large selection to one reader at a time, and the web view reads the
  // clipboard on the paste as well: a GTK program serves the large ones.
  const [program, args] = bytes.length > MiB
    ? [process.env.PENVALE_IMAGE_CLIPBOARD_SOURCE, ['--bytes', type, `${dir}/data`]]
    : ['xclip', ['-quiet', '-selection', 'clipboard', '-t', type, '-i', `${dir}/data`]];
  owner = spawn(program, args, { stdio: 'ignore' });
  world.processes.push(owner);
  try {
    await waitFor('the image on the clipboard', () => {
      const offered = spawnSync('xclip', ['-o', '-selection', 'clipboard', '-t', 'TARGETS'], { encoding: 'utf8', timeout: 5000 });
      return offered.stdout.split('\n').includes(type);
    });
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

/** The most memory the process has held since `resetPeak`, in bytes. */
function peakMemory(pid) {
  const [, kib] = readFileSync(`/proc/${pid}/status`, 'utf8').match(/^VmHWM:\s+(\d+) kB$/m);
  return Number(kib) * 1024;
}

const resetPeak = (pid) => writeFileSync(`/proc/${pid}/clear_refs`, '5');

const imageFiles = (dir) => (existsSync(dir) ? readdirSync(dir).filter((name) => !name.startsWith('.')) : []);

describe('an image to convert on the clipboard pasted with Ctrl+V', () => {
  let world;
  let app;
  let session;
  let images;
  before(async () => {
    world = new World();
    const dir = realpathSync(world.dataDir);
    images = `${dir}/images`;
    writeFileSync(`${dir}/notes.md`, 'first line\n');
    ({ app, session } = await world.open([`${dir}/notes.md`]));
    await editMode(session);
  });
  after(() => world.close());
  beforeEach(() => rmSync(images, { recursive: true, force: true }));

  // Ctrl+End, then Ctrl+V, on the keyboard of the focused window.
  function pasteAtEnd() {
    const [window] = windowsOf(app.child.pid);
    assert.ok(window, 'the window is on the display');
    for (const key of ['ctrl+End', 'ctrl+v']) {
      spawnSync('xdotool', ['windowfocus', '--sync', window]);
      assert.equal(spawnSync('xdotool', ['key', key]).status, 0, `xdotool key ${key}`);
    }
  }

  /** Pastes what the clipboard holds and answers how far the host's memory grew meanwhile. */
  async function paste(what, until) {
    resetPeak(app.child.pid);
    const start = peakMemory(app.child.pid);
    const grown = () => `the host's memory grew by ${((peakMemory(app.child.pid) - start) / MiB).toFixed(1)} MiB`;
    pasteAtEnd();
    await waitFor(what, until, { timeout: 60000 }).catch(async (error) =>
      assert.fail(`${error.message}; status ${await status(session)}; ${grown()}`));
    return peakMemory(app.child.pid) - start;
  }

  const conversions = [
    { name: 'a TIFF', type: 'image/tiff', bytes: tiff(40, 32), size: [40, 32] },
    { name: 'a BMP offered under its other name', type: 'image/x-bmp', bytes: bmp(37, 21), size: [37, 21] },
    // The screenshot of the largest monitors on sale, 8K; also two or three 4K side by side.
    { name: 'an 8K screenshot as TIFF', type: 'image/tiff', bytes: tiff(7680, 4320), size: [7680, 4320] },
  ];
  for (const { name, type, bytes, size } of conversions) {
    test(`${name} pastes as PNG`, async (t) => {
      const before = await editorValue(session);
      await offer(world, type, bytes);
      const grown = await paste('the reference', async () => (await editorValue(session)).startsWith(`${before}\n![图片](<`));
      t.diagnostic(`the host's memory grew by ${(grown / MiB).toFixed(1)} MiB`);
      const [file] = imageFiles(images);
      assert.match(file, /^[0-9a-f]{64}\.png$/);
      const written = readFileSync(`${images}/${file}`);
      assert.ok(written.subarray(0, 8).equals(PNG_SIGNATURE));
      assert.deepEqual(pngSize(written), size);
      assert.equal(await editorValue(session), `${before}\n![图片](<${images}/${file}>)\n`);
    });
  }

  const overTwentyMiB = (size) => Buffer.concat([tiff(40, 32), Buffer.alloc(size - tiff(40, 32).length)]);
  // Each message differs from the one before, so that the one awaited is this paste's.
  const refusals = [
    { name: 'a TIFF of one byte more than 20 MiB', bytes: overTwentyMiB(20 * MiB + 1), message: '图片超过20 MB，未插入' },
    // Its pixels alone take 549 MiB.
    { name: 'a TIFF of 12000 x 12000 pixels in a few kilobytes', bytes: tiff(12000, 12000), message: '支持 PNG/JPEG/GIF/WebP/BMP 图片' },
    { name: 'a TIFF of 200 MiB', bytes: overTwentyMiB(200 * MiB), message: '图片超过20 MB，未插入' },
  ];
  for (const { name, bytes, message } of refusals) {
    test(`${name} is refused with "${message}", and the host's memory grows by less than 64 MiB`, async (t) => {
      const before = await editorValue(session);
      await offer(world, 'image/tiff', bytes);
      const grown = await paste('the message', async () => (await status(session)) === message);
      t.diagnostic(`the host's memory grew by ${(grown / MiB).toFixed(1)} MiB`);
      assert.ok(grown < 64 * MiB, `the host's memory grew by ${(grown / MiB).toFixed(1)} MiB`);
      assert.equal(await editorValue(session), before);
      assert.deepEqual(imageFiles(images), []);
    });
  }
});
