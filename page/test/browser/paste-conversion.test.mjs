import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { startedPage } from './support/harness.mjs';
import { browser, useBrowser } from './support/browser-suite.mjs';
import { withLazyModule } from './support/lazy-modules.mjs';

useBrowser();

const convert = (page, html) => withLazyModule(page, 'clipboard', (module, html) => module.htmlToMarkdown(html), html);

describe('htmlToMarkdown', () => {
  test('tables: a header row gives a table, merged cells flatten with a warning, others stay HTML', async () => {
    const { page } = await startedPage(browser);
    assert.deepEqual(
      await convert(page, '<table><thead><tr><th>a</th><th>b</th></tr></thead><tbody><tr><td>1</td><td>2</td></tr></tbody></table>'),
      { text: '| a | b |\n| --- | --- |\n| 1 | 2 |', images: [], warning: '' },
    );
    const merged =
      '<table><tfoot><tr><td>f</td></tr></tfoot><tr><th>h1</th><th>h2</th></tr>' +
      '<tr><td rowspan="2"> x </td><td>y</td></tr><tr><td>z</td></tr></table>';
    assert.deepEqual(await convert(page, merged), {
      text: 'h1 | h2\nx | y\nz\nf',
      images: [],
      warning: '复杂表格已保留单元格文字，请检查行列关系',
    });
    // span values of exactly "1" are simple; a nested merged cell makes both tables complex
    const ones = '<table><tr><th colspan="1">a</th></tr><tr><td rowspan="1">b</td></tr></table>';
    assert.equal((await convert(page, ones)).warning, '');
    const nested = '<table><tr><th>out</th></tr><tr><td><table><tr><td colspan="2">in</td></tr></table></td></tr></table>';
    assert.deepEqual(await convert(page, nested), {
      text: 'out\nin',
      images: [],
      warning: '复杂表格已保留单元格文字，请检查行列关系',
    });
    assert.equal(
      (await convert(page, '<table><tr><td>a</td><td>b</td></tr></table>')).text,
      '<table><tbody><tr><td>a</td><td>b</td></tr></tbody></table>',
    );
    assert.equal((await convert(page, '<table></table><p>after</p>')).text, 'after');
  });

  test('a "|" in a cell, also in code, is escaped and a line break in a cell is a space', async () => {
    const { page } = await startedPage(browser);
    const table = (rows) => `<table><tr><th>A</th><th>B</th></tr>${rows}</table>`;
    const head = '| A | B |\n| --- | --- |\n';
    const cases = [
      ['<tr><td>a|b</td><td>line1<br>line2</td></tr>', '| a\\|b | line1 line2 |'],
      ['<tr><td><code>x || y</code></td><td>ok</td></tr>', '| `x \\|\\| y` | ok |'],
      // a backslash before a "|" stays a backslash of the text
      ['<tr><td>a\\|b</td><td><code>c\\|d</code></td></tr>', '| a\\\\\\|b | `c\\\\|d` |'],
      ['<tr><td><p>p1</p><p>p2</p></td><td>a<br><br>b</td></tr>', '| p1 p2 | a b |'],
      ['<tr><td><a href="https://e.com/?a|b">l|k</a></td><td></td></tr>', '| [l\\|k](https://e.com/?a\\|b) |  |'],
    ];
    for (const [rows, row] of cases) {
      assert.equal((await convert(page, table(rows))).text, head + row, rows);
    }
    assert.equal((await convert(page, '<table><tr><th>a|b<br>c</th></tr></table>')).text, '| a\\|b c |\n| --- |');
    // outside a table nothing changes
    assert.equal((await convert(page, '<p>a|b<br>c</p>')).text, 'a|b  \nc');
  });

  test('the spaces WebKit marks as converted become plain spaces; other no-break spaces stay', async () => {
    const { page } = await startedPage(browser);
    const copied =
      '<p><b>Fresh</b><span class="Apple-converted-space">\u00a0</span>from<span class="Apple-converted-space">&nbsp; </span>' +
      '<a href="https://example.test/shop">the shop</a>,&nbsp;10\u00a0kg</p>';
    assert.deepEqual(await convert(page, copied), {
      text: '**Fresh** from [the shop](https://example.test/shop),\u00a010\u00a0kg',
      images: [],
      warning: '',
    });
  });

  test('links to the web, to mail and to anchors are kept and escaped; any other keeps its text', async () => {
    const { page } = await startedPage(browser);
    const html =
      '<p><a href="https://e.com/a b(c)" title="t">web</a> <a href="rel.html">rel</a> ' +
      '<a href="javascript:alert(1)">js</a> <a href="MAILTO:x@y.z">mail</a> <a href="#top">top</a> ' +
      '<a href="ftp://e.com/f">ftp</a> <a>none</a></p>';
    assert.equal(
      (await convert(page, html)).text,
      '[web](https://e.com/a%20b%28c%29) rel js [mail](MAILTO:x@y.z) [top](#top) ftp none',
    );
  });

  test('web and embedded images become references listed for download; nothing is requested', async () => {
    const { page } = await startedPage(browser);
    const html =
      '<p><img src="http://e.com/a.png" alt="A [1]"><img src="" data-src="https://e.com/lazy.png">' +
      '<img src="data:image/png;base64,AA&#10;BB" alt=""><img src="rel.png" alt="R"><img src="blob:x">' +
      '<img src="https://e.com/x>y<z.png"></p>' +
      '<table><tr><td><img src="https://e.com/in-html-table.png"></td></tr></table>';
    const result = await convert(page, html);
    assert.equal(
      result.text,
      '![A  1 ](<http://e.com/a.png>)![图片](<https://e.com/lazy.png>)![图片](<data:image/png;base64,AABB>)' +
        'R图片![图片](<https://e.com/x%3Ey%3Cz.png>)\n\n' +
        '<table><tbody><tr><td><img src="https://e.com/in-html-table.png"></td></tr></tbody></table>',
    );
    assert.deepEqual(result.images, [
      { source: 'http://e.com/a.png', reference: '![A  1 ](<http://e.com/a.png>)' },
      { source: 'https://e.com/lazy.png', reference: '![图片](<https://e.com/lazy.png>)' },
      { source: 'data:image/png;base64,AA\nBB', reference: '![图片](<data:image/png;base64,AABB>)' },
      { source: 'https://e.com/x>y<z.png', reference: '![图片](<https://e.com/x%3Ey%3Cz.png>)' },
    ]);
    const fetched = await page.evaluate(() => performance.getEntriesByType('resource').map((e) => e.name));
    assert.equal(fetched.some((name) => name.includes('e.com')), false);
  });

  test('code blocks, strikethrough, nested lists, headings and emphasis; scripts, styles and form elements dropped', async () => {
    const { page } = await startedPage(browser);
    const html =
      '<pre><code class="language-js">const a = 1;\nx</code></pre><p><del>gone</del> <s>s</s></p>' +
      '<ul><li>a<ul><li>b<ol><li>c</li></ol></li></ul></li><li><input type="checkbox" checked>d</li></ul>' +
      '<h2 id="h" style="color:red">H <em>e</em> <strong>s</strong></h2><script>x()</script><style>p{}</style>' +
      '<form><button>b</button><textarea>t</textarea></form><iframe src="https://e.com"></iframe>';
    assert.equal(
      (await convert(page, html)).text,
            // the text inside removed form elements stays
      '```\nconst a = 1;\nx\n```\n\n~gone~ ~s~\n\n-   a\n    -   b\n        1.  c\n-   d\n\n## H *e* **s**\n\nbt',
    );
  });
});
