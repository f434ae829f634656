// One chromium for a whole test file: launched before its first test, the pages of each test
// closed after it, the browser closed at the end.
import { after, afterEach, before } from 'node:test';
import { closePages, launchBrowser } from './harness.mjs';

/** The file's browser, set once `useBrowser` has started it. */
export let browser;

export function useBrowser() {
  before(async () => {
    browser = await launchBrowser();
  });
  afterEach(closePages);
  after(async () => {
    await browser?.close();
  });
}
