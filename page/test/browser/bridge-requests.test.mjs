// The shell's bridge script in a real browser engine: the large texts of a request leave the
// page as UTF-8 bytes posted to one-time addresses of its origin, and put back in their places
// they give the host exactly the page's arguments. The engine's own requests carry the bytes.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { bridgeScript } from '../bridge-script.mjs';
import { browser, useBrowser } from './support/browser-suite.mjs';

useBrowser();

const ORIGIN = 'http://penvale.test';

/**
 * A blank page of the origin with the bridge script in it, its message channel and its uploads
 * answered here: `answer(message, uploads)` gives the host's answer text; `upload(url, body)`
 * gives each upload's status and answer text.
 */
async function bridgePage({ answer, upload = () => [200, ''] }) {
  const context = await browser.newContext();
  const page = await context.newPage();
  const uploads = new Map();
  const messages = [];
  await page.exposeFunction('__hostMessage', (message) => {
    messages.push(message);
    return answer(message, uploads);
  });
  await page.addInitScript(() => {
    window.webkit = { messageHandlers: { penvale: { postMessage: (message) => window.__hostMessage(message) } } };
  });
  await page.addInitScript(bridgeScript);
  await page.route(`${ORIGIN}/**`, async (route) => {
    const request = route.request();
    if (request.method() === 'POST' && new URL(request.url()).pathname.startsWith('/.uploads/')) {
      const body = request.postDataBuffer() ?? Buffer.alloc(0);
      const [status, text] = upload(request.url(), body);
      if (status === 200) {
        assert.ok(!uploads.has(request.url()), 'an address is used once');
        uploads.set(request.url(), body);
      }
      return route.fulfill({ status, contentType: 'text/plain; charset=utf-8', body: text });
    }
    return route.fulfill({ status: 200, contentType: 'text/html', body: '<!doctype html><title>bridge</title>' });
  });
  await page.goto(`${ORIGIN}/`);
  return { page, messages, close: () => context.close() };
}

/** The arguments as the host puts them back: each text's slices joined in its declared place. */
function putBack([name, json, address, counts = []], uploads) {
  const args = JSON.parse(json);
  const declaration = address === undefined ? { command: name, texts: [] } : JSON.parse(uploads.get(address).toString('utf8'));
  assert.equal(declaration.command, name);
  declaration.texts.forEach(([place], t) => {
    const slices = Array.from({ length: counts[t] }, (_, n) => uploads.get(`${address}/${t}/${n}`));
    const bytes = Buffer.concat(slices);
    const keys = place.split('/').slice(1);
    let parent = args;
    for (const key of keys.slice(0, -1)) parent = parent[key];
    assert.equal(parent[keys.at(-1)], '');
    parent[keys.at(-1)] = new TextDecoder('utf-8', { ignoreBOM: true, fatal: true }).decode(bytes);
  });
  return args;
}

describe('the bridge script sends large texts as bytes', () => {
  test('the host puts back exactly the arguments: NUL, CR LF, astral characters, U+FEFF first, lone surrogates replaced', async () => {
    let received;
    let uploads;
    const { page, messages, close } = await bridgePage({
      answer: (message, posted) => {
        uploads = posted;
        received = putBack(message, posted);
        return '1null';
      },
    });
    try {
      const sent = await page.evaluate(async () => {
        const tricky = '\uFEFF# 标题\r\n\0 NUL 😀 \uD800 lone \uDFFF 中文\r\n';
        const large = tricky + 'ab😀中\0\r\n'.repeat(400_000);
        // A text typed into: given with the parts it was joined from, a pair split between two.
        const parts = [large.slice(0, 1_500_001) + '\uD83D', '\uDE00 typed', large.slice(1_500_001)];
        const joined = parts.join('');
        const bridge = window.__HOST_BRIDGE__;
        const draft = (id, text, saved) => ({ id, path: '', text, saved_text: saved, revision: '', mode: 'edit' });
        const args = {
          drafts: [
            draft('draft-1', large, tricky.repeat(3000)),
            { id: 'x/y~z', path: '/a.md', text: 'small', saved_text: large.slice(1), revision: 'r', mode: 'read' },
            draft('joined', bridge.textInParts(joined, parts), bridge.textInParts('short', ['sh', 'ort'])),
          ],
        };
        const answer = await bridge.callCommand('save_recovery', args);
        const plain = { drafts: [args.drafts[0], args.drafts[1], draft('joined', joined, 'short')] };
        // What the bytes carry: each lone surrogate as U+FFFD.
        return { answer, expected: JSON.parse(JSON.stringify(plain).replace(/\\ud800|\\udfff/g, '\\ufffd')) };
      });
      assert.equal(sent.answer, null);
      assert.ok(JSON.stringify(received) === JSON.stringify(sent.expected), 'the same arguments');
      assert.equal(received.drafts[0].text.charCodeAt(0), 0xfeff);
      const [[, json, address]] = messages;
      assert.match(address, /^http:\/\/penvale\.test\/\.uploads\/[0-9a-f]{32}$/);
      const declared = JSON.parse(uploads.get(address).toString('utf8')).texts.map(([place]) => place);
      assert.deepEqual(declared, ['/drafts/0/text', '/drafts/0/saved_text', '/drafts/1/saved_text', '/drafts/2/text']);
      assert.ok(json.length < 500);
    } finally {
      await close();
    }
  });

  test("an upload refused, the host's refusal of the declared sizes, or of the request, fails the call with a plain message", async () => {
    const posted = [];
    const refusing = await bridgePage({ upload: () => [404, ''], answer: () => assert.fail('no request without its texts') });
    const declared = await bridgePage({
      upload: (url, body) => (posted.push(url), body.toString('utf8').startsWith('{"command"') ? [413, '文档超过32 MB，未写入'] : [200, '']),
      answer: () => assert.fail('no request without its texts'),
    });
    const host = await bridgePage({ answer: () => '0文档超过32 MB，未写入' });
    try {
      const call = (page) =>
        page.evaluate(() =>
          window.__HOST_BRIDGE__
            .callCommand('save_document', { id: 'a', text: 'x'.repeat(40_000), expected: '', saveAs: false })
            .then(() => 'settled', (failure) => [typeof failure, String(failure)]),
        );
      const [kind, message] = await call(refusing.page);
      assert.equal(kind, 'string');
      assert.ok(message.includes('404'), message);
      assert.deepEqual(await call(declared.page), ['string', '文档超过32 MB，未写入']);
      assert.equal(posted.length, 1, 'no bytes after the refused declaration');
      assert.deepEqual(await call(host.page), ['string', '文档超过32 MB，未写入']);
      assert.equal(refusing.messages.length + declared.messages.length, 0);
    } finally {
      await refusing.close();
      await declared.close();
      await host.close();
    }
  });
});
