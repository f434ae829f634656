import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { shortcut, startedPage, tabs, until, withFiles } from './support/harness.mjs';
import { browser, useBrowser } from './support/browser-suite.mjs';

useBrowser();

// Over the size that the editor takes in slices over several tasks.
function longText() {
  const lines = [];
  for (let length = 0, i = 0; length < 5_000_000; i++) {
    lines.push(`第${i}行 ${'x'.repeat(i % 29)} needle`);
    length += lines[i].length + 1;
  }
  return lines.join('\n') + '\n';
}

const mode = (page) => page.evaluate(() => window.__penvale.store.active.mode);

// Lets the slices of a prepared text and any switch waiting on them run out.
const quiet = (page) => page.waitForTimeout(1500);

describe('a switch to edit mode while its text is made ready', () => {
  const cases = [
    {
      name: 'find next',
      act: () => {
        document.querySelector('#find-text').value = 'needle';
        document.querySelector('#find-next').click();
      },
      check: async (page) => {
        const view = await page.evaluate(() => {
          const { editor, store } = window.__penvale;
          return [editor.selectionStart, editor.selectionEnd, store.active.selectionStart];
        });
        const at = (await tabs(page))[0].text.indexOf('needle');
        assert.deepEqual(view, [at, at + 6, at]);
      },
    },
    {
      name: 'replace all',
      act: () => {
        document.querySelector('#find-text').value = 'needle';
        document.querySelector('#replace-text').value = 'pin';
        document.querySelector('#replace-all').click();
      },
      check: async (page) => {
        const [tab] = await tabs(page);
        assert.equal(tab.text.includes('needle'), false);
        assert.equal(await page.evaluate(() => window.__penvale.editor.value === window.__penvale.store.active.text), true);
      },
    },
  ];
  for (const { name, act, check } of cases) {
    test(`${name} keeps edit mode and its result`, async () => {
      const { page } = await startedPage(browser, withFiles({ '/d/long.md': longText() }));
      await shortcut(page, 'f');
      // The switch starts making the text ready; find acts before it is done.
      await page.evaluate(async (act) => {
        document.querySelector('#toggle').click();
        await new Promise((resolve) => setTimeout(resolve, 0));
        new Function(`(${act})()`)();
      }, act.toString());
      await quiet(page);
      assert.equal(await mode(page), 'edit');
      assert.equal(await page.isVisible('#editor'), true);
      await check(page);
    });
  }

  test('closing the tab of a switch that was left off lets its prepared text go', async () => {
    const { page } = await startedPage(browser, withFiles({ '/d/long.md': longText(), '/d/short.md': 'short' }));
    await page.click('.tab:nth-child(1) .tab-name');
    await page.evaluate(async () => {
      document.querySelector('#toggle').click();
      await new Promise((resolve) => setTimeout(resolve, 0));
      document.querySelector('.tab:nth-child(2) .tab-name').click();
    });
    await until(() => page.evaluate(() => !!window.__penvale.editor.prepared), 'the prepared text');
    await page.click('.tab:nth-child(1) .tab-close');
    await until(async () => (await tabs(page)).length === 1, 'the tab closed');
    assert.equal(await page.evaluate(() => window.__penvale.editor.prepared === null), true);
  });

  test('closing the tab with its switch pending lets the prepared text go', async () => {
    const { page } = await startedPage(browser, withFiles({ '/d/long.md': longText(), '/d/short.md': 'short' }));
    await page.click('.tab:nth-child(1) .tab-name');
    await page.evaluate(async () => {
      document.querySelector('#toggle').click();
      await new Promise((resolve) => setTimeout(resolve, 0));
      document.querySelector('.tab:nth-child(1) .tab-close').click();
    });
    await until(async () => (await tabs(page)).length === 1, 'the tab closed');
    await quiet(page);
    assert.equal(await page.evaluate(() => window.__penvale.editor.prepared === null), true);
    assert.equal(await mode(page), 'read');
  });
});
