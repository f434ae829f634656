// The read view of a long document in chromium: when its first piece shows, when its structure
// has arrived (the outline fills), and every task of the page's thread over 50 ms meanwhile.
//   node bench/read-view.mjs [MEGABYTES]   (default 33)
// The document is headings and text lines without a blank line, with code blocks now and then.
import { launchBrowser, startedPage } from '../test/browser/support/harness.mjs';

const megabytes = Number(process.argv[2] ?? 33);
const browser = await launchBrowser();
try {
  const { page } = await startedPage(browser);
  const made = await page.evaluate((megabytes) => {
    const lines = [];
    for (let size = 0, i = 0; size < megabytes * 1e6; i++) {
      const line =
        i % 40 === 0
          ? `## 标题 ${i}`
          : i % 97 === 0
            ? '```js\nconst answer = 42; // 注释\n```'
            : `Line ${i} with **bold**, \`code\` and a [link](https://example.com/${i}) 中文内容。`;
      lines.push(line);
      size += line.length + 1;
    }
    const text = lines.join('\n');
    const { store } = window.__penvale;
    const record = (id, path, text) => ({ id, path, text, revision: 'r', encoding: 'UTF-8' });
    store.addDocument(record('file-long', '/bench/long.md', text));
    store.addDocument(record('file-small', '/bench/small.md', '# small'));
    return { characters: text.length, lines: lines.length };
  }, megabytes);
  await page.click('.tab:nth-child(2) .tab-name');
  await page.click('#outline-toggle');
  await page.waitForTimeout(500);
  const figures = await page.evaluate(async () => {
    const long = [];
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) long.push([Math.round(entry.startTime), Math.round(entry.duration)]);
    }).observe({ type: 'longtask' });
    const begin = performance.now();
    document.querySelector('.tab:nth-child(1) .tab-name').click();
    const preview = document.querySelector('#preview');
    const headings = document.querySelector('#headings');
    const times = {};
    while (!times.outline && performance.now() - begin < 120000) {
      await new Promise((resolve) => setTimeout(resolve, 5));
      if (!times.first && preview.querySelector('h2')) times.first = performance.now() - begin;
      if (!times.outline && headings.querySelectorAll('button').length > 1) times.outline = performance.now() - begin;
    }
    await new Promise((resolve) => setTimeout(resolve, 1000));
    return { ...times, long: long.map(([at, duration]) => [Math.round(at - begin), duration]) };
  });
  console.log(`document: ${(made.characters / 1e6).toFixed(1)} M characters, ${made.lines} lines, no blank line`);
  console.log(`first piece shown after ${figures.first?.toFixed(0)} ms; outline filled after ${figures.outline?.toFixed(0)} ms`);
  console.log(`tasks over 50 ms: ${figures.long.length}; longest ${Math.max(0, ...figures.long.map(([, d]) => d))} ms`);
  for (const [at, duration] of figures.long) console.log(`  at ${at} ms: ${duration} ms`);
} finally {
  await browser.close();
}
