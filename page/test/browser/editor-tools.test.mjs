import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { shortcut, startedPage, text, until, withFiles } from './support/harness.mjs';
import { browser, useBrowser } from './support/browser-suite.mjs';
import { editorState, focusEditor, selectWithKeys as select } from './support/editor-keys.mjs';

useBrowser();

/** The editor's value and selection, and the active tab's text and mode. */
const view = (page) =>
  page.evaluate(() => {
    const editor = window.__penvale.editor;
    const tab = window.__penvale.store.active;
    return {
      value: editor.value,
      start: editor.selectionStart,
      end: editor.selectionEnd,
      text: tab.text,
      mode: tab.mode,
    };
  });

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

  test('undo of typing gives back the selection from before it, however the caret got there', async () => {
    const cases = [
      // keys after typing "abc", and the selection undo must bring back
      [['Control+Home', 'ArrowRight', 'Shift+ArrowRight'], [1, 2]],
      [['ArrowLeft', 'ArrowLeft'], [1, 1]],
      [['Control+Home'], [0, 0]],
    ];
    const undone = [];
    for (const [keys] of cases) {
      const { page } = await newTab(browser, { clock: true });
      await page.keyboard.type('abc');
      await page.clock.runFor(701);
      for (const key of keys) await page.keyboard.press(key);
      await page.keyboard.type('x');
      await page.keyboard.press('Control+z');
      const { text, start, end } = await view(page);
      undone.push([keys.join(' '), text, start, end]);
    }
    assert.deepEqual(undone, cases.map(([keys, [start, end]]) => [keys.join(' '), 'abc', start, end]));
  });

  test("an input method's composition ends as its committed text alone, one undo step", async () => {
    const { page } = await startedPage(browser, withFiles({ '/d/a.md': 'ab' }, { clock: true }));
    await page.click('#toggle');
    await select(page, 1);
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Input.imeSetComposition', { text: 'ni', selectionStart: 2, selectionEnd: 2 });
    await cdp.send('Input.imeSetComposition', { text: 'nihao', selectionStart: 5, selectionEnd: 5 });
    await cdp.send('Input.insertText', { text: '你好' });
    assert.deepEqual(await view(page), { value: 'a你好b', start: 3, end: 3, text: 'a你好b', mode: 'edit' });
    assert.equal(await text(page, '.tab-name'), '● a.md');
    assert.equal(await text(page, '#status'), '有修改 · 自动保存中');

    await page.keyboard.press('Control+z');
    assert.equal((await view(page)).text, 'ab');
    assert.equal(await text(page, '.tab-name'), 'a.md');
    assert.equal(await text(page, '#status'), '已保存');
    await page.keyboard.press('Control+y');
    assert.equal((await view(page)).text, 'a你好b');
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
      window.__penvale.editor.value = t;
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
    // Four lines above the match's line, at the line positions the editor laid out.
    const linesAbove = await page.evaluate(() => {
      const screen = document.querySelector('#editor .cm-scroller').getBoundingClientRect();
      const lines = [...document.querySelectorAll('#editor .cm-line')];
      const line = lines.find((l) => l.textContent === 'Needle 49').getBoundingClientRect();
      return (line.top - screen.top) / line.height;
    });
    assert.ok(Math.abs(linesAbove - 4) < 0.5, `lines above the match: ${linesAbove}`);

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

describe('the editing area', () => {
  test('shows the placeholder only while the text is empty; the focused element carries the label', async () => {
    const { page } = await newTab(browser);
    const placeholder = page.locator('#editor .cm-placeholder');
    assert.equal(await placeholder.isVisible(), true);
    assert.equal(await placeholder.textContent(), '写下文字，或粘贴网页内容…');
    assert.equal((await view(page)).value, '', 'the placeholder is no text');
    const area = page.getByRole('textbox', { name: 'Markdown编辑区' });
    assert.equal(await area.evaluate((element) => element === document.activeElement && element.isContentEditable), true);

    await page.keyboard.type('x');
    assert.equal(await placeholder.count(), 0);
    assert.equal((await view(page)).text, 'x');
    await page.keyboard.press('Backspace');
    assert.equal(await placeholder.isVisible(), true);
  });

  // Longer than the surface lays out at once: the keys must reach lines not on screen.
  const long = Array.from({ length: 3000 }, (_, i) => `line ${i}`).join('\n');

  async function longInEditMode() {
    const opened = await startedPage(browser, withFiles({ '/d/long.md': long }));
    await opened.page.click('#toggle');
    assert.ok((await opened.page.locator('#editor .cm-line').count()) < 1000, 'only some lines are laid out');
    await focusEditor(opened.page);
    return opened;
  }

  test('the keys of a text area move and select through the whole text; Tab leaves it', async () => {
    const { page } = await longInEditMode();
    const end = long.length;
    const lineOf = (offset) => long.slice(0, offset).split('\n').length - 1;
    const cases = [
      ['Control+End', ['Control+End'], { start: end, end }],
      ['Control+Home', ['Control+End', 'Control+Home'], { start: 0, end: 0 }],
      ['Shift+Control+End', ['Control+Home', 'Control+Shift+End'], { start: 0, end }],
      ['Control+a', ['Control+End', 'Control+a'], { start: 0, end }],
      ['PageDown', ['Control+Home', 'PageDown'], (state) => state.start === state.end && lineOf(state.start) >= 10],
    ];
    for (const [name, keys, expected] of cases) {
      for (const key of keys) await page.keyboard.press(key);
      const state = await editorState(page);
      if (typeof expected === 'function') assert.ok(expected(state), `${name}: ${state.start}..${state.end}`);
      else assert.deepEqual({ start: state.start, end: state.end }, expected, name);
      assert.equal(state.value, long, name);
    }
    await page.keyboard.press('Control+End');
    assert.equal(await page.locator('#editor .cm-line', { hasText: /^line 2999$/ }).isVisible(), true, 'the end is shown');

    await page.keyboard.press('Tab');
    assert.deepEqual(await view(page), { value: long, start: end, end, text: long, mode: 'edit' });
    assert.equal(await page.evaluate(() => window.__penvale.editor.hasFocus), false);

    await focusEditor(page);
    await page.keyboard.press('Control+a');
    await page.keyboard.type('z');
    assert.deepEqual(await view(page), { value: 'z', start: 1, end: 1, text: 'z', mode: 'edit' });
  });

  test('Ctrl+C copies the selection; with nothing selected it copies nothing and the clipboard stays', async () => {
    const { page, host } = await longInEditMode();
    await page.evaluate(() => {
      window.__copied = [];
      window.addEventListener('copy', (event) => window.__copied.push(event.clipboardData.getData('text/plain')));
    });
    await page.keyboard.press('Control+Home');
    await page.keyboard.press('Shift+End');
    await page.keyboard.press('Control+c');
    await page.keyboard.press('Control+End');
    await page.keyboard.press('Control+c');
    const copied = await page.evaluate(() => window.__copied);
    assert.deepEqual(copied, ['line 0', '']);
    // The host reads the clipboard for Ctrl+V.
    host.on('paste_clipboard', { text: copied[0] });
    await page.keyboard.press('Control+v');
    await until(async () => (await view(page)).text !== long, 'the paste');
    assert.equal((await view(page)).text, `${long}line 0`);
  });
});
