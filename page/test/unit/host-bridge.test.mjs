import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { createHostBridge, missingHostMessage } from '../../src/host-bridge.ts';

// A shell bridge that records calls, answers from a table and delivers events on demand.
function fakeShell(answers = {}) {
  const calls = [];
  const callbacks = new Map();
  const subscriptions = [];
  let nextCallback = 7;
  let nextSubscription = 100;
  return {
    calls,
    windowLabel: 'main',
    callCommand(name, args) {
      calls.push([name, args]);
      if (name === 'listen_event') {
        const id = nextSubscription++;
        subscriptions.push({ ...args, id });
        return Promise.resolve(id);
      }
      const answer = answers[name];
      if (answer instanceof Error) return Promise.reject(answer.message);
      return Promise.resolve(answer ?? null);
    },
    registerCallback(callback) {
      callbacks.set(nextCallback, callback);
      return nextCallback++;
    },
    // What the shell does for an emitted event: call every subscribed page callback.
    emit(event, payload) {
      for (const { event: name, handler, id } of subscriptions) {
        if (name === event) callbacks.get(handler)({ event, id, payload });
      }
    },
    async emitAndSettle(event, payload) {
      this.emit(event, payload);
      await new Promise((resolve) => setTimeout(resolve, 0));
    },
  };
}

describe('callHost', () => {
  test('in the shell the bridge carries the command and its answer or message', async () => {
    const shell = fakeShell({ read_documents: [{ id: 'file-1' }], save_document: new Error('CONFLICT：x') });
    const { callHost, inShell } = createHostBridge({ __HOST_BRIDGE__: shell });
    assert.equal(inShell, true);
    assert.deepEqual(await callHost('read_documents', { paths: ['/a.md'] }), [{ id: 'file-1' }]);
    await assert.rejects(callHost('save_document', { id: 'x' }), (failure) => failure === 'CONFLICT：x');
    assert.deepEqual(shell.calls, [
      ['read_documents', { paths: ['/a.md'] }],
      ['save_document', { id: 'x' }],
    ]);
  });

  test('a text with its parts goes to the bridge as they are in the shell, as the text elsewhere', () => {
    const joined = { text: 'ab', parts: ['a', 'b'] };
    const given = [];
    const shell = { ...fakeShell(), textInParts: (text, parts) => (given.push([text, parts]), 'token') };
    assert.equal(createHostBridge({ __HOST_BRIDGE__: shell }).textArgument(joined), 'token');
    assert.deepEqual(given, [['ab', ['a', 'b']]]);
    assert.equal(createHostBridge({ __HOST_BRIDGE__: shell }).textArgument('plain'), 'plain');
    assert.equal(createHostBridge({ __HOST_BRIDGE__: fakeShell() }).textArgument(joined), 'ab');
    assert.equal(createHostBridge({}).textArgument(joined), 'ab');
  });

  test('arguments default to an empty object', async () => {
    const shell = fakeShell();
    await createHostBridge({ __HOST_BRIDGE__: shell }).callHost('startup_paths');
    assert.deepEqual(shell.calls, [['startup_paths', {}]]);
  });

  test('a bridge that throws at once still gives a failed result', async () => {
    const shell = { windowLabel: 'main', callCommand() { throw 'bridge gone'; }, registerCallback: () => 1 };
    const result = createHostBridge({ __HOST_BRIDGE__: shell }).callHost('x');
    assert.ok(result instanceof Promise);
    await assert.rejects(result, (failure) => failure === 'bridge gone');
  });

  test('outside the shell the test hook answers, looked up at the time of each call', async () => {
    const scope = {};
    const { callHost, inShell } = createHostBridge(scope);
    assert.equal(inShell, false);
    await assert.rejects(callHost('load_recovery'), (failure) => failure === missingHostMessage);

    const seen = [];
    scope.__MD_TEST_IO__ = (name, args) => {
      seen.push([name, args]);
      if (name === 'save_recovery') return Promise.reject('disk full');
      return name === 'startup_paths' ? ['/x.md'] : Promise.resolve(null);
    };
    assert.deepEqual(await callHost('startup_paths'), ['/x.md']);
    assert.equal(await callHost('close_document', { id: 'a' }), null);
    await assert.rejects(callHost('save_recovery', { drafts: [] }), (failure) => failure === 'disk full');
    assert.deepEqual(seen.map(([name]) => name), ['startup_paths', 'close_document', 'save_recovery']);

    scope.__MD_TEST_IO__ = () => {
      throw 'sync failure';
    };
    await assert.rejects(callHost('x'), (failure) => failure === 'sync failure');
  });

  test('without shell and hook every command fails at once with the plain message', async () => {
    const { callHost } = createHostBridge({});
    for (const name of ['save_document', 'read_documents', 'open_link']) {
      await assert.rejects(callHost(name, { a: 1 }), (failure) => {
        assert.equal(typeof failure, 'string');
        return failure === '请在桌面应用中使用文件操作';
      });
    }
  });

  test('the shell is detected only when the script loads', async () => {
    const scope = {};
    const { callHost, inShell } = createHostBridge(scope);
    scope.__HOST_BRIDGE__ = fakeShell();
    assert.equal(inShell, false);
    await assert.rejects(callHost('x'), (failure) => failure === missingHostMessage);
  });
});

describe('listenHostEvent', () => {
  test('subscribes for any window and hands each event to the handler until unlisten', async () => {
    const shell = fakeShell();
    const { listenHostEvent } = createHostBridge({ __HOST_BRIDGE__: shell });
    const received = [];
    const unlisten = await listenHostEvent('open-paths', (event) => received.push(event));

    assert.deepEqual(shell.calls, [['listen_event', { event: 'open-paths', target: null, handler: 7 }]]);
    shell.emit('open-paths', { paths: ['/a.md'] });
    shell.emit('other', 1);
    assert.deepEqual(received, [{ event: 'open-paths', id: 100, payload: { paths: ['/a.md'] } }]);

    await unlisten();
    assert.deepEqual(shell.calls[1], ['unlisten_event', { event: 'open-paths', eventId: 100 }]);
  });

  test('a refused subscription fails with the host message', async () => {
    const shell = fakeShell();
    shell.callCommand = () => Promise.reject('Command listen_event not allowed by ACL');
    const { listenHostEvent } = createHostBridge({ __HOST_BRIDGE__: shell });
    await assert.rejects(listenHostEvent('open-paths', () => {}), (f) => f === 'Command listen_event not allowed by ACL');
  });

  test('outside the shell nothing can be subscribed', async () => {
    const { listenHostEvent } = createHostBridge({ __MD_TEST_IO__: () => 1 });
    await assert.rejects(listenHostEvent('open-paths', () => {}), (f) => f === missingHostMessage);
  });
});

describe('appWindow', () => {
  test('title and destroy go to the page window by the label the bridge carries', async () => {
    for (const [windowLabel, label] of [['second', 'second'], [undefined, 'main']]) {
      const shell = fakeShell();
      shell.windowLabel = windowLabel;
      const { appWindow } = createHostBridge({ __HOST_BRIDGE__: shell });
      assert.equal(appWindow.label, label);
      assert.equal(await appWindow.setWindowTitle('a.md - Penvale'), undefined);
      await appWindow.destroyWindow();
      assert.deepEqual(shell.calls, [
        ['set_window_title', { label, value: 'a.md - Penvale' }],
        ['destroy_window', { label }],
      ]);
    }
  });

  test('a close request destroys the window after the handler unless it prevented it', async () => {
    const shell = fakeShell();
    const { appWindow } = createHostBridge({ __HOST_BRIDGE__: shell });
    let prevent = true;
    const order = [];
    await appWindow.onWindowCloseRequest(async (event) => {
      if (prevent) event.preventDefault();
      await Promise.resolve();
      order.push('handler done');
    });
    assert.deepEqual(shell.calls[0], [
      'listen_event',
      { event: 'window-close-requested', target: 'main', handler: 7 },
    ]);

    await shell.emitAndSettle('window-close-requested', null);
    assert.equal(shell.calls.filter(([name]) => name === 'destroy_window').length, 0);

    prevent = false;
    shell.callCommand = ((original) => (name, args) => {
      if (name === 'destroy_window') order.push('destroy');
      return original.call(shell, name, args);
    })(shell.callCommand);
    await shell.emitAndSettle('window-close-requested', null);
    assert.deepEqual(order, ['handler done', 'handler done', 'destroy']);
  });

  test('a close handler that fails keeps the window open', async () => {
    const shell = fakeShell();
    const { appWindow } = createHostBridge({ __HOST_BRIDGE__: shell });
    const failures = [];
    const consoleError = console.error;
    console.error = (failure) => failures.push(failure);
    try {
      await appWindow.onWindowCloseRequest(() => Promise.reject(new Error('boom')));
      await shell.emitAndSettle('window-close-requested', null);
    } finally {
      console.error = consoleError;
    }
    assert.equal(shell.calls.filter(([name]) => name === 'destroy_window').length, 0);
    assert.deepEqual(failures.map((failure) => failure.message), ['boom']);
  });

  test('file drags arrive as one payload shape for the four window drag events', async () => {
    const shell = fakeShell();
    const { appWindow } = createHostBridge({ __HOST_BRIDGE__: shell });
    const seen = [];
    const unlisten = await appWindow.onWindowDragDrop((payload) => seen.push(payload));
    assert.deepEqual(
      shell.calls.map(([name, args]) => [name, args.event, args.target]),
      ['enter', 'over', 'drop', 'leave'].map((type) => ['listen_event', `window-drag-${type}`, 'main']),
    );

    const position = { x: 10, y: 20 };
    shell.emit('window-drag-enter', { paths: ['/a.md'], position });
    shell.emit('window-drag-over', { position });
    shell.emit('window-drag-drop', { paths: ['/a.md', '/b.txt'], position });
    shell.emit('window-drag-leave', null);
    assert.deepEqual(seen, [
      { type: 'enter', paths: ['/a.md'], position },
      { type: 'over', position },
      { type: 'drop', paths: ['/a.md', '/b.txt'], position },
      { type: 'leave' },
    ]);

    await unlisten();
    assert.equal(shell.calls.filter(([name]) => name === 'unlisten_event').length, 4);
  });
});

describe('early start-up requests', () => {
  const records = [{ id: 'file-1', path: '/a.md', text: 'a', encoding: 'UTF-8', revision: 'r' }];

  test('the start-up paths and their documents are asked for once, ahead of the page', async () => {
    const shell = fakeShell({ startup_paths: ['/a.md'], read_documents: records });
    const { callHost, askStartupEarly } = createHostBridge({ __HOST_BRIDGE__: shell });
    askStartupEarly();
    // The page asks before the early answer has come.
    const paths = await callHost('startup_paths');
    assert.deepEqual(paths, ['/a.md']);
    assert.deepEqual(await callHost('read_documents', { paths }), records);
    assert.deepEqual(shell.calls, [
      ['startup_paths', {}],
      ['read_documents', { paths: ['/a.md'] }],
    ]);
    // Each early answer serves once; later calls reach the host.
    await callHost('startup_paths');
    await callHost('read_documents', { paths });
    assert.equal(shell.calls.length, 4);
  });

  test('an early failure is the failure the page gets, and no paths means no read', async () => {
    const failing = fakeShell({ startup_paths: ['/gone.md'], read_documents: new Error('No such file') });
    const first = createHostBridge({ __HOST_BRIDGE__: failing });
    first.askStartupEarly();
    const paths = await first.callHost('startup_paths');
    await assert.rejects(first.callHost('read_documents', { paths }), (f) => f === 'No such file');
    assert.equal(failing.calls.length, 2);

    const empty = fakeShell({ startup_paths: [] });
    const second = createHostBridge({ __HOST_BRIDGE__: empty });
    second.askStartupEarly();
    assert.deepEqual(await second.callHost('startup_paths'), []);
    await new Promise((resolve) => setTimeout(resolve, 0));
    assert.deepEqual(empty.calls, [['startup_paths', {}]]);
  });

  test('a read the start-up did not take is dropped at the next startup_paths', async () => {
    const shell = fakeShell({ startup_paths: ['/a.md'], read_documents: records });
    const { callHost, askStartupEarly } = createHostBridge({ __HOST_BRIDGE__: shell });
    askStartupEarly();
    await callHost('startup_paths');
    await callHost('read_documents', { paths: ['/other.md'] });
    await callHost('startup_paths');
    await callHost('read_documents', { paths: ['/a.md'] });
    assert.deepEqual(
      shell.calls.map(([name, args]) => [name, args.paths]),
      [
        ['startup_paths', undefined],
        ['read_documents', ['/a.md']],
        ['read_documents', ['/other.md']],
        ['startup_paths', undefined],
        ['read_documents', ['/a.md']],
      ],
    );
  });

  test('the head of an early read reaches the page whenever it asks while the read is pending', async () => {
    // A shell whose read answers only when the test says, after a head.
    const reads = [];
    const shell = {
      windowLabel: 'main',
      registerCallback: () => 1,
      callCommand(name, args, onHead) {
        if (name === 'startup_paths') return Promise.resolve(['/a.md']);
        return new Promise((resolve) => reads.push({ onHead, resolve }));
      },
    };
    const settleAll = () => new Promise((resolve) => setTimeout(resolve, 0));

    // The head came before the page asked.
    const before = createHostBridge({ __HOST_BRIDGE__: shell });
    before.askStartupEarly();
    await settleAll();
    // The rest waits for the page to take the answer and show the head.
    let released = false;
    void reads[0].onHead([{ text: 'head' }]).then(() => (released = true));
    await settleAll();
    assert.equal(released, false);
    const seen = [];
    const answer = before.callHost('read_documents', { paths: ['/a.md'] }, (head) => seen.push(head));
    await settleAll();
    assert.deepEqual(seen, [[{ text: 'head' }]]);
    assert.equal(released, true);
    reads[0].resolve([{ text: 'whole' }]);
    assert.deepEqual(await answer, [{ text: 'whole' }]);

    // The head comes after the page asked.
    const after = createHostBridge({ __HOST_BRIDGE__: shell });
    after.askStartupEarly();
    await settleAll();
    const later = [];
    const pending = after.callHost('read_documents', { paths: ['/a.md'] }, (head) => later.push(head));
    reads[1].onHead([{ text: 'head' }]);
    reads[1].resolve([{ text: 'whole' }]);
    await pending;
    assert.deepEqual(later, [[{ text: 'head' }]]);

    // The read was over before the page asked: its head is old news.
    const over = createHostBridge({ __HOST_BRIDGE__: shell });
    over.askStartupEarly();
    await settleAll();
    reads[2].onHead([{ text: 'head' }]);
    reads[2].resolve([{ text: 'whole' }]);
    await settleAll();
    const none = [];
    await over.callHost('read_documents', { paths: ['/a.md'] }, (head) => none.push(head));
    assert.deepEqual(none, []);

    // A read the page never takes lets its rest go once the start-up is past.
    const untaken = createHostBridge({ __HOST_BRIDGE__: shell });
    untaken.askStartupEarly();
    await settleAll();
    let dropped = false;
    void reads[3].onHead([{ text: 'head' }]).then(() => (dropped = true));
    await untaken.callHost('startup_paths');
    await untaken.callHost('startup_paths');
    await settleAll();
    assert.equal(dropped, true);
  });

  test('a head listener goes to the shell and to the test hook with the call', async () => {
    const heads = [];
    const listener = (head) => heads.push(head);
    const shell = { windowLabel: 'main', registerCallback: () => 1, callCommand: (n, a, onHead) => (onHead('s'), 1) };
    await createHostBridge({ __HOST_BRIDGE__: shell }).callHost('pick_documents', {}, listener);
    await createHostBridge({ __MD_TEST_IO__: (n, a, onHead) => (onHead('t'), 1) }).callHost('pick_documents', {}, listener);
    assert.deepEqual(heads, ['s', 't']);
  });

  test('outside the shell nothing is asked early', async () => {
    const seen = [];
    const { askStartupEarly } = createHostBridge({ __MD_TEST_IO__: (name) => seen.push(name) });
    askStartupEarly();
    assert.deepEqual(seen, []);
  });
});
