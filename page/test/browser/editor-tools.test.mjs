import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { shortcut, startedPage, text, withFiles } from './support/harness.mjs';
import { browser, useBrowser } from './support/browser-suite.mjs';

useBrowser();

/** The editor's value and selection, and the active tab's text and mode. */
const view = (page) =>
  page.evaluate(() => {
    const editor = document.querySelector('#editor');
    const tab = window.__penvale.store.active;
    return {
      value: editor.value,
      start: editor.selectionStart,
      end: editor.selectionEnd,
      text: tab.text,
      mode: tab.mode,
    };
  });

const select = (page, start, end = start) =>
  page.evaluate(([s, e]) => {
    const editor = document.querySelector('#editor');
    editor.focus();
    editor.setSelectionRange(s, e);
    editor.dispatchEvent(new Event('select'));
  }, [start, end]);

async function newTab(browser, options) {
  const opened = await startedPage(browser, options);
  await opened.page.click('#new');
  return opened;
}

describe('typing and the undo history', () => {
  test('quick keystrokes form one undo step; a pause over 700 ms starts another; redo gives them back', async () => {
    // The page's clock stands still while keys are typed, however slowly they arrive.
    const { page } = await newTab(browser, { clock: true });
    await page.keyboard.type('abc');
    assert.equal((await view(page)).text, 'abc');
    await page.keyboard.press('Control+z');
    assert.deepEqual(await view(page), { value: '', start: 0, end: 0, text: '', mode: 'edit' });
    await page.keyboard.press('Control+y');
    assert.equal((await view(page)).value, 'abc');

    await page.keyboard.type('d');
    await page.clock.runFor(700);
    await page.keyboard.type('e');
    await page.clock.runFor(701);
    await page.keyboard.type('f');
    await page.keyboard.press('Control+z');
    assert.equal((await view(page)).text, 'abcde');
    await page.keyboard.press('Control+z');
    assert.equal((await view(page)).text, 'abc');
    await page.keyboard.press('Control+Shift+z');
    assert.equal((await view(page)).text, 'abcde');
  });

  test('typing clears the transient message; undo works only in edit mode', async () => {
    const { page } = await newTab(browser);
    await page.keyboard.type('x');
    await page.evaluate(() => {
      window.__penvale.state.statusMessage = 'M';
    });
    await page.keyboard.type('y');
    assert.equal(await page.evaluate(() => window.__penvale.state.statusMessage), '');
    await page.evaluate(() => {
      window.__penvale.store.active.mode = 'read';
      window.__penvale.extensions.undoOrRedo(false);
    });
    assert.equal((await view(page)).text, 'xy');
  });
});

describe('formats', () => {
  test('bold with an empty selection inserts the placeholder and leaves the caret after it; undo restores and reselects', async () => {
    const { page } = await newTab(browser);
    await page.keyboard.type('ab');
    await select(page, 1);
    await page.click('[data-format="bold"]');
    assert.deepEqual(await view(page), {
      value: 'a**加粗文字**b',
      start: 9,
      end: 9,
      text: 'a**加粗文字**b',
      mode: 'edit',
    });
    await select(page, 0, 1);
    assert.equal(await shortcut(page, 'k'), true);
    assert.equal((await view(page)).text, '[a](https://)**加粗文字**b');
    await page.keyboard.press('Control+z');
    assert.deepEqual(await view(page), {
      value: 'a**加粗文字**b',
      start: 0,
      end: 1,
      text: 'a**加粗文字**b',
      mode: 'edit',
    });
    await page.keyboard.press('Control+z');
    const undone = await view(page);
    assert.deepEqual([undone.text, undone.start, undone.end], ['ab', 1, 1]);
  });

  test('heading, list, quote and code from the format bar', async () => {
    const { page } = await newTab(browser);
    await page.keyboard.type('one\ntwo\nthree');
    await select(page, 5);
    await page.click('[data-format="heading"]');
    assert.equal((await view(page)).text, 'one\n## two\nthree');
    await select(page, 0, 3);
    await page.click('[data-format="quote"]');
    assert.equal((await view(page)).text, '> one\n## two\nthree');
    await select(page, 13, 15);
    await page.click('[data-format="code"]');
    assert.equal((await view(page)).text, '> one\n## two\n\n```\nth\n```\nree');
  });

  test('formats do nothing in a plain-text tab or in read mode', async () => {
    const { page } = await startedPage(browser, withFiles({ '/d/n.TXT': 'plain', '/d/a.md': 'md' }));
    // a.md is active, in read mode
    await page.evaluate(() => window.__penvale.extensions.applyFormat('bold'));
    assert.equal((await view(page)).text, 'md');
    await page.click('.tab:nth-child(1) .tab-name');
    await page.click('#toggle');
    await select(page, 0, 5);
    assert.equal(await shortcut(page, 'b'), true);
    assert.equal((await view(page)).text, 'plain');
  });
});

describe('find and replace', () => {
  const long = Array.from({ length: 200 }, (_, i) => (i % 50 === 49 ? `Needle ${i}` : `line ${i}`)).join('\n');

  test('the counter, stepping forwards and backwards with wrapping, and the scroll to the match', async () => {
    const { page } = await newTab(browser);
    await page.evaluate((t) => {
      const { store } = window.__penvale;
      store.update(store.active, t);
      document.querySelector('#editor').value = t;
    }, long);
    await select(page, 0);
    assert.equal(await shortcut(page, 'f'), true);
    assert.equal(await page.isVisible('#find-panel'), true);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'find-text');
    await page.keyboard.type('needle');
    assert.equal(await text(page, '#find-count'), '4 处');

    await page.keyboard.press('Enter');
    assert.equal(await text(page, '#find-count'), '1 / 4');
    let state = await view(page);
    assert.equal(state.value.slice(state.start, state.end), 'Needle');
    const firstLine = state.value.slice(0, state.start).split('\n').length;
    assert.equal(firstLine, 50);
    assert.equal(await page.evaluate(() => document.querySelector('#editor').scrollTop), (50 - 5) * 16 * 1.8);

    await page.click('#find-prev');
    assert.equal(await text(page, '#find-count'), '4 / 4');
    await page.click('#find-next');
    assert.equal(await text(page, '#find-count'), '1 / 4');
    await page.focus('#find-text');
    await page.keyboard.press('Shift+Enter');
    assert.equal(await text(page, '#find-count'), '4 / 4');
    assert.equal((await view(page)).value, long, 'Enter does not reach the field');

    await page.check('#find-case');
    assert.equal(await text(page, '#find-count'), '4 / 4', 'the check box alone does not refresh the counter');
    await page.click('#find-next');
    assert.equal(await text(page, '#find-count'), '无匹配');
    await page.fill('#find-text', '');
    assert.equal(await text(page, '#find-count'), '0 处');
    await page.click('#find-close');
    assert.equal(await page.isHidden('#find-panel'), true);
  });

  test('in read mode: no match keeps the mode, a match switches to edit mode', async () => {
    const { page } = await startedPage(browser, withFiles({ '/d/a.md': 'alpha beta alpha' }));
    await page.click('#find-toggle');
    await page.fill('#find-text', 'gamma');
    await page.click('#find-next');
    assert.equal(await text(page, '#find-count'), '无匹配');
    assert.equal((await view(page)).mode, 'read');
    await page.fill('#find-text', 'ALPHA');
    await page.click('#find-next');
    const state = await view(page);
    assert.deepEqual([state.mode, state.start, state.end], ['edit', 0, 5]);
    assert.equal(await page.isVisible('#editor'), true);
    await page.click('#find-next');
    assert.deepEqual([(await view(page)).start, await text(page, '#find-count')], [11, '2 / 2']);
  });

  test('Ctrl+Enter in the search field steps to the match, then the key map switches the mode', async () => {
    const { page } = await startedPage(browser, withFiles({ '/d/a.md': 'alpha beta alpha' }));
    const tab = () =>
      page.evaluate(() => {
        const { mode, selectionStart, selectionEnd } = window.__penvale.store.active;
        return [mode, selectionStart, selectionEnd];
      });
    await page.click('#find-toggle');
    await page.fill('#find-text', 'beta');
    await page.keyboard.press('Control+Enter');
    // Stepping switched the read-mode tab to edit mode; the key map then switched it back.
    assert.deepEqual(await tab(), ['read', 6, 10]);
    assert.equal(await text(page, '#find-count'), '1 / 1');

    await page.fill('#find-text', 'alpha');
    await page.keyboard.press('Control+Shift+Enter');
    assert.deepEqual(await tab(), ['read', 0, 5]);
    assert.equal(await text(page, '#find-count'), '1 / 2');
    assert.equal(await page.inputValue('#find-text'), 'alpha');
  });

  test('replace all in read mode is one undo step; replace changes only a selected match', async () => {
    const { page } = await startedPage(browser, withFiles({ '/d/a.md': 'cat Cat dog CAT' }));
    await page.click('#find-toggle');
    await page.fill('#find-text', 'cat');
    await page.fill('#replace-text', 'bird');
    await page.click('#replace-all');
    let state = await view(page);
    assert.deepEqual([state.mode, state.text, state.start], ['edit', 'bird bird dog bird', 18]);
    assert.equal(await text(page, '#find-count'), '已替换 3 处');
    await page.keyboard.press('Control+z');
    assert.equal((await view(page)).text, 'cat Cat dog CAT');

    await page.fill('#find-text', 'dog');
    await page.fill('#replace-text', 'fox');
    await select(page, 0, 3); // not the search text: only moves on
    await page.click('#replace');
    state = await view(page);
    assert.deepEqual([state.text, state.start, state.end], ['cat Cat dog CAT', 8, 11]);
    await page.click('#replace');
    state = await view(page);
    assert.equal(state.text, 'cat Cat fox CAT');
    assert.equal(await text(page, '#find-count'), '无匹配');
  });
});

describe('the hidden editor in read mode', () => {
  const files = withFiles({ '/d/a.md': 'cat dog cat', '/d/b.md': 'bee' });
  const storeSelection = (page, start, end) =>
    page.evaluate(([s, e]) => {
      const tab = window.__penvale.store.active;
      tab.selectionStart = s;
      tab.selectionEnd = e;
    }, [start, end]);

  test('stays unfilled across tab switches; edit mode shows the text with the stored selection', async () => {
    const { page } = await startedPage(browser, files);
    assert.deepEqual(await view(page), { value: '', start: 0, end: 0, text: 'bee', mode: 'read' });
    await storeSelection(page, 1, 2);
    await page.click('.tab[title="/d/a.md"] .tab-name');
    await page.click('.tab[title="/d/b.md"] .tab-name');
    assert.equal((await view(page)).value, '', 'switching tabs in read mode leaves it empty');

    await page.click('#toggle');
    assert.deepEqual(await view(page), { value: 'bee', start: 1, end: 2, text: 'bee', mode: 'edit' });
    await page.click('#toggle');
    await page.click('.tab[title="/d/a.md"] .tab-name');
    await page.click('#toggle');
    const state = await view(page);
    assert.deepEqual([state.value, state.start, state.end, state.mode], ['cat dog cat', 0, 0, 'edit']);
  });

  test('replace in read mode uses the stored selection; undo restores text and selection', async () => {
    const { page } = await startedPage(browser, withFiles({ '/d/a.md': 'cat dog cat dog' }));
    await storeSelection(page, 4, 7);
    await page.click('#find-toggle');
    await page.fill('#find-text', 'dog');
    await page.fill('#replace-text', 'fox');
    await page.click('#replace');
    // Replaced, then stepped on to the next match, which switched to edit mode.
    let state = await view(page);
    assert.deepEqual([state.value, state.start, state.end, state.mode], ['cat fox cat dog', 12, 15, 'edit']);
    await page.keyboard.press('Control+z');
    state = await view(page);
    assert.deepEqual([state.value, state.start, state.end], ['cat dog cat dog', 4, 7]);
  });
});
