import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { deferred } from './support/fake-host.mjs';
import {
  answer,
  edit,
  emitHostEvent,
  openPage,
  record,
  settle,
  startedPage,
  tabs,
  text,
  until,
  withFiles,
} from './support/harness.mjs';
import { browser, useBrowser } from './support/browser-suite.mjs';

useBrowser();

const isOpen = (page) => page.evaluate(() => document.querySelector('#confirm').open);
const initializing = (page) => page.evaluate(() => window.__penvale.state.initializing);
const blocked = (page) => page.evaluate(() => window.__penvale.store.recoveryBlocked);

function draft(id, path, textValue, savedText = '', revision = '') {
  return { id, path, text: textValue, saved_text: savedText, revision, mode: 'read' };
}

describe('recovery drafts at start-up', () => {
  const drafts = [
    draft('file-7', '/home/ann/kept.md', 'kept, edited', 'kept', 'rev-old'),
    draft('draft-1-1', '/home/ann/gone.md', 'gone, edited', 'gone', 'rev-gone'),
  ];

  function withDrafts(more = {}) {
    return {
      ...more,
      setup(host) {
        host.on('load_recovery', drafts);
        host.on('read_documents', ({ paths }) => {
          if (paths[0] === '/home/ann/kept.md') return [record('file-3', paths[0], 'kept\r\non disk', 'rev-disk')];
          throw 'No such file or directory (os error 2)';
        });
        more.setup?.(host);
      },
    };
  }

  test('an empty list asks nothing and leaves the drafts writable', async () => {
    const { page, host } = await startedPage(browser, { clock: true });
    assert.equal(await isOpen(page), false);
    assert.equal(await blocked(page), false);
    await page.click('#new');
    await edit(page, 'x');
    await page.clock.runFor(500);
    await until(() => host.sent('save_recovery').length === 1, 'drafts write');
    assert.equal(host.sent('save_recovery')[0].drafts[0].text, 'x');
  });

  test('the question names the count and offers three answers', async () => {
    const { page } = await openPage(browser, withDrafts());
    await until(() => isOpen(page), 'question');
    assert.equal(await text(page, '#confirm-title'), '恢复上次未保存的内容？');
    assert.equal(await text(page, '#confirm-text'), '发现 2 份本机恢复记录，恢复后不会自动覆盖磁盘文件。');
    const labels = await page.$$eval('#confirm [data-choice]', (buttons) =>
      buttons.map((b) => [b.dataset.choice, b.textContent, b.hidden]),
    );
    assert.deepEqual(labels, [
      ['cancel', '稍后处理', false],
      ['discard', '丢弃恢复记录', false],
      ['save', '恢复内容', false],
    ]);
    assert.equal(await initializing(page), true);
  });

  for (const how of ['button', 'Escape']) {
    test(`"later" (${how}) keeps the drafts file untouched for the whole run`, async () => {
      const { page, host } = await openPage(browser, withDrafts({ clock: true }));
      await until(() => isOpen(page), 'question');
      if (how === 'button') await answer(page, 'cancel');
      else await page.keyboard.press('Escape');
      await until(async () => !(await initializing(page)), 'start-up');
      assert.equal(await blocked(page), true);
      assert.equal(await text(page, '#status'), '原恢复记录已保留，本次暂停更新恢复文件');
      assert.equal((await tabs(page)).length, 0);
      await page.click('#new');
      await edit(page, 'new text');
      await page.clock.runFor(500);
      await until(
        async () => (await text(page, '#status')) === '草稿暂存失败：Error: 原恢复记录不可读，已暂停覆盖恢复文件',
        'blocked write shown',
      );
      assert.equal(host.sent('save_recovery').length, 0);
    });
  }

  test('"discard" writes an empty drafts list', async () => {
    const { page, host } = await openPage(browser, withDrafts());
    await answer(page, 'discard');
    await until(async () => !(await initializing(page)), 'start-up');
    assert.deepEqual(host.sent('save_recovery'), [{ drafts: [] }]);
    assert.equal((await tabs(page)).length, 0);
    assert.equal(await blocked(page), false);
  });

  test('a failing discard write or drafts read blocks the drafts and says why', async () => {
    const failingWrite = await openPage(
      browser,
      withDrafts({ setup: (host) => host.on('save_recovery', () => { throw 'Read-only file system (os error 30)'; }) }),
    );
    await answer(failingWrite.page, 'discard');
    await until(async () => !(await initializing(failingWrite.page)), 'start-up');
    assert.equal(await blocked(failingWrite.page), true);
    assert.equal(await text(failingWrite.page, '#status'), '恢复文件保留：Read-only file system (os error 30)');

    const failingRead = await startedPage(browser, {
      setup: (host) => host.on('load_recovery', () => { throw '恢复文件格式错误'; }),
    });
    assert.equal(await isOpen(failingRead.page), false);
    assert.equal(await blocked(failingRead.page), true);
    assert.equal(await text(failingRead.page, '#status'), '恢复文件保留：恢复文件格式错误');
  });

  test('"restore" gives a conflicted tab for a file that exists and an untitled tab for one that is gone', async () => {
    const { page, host } = await openPage(
      browser,
      withDrafts({ setup: (host) => host.on('startup_paths', ['/home/ann/kept.md']) }),
    );
    await answer(page, 'save');
    await until(async () => !(await initializing(page)), 'start-up');
    const [kept, gone] = await tabs(page);
    assert.deepEqual(
      { ...kept },
      {
        id: 'file-3',
        path: '/home/ann/kept.md',
        text: 'kept, edited',
        savedText: 'kept',
        revision: 'rev-old',
        mode: 'edit',
        conflict: true,
        error: '已恢复未保存内容，请核对磁盘文件后另存为或重新读取',
        saving: false,
        timer: false,
        // The start-up path names the restored file: its tab is activated, its text kept.
        active: true,
      },
    );
    assert.match(gone.id, /^draft-\d+-2$/);
    assert.equal(gone.path, '');
    assert.equal(gone.text, 'gone, edited');
    assert.equal(gone.savedText, 'gone');
    assert.equal(gone.conflict, false);
    assert.equal(gone.error, '');
    assert.equal(host.sent('save_recovery').length, 0);

    // In conflict: a plain save is refused without a host call.
    await page.click('#save');
    await until(async () => (await text(page, '#status')) === '磁盘文件已变化，请重新读取或另存为', 'refused');
    assert.equal(host.sent('save_document').length, 0);
  });
});

describe('disk watcher', () => {
  const PATH = '/home/ann/watched.md';

  async function watched(more = {}) {
    const opened = await startedPage(browser, withFiles({ [PATH]: 'on disk' }, { clock: true, ...more }));
    return opened;
  }

  test('a clean tab whose file changed is re-read within 5 s, without a question or a drafts write', async () => {
    const { page, host } = await watched();
    host.on('check_document', true);
    host.on('read_documents', ({ paths }) => [record('file-1', paths[0], 'new\r\ncontent', 'rev-new')]);
    await page.clock.runFor(5000);
    await until(async () => (await tabs(page))[0].text === 'new\ncontent', 're-read');
    const [tab] = await tabs(page);
    assert.equal(tab.savedText, 'new\ncontent');
    assert.equal(tab.revision, 'rev-new');
    assert.equal(tab.mode, 'read');
    assert.deepEqual(host.sent('check_document')[0], { id: 'file-1', expected: 'rev-file-1' });
    assert.equal(await isOpen(page), false);
    await page.clock.runFor(600);
    await settle(page);
    assert.equal(host.sent('save_recovery').length, 0);
  });

  test('a dirty tab whose file changed enters conflict, stops its auto-save, and is skipped later', async () => {
    const { page, host } = await watched();
    host.on('check_document', true);
    await edit(page, 'my edit');
    await page.evaluate(() => window.dispatchEvent(new Event('focus')));
    await until(async () => (await tabs(page))[0].conflict, 'conflict');
    const [tab] = await tabs(page);
    assert.equal(tab.error, '磁盘文件已变化，自动保存已暂停');
    assert.equal(tab.timer, false);
    assert.equal(tab.text, 'my edit');
    assert.equal(await page.isVisible('#conflict'), true);
    await page.clock.runFor(10000);
    await settle(page);
    assert.equal(host.sent('check_document').length, 1);
    assert.equal(host.sent('save_document').length, 0);
  });

  test('a file that cannot be checked puts its tab in conflict with the failure', async () => {
    const { page, host } = await watched();
    host.on('check_document', () => {
      throw 'No such file or directory (os error 2)';
    });
    await page.clock.runFor(5000);
    await until(async () => (await tabs(page))[0].conflict, 'conflict');
    assert.equal(
      await text(page, '#status'),
      '磁盘文件无法读取，请另存为：No such file or directory (os error 2)',
    );
  });

  // The check compared the disk with the revision before the save; its answer is stale.
  const saves = {
    'still saving': async (page, host) => {
      host.on('save_document', () => new Promise(() => {}));
      await page.click('#save');
      await until(() => host.sent('save_document').length === 1, 'save');
    },
    'saved and edited again': async (page, host) => {
      host.on('save_document', (args) => record(args.id, PATH, args.text, 'rev-saved'));
      await page.click('#save');
      await until(async () => (await tabs(page))[0].revision === 'rev-saved', 'save');
      await edit(page, 'mine, and more');
    },
  };
  for (const [how, save] of Object.entries(saves)) {
    test(`a tab whose save started while its check ran is left alone (${how})`, async () => {
      const { page, host } = await watched();
      const check = deferred();
      host.on('check_document', () => check.promise);
      await edit(page, 'mine');
      await page.evaluate(() => window.dispatchEvent(new Event('focus')));
      await until(() => host.sent('check_document').length === 1, 'check');
      await save(page, host);
      check.resolve(true);
      await settle(page);
      const [tab] = await tabs(page);
      assert.equal(tab.conflict, false);
      assert.equal(tab.error, '');
      assert.equal(host.sent('read_documents').length, 1);
    });
  }

  test('nothing is checked while start-up waits on the drafts question', async () => {
    const { page, host } = await openPage(browser, {
      clock: true,
      setup: (host) => host.on('load_recovery', [draft('file-1', '', 'x')]),
    });
    await until(() => isOpen(page), 'question');
    await page.clock.runFor(20000);
    await settle(page);
    assert.equal(host.sent('check_document').length, 0);
  });

  test('reload replaces a conflicted tab from disk after asking; a failed read only reports', async () => {
    const { page, host } = await watched();
    host.on('check_document', true);
    await edit(page, 'mine');
    await page.evaluate(() => window.dispatchEvent(new Event('focus')));
    await until(async () => (await tabs(page))[0].conflict, 'conflict');

    host.on('read_documents', () => {
      throw 'Permission denied (os error 13)';
    });
    await page.click('#reload');
    await until(() => isOpen(page), 'question');
    assert.equal(await text(page, '#confirm-title'), '重新读取磁盘文件？');
    const shown = await page.$$eval('#confirm [data-choice]', (b) => b.filter((x) => !x.hidden).map((x) => x.textContent));
    assert.deepEqual(shown, ['取消', '重新读取']);
    await answer(page, 'save');
    // The tab's own error stays first in the status line; the failure is the transient message.
    await until(
      () => page.evaluate(() => window.__penvale.state.statusMessage === 'Permission denied (os error 13)'),
      'failure',
    );
    assert.equal((await tabs(page))[0].conflict, true);

    host.on('read_documents', ({ paths }) => [record('file-1', paths[0], 'fresh', 'rev-fresh')]);
    await page.click('#reload');
    await answer(page, 'save');
    await until(async () => !(await tabs(page))[0].conflict, 'reloaded');
    const [tab] = await tabs(page);
    assert.equal(tab.text, 'fresh');
    assert.equal(tab.savedText, 'fresh');
    assert.equal(tab.error, '');
    await page.clock.runFor(500);
    await until(() => host.sent('save_recovery').length === 1, 'drafts rewritten');
    assert.deepEqual(host.sent('save_recovery')[0], { drafts: [] });
  });
});

describe('in the shell', () => {
  const files = { '/d/one.md': 'one', '/d/two.md': 'two' };
  const request = (page, host) => emitHostEvent(page, host, 'window-close-requested', null);

  async function shellPage(more = {}) {
    const opened = await startedPage(browser, withFiles(files, { shell: true, ...more }));
    await until(() => opened.host.subscriptions.length === 6, 'subscriptions');
    return opened;
  }

  test('start-up subscribes in order and asks for start-up paths a second time', async () => {
    const { host } = await shellPage();
    const order = host.calls
      .filter((c) => ['listen_event', 'startup_paths'].includes(c.name))
      .map((c) => (c.name === 'listen_event' ? `${c.args.event}@${c.args.target}` : c.name));
    assert.deepEqual(order, [
      'startup_paths',
      'window-close-requested@main',
      'open-paths@null',
      'startup_paths',
      'window-drag-enter@main',
      'window-drag-over@main',
      'window-drag-drop@main',
      'window-drag-leave@main',
    ]);
    assert.deepEqual(host.sent('set_window_title').at(-1), { label: 'main', value: 'two.md — Penvale' });
  });

  test('a failing second start-up paths request ends the sequence before the drop subscriptions', async () => {
    let asked = 0;
    const { page, host } = await startedPage(browser, {
      shell: true,
      setup: (host) =>
        host.on('startup_paths', () => {
          asked += 1;
          if (asked === 2) throw 'bridge lost';
          return [];
        }),
    });
    await until(() => asked === 2, 'second request');
    await settle(page);
    assert.deepEqual(
      host.subscriptions.map((s) => s.event),
      ['window-close-requested', 'open-paths'],
    );
  });

  test('a close with clean tabs closes each, writes an empty drafts list and destroys the window', async () => {
    const { page, host } = await shellPage();
    await request(page, host);
    await until(() => host.sent('destroy_window').length === 1, 'destroyed');
    assert.deepEqual(host.sent('close_document'), [{ id: 'file-1' }, { id: 'file-2' }]);
    assert.deepEqual(host.sent('save_recovery').at(-1), { drafts: [] });
    assert.deepEqual(host.sent('destroy_window'), [{ label: 'main' }]);
    assert.ok(host.names().lastIndexOf('save_recovery') < host.names().indexOf('destroy_window'));
  });

  test('"cancel" for the second dirty tab keeps the window open with only that tab', async () => {
    const { page, host } = await shellPage();
    await page.evaluate(() => {
      const { store } = window.__penvale;
      for (const tab of store.tabs) store.update(tab, tab.text + ' edited');
    });
    await request(page, host);
    await until(() => isOpen(page), 'first question');
    assert.equal(await text(page, '#confirm-text'), 'one.md 有尚未保存的内容。');
    await answer(page, 'discard');
    await until(async () => (await text(page, '#confirm-text')) === 'two.md 有尚未保存的内容。', 'second question');
    await answer(page, 'cancel');
    await until(async () => (await tabs(page)).length === 1 && !(await isOpen(page)), 'stopped');
    await settle(page);
    assert.equal((await tabs(page))[0].path, '/d/two.md');
    assert.equal(host.sent('destroy_window').length, 0);
    assert.equal(await page.locator('.tab').count(), 1);
    assert.equal(await page.evaluate(() => window.__penvale.state.closing), false);
  });

  test('a failing last drafts write keeps the window open, with the removed tabs gone from view', async () => {
    const { page, host } = await shellPage();
    let writes = 0;
    host.on('save_recovery', () => {
      writes += 1;
      if (writes === 3) throw 'No space left on device (os error 28)';
      return null;
    });
    await request(page, host);
    await until(
      async () => (await text(page, '#status')) === '退出已取消：No space left on device (os error 28)',
      'failure shown',
    );
    assert.equal(host.sent('destroy_window').length, 0);
    assert.equal(await page.locator('.tab').count(), 0);
    assert.equal(await page.isVisible('#empty'), true);

    // A later request tries again from the start.
    await request(page, host);
    await until(() => host.sent('destroy_window').length === 1, 'destroyed');
  });

  test('a failing destroy keeps the window open and reports it', async () => {
    const { page, host } = await shellPage();
    host.on('destroy_window', () => {
      throw 'window not found';
    });
    await request(page, host);
    await until(async () => (await text(page, '#status')) === '退出已取消：window not found', 'failure');
    assert.equal(await page.evaluate(() => window.__penvale.state.closing), false);
    assert.deepEqual(await page.evaluate(() => window.__unhandled ?? []), []);
  });

  test('a second close request while closing is ignored', async () => {
    const { page, host } = await shellPage();
    const write = deferred();
    host.on('close_document', () => write.promise);
    await request(page, host);
    await until(() => host.sent('close_document').length === 1, 'first close');
    await request(page, host);
    write.resolve(null);
    await until(() => host.sent('destroy_window').length === 1, 'destroyed');
    await settle(page);
    assert.equal(host.sent('close_document').length, 2);
    assert.equal(host.sent('destroy_window').length, 1);
  });

  test('with the drafts blocked the close skips the drafts writes', async () => {
    const { page, host } = await shellPage({
      setup: (host) => host.on('load_recovery', () => { throw 'broken'; }),
    });
    await request(page, host);
    await until(() => host.sent('destroy_window').length === 1, 'destroyed');
    assert.equal(host.sent('save_recovery').length, 0);
  });

  test('open-paths opens what a second launch handed over', async () => {
    const { page, host } = await shellPage();
    host.on('startup_paths', ['/d/three.md']);
    host.on('read_documents', ({ paths }) => paths.map((p) => record('file-3', p, 'three')));
    await emitHostEvent(page, host, 'open-paths', ['/d/three.md']);
    await until(async () => (await tabs(page)).length === 3, 'opened');
    assert.equal((await tabs(page))[2].active, true);
  });

  test('only dropped document files are opened', async () => {
    const { page, host } = await shellPage();
    host.on('read_documents', ({ paths }) => paths.map((p, i) => record(`file-${9 + i}`, p, 'x')));
    const before = host.sent('read_documents').length;
    await emitHostEvent(page, host, 'window-drag-enter', { paths: ['/d/x.md'], position: { x: 1, y: 1 } });
    await emitHostEvent(page, host, 'window-drag-drop', {
      paths: ['/d/photo.png', '/d/old.doc', '/d/UPPER.MD', '/d/n.markdown', '/d/t.TXT'],
      position: { x: 1, y: 1 },
    });
    await until(() => host.sent('read_documents').length === before + 1, 'read');
    assert.deepEqual(host.sent('read_documents').at(-1), {
      paths: ['/d/UPPER.MD', '/d/n.markdown', '/d/t.TXT'],
    });
    await emitHostEvent(page, host, 'window-drag-drop', { paths: ['/d/photo.png'], position: { x: 1, y: 1 } });
    await settle(page);
    assert.equal(host.sent('read_documents').length, before + 1);
  });
});
