// The desktop shell end to end: the real executable under the display that ctest runs in.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, realpathSync, writeFileSync } from 'node:fs';
import { setTimeout as sleep } from 'node:timers/promises';
import { after, before, describe, test } from 'node:test';

import {
  World,
  answerDialog,
  binary,
  dragFiles,
  waitFor,
  windowNames,
  windowsOf,
} from './harness.mjs';

assert.ok(binary, 'PENVALE_BINARY names the executable');

describe('a running window', () => {
  let world;
  let app;
  let session;
  let document;
  const text = '# 标题\n\nfirst line\n';

  before(async () => {
    world = new World();
    document = realpathSync(world.dataDir) + '/note.md';
    writeFileSync(document, text);
    ({ app, session } = await world.open());
  });
  after(() => world.close());

  test('opens as "Penvale" and takes the title the page sets', async () => {
    await waitFor('the window', () => windowNames().some((name) => name.includes('Penvale')));
    const size = await session.request('GET', `/session/${session.id}/window/rect`);
    assert.deepEqual([size.width, size.height], [1180, 780]);
    assert.deepEqual(await session.call('set_window_title', { label: 'main', value: 'e2e - Penvale' }), {
      value: null,
    });
    await waitFor('the new title', () => windowNames().includes('e2e - Penvale'));
  });

  test('answers a command through the bridge with its record', async () => {
    const answer = await session.call('read_documents', { paths: [document] });
    assert.deepEqual(answer, {
      value: [
        {
          id: answer.value?.[0]?.id,
          path: document,
          text,
          encoding: 'UTF-8',
          revision: createHash('sha256').update(text).digest('hex'),
        },
      ],
    });
    assert.match(answer.value[0].id, /^file-\d+$/);
    assert.deepEqual(await session.call('close_document', { id: answer.value[0].id }), { value: null });
  });

  test('answers a large document whole, its text fetched once beside the answer', async () => {
    // A mark inside the text is the text's own (one at the start would be the file's).
    const large = '# 大文件\uFEFF\r\n\0 NUL 😀 "q" \\\n'.repeat(40000);
    const path = realpathSync(world.dataDir) + '/large.md';
    writeFileSync(path, large);
    const answer = await session.call('read_documents', { paths: [path] });
    assert.equal(answer.value?.[0]?.text.length, large.length);
    assert.ok(answer.value[0].text === large, 'the text arrives unchanged');
    assert.equal(answer.value[0].revision, createHash('sha256').update(large).digest('hex'));
    // An address the host did not hand out is refused, like one already served.
    const unknown = await session.page(
      "() => fetch('penvale://localhost/.texts/0123456789abcdef0123456789abcdef').then((r) => r.status)",
    );
    assert.equal(unknown.type, 'object');
    assert.ok(unknown.error !== undefined, JSON.stringify(unknown));
  });

  test('refuses a call its command would refuse from the lengths it declares, before its bytes travel', async () => {
    // The texts are made in the page: only their lengths go to the host, in one post.
    const call = (name, args) =>
      session.page(`async (bridge) => {
        const open = XMLHttpRequest.prototype.open;
        let uploads = 0;
        XMLHttpRequest.prototype.open = function (method, url, ...rest) {
          if (String(url).includes('/.uploads/')) uploads += 1;
          return open.call(this, method, url, ...rest);
        };
        try {
          const answer = await bridge.callCommand('${name}', ${args}).then(() => 'done', (error) => error);
          return [answer, uploads];
        } finally {
          XMLHttpRequest.prototype.open = open;
        }
      }`);
    assert.deepEqual(
      await call('save_document', `{ id: 'draft-e2e-large', text: 'x'.repeat(33_554_433), expected: '', saveAs: false }`),
      { value: ['文档超过32 MB，未写入', 1] },
    );
    const draft = (letter, length) =>
      `{ id: 'draft-e2e', path: '', text: '${letter}'.repeat(${length}), saved_text: '', revision: '', mode: 'edit' }`;
    assert.deepEqual(
      await call('save_recovery', `{ drafts: [${draft('x', 67_108_864)}, ${draft('y', 67_108_865)}] }`),
      { value: ['恢复内容超过128 MB', 1] },
    );
  });

  test('rejects with the host message as a plain string', async () => {
    const cases = [
      ['read_documents', { paths: 5 }, /^invalid args `paths` for command `read_documents`: /],
      ['read_documents', undefined, /^invalid args `paths` for command `read_documents`: /],
      ['no_such_command', {}, /^command no_such_command not found$/],
      ['minimize_window', { label: 'main' }, /^Command minimize_window not allowed by ACL$/],
    ];
    for (const [name, args, message] of cases) {
      const answer = await session.call(name, args);
      assert.equal(answer.type, 'string', name);
      assert.match(answer.error, message);
    }
  });

  test('serves the page under its content security policy', async () => {
    const result = await session.page(`async () => {
      const response = await fetch('/index.html?x=1#top');
      const policy = response.headers.get('content-security-policy');
      const script = document.createElement('script');
      script.textContent = 'window.__inlineRan = true';
      document.body.append(script);
      const styled = document.createElement('div');
      styled.setAttribute('style', 'width: 123px');
      document.body.append(styled);
      const width = getComputedStyle(styled).width;
      styled.remove();
      await new Promise((resolve) => setTimeout(resolve, 50));
      return { policy, inlineRan: window.__inlineRan === true, width, type: response.headers.get('content-type') };
    }`);
    assert.equal(result.value.inlineRan, false);
    assert.equal(result.value.width, '123px');
    assert.match(result.value.type, /^text\/html/);
    assert.match(result.value.policy, /(^|; )style-src 'self' 'unsafe-inline'(;|$)/);
    assert.match(result.value.policy, /(^|; )script-src 'self'( 'sha256-[A-Za-z0-9+/]{43}=')(?:( 'sha256-[A-Za-z0-9+/]{43}=')){3}(;|$)/);
  });

  test('the open dialog answers the chosen file, and nothing when cancelled', async () => {
    const picked = world.runtimeDir + '/picked.md';
    writeFileSync(picked, 'picked\n');
    const open = () => session.call('pick_documents', {});
    const answer = await answerDialog(app.child.pid, open, picked);
    assert.equal(answer.value?.length, 1, JSON.stringify(answer));
    assert.equal(answer.value[0].path, realpathSync(picked));
    assert.equal(answer.value[0].text, 'picked\n');
    assert.deepEqual(await answerDialog(app.child.pid, open, null), { value: [] });
  });

  test('the save dialog answers where an untitled tab was saved', async () => {
    const target = world.runtimeDir + '/saved.md';
    const save = () =>
      session.call('save_document', { id: 'draft-e2e', text: 'saved\n', expected: '', saveAs: false });
    const answer = await answerDialog(app.child.pid, save, target);
    assert.equal(answer.value?.path, realpathSync(target), JSON.stringify(answer));
    assert.equal(readFileSync(target, 'utf8'), 'saved\n');
  });

  test('files dropped from another program reach the page only as drag events', async () => {
    const dropped = world.runtimeDir + '/dropped.md';
    writeFileSync(dropped, 'dropped\n');
    await session.page(`async (bridge) => {
      window.__drags = [];
      for (const type of ['enter', 'over', 'drop', 'leave']) {
        const handler = bridge.registerCallback((event) => window.__drags.push(event));
        await bridge.callCommand('listen_event', { event: 'window-drag-' + type, target: 'main', handler });
      }
    }`);
    await dragFiles(['file://' + dropped, 'https://example.test/remote.md', 'file:///tmp/%FF.md'], {
      x: 500,
      y: 400,
    });
    const drags = await waitFor('the drop event', async () => {
      const seen = await session.execute('return window.__drags');
      return seen.some((event) => event.payload.type === 'drop') && seen;
    });
    const enter = drags.find((event) => event.event === 'window-drag-enter');
    const drop = drags.find((event) => event.event === 'window-drag-drop');
    assert.deepEqual(enter.payload.paths, [dropped]);
    assert.deepEqual(drop.payload.paths, [dropped]);
    assert.ok(drags.some((event) => event.payload.type === 'over'));
    for (const event of [enter, drop]) {
      assert.equal(typeof event.payload.position.x, 'number');
      assert.equal(typeof event.payload.position.y, 'number');
    }
    // The web view never handled the drop: the page is still the page.
    assert.equal(await session.execute('return location.href'), 'penvale://localhost/index.html');
  });

  test('a second launch hands its document to the running window and ends', async () => {
    const second = realpathSync(world.dataDir) + '/second-launch.md';
    writeFileSync(second, 'from the second launch\n');
    await session.page(`async (bridge) => {
      window.__openPaths = [];
      const handler = bridge.registerCallback((event) => window.__openPaths.push(event));
      return bridge.callCommand('listen_event', { event: 'open-paths', target: { kind: 'Any' }, handler });
    }`);
    const later = world.launch([second]);
    const { code } = await waitFor('the second launch to end', () => Promise.race([later.exited, null]));
    assert.equal(code, 0, later.stderr());
    const events = await waitFor('open-paths', async () => {
      const seen = await session.execute('return window.__openPaths');
      return seen.length > 0 && seen;
    });
    assert.equal(events.length, 1);
    assert.equal(events[0].event, 'open-paths');
    assert.equal(events[0].payload, null);
    // The page asks startup_paths for what arrived and opens it in a tab.
    await waitFor('the handed-over document in a tab', async () =>
      (await session.execute('return document.body.innerText')).includes('second-launch'),
    );
    assert.equal(app.child.exitCode, null);
  });

  test('destroy_window ends the process with exit status 0, also while a dialog waits', async () => {
    const before = windowsOf(app.child.pid).length;
    session.call('pick_documents', {}).catch(() => {});
    await waitFor('the dialog', () => windowsOf(app.child.pid).length > before);
    session.call('destroy_window', { label: 'main' }).catch(() => {});
    const { code } = await waitFor('the program to end', () => Promise.race([app.exited, null]));
    assert.equal(code, 0, app.stderr());
  });
});

describe('the close request', () => {
  let world;
  before(() => (world = new World()));
  after(() => world.close());

  const requestClose = (pid) => {
    const [window] = windowsOf(pid);
    assert.equal(spawnSync(process.env.PENVALE_CLOSE_WINDOW, [window]).status, 0);
  };

  test('goes to the page while it listens, and closes the window at once when nobody does', async () => {
    const { app, session } = await world.open();
    // Let the page finish its own subscriptions (ids count every subscription made), then
    // take its close subscription away so that the test alone listens.
    let probes = 0;
    let settled = -1;
    await waitFor('the page subscriptions', async () => {
      probes += 1;
      const { value } = await session.call('listen_event', { event: 'e2e-probe', target: null, handler: 0 });
      const made = value - probes;
      const stable = made > 0 && made === settled;
      settled = made;
      return stable;
    }, { interval: 1000 });
    await session.page(`async (bridge) => {
      for (let id = 1; id <= 100; id += 1)
        await bridge.callCommand('unlisten_event', { event: 'window-close-requested', eventId: id });
      window.__closeRequests = [];
      const handler = bridge.registerCallback((event) => window.__closeRequests.push(event));
      await bridge.callCommand('listen_event', { event: 'window-close-requested', target: 'main', handler });
    }`);
    requestClose(app.child.pid);
    const requests = await waitFor('the close request', async () => {
      const seen = await session.execute('return window.__closeRequests');
      return seen.length > 0 && seen;
    });
    assert.equal(requests[0].payload, null);
    await sleep(500);
    assert.equal(app.child.exitCode, null, 'the window stays while the page decides');
    assert.equal(windowsOf(app.child.pid).length, 1);

    // Nobody listens any more: the shell closes the window itself.
    await session.page(`async (bridge) => {
      for (let id = 1; id <= 100; id += 1)
        await bridge.callCommand('unlisten_event', { event: 'window-close-requested', eventId: id });
    }`);
    requestClose(app.child.pid);
    const { code } = await waitFor('the program to end', () => Promise.race([app.exited, null]));
    assert.equal(code, 0, app.stderr());
  });
});

describe('the next run', () => {
  let world;
  before(() => (world = new World()));
  after(() => world.close());

  test('finds what the page kept in local storage', async () => {
    const first = await world.open();
    await first.session.execute("localStorage.setItem('e2e-kept', 'yes')");
    first.session.call('destroy_window', { label: 'main' }).catch(() => {});
    assert.equal((await waitFor('the end', () => Promise.race([first.app.exited, null]))).code, 0);

    const second = await world.open();
    assert.equal(await second.session.execute("return localStorage.getItem('e2e-kept')"), 'yes');
  });
});

describe('a start that fails', () => {
  let world;
  before(() => (world = new World()));
  after(() => world.close());

  test('ends with 101 and the setup step message', async () => {
    const cases = [
      [['--test-data-dir'], 'missing test data directory'],
      [['--test-data-dir', '/tmp/penvale-outside'], 'Test data must be isolated in task temporary directory'],
    ];
    // Each start is slow to fail (the window comes first): run them side by side, each as the
    // first instance of a single-instance folder of its own.
    const runs = cases.map(([args]) =>
      world.launch(args, world.env({ XDG_RUNTIME_DIR: mkdtempSync(world.runtimeDir + '/case-') })),
    );
    for (const [index, [args, message]] of cases.entries()) {
      const { code } = await waitFor('the start to fail', () => Promise.race([runs[index].exited, null]));
      assert.equal(code, 101, args.join(' '));
      assert.match(runs[index].stderr(), new RegExp(`^Penvale failed to start: ${message}$`, 'm'));
    }
  });

  test('without a display ends with 101', async () => {
    const env = world.env();
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    const run = world.launch(['--test-data-dir', world.dataDir], env);
    const { code } = await waitFor('the start to fail', () => Promise.race([run.exited, null]));
    assert.equal(code, 101);
    assert.match(run.stderr(), /^Penvale failed to start: \S/m);
  });
});
