// The editing area's habits that the page relies on: an input method's composition stays the
// user's own until it is committed.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { settle, startedPage, text, withFiles } from './support/harness.mjs';
import { browser, useBrowser } from './support/browser-suite.mjs';
import { selectWithKeys as select } from './support/editor-keys.mjs';

useBrowser();

/** The active tab's text and whether it shows unsaved changes, with its undo steps. */
const tabState = (page) =>
  page.evaluate(() => {
    const tab = window.__penvale.store.active;
    return { text: tab.text, dirty: tab.text !== tab.savedText, undo: (tab.undo ?? []).length };
  });

/** An editor holding "ab", the caret after it, the page's clock standing still. */
async function composing() {
  const opened = await startedPage(browser, withFiles({ '/d/a.md': 'ab' }, { clock: true }));
  await opened.page.click('#toggle');
  await select(opened.page, 2);
  const cdp = await opened.page.context().newCDPSession(opened.page);
  // Pinyin typed a letter at a time with pauses longer than an undo step's grouping, as the
  // candidate shown in the composition grows.
  const compose = async (...updates) => {
    for (const update of updates) {
      await cdp.send('Input.imeSetComposition', { text: update, selectionStart: update.length, selectionEnd: update.length });
      await opened.page.clock.runFor(800);
    }
  };
  return { ...opened, cdp, compose };
}

describe('an input method composition', () => {
  test('is nothing to the tab until committed: no text, no dirty mark, no drafts, no auto-save', async () => {
    const { page, host, cdp, compose } = await composing();
    await compose('n', 'ni', '你', '你h', '你好');
    // Past the drafts' and the auto-save's delays.
    await page.clock.runFor(5000);
    await settle(page);
    assert.deepEqual(await tabState(page), { text: 'ab', dirty: false, undo: 0 });
    assert.equal(await text(page, '.tab-name'), 'a.md');
    assert.equal(host.sent('save_document').length, 0);
    assert.equal(host.sent('save_recovery').length, 0);

    await cdp.send('Input.insertText', { text: '你好' });
    await settle(page);
    assert.deepEqual(await tabState(page), { text: 'ab你好', dirty: true, undo: 1 });
    assert.equal(await text(page, '.tab-name'), '● a.md');

    await page.keyboard.press('Control+z');
    assert.deepEqual(await tabState(page), { text: 'ab', dirty: false, undo: 0 });
    assert.equal(await page.evaluate(() => window.__penvale.editor.value), 'ab');
  });

  test('a commit is one edit, grouped with typing by its own time as a typed key is', async () => {
    const { page, cdp, compose } = await composing();
    await page.keyboard.type('x');
    await page.clock.runFor(300);
    // Committed within 700 ms of the "x": one undo step with it.
    await cdp.send('Input.imeSetComposition', { text: 'ni', selectionStart: 2, selectionEnd: 2 });
    await cdp.send('Input.insertText', { text: '你' });
    // Committed after a long composition: a step of its own.
    await compose('h', 'ha', 'hao');
    await cdp.send('Input.insertText', { text: '好' });
    await settle(page);
    assert.deepEqual(await tabState(page), { text: 'abx你好', dirty: true, undo: 2 });
    await page.keyboard.press('Control+z');
    assert.equal((await tabState(page)).text, 'abx你');
    await page.keyboard.press('Control+z');
    assert.equal((await tabState(page)).text, 'ab');
  });

  test('cancelled, leaves no trace in the text, the history or a later undo', async () => {
    const { page, host, cdp, compose } = await composing();
    await compose('n', 'ni', '你好');
    await cdp.send('Input.imeSetComposition', { text: '', selectionStart: 0, selectionEnd: 0 });
    await page.clock.runFor(5000);
    await settle(page);
    assert.deepEqual(await tabState(page), { text: 'ab', dirty: false, undo: 0 });
    assert.equal(host.sent('save_document').length, 0);

    await page.keyboard.type('5');
    await page.clock.runFor(800);
    await page.keyboard.type('6');
    assert.equal((await tabState(page)).text, 'ab56');
    for (const expected of ['ab5', 'ab', 'ab']) {
      await page.keyboard.press('Control+z');
      assert.equal(await page.evaluate(() => window.__penvale.editor.value), expected);
    }
  });
});
