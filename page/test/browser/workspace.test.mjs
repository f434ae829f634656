import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  answer,
  edit,
  record,
  settle,
  shortcut,
  startedPage,
  tabs,
  text,
  until,
  withFiles,
} from './support/harness.mjs';
import { browser, useBrowser } from './support/browser-suite.mjs';
import { editorState, focusEditor, selectWithKeys } from './support/editor-keys.mjs';

useBrowser();

const isOpen = (page) => page.evaluate(() => document.querySelector('#confirm').open);

/** Sets fields of the active tab and lets the store report the change. */
function setActive(page, fields) {
  return page.evaluate((f) => {
    const { store } = window.__penvale;
    Object.assign(store.active, f);
    store.changed();
  }, fields);
}

describe('workspace without a tab', () => {
  test('shows the empty state and disables the buttons that need a tab', async () => {
    const { page, errors } = await startedPage(browser);
    assert.equal(await text(page, '#status'), '就绪');
    assert.equal(await text(page, '#count'), '');
    assert.equal(await page.title(), 'Penvale');
    assert.equal(await page.isVisible('#empty'), true);
    assert.equal(await page.isHidden('#conflict'), true);
    for (const id of ['save', 'save-as', 'toggle', 'outline-toggle', 'find-toggle']) {
      assert.equal(await page.isDisabled(`#${id}`), true, id);
    }
    for (const id of ['open', 'new', 'image-settings', 'default-apps', 'theme']) {
      assert.equal(await page.isDisabled(`#${id}`), false, id);
    }
    assert.equal(await text(page, '.version'), '0.2.1');
    assert.deepEqual(errors, []);
  });

  test('a failing default-apps request shows the message as it is; a transient message shows without a tab', async () => {
    const { page, host } = await startedPage(browser);
    host.on('open_default_apps', () => {
      throw 'xdg-mime: command not found';
    });
    await page.click('#default-apps');
    await until(async () => (await text(page, '#status')) === 'xdg-mime: command not found', 'message');
  });
});

describe('status line and tab strip', () => {
  test('a new untitled tab reads clean, then shows the dirty mark after the first edit', async () => {
    const { page } = await startedPage(browser);
    await page.click('#new-tab');
    assert.equal(await text(page, '#status'), '已保存');
    assert.equal(await text(page, '.tab .tab-name'), '未命名');
    assert.equal(await page.getAttribute('.tab', 'title'), '未命名文档');
    assert.equal(await page.getAttribute('.tab', 'aria-selected'), 'true');
    assert.equal(await page.isVisible('#editor'), true);
    assert.equal(await page.isVisible('#format-bar'), true);
    assert.equal(await page.evaluate(() => window.__penvale.editor.hasFocus), true);
    await page.keyboard.type('x');
    assert.equal(await text(page, '.tab .tab-name'), '● 未命名');
    assert.equal(await text(page, '#status'), '未命名 · 自动暂存草稿');
  });

  test('the status line shows the first of error, conflict, saving, image warning, message, state', async () => {
    const { page } = await startedPage(browser, withFiles({ '/d/a.md': 'a' }));
    const status = () => text(page, '#status');
    const errorClass = () => page.evaluate(() => document.querySelector('#status').classList.contains('error'));
    await setActive(page, { error: 'E', conflict: true, saving: Promise.resolve(true), imageWarning: 'W' });
    await page.evaluate(() => (window.__penvale.state.statusMessage = 'M'));
    await setActive(page, {});
    assert.equal(await status(), 'E');
    assert.equal(await errorClass(), true);
    await setActive(page, { error: '' });
    assert.equal(await status(), '磁盘文件已变化，请重新读取或另存为');
    assert.equal(await errorClass(), true);
    assert.equal(await page.isVisible('#conflict'), true);
    await setActive(page, { conflict: false });
    assert.equal(await status(), '正在保存…');
    assert.equal(await errorClass(), false);
    assert.equal(await page.isHidden('#conflict'), true);
    await setActive(page, { saving: null });
    assert.equal(await status(), 'W');
    await setActive(page, { imageWarning: '' });
    assert.equal(await status(), 'M');
    await page.evaluate(() => (window.__penvale.state.statusMessage = ''));
    await setActive(page, {});
    assert.equal(await status(), '已保存');
    await edit(page, 'ab');
    assert.equal(await status(), '有修改 · 自动保存中');
  });

  test('the count groups digits and names the encoding', async () => {
    const { page } = await startedPage(browser, withFiles({ '/d/a.md': 'x'.repeat(1234) }));
    assert.equal(await text(page, '#count'), '1,234 字符 · UTF-8');
  });

  test('tab names are the last path component; a path ending in a separator is untitled', async () => {
    const files = { '/d/a\\b.md': '1', '/d/dir/': '2', 'C:\\Docs\\Win.md': '3' };
    const { page } = await startedPage(browser, withFiles(files));
    const names = await page.$$eval('.tab-name', (b) => b.map((x) => x.textContent));
    assert.deepEqual(names, ['a\\b.md', '未命名', 'Win.md']);
    assert.equal(await page.getAttribute('.tab:nth-child(2)', 'title'), '/d/dir/');
    assert.equal(await page.title(), 'Win.md — Penvale');
  });

  test('data is shown as text, never as markup', async () => {
    const path = '/d/<img src=x onerror="window.__owned=1">.md';
    const { page } = await startedPage(browser, withFiles({ [path]: '<b>bold</b>' }));
    assert.equal(await page.locator('.tab img').count(), 0);
    // the read view renders once the preview module has loaded
    await until(async () => (await text(page, '#preview')).trim() === '<b>bold</b>', 'read view');
    assert.equal(await page.locator('#preview b').count(), 0);
    assert.equal(await page.evaluate(() => window.__owned), undefined);
  });
});

describe('view', () => {
  // Stands for the user scrolling the editing area to an exact offset.
  const scrollEditor = (page, offset) => page.evaluate((o) => (window.__penvale.editor.scrollTop = o), offset);

  test('switching modes renders the other view from its top and keeps the editor selection', async () => {
    const long = Array.from({ length: 400 }, (_, i) => `line ${i}`).join('\n');
    const { page } = await startedPage(browser, withFiles({ '/d/long.md': long }));
    assert.equal(await page.isVisible('#preview'), true);
    assert.equal(await text(page, '#toggle'), '编辑');
    assert.equal(await page.isHidden('#format-bar'), true);
    await page.click('#toggle');
    assert.equal(await text(page, '#toggle'), '阅读');
    await selectWithKeys(page, 20, 25);
    await scrollEditor(page, 900);
    await page.click('#toggle');
    assert.equal(await page.evaluate(() => document.querySelector('#preview').scrollTop), 0);
    await page.click('#toggle');
    const view = await page.evaluate(() => {
      const editor = window.__penvale.editor;
      return [editor.scrollTop, editor.selectionStart, editor.selectionEnd];
    });
    assert.deepEqual(view, [0, 20, 25]);
  });

  test('a text of several slices goes into the editor whole; two switches asked at once end where they began', async () => {
    // Line breaks right at and around the 4,000,000-character slice seams, astral characters too.
    const line = (i) => `第${i}行 😀 ${'x'.repeat(i % 37)}`;
    const lines = [];
    for (let length = 0, i = 0; length < 9_000_000; i++) {
      lines.push(line(i));
      length += lines[i].length + 1;
    }
    const long = lines.join('\n') + '\n';
    const { page } = await startedPage(browser, withFiles({ '/d/long.md': long }));
    await page.evaluate(() => {
      document.querySelector('#toggle').click();
      document.querySelector('#toggle').click();
    });
    await until(async () => (await page.evaluate(() => document.querySelector('#toggle').textContent)) === '编辑', 'back in read mode');
    await page.click('#toggle');
    const shown = await page.evaluate(() => {
      const editor = window.__penvale.editor;
      const doc = editor.view.state.doc;
      return { same: doc.toString() === editor.value, value: editor.value === window.__penvale.store.active.text, lines: doc.lines };
    });
    assert.deepEqual(shown, { same: true, value: true, lines: lines.length + 1 });
  });

  test('a large text made ready for a switch left off goes into the editor whole after typing elsewhere', async () => {
    const long = Array.from({ length: 300_000 }, (_, i) => `第${i}行 needle ${'x'.repeat(i % 11)}`).join('\n');
    const { page } = await startedPage(browser, withFiles({ '/d/long.md': long, '/d/short.md': 'short text' }));
    // The short document in edit mode, then the long one in read mode.
    await page.click('.tab:nth-child(2) .tab-name');
    await page.click('#toggle');
    await page.click('.tab:nth-child(1) .tab-name');
    // The long one's switch is left for the short one while its text is made ready.
    await page.evaluate(async () => {
      document.querySelector('#toggle').click();
      await new Promise((resolve) => setTimeout(resolve, 0));
      document.querySelector('.tab:nth-child(2) .tab-name').click();
    });
    await page.waitForTimeout(1000);
    await focusEditor(page);
    await page.keyboard.press('End');
    await page.keyboard.type('Z');
    await page.click('.tab:nth-child(1) .tab-name');
    // Find opens the long one in the editor.
    await shortcut(page, 'f');
    await page.fill('#find-text', 'needle');
    await page.press('#find-text', 'Enter');
    const shown = await page.evaluate(() => {
      const editor = window.__penvale.editor;
      return { same: editor.view.state.doc.toString() === editor.value, whole: editor.value === window.__penvale.store.active.text };
    });
    assert.deepEqual(shown, { same: true, whole: true });
    assert.equal((await tabs(page))[1].text, 'short textZ');
  });

  test('a plain-text tab has no format bar', async () => {
    const { page } = await startedPage(browser, withFiles({ '/d/notes.TXT': 'plain' }));
    await page.click('#toggle');
    assert.equal(await page.isVisible('#editor'), true);
    assert.equal(await page.isHidden('#format-bar'), true);
  });

  test('cancelling a close keeps the tab active with its selection and scroll offset', async () => {
    const long = Array.from({ length: 400 }, (_, i) => `line ${i}`).join('\n');
    const { page } = await startedPage(browser, withFiles({ '/d/long.md': long, '/d/b.md': 'b' }));
    await page.click('.tab:nth-child(1) .tab-name');
    await page.click('#toggle');
    await page.keyboard.press('Control+End');
    await page.keyboard.type('!');
    await selectWithKeys(page, 40, 44);
    await scrollEditor(page, 700);
    await shortcut(page, 'w');
    await answer(page, 'cancel');
    await until(async () => !(await isOpen(page)), 'closed question');
    await settle(page);
    const view = await page.evaluate(() => {
      const editor = window.__penvale.editor;
      return [editor.scrollTop, editor.selectionStart, editor.selectionEnd, editor.value.endsWith('!')];
    });
    assert.deepEqual(view, [700, 40, 44, true]);
    assert.equal((await tabs(page))[0].active, true);
  });

  test("switching tabs brings back each tab's own view: the editor's selection and offset, the read view's offset", async () => {
    const lines = Array.from({ length: 400 }, (_, i) => `line ${i}`).join('\n');
    const paragraphs = Array.from({ length: 300 }, (_, i) => `para ${i}`).join('\n\n');
    const { page } = await startedPage(browser, withFiles({ '/d/a.md': lines, '/d/b.md': paragraphs }));
    await page.click('.tab:nth-child(1) .tab-name');
    await page.click('#toggle');
    await selectWithKeys(page, 40, 44);
    await scrollEditor(page, 700);
    await page.click('.tab:nth-child(2) .tab-name');
    await until(() => page.evaluate(() => document.querySelector('#preview').scrollHeight > 2000), 'read view');
    await page.evaluate(() => (document.querySelector('#preview').scrollTop = 500));

    await page.click('.tab:nth-child(1) .tab-name');
    const editView = await page.evaluate(() => {
      const editor = window.__penvale.editor;
      return [editor.hidden, editor.scrollTop, editor.selectionStart, editor.selectionEnd];
    });
    assert.deepEqual(editView, [false, 700, 40, 44]);

    await page.click('.tab:nth-child(2) .tab-name');
    await until(() => page.evaluate(() => document.querySelector('#preview').scrollTop === 500), 'read offset');
    await page.click('#toggle');
    assert.equal(await page.evaluate(() => window.__penvale.editor.scrollTop), 0);
  });

  test('each tab keeps its selection across tab and mode switches, in code units, astral characters whole', async () => {
    const a = 'a😀b𠀀c😀\nd';
    const b = '𠀀𠀀😀x';
    const { page } = await startedPage(browser, withFiles({ '/d/a.md': a, '/d/b.md': b }));
    const selected = async () => {
      const { value, start, end } = await editorState(page);
      return [start, end, value.slice(start, end)];
    };
    const tab = (n) => page.click(`.tab:nth-child(${n}) .tab-name`);
    await page.click('#toggle');
    await selectWithKeys(page, 2, 6);
    assert.deepEqual(await selected(), [2, 6, '𠀀😀']);
    await tab(1);
    await page.click('#toggle');
    await selectWithKeys(page, 3, 6);
    assert.deepEqual(await selected(), [3, 6, 'b𠀀']);

    await tab(2);
    assert.deepEqual(await selected(), [2, 6, '𠀀😀'], 'b after a tab switch');
    await tab(1);
    assert.deepEqual(await selected(), [3, 6, 'b𠀀'], 'a after a tab switch');
    await page.click('#toggle');
    await tab(2);
    await tab(1);
    await page.click('#toggle');
    assert.deepEqual(await selected(), [3, 6, 'b𠀀'], 'a after read mode and tab switches');
    await page.click('#toggle');
    await page.click('#toggle');
    assert.deepEqual(await selected(), [3, 6, 'b𠀀'], 'a after a mode switch');

    // Typing over the kept selection replaces exactly it: no half of a pair is left behind.
    await page.keyboard.type('Q');
    await page.keyboard.press('Control+Tab');
    assert.deepEqual(await selected(), [2, 6, '𠀀😀'], 'b after Ctrl+Tab');
    await page.keyboard.type('Q');
    assert.deepEqual((await tabs(page)).map((t) => t.text), ['a😀Qc😀\nd', '𠀀Qx']);
  });

  test('the outline button shows and hides the outline', async () => {
    const { page } = await startedPage(browser, withFiles({ '/d/a.md': '# A' }));
    await page.click('#outline-toggle');
    assert.equal(await page.isVisible('#outline'), true);
    await page.click('#outline-toggle');
    assert.equal(await page.isHidden('#outline'), true);
  });
});

describe('question dialog', () => {
  // Asks through the close question of the active dirty tab, or the reload question.
  function ask(page, which) {
    const button = which === 'close' ? '.tab.active .tab-close' : '#reload';
    return page.evaluate((selector) => document.querySelector(selector).click(), button);
  }

  test('Escape answers cancel; clicks outside the buttons answer nothing; a second question answers cancel at once', async () => {
    const { page } = await startedPage(browser, withFiles({ '/d/a.md': 'a' }));
    await edit(page, 'changed');
    await ask(page, 'close');
    await until(() => isOpen(page), 'question');
    await page.click('#confirm-title');
    await page.click('#confirm-text');
    await page.mouse.click(5, 5);
    assert.equal(await isOpen(page), true);
    // A second question while one is open answers "cancel" and leaves the open one alone.
    await page.evaluate(() => document.querySelector('#reload').click());
    await settle(page);
    assert.equal(await text(page, '#confirm-title'), '保存修改？');
    await page.keyboard.press('Escape');
    await until(async () => !(await isOpen(page)), 'closed');
    assert.equal((await tabs(page)).length, 1);
  });

  test("a late close event of the question before leaves the open question alone", async () => {
    const { page } = await startedPage(browser, withFiles({ '/d/a.md': 'a' }));
    await edit(page, 'changed');
    await ask(page, 'close');
    await until(() => isOpen(page), 'question');
    await page.evaluate(() => document.querySelector('#confirm').dispatchEvent(new Event('close')));
    await settle(page);
    assert.equal(await isOpen(page), true);
    assert.equal((await tabs(page)).length, 1);
    await page.keyboard.press('Escape');
    await until(async () => !(await isOpen(page)), 'closed');
    assert.equal((await tabs(page)).length, 1);
  });

  test('after the two-button reload question the close question shows its three buttons again', async () => {
    const { page } = await startedPage(browser, withFiles({ '/d/a.md': 'a' }));
    await edit(page, 'changed');
    // Set directly: the disk watcher skips a tab while its auto-save is in flight, and on a
    // loaded machine the 3 s auto-save can come first.
    await setActive(page, { conflict: true });
    await until(() => page.isVisible('#conflict'), 'conflict');
    await ask(page, 'reload');
    await until(() => isOpen(page), 'reload question');
    await page.keyboard.press('Escape');
    await until(async () => !(await isOpen(page)), 'closed');
    await ask(page, 'close');
    await until(() => isOpen(page), 'close question');
    const buttons = await page.$$eval('#confirm [data-choice]', (b) =>
      b.map((x) => [x.textContent, x.hidden, x.className]),
    );
    assert.deepEqual(buttons, [
      ['取消', false, ''],
      ['不保存', false, ''],
      ['保存', false, 'primary'],
    ]);
    // The first shown button has the focus: Enter answers it.
    assert.equal(await page.evaluate(() => document.activeElement.dataset.choice), 'cancel');
  });
});

describe('keyboard map', () => {
  async function twoTabs() {
    const opened = await startedPage(browser, withFiles({ '/d/a.md': 'a', '/d/b.md': 'b', '/d/c.md': 'c' }));
    await opened.page.evaluate(() => {
      window.__calls = [];
      const { extensions } = window.__penvale;
      extensions.openFind = () => window.__calls.push('find');
      extensions.undoOrRedo = (redo) => window.__calls.push(redo ? 'redo' : 'undo');
      extensions.applyFormat = (kind) => window.__calls.push(kind);
    });
    return opened;
  }
  const calls = (page) => page.evaluate(() => window.__calls.splice(0));
  const activePath = async (page) => (await tabs(page)).find((t) => t.active)?.path;

  test('S, O, N and W act on the page and are prevented', async () => {
    const { page, host } = await twoTabs();
    host.on('save_document', (args) => record(args.id, '/d/c.md', args.text));
    host.on('pick_documents', []);
    await edit(page, 'c!');
    assert.equal(await shortcut(page, 's'), true);
    await until(() => host.sent('save_document').length === 1, 'save');
    assert.equal(host.sent('save_document')[0].saveAs, false);
    assert.equal(await shortcut(page, 'S', { shift: true }), true);
    await until(() => host.sent('save_document').length === 2, 'save as');
    assert.equal(host.sent('save_document')[1].saveAs, true);
    assert.equal(await shortcut(page, 'o', { meta: true, ctrl: false }), true);
    await until(() => host.sent('pick_documents').length === 1, 'open');
    assert.equal(await shortcut(page, 'n'), true);
    assert.equal((await tabs(page)).length, 4);
    assert.equal(await shortcut(page, 'w'), true);
    await until(async () => (await tabs(page)).length === 3, 'closed');
  });

  test('Tab cycles through the tabs, with Shift backwards, wrapping at both ends', async () => {
    const { page } = await twoTabs();
    assert.equal(await activePath(page), '/d/c.md');
    assert.equal(await shortcut(page, 'Tab'), true);
    assert.equal(await activePath(page), '/d/a.md');
    await shortcut(page, 'Tab', { shift: true });
    assert.equal(await activePath(page), '/d/c.md');
    await shortcut(page, 'Tab', { shift: true });
    assert.equal(await activePath(page), '/d/b.md');
  });

  test('F and H open the find panel; H then focuses the replacement field', async () => {
    const { page } = await twoTabs();
    await page.evaluate(() => {
      window.__penvale.extensions.openFind = () => {
        window.__calls.push('find');
        document.querySelector('#find-panel').hidden = false;
      };
    });
    assert.equal(await shortcut(page, 'f'), true);
    assert.equal(await shortcut(page, 'h'), true);
    assert.deepEqual(await calls(page), ['find', 'find']);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'replace-text');
    // Ctrl+S in a find field saves; Ctrl+Z there is left to the browser.
    assert.equal(await shortcut(page, 'z'), false);
    assert.equal(await shortcut(page, 's'), true);
  });

  test('Z, Y, B, I and K act only while the editor has the focus', async () => {
    const { page } = await twoTabs();
    for (const key of ['z', 'y', 'b', 'i', 'k']) assert.equal(await shortcut(page, key), false, key);
    assert.deepEqual(await calls(page), []);
    await page.click('#toggle');
    await focusEditor(page);
    const keys = [
      ['z', false, 'undo'],
      ['Z', true, 'redo'],
      ['y', false, 'redo'],
      ['Y', true, 'redo'],
      ['b', false, 'bold'],
      ['i', false, 'italic'],
      ['k', false, 'link'],
    ];
    for (const [key, shift] of keys) assert.equal(await shortcut(page, key, { shift }), true, key);
    assert.deepEqual(await calls(page), keys.map(([, , call]) => call));
  });

  test('Enter switches the mode with a tab, and is left alone without one', async () => {
    const { page } = await startedPage(browser, withFiles({ '/d/a.md': 'a' }));
    assert.equal(await shortcut(page, 'Enter'), true);
    assert.equal((await tabs(page))[0].mode, 'edit');
    assert.equal(await page.evaluate(() => window.__penvale.editor.hasFocus), true);
    await shortcut(page, 'w');
    await until(async () => (await tabs(page)).length === 0, 'closed');
    assert.equal(await shortcut(page, 'Enter'), false);
  });

  test('keys without Ctrl or Meta, during a composition, or with the dialog open do nothing', async () => {
    const { page } = await twoTabs();
    assert.equal(await shortcut(page, 'n', { ctrl: false }), false);
    assert.equal(await shortcut(page, 'n', { composing: true }), false);
    await edit(page, 'changed');
    await page.click('.tab.active .tab-close');
    await until(() => isOpen(page), 'question');
    assert.equal(await shortcut(page, 'n'), false);
    assert.equal((await tabs(page)).length, 3);
    assert.equal(await shortcut(page, 'x'), false);
  });
});

describe('preferences', () => {
  const stored = (page) => page.evaluate(() => JSON.parse(localStorage.getItem('penvale-preferences')));
  const theme = (page) => page.evaluate(() => document.documentElement.dataset.theme);
  const variable = (page, name) =>
    page.evaluate((n) => getComputedStyle(document.documentElement).getPropertyValue(n).trim(), name);

  test('with nothing stored the defaults apply and are written at the first start', async () => {
    const { page } = await startedPage(browser);
    assert.deepEqual(await stored(page), { theme: 'light', fontSize: 16 });
    assert.equal(await theme(page), 'light');
    assert.equal(await text(page, '#zoom-reset'), '100%');
    assert.equal(await variable(page, '--bg'), '#fff');
  });

  test('the theme button switches the colours; fixed colours stay', async () => {
    const { page } = await startedPage(browser, {
      storage: { 'penvale-preferences': '{"theme":"sepia","fontSize":"18","keep":{"a":1}}' },
    });
    assert.deepEqual(await stored(page), { theme: 'sepia', fontSize: 18, keep: { a: 1 } });
    assert.equal(await variable(page, '--bg'), '#fff');
    await page.click('#theme');
    assert.equal(await theme(page), 'dark');
    assert.equal(await variable(page, '--bg'), '#1f2523');
    assert.equal(await variable(page, '--accent'), '#80c4a2');
    assert.equal(await page.evaluate(() => getComputedStyle(document.querySelector('#conflict')).backgroundColor), 'rgb(255, 243, 220)');
    await page.click('#theme');
    assert.deepEqual(await stored(page), { theme: 'light', fontSize: 18, keep: { a: 1 } });
  });

  test('the zoom buttons step by 1 px within 12 to 28 and always write', async () => {
    const { page } = await startedPage(browser, { storage: { 'penvale-preferences': '{"fontSize":13.5}' } });
    assert.equal(await text(page, '#zoom-reset'), '84%');
    await page.click('#zoom-in');
    assert.equal((await stored(page)).fontSize, 14.5);
    assert.equal(await page.evaluate(() => document.documentElement.style.getPropertyValue('--font-size')), '14.5px');
    for (let i = 0; i < 3; i++) await page.click('#zoom-out');
    assert.equal((await stored(page)).fontSize, 12);
    await page.evaluate(() => localStorage.removeItem('penvale-preferences'));
    await page.click('#zoom-out');
    assert.equal((await stored(page)).fontSize, 12);
    await page.click('#zoom-reset');
    assert.equal(await text(page, '#zoom-reset'), '100%');
    for (let i = 0; i < 14; i++) await page.click('#zoom-in');
    assert.equal((await stored(page)).fontSize, 28);
    assert.equal(await text(page, '#zoom-reset'), '175%');
    await page.click('#new');
    const editorFont = await page.evaluate(() => getComputedStyle(document.querySelector('#editor .cm-line')).fontSize);
    assert.equal(editorFont, '28px');
  });
});
