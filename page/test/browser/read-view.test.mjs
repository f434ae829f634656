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
  // Every piece laid out stays: the tests compare the whole view with the whole render.
  await opened.page.evaluate((sizes) => {
    Object.assign(window.__penvale.pieceSizes, sizes);
    window.__penvale.viewMargins.keep = Infinity;
  }, sizes);
  return { ...opened, paths: Object.keys(files) };
}

/** Scrolls the read view down by most of a view, back to the top once at the end. */
function scrollOn() {
  const preview = document.querySelector('#preview');
  const end = preview.scrollTop + preview.clientHeight >= preview.scrollHeight - 1;
  preview.scrollTop = end ? 0 : preview.scrollTop + preview.clientHeight * 0.8;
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
      page.evaluate((scrollOn) => {
        new Function(`(${scrollOn})()`)();
        return window.__penvale.laidOutWhole() && !document.querySelector('#preview [data-highlight], #preview .loading');
      }, scrollOn.toString()),
    'the whole document laid out',
    120000,
  );
}

// In the page: every element in document order as tag, attributes and own text. A coloured code
// block counts as its text: its colours are highlight.js's business. The blocks that hold the
// view's pieces are left out.
function elementsOf(root) {
  const copy = root.cloneNode(true);
  for (const piece of copy.querySelectorAll(':scope > .piece')) piece.replaceWith(...piece.childNodes);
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
    await page.evaluate(() => {
      Object.assign(window.__penvale.pieceSizes, { piece: 400, block: 1000 });
      window.__penvale.viewMargins.keep = Infinity;
    });
    await page.click('#toggle');
    await page.click('#toggle'); // a fresh render in read mode, with the sizes set
    await until(() => page.evaluate(() => document.querySelectorAll('#preview > .piece > pre.plain-text').length > 1), 'the first pieces');
    assert.ok(!(await page.evaluate(() => window.__penvale.laidOutWhole())), 'the rest waits for the reader');
    await until(
      () =>
        page.evaluate((scrollOn) => {
          new Function(`(${scrollOn})()`)();
          return window.__penvale.laidOutWhole();
        }, scrollOn.toString()),
      'the whole text laid out',
      60000,
    );
    const pieces = await page.$$eval('#preview > .piece > *', (list) =>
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

describe('read view of a long document, anywhere in it', () => {
  const lastLine = 'The last line of the document.';
  const sections = (name, count) =>
    Array.from({ length: count }, (_, i) => `## ${name} ${i + 1}\n\n${filler(`${name.toLowerCase()} ${i + 1}`, 4)}\n\n- one\n- two`).join('\n\n') +
    `\n\n${lastLine}\n`;
  const sizes = { first: 1000, piece: 4000, block: 256 * 1024 };
  const count = 600;

  /** Opens the documents and reads the first (a fresh render, with the sizes set). */
  async function opened(documents) {
    const found = await openDocuments(documents, sizes);
    await found.page.click('.tab:nth-child(1) .tab-name');
    await found.page.click('#toggle');
    await found.page.click('#toggle');
    // The switches end in tasks of their own: what the read view showed before them is no sign
    // that it shows the text again.
    await until(
      () => found.page.evaluate(() => document.querySelector('#toggle').textContent === '编辑' && !!document.querySelector('#preview').offsetParent),
      'back in read mode',
    );
    return found;
  }

  // Where a text is on screen in the read view: its top from the view's top, or null.
  const shownAt = (page, text) =>
    page.evaluate((text) => {
      const preview = document.querySelector('#preview');
      const view = preview.getBoundingClientRect();
      const walker = document.createTreeWalker(preview, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        if (node.data !== text) continue;
        const range = document.createRange();
        range.selectNodeContents(node);
        const { top, bottom } = range.getBoundingClientRect();
        if (bottom > view.top && top < view.bottom) return top - view.top;
      }
      return null;
    }, text);

  // Whether a text is at the top of the read view, or as near it as the end of the text allows.
  const atTop = async (page, text) => {
    const top = await shownAt(page, text);
    const atEnd = await page.evaluate(() => {
      const preview = document.querySelector('#preview');
      return preview.scrollTop + preview.clientHeight >= preview.scrollHeight - 1;
    });
    return top !== null && top >= -1 && (top < 40 || atEnd);
  };

  test('the scroll bar stands for the whole text from the first paint; Ctrl+End, End, Ctrl+Home and Home reach its ends', { timeout: 120000 }, async () => {
    const { page } = await opened({ long: sections('Section', count) });
    const first = await until(() => page.evaluate(() => document.querySelector('#preview h2') && document.querySelector('#preview').scrollHeight), 'the first piece');
    await page.click('#preview h2');
    for (const [key, text] of [
      ['Control+End', lastLine],
      ['Control+Home', 'Section 1'],
      ['End', lastLine],
      ['Home', 'Section 1'],
    ]) {
      await page.keyboard.press(key);
      await until(async () => (await shownAt(page, text)) !== null, `${key} to show "${text}"`, 30000);
    }
    const whole = await page.evaluate(() => document.querySelector('#preview').scrollHeight);
    assert.ok(first > whole / 3 && first < whole * 3, `the first paint's scroll height ${first} px, the whole text's ${whole} px`);
  });

  test('a place in the middle, reached by the scroll bar, stays where it is while the pieces around it are laid out', { timeout: 120000 }, async () => {
    const { page } = await opened({ long: sections('Section', count) });
    await until(() => page.evaluate(() => window.__penvale.store.active && document.querySelector('#preview h2')), 'the first piece');
    // The bar's middle is a place in the text once the text is cut where its blocks allow.
    await until(() => page.evaluate(() => document.querySelectorAll('#preview > .piece').length > 2), 'the pieces of the whole text');
    // A frame after the first piece the view goes back to where the reader left the tab.
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    await page.evaluate(() => {
      const preview = document.querySelector('#preview');
      preview.scrollTop = preview.scrollHeight / 2;
    });
    // The first heading laid out on screen, and where it is.
    const probe = () =>
      page.evaluate(() => {
        const preview = document.querySelector('#preview');
        const view = preview.getBoundingClientRect();
        const heading = [...preview.querySelectorAll('h2')].find((h) => h.getBoundingClientRect().top >= view.top);
        return heading && heading.getBoundingClientRect().top < view.bottom && { text: heading.textContent, top: heading.getBoundingClientRect().top, shown: preview.querySelectorAll('h2').length };
      });
    const seen = await until(probe, 'a laid-out heading in the middle', 30000);
    let last = null;
    await until(async () => {
      const now = await probe();
      const still = last && now && now.shown === last.shown;
      last = now;
      return still && new Promise((resolve) => setTimeout(resolve, 200, true));
    }, 'the layout around it done', 30000);
    const number = Number(seen.text.split(' ')[1]);
    assert.ok(number > count / 4 && number < (count * 3) / 4, `the middle of the bar shows ${seen.text} of ${count}`);
    const now = await page.evaluate((text) => {
      const heading = [...document.querySelectorAll('#preview h2')].find((h) => h.textContent === text);
      return heading?.getBoundingClientRect().top;
    }, seen.text);
    assert.ok(Math.abs(now - seen.top) < 2, `${seen.text} moved from ${seen.top} to ${now} px`);
  });

  test('an outline entry shows its heading at the top, laying out only what is around it', { timeout: 120000 }, async () => {
    const { page } = await opened({ long: sections('Section', count) });
    await page.click('#outline-toggle');
    await until(async () => (await page.locator('#headings button').count()) === count, 'the whole outline', 60000);
    for (const n of [count, 1, count / 2]) {
      await page.locator('#headings button').nth(n - 1).click();
      await until(() => atTop(page, `Section ${n}`), `Section ${n} at the top`, 30000);
      const laidOut = await page.locator('#preview h2').count();
      assert.ok(laidOut < count / 4, `${laidOut} of ${count} sections laid out to show Section ${n}`);
    }
  });

  test("after a tab switch the outline never shows the other tab's headings, and each entry goes to its own heading", { timeout: 120000 }, async () => {
    const { page } = await opened({ alpha: sections('Alpha', 10), bravo: sections('Bravo', 3000) });
    await page.click('#outline-toggle');
    await until(async () => (await page.locator('#headings button').count()) === 10, "the first tab's outline");
    await page.evaluate(() => {
      window.__stray = [];
      const watch = () => {
        const active = window.__penvale.store.active?.path ?? '';
        const other = active.includes('bravo') ? 'Alpha' : 'Bravo';
        const stray = [...document.querySelectorAll('#headings button')].find((b) => b.textContent.startsWith(other));
        if (stray) window.__stray.push(stray.textContent);
        requestAnimationFrame(watch);
      };
      watch();
      document.querySelectorAll('.tab .tab-name')[1].addEventListener('click', () => setTimeout(watch), { once: true });
    });
    await page.click('.tab:nth-child(2) .tab-name');
    await until(async () => (await page.locator('#headings button').count()) === 3000, "the second tab's outline", 60000);
    assert.deepEqual((await page.evaluate(() => window.__stray)).slice(0, 3), []);
    await page.locator('#headings button').nth(2).click();
    await until(() => atTop(page, 'Bravo 3'), 'Bravo 3 at the top', 30000);
  });
});

describe('the reading place of a tab', () => {
  // Short lines first, long wrapped ones after: estimated heights are far off for both.
  const documents = {
    'Markdown': Array.from({ length: 1200 }, (_, i) => `- item ${i}`).join('\n') + '\n\n' +
      Array.from({ length: 700 }, (_, i) => `Paragraph ${i}. ${'Words of a long paragraph, 中文。'.repeat(12)}`).join('\n\n'),
    'plain text': Array.from({ length: 1200 }, (_, i) => `item ${i}`).join('\n') + '\n' +
      Array.from({ length: 700 }, (_, i) => `Line ${i}. ${'Words of a long line, 中文。'.repeat(20)}`).join('\n'),
  };

  // The line of text at the top of the read view: its beginning, and its top from the view's top.
  const topLine = (page) =>
    page.evaluate(() => {
      const preview = document.querySelector('#preview');
      const view = preview.getBoundingClientRect();
      for (const y of [2, 8, 16, 32]) {
        const hit = document.caretRangeFromPoint(view.left + 30, view.top + y);
        if (!hit || hit.startContainer.nodeType !== Node.TEXT_NODE || !preview.contains(hit.startContainer)) continue;
        const { data } = hit.startContainer;
        const start = data.lastIndexOf('\n', hit.startOffset - 1) + 1;
        const range = document.createRange();
        range.setStart(hit.startContainer, start);
        range.setEnd(hit.startContainer, start + 1);
        return { text: data.slice(start, start + 14), top: Math.round(range.getBoundingClientRect().top - view.top) };
      }
      return null;
    });

  // The line at the top once it has stayed there for half a second.
  async function settledTop(page) {
    return until(async () => {
      const now = await topLine(page);
      await new Promise((resolve) => setTimeout(resolve, 500));
      const later = await topLine(page);
      return now && later && now.text === later.text && now.top === later.top && now;
    }, 'the view to settle', 30000);
  }

  for (const [kind, text] of Object.entries(documents)) {
    test(`comes back after a tab switch, deep in a ${kind} document of short and long lines`, { timeout: 120000 }, async () => {
      const extension = kind === 'Markdown' ? 'md' : 'txt';
      // The other document is long too: the first one's structure is then read again.
      const other = Array.from({ length: 3000 }, (_, i) => `other paragraph ${i}`).join('\n\n');
      const { page } = await startedPage(browser, withFiles({ [`/d/place.${extension}`]: text, '/d/other.md': other }));
      await page.evaluate((sizes) => Object.assign(window.__penvale.pieceSizes, sizes), { first: 1000, piece: 4000, block: 256 * 1024 });
      await page.click('.tab:nth-child(1) .tab-name');
      await page.click('#toggle');
      await page.click('#toggle'); // a fresh render in read mode, with the sizes set
      await until(() => page.evaluate(() => document.querySelectorAll('#preview > .piece').length > 10), 'the pieces of the whole text');
      await page.evaluate(() => {
        const preview = document.querySelector('#preview');
        preview.scrollTop = preview.scrollHeight * 0.7;
      });
      const before = await settledTop(page);
      assert.match(before.text, /^(Paragraph|Line) /);
      await page.click('.tab:nth-child(2) .tab-name');
      await page.click('.tab:nth-child(1) .tab-name');
      const after = await settledTop(page);
      assert.ok(after.text === before.text && Math.abs(after.top - before.top) <= 1, `before ${JSON.stringify(before)}, after ${JSON.stringify(after)}`);
    });
  }
});
