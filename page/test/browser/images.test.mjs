import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { deferred } from './support/fake-host.mjs';
import { answer, settle, startedPage, text, until, withFiles } from './support/harness.mjs';
import { browser, useBrowser } from './support/browser-suite.mjs';
import { selectWithKeys } from './support/editor-keys.mjs';

useBrowser();

/**
 * Builds a DataTransfer in the page from `{html, plain, files}` (files: {name, type, bytes} or
 * {name, type, size}) and hands it to the editing area as a paste or a drop, where the browser
 * delivers them; gives whether the event was taken over, by the page or by the editor.
 */
function dispatch(page, kind, data) {
  return page.evaluate(
    ([kind, { html = '', plain = '', files = [] }]) => {
      const transfer = new DataTransfer();
      if (html) transfer.setData('text/html', html);
      if (plain) transfer.setData('text/plain', plain);
      for (const file of files) {
        const bytes = file.bytes ? Uint8Array.from(file.bytes) : new Uint8Array(file.size);
        transfer.items.add(new File([bytes], file.name, { type: file.type }));
      }
      const event =
        kind === 'paste'
          ? new ClipboardEvent('paste', { clipboardData: transfer, bubbles: true, cancelable: true })
          : new DragEvent(kind, { dataTransfer: transfer, bubbles: true, cancelable: true });
      document.querySelector('#editor .cm-content').dispatchEvent(event);
      return event.defaultPrevented;
    },
    [kind, data],
  );
}
const paste = (page, data) => dispatch(page, 'paste', data);

const PNG = { name: 'shot.png', type: 'image/png', bytes: [137, 80, 78, 71, 13, 10, 26, 10] };

const activeText = (page) => page.evaluate(() => window.__penvale.store.active.text);

/** A new untitled tab holding `text`, the caret at `caret`. */
async function untitled(page, text, caret = text.length) {
  await page.click('#new');
  await page.keyboard.type(text);
  await selectWithKeys(page, caret);
}

/**
 * Waits until a file the page read after the events so far has been read: a reading of a
 * dropped file begun before it has ended by then.
 */
const filesRead = (page) =>
  page.evaluate(
    () =>
      new Promise((resolve) => {
        const reader = new FileReader();
        reader.onloadend = () => setTimeout(resolve, 0);
        reader.readAsText(new Blob(['x']));
      }),
  );

const waitStatus = (page, expected) =>
  until(async () => (await text(page, '#status')) === expected, `status "${expected}"`);

describe('HTML paste', () => {
  test('converted at the caret; web images downloaded once per source within the budget; references rewritten; typing kept', async () => {
    const gate = deferred();
    const { page, host } = await startedPage(browser, {
      setup(host) {
        let n = 0;
        host.on('download_image', async ({ url }) => {
          n += 1;
          if (n === 1) await gate.promise;
          return { path: `/img/${n} >.png`, bytes: url.startsWith('data:') ? 10 : 35_000_000, reused: false };
        });
      },
    });
    await untitled(page, 'AB', 1);
    const html =
      '<p>Intro <img src="https://e.com/a.png" alt="A"></p>' +
      '<p><img src="https://e.com/a.png"><img src="data:image/png;base64,AA&#10;AA"></p>';
    assert.equal(await paste(page, { html, plain: 'plain' }), true);
    await waitStatus(page, '正在保存 3 张原图…');
    assert.equal(
      await activeText(page),
      'AIntro ![A](<https://e.com/a.png>)\n\n![图片](<https://e.com/a.png>)![图片](<data:image/png;base64,AAAA>)B',
    );
    assert.equal(await page.evaluate(() => window.__penvale.state.convertingPaste), true);
    await page.keyboard.type('!'); // typing during the downloads survives
    gate.resolve();
    await waitStatus(page, '网页原图已保存，可离线查看');
    assert.deepEqual(host.sent('download_image'), [
      { url: 'https://e.com/a.png', maxBytes: 20_971_520 },
      { url: 'data:image/png;base64,AA\nAA', maxBytes: 52_428_800 - 35_000_000 },
    ]);
    assert.equal(
      await activeText(page),
      'AIntro ![A](</img/1 %3E.png>)\n\n![图片](</img/1 %3E.png>)![图片](</img/2 %3E.png>)!B',
    );
    assert.equal(await page.evaluate(() => window.__penvale.editor.value), await activeText(page));
    assert.equal(await page.evaluate(() => window.__penvale.state.convertingPaste), false);
    assert.equal(await page.evaluate(() => window.__penvale.store.active.imageWarning), '');
  });

  // A batch of one paste whose downloads wait for `gate`, each stored under a path longer than
  // its address.
  const slowDownloads = (gate) => ({
    setup(host) {
      host.on('download_image', async ({ url }) => {
        await gate.promise;
        return { path: `/pictures/stored/${url.slice(14)}`, bytes: 1, reused: false };
      });
    },
  });
  const editorView = (page) =>
    page.evaluate(() => {
      const { editor, store } = window.__penvale;
      return { text: store.active.text, value: editor.value, start: editor.selectionStart, end: editor.selectionEnd };
    });

  test('a composition under way when a reference is rewritten stays where it is and commits there', async () => {
    const gate = deferred();
    const { page } = await startedPage(browser, slowDownloads(gate));
    await untitled(page, 'AB', 1);
    await paste(page, { html: '<img src="https://e.com/a.png" alt="a">', plain: 'a' });
    await until(async () => (await activeText(page)) === 'A![a](<https://e.com/a.png>)B', 'the paste');
    await page.keyboard.press('End');
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Input.imeSetComposition', { text: 'ni', selectionStart: 2, selectionEnd: 2 });
    gate.resolve();
    // The download ends while the composition goes on.
    await new Promise((resolve) => setTimeout(resolve, 300));
    await cdp.send('Input.imeSetComposition', { text: 'nihao', selectionStart: 5, selectionEnd: 5 });
    await cdp.send('Input.insertText', { text: '你好' });
    await waitStatus(page, '网页原图已保存，可离线查看');
    const done = 'A![a](</pictures/stored/a.png>)B你好';
    assert.deepEqual(await editorView(page), { text: done, value: done, start: done.length, end: done.length });
    await page.keyboard.type('!');
    assert.equal(await activeText(page), done + '!');
  });

  test('a tab shown after its batch keeps its selection on the same text; an edited reference is left as it is', async () => {
    const gate = deferred();
    const { page } = await startedPage(browser, slowDownloads(gate));
    await untitled(page, '');
    await paste(page, { html: '<p><img src="https://e.com/a.png" alt="a"></p><p><img src="https://e.com/b.png" alt="b"></p>', plain: 'ab' });
    await until(async () => (await activeText(page)).endsWith('b.png>)'), 'the paste');
    // The second reference loses its ")", then "xy" typed after it is selected.
    await page.keyboard.press('Backspace');
    await page.keyboard.type('xy');
    await page.keyboard.press('Shift+ArrowLeft');
    await page.keyboard.press('Shift+ArrowLeft');
    await page.click('#new');
    gate.resolve();
    await waitStatus(page, '网页原图已保存，可离线查看');
    await page.click('.tab:nth-child(1) .tab-name');
    const done = '![a](</pictures/stored/a.png>)\n\n![b](<https://e.com/b.png>xy';
    assert.deepEqual(await editorView(page), { text: done, value: done, start: done.length - 2, end: done.length });
    await page.keyboard.type('z');
    assert.equal(await activeText(page), done.slice(0, -2) + 'z');
  });

  test('failed downloads keep their addresses and stay in the status line; a paste during the batch is refused', async () => {
    const gate = deferred();
    const { page } = await startedPage(browser, {
      setup(host) {
        host.on('download_image', async ({ url }) => {
          await gate.promise;
          if (url.includes('bad')) throw '图片超过20 MB';
          return { path: '/img/ok.png', bytes: 1, reused: false };
        });
      },
    });
    await untitled(page, '');
    const html =
      '<table><tr><th>a</th><th>b</th></tr><tr><td colspan="2">m</td></tr></table>' +
      '<img src="https://e.com/bad.png"><img src="https://e.com/ok.png">';
    await paste(page, { html, plain: 'p' });
    await until(() => page.evaluate(() => window.__penvale.store.active.text !== ''), 'insertion');
    assert.equal(await paste(page, { html: '<p>again</p>', plain: 'again' }), true);
    await waitStatus(page, '上一段内容正在转换，请稍后再粘贴');
    gate.resolve();
    await waitStatus(page, '1 张图片未下载，已保留原地址；文字继续保存');
    assert.equal(await activeText(page), 'a | b\nm\n\n![图片](<https://e.com/bad.png>)![图片](</img/ok.png>)');
    await page.evaluate(() => window.__penvale.state.statusMessage = '');
    await page.evaluate(() => window.__penvale.store.changed());
    assert.equal(await text(page, '#status'), '1 张图片未下载，已保留原地址；文字继续保存');
  });

  test('the ordinary paste stays for Shift, plain-text tabs and pastes without HTML; an empty conversion inserts the plain text', async () => {
    // The ordinary paste is the editor's own: the clipboard's plain text at the caret.
    const { page, host } = await startedPage(browser, withFiles({ '/d/n.txt': 'plain' }));
    await page.click('#toggle');
    await paste(page, { html: '<b>bold</b>', plain: 'one ' });
    await paste(page, { plain: 'two ', files: [PNG] });
    assert.equal(await activeText(page), 'one two plain', 'a plain-text tab, with HTML and with an image');
    assert.deepEqual(host.sent('save_image'), []);

    await untitled(page, 'T');
    await paste(page, { plain: ' only text' });
    await page.keyboard.down('Shift');
    await paste(page, { html: '<b>bold</b>', plain: ' shift' });
    await page.keyboard.up('Shift');
    assert.equal(await activeText(page), 'T only text shift');
    assert.equal(await paste(page, { html: '<p> </p>', plain: ' fallback' }), true);
    await until(async () => (await activeText(page)) === 'T only text shift fallback', 'plain text inserted');
    assert.equal(await page.evaluate(() => window.__penvale.editor.value), 'T only text shift fallback');
  });

  test('text changed while the module loads is kept; a failed load falls back to the plain text and is not retried', async () => {
    const { page } = await startedPage(browser);
    const gate = deferred();
    let requests = 0;
    await page.route('**/assets/clipboard-*.js', async (route) => {
      requests += 1;
      await gate.promise;
      await route.abort();
    });
    await untitled(page, 'ab', 1);
    await paste(page, { html: '<b>bold</b>', plain: 'bold' });
    await page.keyboard.type('x');
    gate.resolve();
    await waitStatus(page, '格式转换失败，已尝试保留纯文字');
    assert.equal(await activeText(page), 'axb', 'the changed text gets no plain-text fallback');

    await paste(page, { html: '<b>bold</b>', plain: 'bold' });
    await until(async () => (await activeText(page)) === 'axboldb', 'fallback');
    assert.equal(await text(page, '#status'), '格式转换失败，已尝试保留纯文字');
    assert.equal(requests, 1);
  });

  test('text changed during a conversion: nothing is inserted', async () => {
    const { page } = await startedPage(browser);
    const gate = deferred();
    await page.route('**/assets/clipboard-*.js', async (route) => {
      await gate.promise;
      await route.fallback();
    });
    await untitled(page, 'ab', 1);
    await paste(page, { html: '<b>bold</b>', plain: 'bold' });
    await page.keyboard.type('x');
    gate.resolve();
    await waitStatus(page, '转换期间内容已变化，本次未插入，请重新粘贴');
    assert.equal(await activeText(page), 'axb');
  });
});

describe('image files', () => {
  test('a pasted image is stored and referenced at the caret as one undo step; beside HTML the HTML wins', async () => {
    const { page, host } = await startedPage(browser, {
      setup(host) {
        host.on('save_image', () => ({ path: '/home/u/Pictures/Penvale/ab<1>.png', bytes: 8, reused: false }));
        host.on('download_image', () => ({ path: '/img/d.png', bytes: 8, reused: false }));
      },
    });
    await untitled(page, 'abcd');
    await selectWithKeys(page, 1, 3);
    assert.equal(await paste(page, { files: [PNG] }), true);
    await until(async () => (await activeText(page)) !== 'abcd', 'insertion');
    assert.deepEqual(host.sent('save_image'), [{ bytes: PNG.bytes }]);
    assert.equal(await activeText(page), 'a\n![图片](</home/u/Pictures/Penvale/ab%3C1%3E.png>)\nd');
    const caret = await page.evaluate(() => window.__penvale.editor.selectionStart);
    assert.equal(caret, (await activeText(page)).length - 1);
    await page.keyboard.press('Control+z');
    assert.equal(await activeText(page), 'abcd');
    assert.deepEqual(await page.evaluate(() => [window.__penvale.editor.selectionStart, window.__penvale.editor.selectionEnd]), [1, 3]);

    await paste(page, { html: '<img src="https://e.com/p.png">', plain: '', files: [PNG] });
    await waitStatus(page, '网页原图已保存，可离线查看');
    assert.equal(host.sent('save_image').length, 1);
    assert.equal(await activeText(page), 'a![图片](</img/d.png>)d');
  });

  test('refusals: the type, the size, the host, a text changed meanwhile, a closed tab', async () => {
    const stored = deferred();
    let nextAnswer = null;
    const { page, host } = await startedPage(browser, {
      setup(host) {
        host.on('save_image', ({ bytes }) => {
          if (bytes.length === 0) throw '图片为空';
          return nextAnswer;
        });
      },
    });
    await untitled(page, 'x');
    for (const type of ['image/svg+xml', 'image/avif']) {
      await paste(page, { files: [{ name: 'a', type, bytes: [1] }] });
      await waitStatus(page, '支持 PNG/JPEG/GIF/WebP/BMP 图片');
      await page.evaluate(() => (window.__penvale.state.statusMessage = ''));
    }
    await paste(page, { files: [{ name: 'big.png', type: 'image/png', size: 20 * 1024 * 1024 + 1 }] });
    await waitStatus(page, '图片超过20 MB，未插入');
    assert.deepEqual(host.sent('save_image'), []);

    await paste(page, { files: [{ name: 'empty.png', type: 'image/png', bytes: [] }] });
    await waitStatus(page, '插图失败：图片为空');

    nextAnswer = stored.promise;
    await paste(page, { files: [PNG] });
    await until(() => host.sent('save_image').length === 2, 'save_image');
    await page.keyboard.type('y');
    stored.resolve({ path: '/img/a.png', bytes: 8, reused: false });
    await waitStatus(page, '保存图片期间文字已变化，本次未插入，请重新粘贴图片');
    assert.equal(await activeText(page), 'xy');

    const late = deferred();
    nextAnswer = late.promise;
    await paste(page, { files: [PNG] });
    await until(() => host.sent('save_image').length === 3, 'save_image');
    await page.evaluate(() => (window.__penvale.state.statusMessage = 'kept'));
    await page.evaluate(() => {
      const { store } = window.__penvale;
      store.tabs.splice(store.tabs.indexOf(store.active), 1);
    });
    late.resolve({ path: '/img/b.png', bytes: 8, reused: false });
    await settle(page);
    assert.equal(await page.evaluate(() => window.__penvale.state.statusMessage), 'kept');
  });

  test('an image of exactly 20 MiB is sent whole, byte by byte', async () => {
    const { page } = await startedPage(browser);
    await untitled(page, '');
    // Answered inside the page: twenty million numbers need not cross to the test.
    await page.evaluate(() => {
      window.__MD_TEST_IO__ = (name, args) => {
        if (name !== 'save_image') return null;
        const bytes = args.bytes;
        const valid = bytes.every((b, i) => b === i % 251);
        return { path: `/img/${bytes.length}-${valid}.png`, bytes: bytes.length, reused: false };
      };
    });
    await page.evaluate(() => {
      const bytes = new Uint8Array(20 * 1024 * 1024).map((_, i) => i % 251);
      const transfer = new DataTransfer();
      transfer.items.add(new File([bytes], 'max.png', { type: 'image/png' }));
      const event = new ClipboardEvent('paste', { clipboardData: transfer, bubbles: true, cancelable: true });
      document.querySelector('#editor .cm-content').dispatchEvent(event);
    });
    await until(async () => (await activeText(page)) !== '', 'insertion', 20000);
    assert.equal(await activeText(page), '\n![图片](</img/20971520-true.png>)\n');
  });

  test('the image button chooses a file; drops of images insert every file in turn', async () => {
    const { page, host } = await startedPage(browser, {
      setup(host) {
        let n = 0;
        host.on('save_image', () => ({ path: `/img/${++n}.png`, bytes: 8, reused: false }));
      },
    });
    await untitled(page, '');
    const chooser = page.waitForEvent('filechooser');
    await page.click('#insert-image');
    await (await chooser).setFiles({ name: 'p.png', mimeType: 'image/png', buffer: Buffer.from(PNG.bytes) });
    await until(async () => (await activeText(page)) === '\n![图片](</img/1.png>)\n', 'chosen image');
    assert.equal(await page.evaluate(() => document.querySelector('#image-input').value), '');

    assert.equal(await dispatch(page, 'dragover', { plain: 'x' }), true);
    // A drop without files is the editor's: its text goes in where it fell, the top left here.
    await dispatch(page, 'drop', { plain: 'no files' });
    assert.equal(await activeText(page), 'no files\n![图片](</img/1.png>)\n');
    await page.keyboard.press('Control+End');
    const files = [PNG, { name: 'n.txt', type: 'text/plain', bytes: [65] }, { ...PNG, name: 'q.png' }];
    assert.equal(await dispatch(page, 'drop', { files }), true);
    await waitStatus(page, '支持 PNG/JPEG/GIF/WebP/BMP 图片');
    await until(() => host.sent('save_image').length === 3, 'both images');
    await until(async () => (await activeText(page)).endsWith('/img/3.png>)\n'), 'second drop image');
    await filesRead(page);
    assert.equal(
      await activeText(page),
      'no files\n![图片](</img/1.png>)\n\n![图片](</img/2.png>)\n\n![图片](</img/3.png>)\n',
    );
  });

  test('a drop of files without an image inserts nothing of them', async () => {
    const { page, host } = await startedPage(browser);
    await untitled(page, 'ab', 1);
    const files = [{ name: 'n.txt', type: 'text/plain', bytes: [88, 89] }, { name: 'm.md', type: '', bytes: [90] }];
    await dispatch(page, 'drop', { files });
    await filesRead(page);
    assert.equal(await activeText(page), 'ab');
    assert.equal(await page.evaluate(() => window.__penvale.editor.value), 'ab');
    assert.deepEqual(host.sent('save_image'), []);
  });

  test('an image dropped on a plain-text tab is taken over and inserts nothing', async () => {
    const { page, host } = await startedPage(browser, withFiles({ '/d/n.txt': 'plain' }));
    await page.click('#toggle');
    assert.equal(await dispatch(page, 'drop', { files: [PNG] }), true);
    await filesRead(page);
    assert.deepEqual(host.sent('save_image'), []);
    assert.equal(await activeText(page), 'plain');
    assert.equal(await text(page, '#status'), '已保存');
  });
});

describe('image folder dialog', () => {
  test('shows the folder, changes it, and reports failures alone', async () => {
    const { page, host } = await startedPage(browser, {
      setup(host) {
        host.on('image_directory', ({ choose }) => (choose ? '/new/folder' : '/home/u/Pictures/Penvale'));
      },
    });
    await page.click('#image-settings');
    await answer(page, 'save');
    await waitStatus(page, '图片保存目录：/new/folder');
    assert.equal(await text(page, '#confirm-title'), '默认图片保存目录');
    assert.equal(await text(page, '#confirm-text'), '/home/u/Pictures/Penvale\n粘贴图片直接保存到此目录；更换目录不移动已有图片。');
    const labels = await page.$$eval('#confirm [data-choice]', (b) => b.map((x) => x.textContent));
    assert.deepEqual(labels, ['关闭', '保存文中网络图片', '更改目录']);
    assert.deepEqual(host.sent('image_directory'), [{ choose: false }, { choose: true }]);

    await page.click('#image-settings');
    await answer(page, 'cancel');
    await settle(page);
    assert.equal(host.sent('image_directory').length, 3);

    host.on('image_directory', () => {
      throw '图片目录不可用';
    });
    await page.click('#image-settings');
    await waitStatus(page, '图片目录不可用');
  });

  test('saves the web images of the active text, at most 30 of them, also in read mode', async () => {
    const refs = Array.from({ length: 35 }, (_, i) => `![${i}](<https://e.com/${i}.png>)`);
    const markdown = `${refs.join('\n')}\n![x](https://e.com/bare.png) ![y](<HTTP://e.com/caps.png>)`;
    const { page, host } = await startedPage(
      browser,
      withFiles({ '/d/a.md': markdown, '/d/none.txt': 'nothing' }, {
        setup(host) {
          host.on('image_directory', () => '/pics');
          host.on('download_image', ({ url }) => ({ path: `/pics/${url.slice(14)}`, bytes: 1, reused: false }));
        },
      }),
    );
    await page.click('#image-settings');
    await answer(page, 'discard');
    await waitStatus(page, '当前文档没有待保存的网页图片');

    await page.click('.tab:nth-child(1) .tab-name');
    await page.click('#image-settings');
    await answer(page, 'discard');
    await waitStatus(page, '5 张图片未下载，已保留原地址；文字继续保存');
    assert.equal(host.sent('download_image').length, 30);
    const lines = (await activeText(page)).split('\n');
    assert.equal(lines[0], '![0](</pics/0.png>)');
    assert.equal(lines[29], '![29](</pics/29.png>)');
    assert.equal(lines[30], '![30](<https://e.com/30.png>)');
    assert.equal(lines[35], '![x](https://e.com/bare.png) ![y](<HTTP://e.com/caps.png>)');
    assert.equal(await page.evaluate(() => window.__penvale.store.active.mode), 'read');
  });
});
