// The read view of long documents, laid out in pieces, against the whole document rendered at
// once; and code blocks whose colours would take too long.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { longestPackageDocuments } from '../documents.mjs';
import { startedPage, until, withFiles } from './support/harness.mjs';
import { browser, useBrowser } from './support/browser-suite.mjs';
import { withLazyModule } from './support/lazy-modules.mjs';

useBrowser();

const commonmark = await readFile(new URL('../fixtures/documents/commonmark.md', import.meta.url), 'utf8');
const filler = (tag, count) => Array.from({ length: count }, (_, i) => `${tag} ${i} [note] and [twice]`).join('\n\n');

// Documents that a scanner guessing Markdown's block structure gets wrong.
const hostile = {
  'lookalike definition': `[注]: 见 附录一\n\n${filler('a', 30)}\n\n[注]: 见 附录一\n\n[note]: /n`,
  'inline code of three backticks': [
    '```inline``` starts this line',
    filler('b', 10),
    '```sh\n# comment\necho [note]\n\n# another\n```',
    filler('c', 10),
    '```\nplain\n```',
    '[note]: /after-the-fences',
  ].join('\n\n'),
  'definition with its address on the next line': `${filler('d', 20)}\n\n[note]:\n/next-line\n"title"\n\n${filler('e', 10)}`,
  'label defined twice': `[twice]: /first\n\n${filler('f', 20)}\n\n[twice]: /second\n\n${filler('g', 10)}`,
  'fences inside a quote and a list': [
    filler('h', 10),
    '> ```\n> quoted code\n>\n> # not a heading\n> ```\n> after',
    filler('i', 10),
    '- item\n\n  ```\n  listed code\n\n  # not a heading\n  ```\n- next',
    filler('j', 10),
  ].join('\n\n'),
  'loose list across the piece size': `${filler('k', 5)}\n\n${Array.from({ length: 60 }, (_, i) => `- item ${i} [note]`).join('\n\n')}\n\n${filler('l', 5)}\n\n[note]: /n`,
  'no blank lines': Array.from({ length: 200 }, (_, i) => (i % 7 === 0 ? `# Heading ${i}` : `line ${i} [note]`)).join('\n') + '\n[note]: /n',
};

// The structure worker gets long texts in parts of an odd size, which cut characters in two.
const tiny = { first: 200, piece: 400, block: 256 * 1024, transfer: 997 };

/** Opens the documents as tabs, with the view's piece sizes set before any of them is read. */
async function openDocuments(documents, sizes) {
  const files = Object.fromEntries(Object.entries(documents).map(([name, text], i) => [`/d/${i}-${name.replace(/\W+/g, '-')}.md`, text]));
  const opened = await startedPage(
    browser,
    withFiles(files, { setup: (host) => host.on('read_image_data', () => new Promise(() => {})) }),
  );
  await opened.page.evaluate((sizes) => Object.assign(window.__penvale.pieceSizes, sizes), sizes);
  return { ...opened, paths: Object.keys(files) };
}

/** Reads the tab of `path` from the top, scrolling until every piece is laid out and coloured. */
async function readWhole(page, path) {
  await page.evaluate((path) => {
    const tabs = window.__penvale.store.tabs;
    document.querySelectorAll('.tab .tab-name')[tabs.findIndex((tab) => tab.path === path)].click();
  }, path);
  await page.click('#toggle');
  await page.click('#toggle'); // a fresh render of the tab in read mode, with the sizes set
  await until(
    () =>
      page.evaluate(() => {
        const preview = document.querySelector('#preview');
        preview.scrollTop = preview.scrollHeight;
        return window.__penvale.laidOutWhole() && !preview.querySelector('[data-highlight], .loading');
      }),
    'the whole document laid out',
    120000,
  );
}

// In the page: every element in document order as tag, attributes and own text. A coloured code
// block counts as its text: its colours are highlight.js's business.
function elementsOf(root) {
  const copy = root.cloneNode(true);
  for (const code of copy.querySelectorAll('pre.hljs > code')) {
    code.textContent = code.textContent;
    code.removeAttribute('data-highlight');
  }
  return [...copy.querySelectorAll('*')].map((element) => {
    const attributes = [...element.attributes].map((a) => `${a.name}="${a.value}"`).sort();
    const own = [...element.childNodes].filter((node) => node.nodeType === 3).map((node) => node.data).join('');
    return `<${element.localName} ${attributes.join(' ')}> ${JSON.stringify(own)}`;
  });
}

async function compareWithWhole(page, path, text) {
  const view = await page.evaluate(`(${elementsOf})(document.querySelector('#preview'))`);
  const whole = await withLazyModule(
    page,
    'preview',
    (module, [text, path, elementsSource]) => {
      const box = document.createElement('div');
      box.innerHTML = module.renderMarkdown(text, path).html;
      return new Function('root', `return (${elementsSource})(root)`)(box);
    },
    [text, path, elementsOf.toString()],
  );
  const first = whole.findIndex((element, i) => view[i] !== element);
  assert.ok(
    first < 0 && view.length === whole.length,
    `${path}: ${view.length} elements laid out, ${whole.length} in the whole render; first difference at ${first}:\n` +
      `  view:  ${view.slice(first, first + 3).join('\n         ')}\n  whole: ${whole.slice(first, first + 3).join('\n         ')}`,
  );
  return view.length;
}

describe('read view of a document cut into pieces', () => {
  test('the structure worker reads a text sent in parts as one sent whole', { timeout: 120000 }, async () => {
    const { page } = await startedPage(browser, {});
    const text = `${commonmark}\n\n${hostile['fences inside a quote and a list']}\n😀`;
    const [whole, parts] = await withLazyModule(
      page,
      'preview',
      async (module, text) => [await module.readStructure(`${text}\n`, 1 << 30), await module.readStructure(text, 997)],
      text,
    );
    assert.deepEqual(parts.blockStarts, whole.blockStarts);
    assert.deepEqual(parts.outline, whole.outline);
    assert.deepEqual(parts.references, whole.references);
  });

  test('reads as the whole render, element by element, on documents written elsewhere', { timeout: 600000 }, async () => {
    const packages = await longestPackageDocuments();
    const documents = { commonmark, ...Object.fromEntries(packages.map((d) => [d.name, d.text])) };
    const { page, paths } = await openDocuments(documents, { first: 1000, piece: 2000, block: 256 * 1024 });
    const texts = Object.values(documents);
    for (const [i, path] of paths.entries()) {
      await readWhole(page, path);
      assert.ok((await compareWithWhole(page, path, texts[i])) > 100);
    }
  });

  test('reads as the whole render on documents made to mislead a line scanner', { timeout: 300000 }, async () => {
    const { page, paths, errors } = await openDocuments(hostile, tiny);
    const texts = Object.values(hostile);
    for (const [i, path] of paths.entries()) {
      await readWhole(page, path);
      await compareWithWhole(page, path, texts[i]);
    }
    assert.deepEqual(errors, []);
  });

  test('an anchor past the last heading lays out nothing; one to a later heading lays out down to it', { timeout: 120000 }, async () => {
    const text = `[far](#heading-99) [last](#heading-3)\n\n# One\n\n${filler('m', 300)}\n\n## Two\n\n${filler('n', 300)}\n\n### Three\n\n${filler('o', 300)}`;
    const { page } = await openDocuments({ anchors: text }, tiny);
    await page.click('#toggle');
    await page.click('#toggle');
    await until(() => page.evaluate(() => window.__penvale.store.active && document.querySelector('#preview h1')), 'the first piece', 60000);
    const count = () => page.locator('#preview p').count();
    // The view filled ahead of the reader once the structure came.
    await page.click('#outline-toggle');
    await until(() => page.locator('#headings button').count(), 'the outline', 60000);
    let before = -1;
    await until(async () => before === (before = await count()) && new Promise((resolve) => setTimeout(resolve, 300, true)), 'a still view', 60000);
    await page.click('#preview a:text-is("far")');
    // Long enough for the structure to arrive and any layout it would start to run.
    await page.waitForTimeout(1000);
    assert.equal(await count(), before);
    assert.equal(await page.evaluate(() => document.querySelector('#preview').scrollTop), 0);

    await page.click('#preview a:text-is("last")');
    await until(
      () => page.evaluate(() => {
        const preview = document.querySelector('#preview');
        const heading = preview.querySelector('#heading-3');
        return heading && Math.abs(heading.getBoundingClientRect().top - preview.getBoundingClientRect().top) < 40;
      }),
      'the jump to the last heading',
      60000,
    );
    assert.ok(!(await page.evaluate(() => window.__penvale.laidOutWhole())), 'the pieces after the heading wait for the reader');
  });
});

describe('read view of a long plain text', () => {
  test('is laid out in runs of whole lines, as the reader scrolls, and reads as the whole text', { timeout: 120000 }, async () => {
    const lines = Array.from({ length: 1500 }, (_, i) => (i % 11 === 0 ? '' : `line ${i} 中文 😀 <b>not markup</b>`));
    // One line longer than a block: cut inside, never between the halves of 😀.
    lines.splice(700, 0, 'x'.repeat(999) + '😀'.repeat(400));
    const text = lines.join('\n') + '\n';
    const { page } = await startedPage(browser, withFiles({ '/d/long.txt': text }));
    await page.evaluate(() => Object.assign(window.__penvale.pieceSizes, { piece: 400, block: 1000 }));
    await page.click('#toggle');
    await page.click('#toggle'); // a fresh render in read mode, with the sizes set
    await until(() => page.evaluate(() => document.querySelectorAll('#preview > pre.plain-text').length > 1), 'the first pieces');
    assert.ok(!(await page.evaluate(() => window.__penvale.laidOutWhole())), 'the rest waits for the reader');
    await until(
      () =>
        page.evaluate(() => {
          const preview = document.querySelector('#preview');
          preview.scrollTop = preview.scrollHeight;
          return window.__penvale.laidOutWhole();
        }),
      'the whole text laid out',
      60000,
    );
    const pieces = await page.$$eval('#preview > *', (list) =>
      list.map((element) => ({ tag: element.localName, className: element.className, text: element.textContent, top: element.getBoundingClientRect().top, bottom: element.getBoundingClientRect().bottom })),
    );
    assert.ok(pieces.every((piece) => piece.tag === 'pre' && piece.className === 'plain-text'));
    assert.equal(pieces.map((piece) => piece.text).join(''), text);
    for (const [i, piece] of pieces.entries()) {
      if (i > 0) assert.ok(Math.abs(piece.top - pieces[i - 1].bottom) < 0.01, `no gap between pieces ${i - 1} and ${i}`);
      if (i < pieces.length - 1 && !piece.text.endsWith('\n')) assert.equal(piece.text.length, 1000, 'only a long line is cut inside');
      assert.ok(!/^[\udc00-\udfff]/.test(piece.text), 'no piece begins inside a character');
    }
  });
});

describe('code colours', () => {
  test('a block whose colours would take minutes stays plain and holds nothing; the next block is coloured', { timeout: 90000 }, async () => {
    // highlight.js's Markdown grammar takes time that grows with the cube of this block's length.
    const stuck = '[]('.repeat(10000);
    const markdown = `# Top\n\n\`\`\`md\n${stuck}\n\`\`\`\n\n\`\`\`js\nconst a = 1;\n\`\`\`\n`;
    const { page } = await startedPage(browser, withFiles({ '/d/a.md': markdown }));
    await until(() => page.locator('#preview pre').count(), 'the blocks, plain', 60000);
    assert.equal(await page.evaluate(() => 6 * 7), 42);
    await until(() => page.evaluate(() => !document.querySelector('#preview [data-highlight]')), 'the colours', 60000);
    const blocks = await page.$$eval('#preview pre', (list) =>
      list.map((pre) => ({ pre: pre.className, spans: pre.querySelectorAll('span').length, text: pre.textContent })),
    );
    assert.deepEqual(blocks[0], { pre: 'hljs', spans: 0, text: `${stuck}\n` });
    assert.equal(blocks[1].pre, 'hljs');
    assert.ok(blocks[1].spans > 0);
  });

  test('blocks shown after the highlighter went idle are coloured by a new one', { timeout: 60000 }, async () => {
    const { page } = await startedPage(browser, withFiles({ '/d/a.md': '```js\nconst a = 1;\n```\n', '/d/b.md': '```css\nb { color: red }\n```\n' }));
    const coloured = () => page.evaluate(() => !document.querySelector('#preview [data-highlight]') && document.querySelectorAll('#preview pre span').length);
    await page.click('.tab:nth-child(1) .tab-name');
    await until(coloured, 'the first colours', 30000);
    // Past the idle time: the highlighter and its heap are gone.
    await page.waitForTimeout(3500);
    await page.click('.tab:nth-child(2) .tab-name');
    await until(coloured, 'the colours after the idle time', 30000);
    assert.match(await page.textContent('#preview pre'), /color: red/);
  });
});
