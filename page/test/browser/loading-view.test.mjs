import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { deferred } from './support/fake-host.mjs';
import { deliverHead, openPage, record, settle, startedPage, tabs, text, until, withFiles } from './support/harness.mjs';
import { browser, useBrowser } from './support/browser-suite.mjs';

useBrowser();

const NEEDS_TAB = ['save', 'save-as', 'toggle', 'outline-toggle', 'find-toggle'];
const whole = '# 标题\n\n开头一段。\n\n' + 'x '.repeat(1000) + '\n\n最后一段。\n';
const head = whole.slice(0, whole.indexOf('x '));

async function disabledButtons(page) {
  const disabled = [];
  for (const id of NEEDS_TAB) if (await page.isDisabled(`#${id}`)) disabled.push(id);
  return disabled;
}

describe('loading view', () => {
  test('a start-up document shows its head while it loads, and becomes a tab once whole', async () => {
    const read = deferred();
    const { page, host } = await openPage(browser, {
      setup(host) {
        host.on('startup_paths', ['/d/big.md']);
        host.on('read_documents', () => read.promise);
      },
    });
    await until(() => host.sent('read_documents').length === 1, 'the read');
    await deliverHead(page, 'read_documents', [record('file-1', '/d/big.md', head)]);
    await until(() => page.locator('#preview h1').count(), 'the head laid out');
    assert.equal(await text(page, '#preview h1'), '标题');
    assert.equal(await text(page, '#status'), '正在载入 big.md…');
    assert.equal(await page.isHidden('#empty'), true);
    assert.deepEqual(await tabs(page), []);
    assert.deepEqual(await disabledButtons(page), NEEDS_TAB);
    assert.equal(await page.evaluate(() => window.__penvale.state.initializing), true);

    read.resolve([record('file-1', '/d/big.md', whole)]);
    await until(async () => (await tabs(page)).length === 1, 'the tab');
    await until(() => page.locator('#preview p', { hasText: '最后一段。' }).count(), 'the whole text');
    assert.equal((await tabs(page))[0].text, whole);
    assert.equal(await text(page, '#status'), '已保存');
    assert.deepEqual(await disabledButtons(page), []);
    assert.equal(await page.title(), 'big.md — Penvale');
  });

  test('a plain-text head from the open dialog is gone when the read fails', async () => {
    const { page, host } = await startedPage(browser);
    const pick = deferred();
    host.on('pick_documents', () => pick.promise);
    await page.click('#open');
    await until(() => host.sent('pick_documents').length === 1, 'the dialog');
    await deliverHead(page, 'pick_documents', [record('file-1', '/d/notes.txt', '第一行\r\n<b>第二行</b>')]);
    assert.equal(await text(page, '#preview pre.plain-text'), '第一行\n<b>第二行</b>');
    assert.equal(await text(page, '#status'), '正在载入 notes.txt…');

    pick.reject('拒绝访问。');
    await until(async () => (await text(page, '#status')) === '打开失败：拒绝访问。', 'the failure');
    assert.equal(await page.isVisible('#empty'), true);
    assert.equal(await page.isHidden('#preview'), true);
    assert.equal(await page.locator('#preview pre').count(), 0);
    assert.deepEqual(await tabs(page), []);
    assert.deepEqual(await disabledButtons(page), NEEDS_TAB);
  });

  test('a late head never paints over a later open or a tab switch', async () => {
    const { page, host } = await startedPage(browser, withFiles({ '/d/a.txt': 'text a', '/d/b.txt': 'text b' }));
    const picks = [deferred(), deferred()];
    host.on('pick_documents', () => picks[host.sent('pick_documents').length - 1].promise);

    // A tab switch while the open is pending.
    await page.click('#open');
    await until(() => host.sent('pick_documents').length === 1, 'the first dialog');
    await page.click('.tab:nth-child(1) .tab-name');
    await deliverHead(page, 'pick_documents', [record('file-3', '/d/late.txt', 'late head')], 0);
    await settle(page);
    assert.equal(await text(page, '#preview'), 'text a');
    assert.equal(await text(page, '#status'), '已保存');

    // A second open while the first is pending: only its own head shows.
    await page.click('#open');
    await until(() => host.sent('pick_documents').length === 2, 'the second dialog');
    await deliverHead(page, 'pick_documents', [record('file-3', '/d/late.txt', 'late head')], 0);
    await settle(page);
    assert.equal(await text(page, '#preview'), 'text a');
    await deliverHead(page, 'pick_documents', [record('file-4', '/d/new.txt', 'new head')], 1);
    assert.equal(await text(page, '#preview'), 'new head');
    // The status is about the document loading, not the tab under it.
    assert.equal(await text(page, '#status'), '正在载入 new.txt…');
    assert.equal(await text(page, '#count'), '');
    // The head made no tab: the one under it is still the active one.
    assert.equal((await tabs(page)).find((tab) => tab.active).path, '/d/a.txt');

    picks[1].resolve([record('file-4', '/d/new.txt', 'new head and the rest')]);
    await until(async () => (await text(page, '#preview')) === 'new head and the rest', 'the second tab');
    picks[0].resolve([]);
    await settle(page);
    assert.deepEqual(
      (await tabs(page)).map((tab) => tab.path),
      ['/d/a.txt', '/d/b.txt', '/d/new.txt'],
    );
  });

  test('the tab under a head keeps its offsets', async () => {
    const long = Array.from({ length: 2000 }, (_, i) => `line ${i}`).join('\n');
    const { page, host } = await startedPage(browser, withFiles({ '/d/long.txt': long }));
    await page.click('#toggle'); // edit mode
    await page.evaluate(() => (window.__penvale.editor.scrollTop = 600)); // the user's scrolling
    const picks = [deferred(), deferred()];
    host.on('pick_documents', () => picks[host.sent('pick_documents').length - 1].promise);
    await page.click('#open');
    await until(() => host.sent('pick_documents').length === 1, 'the first dialog');
    await deliverHead(page, 'pick_documents', [record('file-2', '/d/big.txt', 'head')]);
    // A second open looks at the view before it asks: the head's view is no tab's.
    await page.click('#open');
    await until(() => host.sent('pick_documents').length === 2, 'the second dialog');
    picks[1].resolve([]);
    picks[0].resolve([]);
    await until(() => page.isVisible('#editor'), 'the tab again');
    assert.equal(await page.evaluate(() => window.__penvale.editor.scrollTop), 600);
  });
});
