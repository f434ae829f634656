import { after, afterEach, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { closePages, edit, launchBrowser, openPage, record, tabs, text, until } from './support/harness.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
afterEach(closePages);
after(async () => {
  await browser?.close();
});

async function started(options = {}) {
  const opened = await openPage(browser, options);
  await until(() => opened.page.evaluate(() => window.__penvale?.state.initializing === false), 'start-up');
  return opened;
}

describe('workspace without a tab', () => {
  test('shows the empty state and disables the buttons that need a tab', async () => {
    const { page, errors } = await started();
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
});
