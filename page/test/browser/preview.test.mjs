import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { deferred } from './support/fake-host.mjs';
import { record, settle, startedPage, text, until, withFiles } from './support/harness.mjs';
import { browser, useBrowser } from './support/browser-suite.mjs';
import { withLazyModule } from './support/lazy-modules.mjs';

useBrowser();

// A 1 x 1 PNG as the host's read_image_data answers it.
const PIXEL =
  'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';

/** Renders in the page with the preview module; gives the outline and a summary of the markup. */
function render(page, markdown, path) {
  return withLazyModule(
    page,
    'preview',
    (module, [markdown, path]) => {
      const { html, outline } = module.renderMarkdown(markdown, path);
      const box = document.createElement('div');
      box.innerHTML = html;
      const images = [...box.querySelectorAll('img')].map((img) => ({
        src: img.getAttribute('src'),
        alt: img.getAttribute('alt'),
        local: img.getAttribute('data-local-path'),
        unavailable: img.classList.contains('unavailable-image'),
      }));
      const headings = [...box.querySelectorAll('h1,h2,h3,h4,h5,h6')].map((h) => h.id);
      return { html, outline, images, headings, text: box.textContent, box: box.innerHTML };
    },
    [markdown, path],
  );
}

// In the page: the read view has code blocks and all of them have their colours (or gave up).
const highlightsDone = () =>
  !!document.querySelector('#preview pre') && !document.querySelector('#preview [data-highlight]');

const fetched = (page) => page.evaluate(() => performance.getEntriesByType('resource').map((e) => e.name));

describe('renderMarkdown', () => {
  test('headings are numbered in document order, inside quotes and lists too', async () => {
    const { page } = await startedPage(browser);
    const result = await render(page, '# One\n\n> ### Two *x*\n\n- ## Three\n\nSetext\n---\n', '');
    assert.deepEqual(result.outline, [
      { id: 'heading-1', level: 1, text: 'One' },
      { id: 'heading-2', level: 3, text: 'Two x' },
      { id: 'heading-3', level: 2, text: 'Three' },
      { id: 'heading-4', level: 2, text: 'Setext' },
    ]);
    assert.deepEqual(result.headings, ['heading-1', 'heading-2', 'heading-3', 'heading-4']);
    assert.deepEqual((await render(page, 'no headings', '')).outline, []);
  });

  test('the outline from the parse alone reads as the rendered headings', async () => {
    const { page } = await startedPage(browser);
    const markdown = [
      '# *em* **strong** `code` [link](https://a.b) ![alt](x.png)',
      '## &amp; &#x4e2d; \\*not em\\* <b>raw</b> https://example.com',
      'Two\nlines\n===',
      '> - ### 中文 ~~gone~~',
      '```\n# in code\n```',
      '#no heading',
    ].join('\n\n');
    const both = await withLazyModule(
      page,
      'preview',
      (module, text) => [module.renderMarkdown(text).outline, module.outlineOf(text)],
      markdown,
    );
    assert.equal(both[0].length, 4);
    assert.deepEqual(both[1], both[0]);
  });

  test('images lose their sources: local ones keep a path to load, others are marked unavailable', async () => {
    const { page } = await startedPage(browser);
    const markdown = [
      '![](http://example.com/a.png)',
      '![d](data:image/png;base64,AAAA)',
      '![rel](img/b%20c.png)',
      '![abs](</pics/x y.png>)',
      '![](blob:abc)',
    ].join(' ');
    const { images } = await render(page, markdown, '/home/u/notes/a.md');
    assert.deepEqual(images, [
      { src: null, alt: '图片', local: null, unavailable: true },
      { src: null, alt: 'd', local: null, unavailable: true },
      { src: null, alt: 'rel', local: '/home/u/notes/img/b c.png', unavailable: false },
      { src: null, alt: 'abs', local: '/pics/x y.png', unavailable: false },
      { src: null, alt: '图片', local: null, unavailable: true },
    ]);
    const untitled = await render(page, '![a](img/b.png) ![b](/pics/c.png)', '');
    assert.deepEqual(untitled.images.map((i) => i.local), [null, '/pics/c.png']);
    assert.equal((await fetched(page)).some((name) => name.includes('example.com')), false);
  });

  test('code blocks: known languages and aliases are highlighted, others get the default block', async () => {
    const blocks = ['```js\nconst a = 1;\n```', '```foo\n<x>\n```', '```\nplain\n```', '```css\n@@@ }}} <<<\n```'];
    const { page } = await startedPage(browser, withFiles({ '/d/a.md': blocks.join('\n\n') }));
    await until(() => page.evaluate(highlightsDone), 'colours');
    const result = await page.$$eval('#preview pre', (list) =>
      list.map((pre) => {
        const code = pre.querySelector('code');
        return { pre: pre.className, code: code.className, keyword: !!code.querySelector('.hljs-keyword'), text: code.textContent };
      }),
    );
    assert.deepEqual(result, [
      { pre: 'hljs', code: '', keyword: true, text: 'const a = 1;\n' },
      { pre: '', code: 'language-foo', keyword: false, text: '<x>\n' },
      { pre: '', code: '', keyword: false, text: 'plain\n' },
      { pre: 'hljs', code: '', keyword: false, text: '@@@ }}} <<<\n' },
    ]);
  });

  test('raw HTML is shown as text; bare addresses become links; tables and strikethrough render', async () => {
    const { page } = await startedPage(browser);
    const markdown = [
      '<b>bold</b> <img src=x onerror="window.__owned=1"> <script>window.__owned=2</script>',
      '',
      'see https://example.com/a and mail@example.com ~~gone~~ ~kept~',
      '',
      '| a | b |',
      '|---|---|',
      '| 1 | 2 |',
    ].join('\n');
    const result = await render(page, markdown, '');
    assert.ok(result.text.includes('<b>bold</b> <img src=x onerror="window.__owned=1">'));
    assert.doesNotMatch(result.box, /<b>|<script|<img/);
    assert.match(result.box, /<a href="https:\/\/example\.com\/a">https:\/\/example\.com\/a<\/a>/);
    assert.match(result.box, /<a href="mailto:mail@example\.com">mail@example\.com<\/a>/);
    assert.match(result.box, /<s>gone<\/s> ~kept~/);
    assert.match(result.box, /<table>/);
    assert.equal(await page.evaluate(() => window.__owned), undefined);
  });
});

describe('read view', () => {
  test('local images arrive from the host as data URLs; a failed one is marked; remote ones are never requested', async () => {
    const files = { '/home/u/notes/a.md': '![p](img/p.png) ![gone](/x/gone.png) ![w](https://example.com/w.png)' };
    const { page, host } = await startedPage(
      browser,
      withFiles(files, {
        setup(host) {
          host.on('read_image_data', ({ path }) => {
            if (path === '/x/gone.png') throw '不支持的图片格式';
            return PIXEL;
          });
        },
      }),
    );
    await until(() => page.evaluate(() => document.querySelector('#preview img')?.src?.startsWith('data:')), 'image');
    await until(() => page.evaluate(() => document.querySelector('#preview img[title]')), 'failure');
    assert.deepEqual(host.sent('read_image_data'), [{ path: '/home/u/notes/img/p.png' }, { path: '/x/gone.png' }]);
    const images = await page.$$eval('#preview img', (list) =>
      list.map((img) => [img.getAttribute('src')?.slice(0, 15) ?? null, img.className, img.title, img.alt]),
    );
    assert.deepEqual(images, [
      ['data:image/png;', '', '', 'p'],
      [null, 'unavailable-image', '无法读取本地图片', 'gone'],
      [null, 'unavailable-image', '', 'w'],
    ]);
    assert.equal(await text(page, '#status'), '已保存');
    assert.equal((await fetched(page)).some((name) => name.includes('example.com')), false);
  });

  test('a plain-text tab shows its text in a pre and has no outline', async () => {
    const { page } = await startedPage(browser, withFiles({ '/d/a.txt': '# not a heading\n<b>x</b>' }));
    assert.equal(await page.getAttribute('#preview pre', 'class'), 'plain-text');
    assert.equal(await text(page, '#preview pre'), '# not a heading\n<b>x</b>');
    await page.click('#outline-toggle');
    assert.equal(await page.locator('#headings button').count(), 0);
    await page.click('#toggle');
    await page.click('#outline-toggle');
    await page.click('#outline-toggle');
    assert.equal(await text(page, '#headings .outline-empty'), '暂无标题');
  });

  test('a long document is laid out in pieces that read as the whole text', async () => {
    const filler = Array.from({ length: 30000 }, (_, i) => `para ${i}`).join('\n\n');
    const markdown = [
      '[early][ref]',
      '# One',
      filler,
      '```\ncode\n\nline after a blank\n```',
      '## Two',
      filler,
      '![p](img/p.png)',
      '### Three',
      '[ref]: https://example.com/r',
    ].join('\n\n');
    const { page, host } = await startedPage(
      browser,
      withFiles({ '/d/long.md': markdown }, { setup: (host) => host.on('read_image_data', () => PIXEL) }),
    );
    // The first piece takes its link's definition from the end of the text.
    await until(async () => (await page.getAttribute('#preview a', 'href')) === 'https://example.com/r', 'the link defined at the end');
    assert.equal(await page.getAttribute('#preview h1', 'id'), 'heading-1');
    // Any later piece is laid out once the reader gets there, numbered as in the whole text.
    await page.evaluate(() => {
      const preview = document.querySelector('#preview');
      preview.scrollTop = preview.scrollHeight;
    });
    await until(() => page.locator('#preview h3').count(), 'the last piece', 60000);
    await until(() => page.evaluate(() => document.querySelector('#preview img')?.src?.startsWith('data:')), 'image');
    assert.equal(await page.getAttribute('#preview h3', 'id'), 'heading-3');
    assert.deepEqual(host.sent('read_image_data'), [{ path: '/d/img/p.png' }]);
    await page.click('#outline-toggle');
    await until(() => page.locator('#headings button').count(), 'outline');
    const outline = await page.$$eval('#headings button', (list) => list.map((b) => b.textContent));
    assert.deepEqual(outline, ['One', 'Two', 'Three']);
    await page.click('#headings button:text-is("Two")');
    await until(() => page.evaluate(() => document.querySelector('#preview h2')?.id === 'heading-2' && document.querySelector('#preview pre')), 'the second heading and the code before it', 60000);
    assert.equal(await page.locator('#preview pre').count(), 1);
    assert.equal(await text(page, '#preview pre'), 'code\n\nline after a blank\n');
  });

  test('a long document is laid out as far as it is read; the outline and anchors reach the rest', async () => {
    const filler = Array.from({ length: 30000 }, (_, i) => `para ${i}`).join('\n\n');
    const tail = filler.slice(0, 2000);
    const markdown = ['[to three](#heading-3) [nowhere](#nowhere)', '# One', filler, '## Two', filler, '![p](img/p.png)', '### Three', tail].join('\n\n');
    const { page, host } = await startedPage(
      browser,
      withFiles({ '/d/long.md': markdown }, { setup: (host) => host.on('read_image_data', () => PIXEL) }),
    );
    await until(() => page.locator('#preview h1').count(), 'the first piece');
    await settle(page);
    assert.equal(await page.locator('#preview h3').count(), 0);
    assert.ok((await page.locator('#preview p').count()) < 60000);
    assert.deepEqual(host.sent('read_image_data'), []);
    // Ids other than headings' are never in later pieces: nothing more is laid out for them.
    const laidOut = await page.locator('#preview p').count();
    await page.click('#preview a:text-is("nowhere")');
    assert.equal(await page.locator('#preview p').count(), laidOut);

    await page.click('#outline-toggle');
    await until(() => page.locator('#headings button').count(), 'outline');
    const outline = await page.$$eval('#headings button', (list) => list.map((b) => b.textContent));
    assert.deepEqual(outline, ['One', 'Two', 'Three']);

    await page.click('#preview a:text-is("to three")');
    const offset = await until(() =>
      page.evaluate(() => {
        const preview = document.querySelector('#preview');
        const heading = preview.querySelector('#heading-3');
        return heading && preview.scrollTop > 0 && 1 + Math.abs(heading.getBoundingClientRect().top - preview.getBoundingClientRect().top);
      }),
      'the jump',
      60000,
    );
    assert.ok(offset < 41, `heading at ${offset - 1}px from the top`);
    await until(() => host.sent('read_image_data').length === 1, 'the image of the piece laid out');
  });

  test('a render overtaken while the module loads is dropped', async () => {
    // Opened from the dialog: documents opened at start-up load the module at once.
    const picked = [record('file-1', '/d/a.md', '# A'), record('file-2', '/d/b.txt', 'plain b')];
    const { page } = await startedPage(browser, { setup: (host) => host.on('pick_documents', picked) });
    const gate = deferred();
    await page.route('**/assets/preview-*.js', async (route) => {
      await gate.promise;
      await route.fallback();
    });
    await page.click('#open');
    await until(async () => (await page.locator('.tab').count()) === 2, 'the two tabs');
    await page.click('.tab:nth-child(1) .tab-name');
    assert.equal(await text(page, '#preview .loading'), '正在排版…');
    await page.click('.tab:nth-child(2) .tab-name');
    gate.resolve();
    await until(() => page.evaluate(() => window.__penvale.state.previewModule), 'module requested');
    await page.evaluate(() => window.__penvale.state.previewModule);
    await settle(page);
    assert.equal(await text(page, '#preview'), 'plain b');
    assert.equal(await page.locator('#preview h1').count(), 0);
  });
});

describe('outline and links', () => {
  const filler = Array.from({ length: 120 }, (_, i) => `para ${i}`).join('\n\n');
  const doc = `# One\n\n> ### Two\n\n${filler}\n\n## Three\n\n${filler}`;

  test('outline buttons are indented by level and jump to their heading, switching to read mode', async () => {
    const { page } = await startedPage(browser, withFiles({ '/d/a.md': doc }));
    await page.click('#toggle'); // edit mode
    await page.click('#outline-toggle');
    await until(() => page.locator('#headings button').count(), 'outline');
    const buttons = await page.$$eval('#headings button', (list) => list.map((b) => [b.textContent, b.style.paddingLeft]));
    assert.deepEqual(buttons, [
      ['One', '12px'],
      ['Two', '36px'],
      ['Three', '24px'],
    ]);
    await page.click('#headings button:nth-child(3)');
    await until(() => page.evaluate(() => document.querySelector('#preview').scrollTop > 0), 'scroll');
    const offset = await page.evaluate(() => {
      const preview = document.querySelector('#preview');
      const heading = preview.querySelector('#heading-3');
      return Math.abs(heading.getBoundingClientRect().top - preview.getBoundingClientRect().top);
    });
    assert.ok(offset < 40, `heading at ${offset}px from the top`);
    assert.equal(await page.evaluate(() => window.__penvale.store.active.mode), 'read');
  });

  test('links: web addresses go to the host, anchors scroll, the rest does nothing and nothing navigates', async () => {
    const markdown = `[web](https://example.com/a) [caps](HTTP://EXAMPLE.COM) [mail](mailto:a@b.c) [rel](other.md) [empty](#) [missing](#nowhere) [anchor](#heading-2)\n\n# One\n\n${filler}\n\n## Two\n\n${filler}`;
    const { page, host } = await startedPage(
      browser,
      withFiles({ '/d/a.md': markdown }, {
        setup(host) {
          host.on('open_link', ({ url }) => {
            if (url.startsWith('HTTP')) throw '只能打开网页链接';
            return null;
          });
        },
      }),
    );
    await until(() => page.locator('#preview a').count(), 'links');
    const url = page.url();
    for (const name of ['mail', 'rel', 'empty', 'missing']) await page.click(`#preview a:text-is("${name}")`);
    await settle(page);
    assert.equal(page.url(), url);
    assert.deepEqual(host.sent('open_link'), []);
    assert.equal(await page.evaluate(() => document.querySelector('#preview').scrollTop), 0);

    await page.click('#preview a:text-is("web")');
    await until(() => host.sent('open_link').length === 1, 'open_link');
    assert.deepEqual(host.sent('open_link'), [{ url: 'https://example.com/a' }]);
    await page.click('#preview a:text-is("caps")');
    await until(async () => (await text(page, '#status')) === '只能打开网页链接', 'failure shown');

    await page.click('#preview a:text-is("anchor")');
    assert.ok(await page.evaluate(() => document.querySelector('#preview').scrollTop > 0));
    assert.equal(page.url(), url);
  });
});
