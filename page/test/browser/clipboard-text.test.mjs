import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { deferred } from './support/fake-host.mjs';
import { settle, startedPage, text, until, withFiles } from './support/harness.mjs';
import { browser, useBrowser } from './support/browser-suite.mjs';
import { focusEditor, selectWithKeys } from './support/editor-keys.mjs';

useBrowser();

const activeText = (page) => page.evaluate(() => window.__penvale.store.active.text);

async function editing(files = { '/d/a.md': 'abcd\nsecond line\n' }) {
  const opened = await startedPage(browser, withFiles(files));
  await opened.page.click('#toggle');
  await focusEditor(opened.page);
  return opened;
}

describe('Ctrl+V reads the clipboard through the host', () => {
  test('its text replaces the selection as one undo step; Ctrl+Shift+V asks for the plain text', async () => {
    const { page, host } = await editing();
    host.on('paste_clipboard', { text: 'one\r\ntwo' });
    await selectWithKeys(page, 1, 3);
    await page.keyboard.press('Control+v');
    await until(async () => (await activeText(page)) === 'aone\ntwod\nsecond line\n', 'the paste');
    await page.keyboard.press('Control+z');
    assert.equal(await activeText(page), 'abcd\nsecond line\n');
    await page.keyboard.press('Control+Shift+V');
    await until(() => host.sent('paste_clipboard').length === 2, 'the second read');
    assert.deepEqual(host.sent('paste_clipboard'), [{ plain: false }, { plain: true }]);
  });

  test('the find field takes the text; the editor keeps its own', async () => {
    const { page, host } = await editing();
    host.on('paste_clipboard', { text: '查找' });
    await page.keyboard.press('Control+f');
    await until(() => page.evaluate(() => document.activeElement.id === 'find-text'), 'the find field');
    await page.keyboard.press('Control+v');
    await until(() => page.evaluate(() => document.querySelector('#find-text').value === '查找'), 'the text in the field');
    assert.equal(await activeText(page), 'abcd\nsecond line\n');
  });

  test('a refusal shows the host\'s message; null leaves the paste to the web view; one read at a time', async () => {
    const { page, host } = await editing();
    host.on('paste_clipboard', () => {
      throw '剪贴板没有响应，未粘贴';
    });
    await page.keyboard.press('Control+v');
    await until(async () => (await text(page, '#status')) === '剪贴板没有响应，未粘贴', 'the message');

    host.on('paste_clipboard', null);
    await page.keyboard.press('Control+v');
    await until(() => host.sent('paste_clipboard').length === 2, 'the read');
    await settle(page);
    assert.equal(await activeText(page), 'abcd\nsecond line\n');

    const read = deferred();
    host.on('paste_clipboard', () => read.promise);
    await page.keyboard.press('Control+v');
    await page.keyboard.press('Control+v');
    await settle(page);
    assert.equal(host.sent('paste_clipboard').length, 3);
    read.resolve({ text: 'x' });
    await until(async () => (await activeText(page)) === 'xabcd\nsecond line\n', 'one paste');
  });
});

describe('the primary selection', () => {
  const offers = (host) => host.sent('offer_primary_selection');
  // The offers an action makes (selecting with the keys offers at each step).
  async function offered(page, host, action) {
    const before = offers(host).length;
    await action();
    await settle(page);
    return offers(host).slice(before);
  }

  test('offers the editor\'s selection while it is the one made last, and withdraws it', async () => {
    const { page, host } = await editing();
    host.on('offer_primary_selection', null);
    assert.deepEqual((await offered(page, host, () => selectWithKeys(page, 0, 4))).at(-1), { text: 'abcd' });
    assert.deepEqual(await offered(page, host, () => page.keyboard.press('ArrowRight')), [{}], 'withdrawn as it collapses');
    assert.deepEqual(await offered(page, host, () => page.keyboard.press('Shift+ArrowRight')), [{ text: '\n' }]);
    // A caret put into a field selects nothing; a text selected there is the selection.
    const intoField = async () => {
      await page.keyboard.press('Control+f');
      await until(() => page.evaluate(() => document.activeElement.id === 'find-text'), 'the find field');
      await page.keyboard.type('line');
    };
    assert.deepEqual(await offered(page, host, intoField), []);
    assert.deepEqual(await offered(page, host, () => page.keyboard.press('Shift+Home')), [{}], 'withdrawn for the field');
  });

  test('a selection in the read view withdraws the offer', async () => {
    const { page, host } = await editing();
    host.on('offer_primary_selection', null);
    assert.deepEqual((await offered(page, host, () => selectWithKeys(page, 0, 4))).at(-1), { text: 'abcd' });
    await page.click('#toggle');
    assert.deepEqual(await offered(page, host, () => page.locator('#preview p').first().dblclick()), [{}]);
  });
});
