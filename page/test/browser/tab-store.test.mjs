import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { deferred } from './support/fake-host.mjs';
import {
  answer,
  edit,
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

const PATH = '/home/ann/notes.md';

function savedAs(path, revision = 'rev-saved', encoding = 'UTF-8') {
  return (args) => record(args.id, path, args.text, revision, encoding);
}

async function activeTab(page) {
  return (await tabs(page)).find((tab) => tab.active);
}

async function saveNow(page) {
  await page.click('#save');
}

describe('save protocol', () => {
  test('a record answer marks the tab clean with the host path, revision and encoding', async () => {
    const { page, host } = await startedPage(browser, withFiles({ [PATH]: 'hello' }));
    host.on('save_document', savedAs('/home/ann/notes.md', 'rev-2', 'GBK/GB18030'));
    await edit(page, 'hello world');
    await saveNow(page);
    await until(async () => (await text(page, '#status')) === '已保存', 'saved status');
    assert.deepEqual(host.sent('save_document'), [
      { id: 'file-1', text: 'hello world', expected: 'rev-file-1', saveAs: false },
    ]);
    const tab = await activeTab(page);
    assert.equal(tab.savedText, 'hello world');
    assert.equal(tab.revision, 'rev-2');
    assert.equal(await text(page, '#count'), '11 字符 · GBK/GB18030');
    // The drafts are rewritten without the saved tab.
    await until(() => host.sent('save_recovery').length > 0, 'drafts write');
    assert.deepEqual(host.sent('save_recovery').at(-1), { drafts: [] });
  });

  test('a null answer (dialog cancelled) changes nothing', async () => {
    const { page, host } = await startedPage(browser);
    host.on('save_document', null);
    await page.click('#new');
    await edit(page, 'draft text');
    await page.click('#save');
    await until(() => host.sent('save_document').length === 1, 'save call');
    await settle(page);
    const tab = await activeTab(page);
    assert.equal(tab.path, '');
    assert.equal(tab.savedText, '');
    assert.equal(tab.error, '');
    assert.equal(tab.saving, false);
    assert.equal(await text(page, '#status'), '未命名 · 自动暂存草稿');
  });

  test('a CONFLICT failure puts the tab in conflict; a plain save is then refused, save as goes through', async () => {
    const { page, host } = await startedPage(browser, withFiles({ [PATH]: 'hello' }));
    host.on('save_document', () => {
      throw 'CONFLICT：磁盘文件已被其他程序修改';
    });
    await edit(page, 'mine');
    await saveNow(page);
    await until(async () => (await activeTab(page)).conflict, 'conflict');
    assert.equal(await text(page, '#status'), 'CONFLICT：磁盘文件已被其他程序修改');
    assert.equal(await page.getAttribute('#status', 'class'), 'error');
    assert.equal(await page.isVisible('#conflict'), true);

    await saveNow(page);
    await until(async () => (await activeTab(page)).error === '磁盘文件已变化，请重新读取或另存为', 'refusal');
    assert.equal(host.sent('save_document').length, 1);

    host.on('save_document', savedAs('/home/ann/copy.md', 'rev-copy'));
    await page.click('#conflict-save-as');
    await until(async () => !(await activeTab(page)).conflict, 'conflict cleared');
    assert.equal(host.sent('save_document').at(-1).saveAs, true);
    assert.equal(await page.isHidden('#conflict'), true);
    assert.equal(await text(page, '.tab.active .tab-name'), 'copy.md');
    assert.equal(await page.title(), 'copy.md — Penvale');
  });

  // However the conflict began, only a successful save or a reload may end it: a failed save as
  // that ended it would let the next edit auto-save over the file on disk.
  const conflicts = {
    'a restored draft of a file that still exists': async () => {
      const { page, host } = await openPage(browser, {
        clock: true,
        setup(host) {
          host.on('load_recovery', [
            { id: 'file-9', path: PATH, text: 'draft', saved_text: 'hello', revision: 'rev-1', mode: 'edit' },
          ]);
          host.on('read_documents', [record('file-1', PATH, 'hello', 'rev-1')]);
        },
      });
      await answer(page, 'save');
      await until(() => page.evaluate(() => !window.__penvale.state.initializing), 'start-up');
      return { page, host };
    },
    'a save that met CONFLICT': async () => {
      const opened = await startedPage(browser, withFiles({ [PATH]: 'hello' }, { clock: true }));
      opened.host.on('save_document', () => {
        throw 'CONFLICT：磁盘文件已被其他程序修改';
      });
      await edit(opened.page, 'draft');
      await saveNow(opened.page);
      await until(async () => (await activeTab(opened.page)).conflict, 'conflict');
      return opened;
    },
  };
  for (const [how, inConflict] of Object.entries(conflicts)) {
    test(`a failed save as keeps ${how} in conflict; edits then send no save`, async () => {
      const { page, host } = await inConflict();
      const plainSaves = () => host.sent('save_document').filter((args) => !args.saveAs).length;
      const before = plainSaves();
      host.on('save_document', () => {
        throw 'Permission denied (os error 13)';
      });
      await page.click('#conflict-save-as');
      await until(async () => (await activeTab(page)).error === 'Permission denied (os error 13)', 'failure');
      assert.equal((await activeTab(page)).conflict, true);
      assert.equal(await page.isVisible('#conflict'), true);

      await edit(page, 'draft, edited');
      assert.equal((await activeTab(page)).timer, false);
      await page.clock.runFor(20000);
      await settle(page);
      assert.equal(plainSaves(), before);
      assert.equal(await page.isVisible('#conflict'), true);
    });
  }

  test('another failure sets only the error, and the next edit clears it and re-arms the auto-save', async () => {
    const { page, host } = await startedPage(browser, withFiles({ [PATH]: 'hello' }, { clock: true }));
    host.on('save_document', () => {
      throw 'Permission denied (os error 13)';
    });
    await edit(page, 'one');
    await saveNow(page);
    await until(async () => (await activeTab(page)).error === 'Permission denied (os error 13)', 'error');
    const tab = await activeTab(page);
    assert.equal(tab.conflict, false);
    assert.equal(tab.timer, false);
    await edit(page, 'two');
    const again = await activeTab(page);
    assert.equal(again.error, '');
    assert.equal(again.timer, true);
  });

  test('edits during a save stay dirty, and another save follows 3 s later', async () => {
    const { page, host } = await startedPage(browser, withFiles({ [PATH]: 'hello' }, { clock: true }));
    const first = deferred();
    host.on('save_document', () => first.promise);
    await edit(page, 'first');
    await saveNow(page);
    await until(() => host.sent('save_document').length === 1, 'first save');
    assert.equal(await text(page, '#status'), '正在保存…');
    await edit(page, 'first and more');
    host.on('save_document', savedAs(PATH, 'rev-3'));
    first.resolve(record('file-1', PATH, 'ignored', 'rev-2'));
    await until(async () => !(await activeTab(page)).saving, 'first save done');
    const tab = await activeTab(page);
    assert.equal(tab.savedText, 'first');
    assert.equal(tab.text, 'first and more');
    assert.equal(tab.revision, 'rev-2');
    assert.equal(await text(page, '#status'), '仍有新的修改，稍后继续保存');
    await page.clock.runFor(2999);
    await settle(page);
    assert.equal(host.sent('save_document').length, 1);
    await page.clock.runFor(1);
    await until(() => host.sent('save_document').length === 2, 'follow-up save');
    assert.deepEqual(host.sent('save_document')[1], {
      id: 'file-1',
      text: 'first and more',
      expected: 'rev-2',
      saveAs: false,
    });
  });

  test('a save started while one runs waits, then decides on the state it finds', async () => {
    const { page, host } = await startedPage(browser, withFiles({ [PATH]: 'hello' }));
    const first = deferred();
    host.on('save_document', () => first.promise);
    await edit(page, 'first');
    await saveNow(page);
    await until(() => host.sent('save_document').length === 1, 'first save');
    await page.click('#save');
    await edit(page, 'first and more');
    host.on('save_document', savedAs(PATH, 'rev-3'));
    first.resolve(record('file-1', PATH, 'ignored', 'rev-2'));
    await until(() => host.sent('save_document').length === 2, 'second save');
    assert.equal(host.sent('save_document')[1].text, 'first and more');
    assert.equal(host.sent('save_document')[1].expected, 'rev-2');
    await until(async () => (await activeTab(page)).savedText === 'first and more', 'second saved');
  });

  test('a second save of a tab left clean by the first sends nothing', async () => {
    const { page, host } = await startedPage(browser, withFiles({ [PATH]: 'hello' }));
    const first = deferred();
    host.on('save_document', () => first.promise);
    await edit(page, 'changed');
    await saveNow(page);
    await until(() => host.sent('save_document').length === 1, 'first save');
    await page.click('#save');
    first.resolve(record('file-1', PATH, 'changed', 'rev-2'));
    await until(async () => (await text(page, '#status')) === '已保存', 'saved');
    await settle(page);
    assert.equal(host.sent('save_document').length, 1);
  });

  test('a document with CR LF line breaks is saved with them, however it was edited', async () => {
    const disk = '# Title\r\n\r\nline one\r\nline two\r\n';
    const { page, host } = await startedPage(browser, withFiles({ [PATH]: disk }));
    host.on('save_document', savedAs(PATH, 'rev-2'));
    const tab = await activeTab(page);
    assert.equal(tab.text, '# Title\n\nline one\nline two\n');
    // The count is of the text as it will be saved, line breaks and all.
    assert.equal(await text(page, '#count'), '31 字符 · UTF-8');
    await page.click('#toggle');
    assert.equal(await page.evaluate(() => window.__penvale.editor.value), tab.text);
    for (const key of ['Control+Home', 'ArrowDown', 'ArrowDown', 'End']) await page.keyboard.press(key);
    await page.keyboard.type('!');
    assert.equal((await activeTab(page)).text, '# Title\n\nline one!\nline two\n');
    assert.equal(await text(page, '#count'), '32 字符 · UTF-8');
    // A new line break counts as the two characters it will be saved as.
    await page.keyboard.press('Enter');
    assert.equal(await text(page, '#count'), '34 字符 · UTF-8');
    await saveNow(page);
    await until(() => host.sent('save_document').length === 1, 'save');
    assert.equal(host.sent('save_document')[0].text, '# Title\r\n\r\nline one!\r\n\r\nline two\r\n');
  });
});

describe('auto-save timing', () => {
  test('a single edit is saved 3 s later', async () => {
    const { page, host } = await startedPage(browser, withFiles({ [PATH]: 'a' }, { clock: true }));
    host.on('save_document', savedAs(PATH));
    await edit(page, 'ab');
    await page.clock.runFor(2999);
    await settle(page);
    assert.equal(host.sent('save_document').length, 0);
    await page.clock.runFor(1);
    await until(() => host.sent('save_document').length === 1, 'auto-save');
  });

  test('with an edit every second the first save comes 15 s after the first edit', async () => {
    const { page, host } = await startedPage(browser, withFiles({ [PATH]: 'a' }, { clock: true }));
    host.on('save_document', savedAs(PATH));
    for (let second = 0; second <= 14; second++) {
      await edit(page, `a${second}`);
      await page.clock.runFor(second < 14 ? 1000 : 999);
    }
    await settle(page);
    assert.equal(host.sent('save_document').length, 0);
    await page.clock.runFor(1);
    await until(() => host.sent('save_document').length === 1, 'capped auto-save');
    assert.equal(host.sent('save_document')[0].text, 'a14');
  });

  test('an edit more than 15 s after the first unsaved change saves at once; an untitled tab never auto-saves', async () => {
    const { page, host } = await startedPage(browser, withFiles({ [PATH]: 'a' }, { clock: true }));
    host.on('save_document', () => {
      throw 'disk full';
    });
    await edit(page, 'b');
    await page.clock.runFor(3000);
    await until(() => host.sent('save_document').length === 1, 'failed auto-save');
    await page.clock.runFor(13000);
    await edit(page, 'bc');
    await page.clock.runFor(0);
    await until(() => host.sent('save_document').length === 2, 'immediate save');

    await page.click('#new');
    await edit(page, 'untitled text');
    await page.clock.runFor(20000);
    await settle(page);
    assert.equal(host.sent('save_document').length, 2);
  });

  test('a tab edited back to its saved text keeps its first-change stamp', async () => {
    const { page, host } = await startedPage(browser, withFiles({ [PATH]: 'a' }, { clock: true }));
    host.on('save_document', savedAs(PATH));
    await edit(page, 'ab');
    await edit(page, 'a');
    await page.clock.runFor(60000);
    await settle(page);
    assert.equal(host.sent('save_document').length, 0);
    await edit(page, 'ac');
    await page.clock.runFor(0);
    await until(() => host.sent('save_document').length === 1, 'save without delay');
  });
});

describe('removing a tab', () => {
  const files = { '/d/one.md': 'one', '/d/two.md': 'two', '/d/three.md': 'three' };

  async function closeActive(page) {
    await page.click('.tab.active .tab-close');
  }

  test('cancel keeps the dirty tab, its text, and re-arms its auto-save', async () => {
    const { page, host } = await startedPage(browser, withFiles({ [PATH]: 'hello' }, { clock: true }));
    await edit(page, 'hello!');
    await closeActive(page);
    await until(() => page.evaluate(() => document.querySelector('#confirm').open), 'question');
    assert.equal(await text(page, '#confirm-title'), '保存修改？');
    assert.equal(await text(page, '#confirm-text'), 'notes.md 有尚未保存的内容。');
    await answer(page, 'cancel');
    await settle(page);
    const [tab] = await tabs(page);
    assert.equal(tab.text, 'hello!');
    assert.equal(tab.timer, true);
    assert.equal(host.sent('close_document').length, 0);
  });

  test('discard closes the tab and writes the drafts without it', async () => {
    const { page, host } = await startedPage(browser, withFiles({ [PATH]: 'hello' }));
    await edit(page, 'hello!');
    await closeActive(page);
    await answer(page, 'discard');
    await until(async () => (await tabs(page)).length === 0, 'tab removed');
    assert.deepEqual(host.sent('close_document'), [{ id: 'file-1' }]);
    assert.deepEqual(host.sent('save_recovery').at(-1), { drafts: [] });
    assert.equal(await page.isVisible('#empty'), true);
    assert.equal(await page.title(), 'Penvale');
  });

  test('save closes the tab once the save succeeded; a failed or cancelled save keeps it', async () => {
    const { page, host } = await startedPage(browser, withFiles({ [PATH]: 'hello' }));
    host.on('save_document', () => {
      throw 'Permission denied (os error 13)';
    });
    await edit(page, 'hello!');
    await closeActive(page);
    await answer(page, 'save');
    await until(async () => (await activeTab(page))?.error, 'save failure');
    assert.equal((await tabs(page)).length, 1);
    assert.equal(await text(page, '#status'), 'Permission denied (os error 13)');

    host.on('save_document', null);
    await closeActive(page);
    await answer(page, 'save');
    await until(() => host.sent('save_document').length === 2, 'second save');
    await settle(page);
    assert.equal((await tabs(page)).length, 1);

    host.on('save_document', savedAs(PATH, 'rev-2'));
    await closeActive(page);
    await answer(page, 'save');
    await until(async () => (await tabs(page)).length === 0, 'tab removed');
    assert.deepEqual(host.sent('close_document'), [{ id: 'file-1' }]);
  });

  test('the active tab after a removal is the one that moved into its place, else the new last one', async () => {
    const { page } = await startedPage(browser, withFiles(files));
    const names = async () => (await tabs(page)).map((t) => t.path + (t.active ? '*' : ''));
    await page.click('.tab:nth-child(2) .tab-name');
    await closeActive(page);
    await until(async () => (await tabs(page)).length === 2, 'middle removed');
    assert.deepEqual(await names(), ['/d/one.md', '/d/three.md*']);
    await page.click('.tab:nth-child(1) .tab-close');
    await until(async () => (await tabs(page)).length === 1, 'inactive removed');
    assert.deepEqual(await names(), ['/d/three.md*']);
    await closeActive(page);
    await until(async () => (await tabs(page)).length === 0, 'last removed');
  });

  test('a removal that fails after the tab left the list redraws the strip and the view', async () => {
    const { page, host } = await startedPage(browser, withFiles(files));
    host.on('close_document', () => {
      throw 'bridge lost';
    });
    await closeActive(page);
    await until(async () => (await text(page, '#status')) === '关闭失败：bridge lost', 'failure shown');
    assert.equal(await page.locator('.tab').count(), 2);
    assert.equal(await text(page, '.tab.active .tab-name'), 'two.md');
    assert.equal(await page.title(), 'two.md — Penvale');
    assert.deepEqual(await page.evaluate(() => window.__unhandled ?? []), []);
  });
});

describe('opening documents', () => {
  test('a file already open under another spelling of its path activates the open tab unchanged', async () => {
    const { page, host } = await startedPage(browser, withFiles({ 'C:\\Notes\\A.md': 'disk text' }));
    await edit(page, 'my edits');
    await page.click('#new');
    host.on('pick_documents', [record('file-9', '\\\\?\\c:/notes/a.MD', 'changed on disk')]);
    await page.click('#open');
    await until(async () => (await activeTab(page))?.path === 'C:\\Notes\\A.md', 'activated');
    const all = await tabs(page);
    assert.equal(all.length, 2);
    assert.equal(all[0].text, 'my edits');
  });

  test('a failing read adds no tab and shows the failure', async () => {
    const { page, host } = await startedPage(browser);
    host.on('read_documents', () => {
      throw '系统找不到指定的文件 (os error 2)';
    });
    host.on('pick_documents', []);
    await page.click('#open');
    await until(() => host.sent('pick_documents').length === 1, 'dialog');
    await settle(page);
    assert.equal((await tabs(page)).length, 0);
  });
});
