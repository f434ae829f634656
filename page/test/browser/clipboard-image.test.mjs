import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { deferred } from './support/fake-host.mjs';
import { settle, startedPage, text, until, withFiles } from './support/harness.mjs';
import { browser, useBrowser } from './support/browser-suite.mjs';
import { selectWithKeys } from './support/editor-keys.mjs';

useBrowser();

// What the desktop's web view hands the page for an image on the clipboard: a paste with no
// data at all. Gives whether the event was taken over.
const emptyPaste = (page) =>
  page.evaluate(() => {
    const event = new ClipboardEvent('paste', { clipboardData: new DataTransfer(), bubbles: true, cancelable: true });
    document.querySelector('#editor .cm-content').dispatchEvent(event);
    return event.defaultPrevented;
  });

const activeText = (page) => page.evaluate(() => window.__penvale.store.active.text);
const waitStatus = (page, expected) =>
  until(async () => (await text(page, '#status')) === expected, `status "${expected}"`);
const clearStatus = (page) => page.evaluate(() => (window.__penvale.state.statusMessage = ''));

describe('an image pasted from the clipboard of another program', () => {
  test('the host stores it and its reference replaces the selection as one undo step; text beside it is pasted; no image pastes nothing', async () => {
    let answer = null;
    const { page, host } = await startedPage(browser, {
      setup(host) {
        host.on('save_clipboard_image', () => answer);
      },
    });
    await page.click('#new');
    await page.keyboard.type('abcd');
    await selectWithKeys(page, 1, 3);

    answer = { path: '/home/u/images/ab<1>.png', bytes: 8, reused: false };
    assert.equal(await emptyPaste(page), true);
    await until(async () => (await activeText(page)) !== 'abcd', 'the insertion');
    assert.deepEqual(host.sent('save_clipboard_image'), [{}]);
    assert.equal(await activeText(page), 'a\n![图片](</home/u/images/ab%3C1%3E.png>)\nd');
    await page.keyboard.press('Control+z');
    assert.equal(await activeText(page), 'abcd');

    answer = { text: 'line one\r\nline two' };
    await emptyPaste(page);
    await until(async () => (await activeText(page)) !== 'abcd', 'the text');
    assert.equal(await activeText(page), 'aline one\nline twod');

    answer = null;
    await emptyPaste(page);
    await until(() => host.sent('save_clipboard_image').length === 3, 'the third call');
    await settle(page);
    assert.equal(await activeText(page), 'aline one\nline twod');
  });

  test('refusals: the page\'s own words as they are, the store\'s after "插图失败：", a text changed meanwhile', async () => {
    let answer = () => null;
    const { page, host } = await startedPage(browser, {
      setup(host) {
        host.on('save_clipboard_image', () => answer());
      },
    });
    await page.click('#new');
    await page.keyboard.type('x');
    const refusals = [
      ['图片超过20 MB，未插入', '图片超过20 MB，未插入'],
      ['支持 PNG/JPEG/GIF/WebP/BMP 图片', '支持 PNG/JPEG/GIF/WebP/BMP 图片'],
      ['无法识别图片，只支持PNG/JPEG/GIF/WebP/BMP/AVIF原图', '插图失败：无法识别图片，只支持PNG/JPEG/GIF/WebP/BMP/AVIF原图'],
    ];
    for (const [refusal, shown] of refusals) {
      answer = () => {
        throw refusal;
      };
      await emptyPaste(page);
      await waitStatus(page, shown);
      await clearStatus(page);
    }
    assert.equal(await activeText(page), 'x');

    const stored = deferred();
    answer = () => stored.promise;
    await emptyPaste(page);
    await until(() => host.sent('save_clipboard_image').length === 4, 'the call');
    await page.keyboard.type('y');
    stored.resolve({ path: '/img/a.png', bytes: 8, reused: false });
    await waitStatus(page, '保存图片期间文字已变化，本次未插入，请重新粘贴图片');
    assert.equal(await activeText(page), 'xy');
  });

  test('a plain-text tab never asks the host', async () => {
    const { page, host } = await startedPage(browser, withFiles({ '/d/n.txt': 'plain' }));
    await page.click('#toggle');
    await emptyPaste(page);
    await settle(page);
    assert.deepEqual(host.sent('save_clipboard_image'), []);
    assert.equal(await activeText(page), 'plain');
  });
});
