import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { bridgeScript } from '../bridge-script.mjs';

// The shell's bridge script, run against a fake message channel and a fake page scheme.

function loadBridge({ answers, texts = {}, host, upload = () => [200, ''] }) {
  const fetched = [];
  // What was posted, by address: a call's declaration as its text, a slice as its bytes.
  const uploads = new Map();
  const window = {
    webkit: {
      messageHandlers: {
        penvale: {
          postMessage: (message) => Promise.resolve(host ? host(message, uploads) : answers[message[0]]),
        },
      },
    },
    crypto: globalThis.crypto,
    location: { origin: 'penvale://localhost' },
    // Uploads: the body is copied as it is sent, as a browser does; `upload` answers each.
    XMLHttpRequest: class {
      open(method, address) {
        assert.equal(method, 'POST');
        this.address = address;
      }
      send(body) {
        const copy = typeof body === 'string' ? body : new Uint8Array(body);
        setTimeout(() => {
          [this.status, this.responseText] = upload(this.address, copy);
          if (this.status === 200) {
            assert.ok(!uploads.has(this.address), 'an address is used once');
            uploads.set(this.address, copy);
          }
          this.onload();
        }, 0);
      }
    },
    fetch(address, options) {
      fetched.push([address, options]);
      const bytes = texts[address];
      delete texts[address]; // served once, like the host's addresses
      return Promise.resolve(
        bytes === undefined ? new Response(null, { status: 404 }) : new Response(bytes),
      );
    },
  };
  window.top = window;
  window.setTimeout = setTimeout;
  new Function('window', bridgeScript)(window);
  return { bridge: window.__HOST_BRIDGE__, fetched, uploads };
}

const utf8 = (text) => new TextEncoder().encode(text);

describe('bridge script', () => {
  test('texts beside the answer are fetched once and put back in their places', async () => {
    const tricky = '\uFEFF# 标题\r\n\0 NUL, 😀, "quoted" \\ \u2028 end\r\n';
    const large = 'x'.repeat(300_000) + '中文';
    const envelope = {
      answer: [
        { id: 'file-1', path: '/a.md', text: '', encoding: 'UTF-8', revision: 'r1' },
        { id: 'file-2', path: '/b.md', text: 'small\r\n', encoding: 'UTF-8', revision: 'r2' },
        { id: 'file-3', path: '/c.md', text: '', encoding: 'GBK/GB18030', revision: 'r3' },
      ],
      texts: [
        ['/0/text', 'penvale://localhost/.texts/aa'],
        ['/2/text', 'penvale://localhost/.texts/bb'],
      ],
    };
    const { bridge, fetched } = loadBridge({
      answers: { read_documents: '2' + JSON.stringify(envelope) },
      texts: {
        'penvale://localhost/.texts/aa': utf8(tricky),
        'penvale://localhost/.texts/bb': utf8(large),
      },
    });
    const answer = await bridge.callCommand('read_documents', { paths: ['/a.md'] });
    assert.deepEqual(answer, [
      { id: 'file-1', path: '/a.md', text: tricky, encoding: 'UTF-8', revision: 'r1' },
      { id: 'file-2', path: '/b.md', text: 'small\r\n', encoding: 'UTF-8', revision: 'r2' },
      { id: 'file-3', path: '/c.md', text: large, encoding: 'GBK/GB18030', revision: 'r3' },
    ]);
    assert.equal(answer[0].text.charCodeAt(0), 0xfeff);
    assert.deepEqual(
      fetched.map(([address, options]) => [address, options.cache]),
      [
        ['penvale://localhost/.texts/aa', 'no-store'],
        ['penvale://localhost/.texts/bb', 'no-store'],
      ],
    );
  });

  test('heads of opened texts reach the page once, before the whole answer', async () => {
    const whole = '# 标题\n' + '段落，中文 😀\n'.repeat(30_000);
    const head = whole.slice(0, 1000);
    const envelope = {
      answer: [
        { id: 'file-1', path: '/a.md', text: '', encoding: 'UTF-8', revision: 'r1' },
        { id: 'file-2', path: '/b.md', text: 'small', encoding: 'UTF-8', revision: 'r2' },
        { id: 'file-3', path: '/c.md', text: '', encoding: 'UTF-8', revision: 'r3' },
      ],
      texts: [
        ['/0/text', 'penvale://localhost/.texts/aa', head],
        ['/2/text', 'penvale://localhost/.texts/bb'],
      ],
    };
    const events = [];
    const { bridge, fetched } = loadBridge({
      answers: { read_documents: '2' + JSON.stringify(envelope) },
      texts: { 'penvale://localhost/.texts/aa': utf8(whole), 'penvale://localhost/.texts/bb': utf8('third') },
    });
    let painted;
    const call = bridge.callCommand('read_documents', { paths: ['/a.md'] }, (partial) => {
      events.push(['head', partial]);
      partial[0].text = 'changed by the page';
      return new Promise((resolve) => (painted = resolve));
    });
    // The rest waits until the page has shown the head.
    await new Promise((resolve) => setTimeout(resolve, 10));
    assert.equal(events.length, 1);
    assert.equal(fetched.length, 0);
    painted();
    const answer = await call;
    assert.equal(fetched.length, 2);
    events.push(['answer', answer]);
    assert.deepEqual(events, [
      [
        'head',
        [
          { id: 'file-1', path: '/a.md', text: 'changed by the page', encoding: 'UTF-8', revision: 'r1' },
          { id: 'file-2', path: '/b.md', text: 'small', encoding: 'UTF-8', revision: 'r2' },
          { id: 'file-3', path: '/c.md', text: '', encoding: 'UTF-8', revision: 'r3' },
        ],
      ],
      [
        'answer',
        [
          { id: 'file-1', path: '/a.md', text: whole, encoding: 'UTF-8', revision: 'r1' },
          { id: 'file-2', path: '/b.md', text: 'small', encoding: 'UTF-8', revision: 'r2' },
          { id: 'file-3', path: '/c.md', text: 'third', encoding: 'UTF-8', revision: 'r3' },
        ],
      ],
    ]);
  });

  test('a failing head listener or an answer without heads changes nothing', async () => {
    const opened = { answer: [{ text: '' }], texts: [['/0/text', 'penvale://localhost/.texts/aa', 'he']] };
    const saved = { answer: { text: '' }, texts: [['/text', 'penvale://localhost/.texts/bb']] };
    const texts = { 'penvale://localhost/.texts/aa': utf8('head and rest'), 'penvale://localhost/.texts/bb': utf8('saved') };
    const { bridge } = loadBridge({
      answers: { read_documents: '2' + JSON.stringify(opened), save_document: '2' + JSON.stringify(saved) },
      texts,
    });
    const throwing = () => {
      throw new Error('page fault');
    };
    const rejecting = () => Promise.reject(new Error('page fault'));
    const error = console.error;
    console.error = () => {};
    try {
      assert.deepEqual(await bridge.callCommand('read_documents', {}, throwing), [{ text: 'head and rest' }]);
      texts['penvale://localhost/.texts/aa'] = utf8('head and rest');
      assert.deepEqual(await bridge.callCommand('read_documents', {}, rejecting), [{ text: 'head and rest' }]);
    } finally {
      console.error = error;
    }
    let heads = 0;
    assert.deepEqual(await bridge.callCommand('save_document', {}, () => heads++), { text: 'saved' });
    assert.equal(heads, 0);
  });

  test('a text of megabytes is decoded in steps that let the page run, and exactly', async () => {
    // Four-byte characters across every megabyte's end, a BOM first, a NUL and CR LF inside.
    const large = '\uFEFF' + 'ab😀中\0\r\n'.repeat(300_000);
    const envelope = { answer: [{ id: 'file-1', path: '/a.md', text: '', encoding: 'UTF-8', revision: 'r1' }], texts: [['/0/text', 'penvale://localhost/.texts/aa']] };
    const { bridge } = loadBridge({
      answers: { read_documents: '2' + JSON.stringify(envelope) },
      texts: { 'penvale://localhost/.texts/aa': utf8(large) },
    });
    let ticks = 0;
    const ticking = setInterval(() => (ticks += 1), 0);
    try {
      const answer = await bridge.callCommand('read_documents', { paths: ['/a.md'] });
      assert.ok(answer[0].text === large, 'the text as it was sent');
      assert.ok(ticks >= 2, `the page ran between the steps (${ticks} ticks)`);
    } finally {
      clearInterval(ticking);
    }
  });

  test('a text that cannot be fetched fails the call with a plain message', async () => {
    const envelope = { answer: { text: '' }, texts: [['/text', 'penvale://localhost/.texts/gone']] };
    const { bridge } = loadBridge({ answers: { save_document: '2' + JSON.stringify(envelope) } });
    await assert.rejects(bridge.callCommand('save_document', {}), (failure) => {
      assert.equal(typeof failure, 'string');
      return failure.includes('404');
    });
  });

  test('plain answers and messages stay as they were', async () => {
    const { bridge, fetched } = loadBridge({
      answers: { startup_paths: '1["/a.md"]', check_document: '0文档未打开', close_document: '1null' },
    });
    assert.deepEqual(await bridge.callCommand('startup_paths', {}), ['/a.md']);
    assert.equal(await bridge.callCommand('close_document', { id: 'x' }), null);
    await assert.rejects(bridge.callCommand('check_document', {}), (failure) => failure === '文档未打开');
    assert.equal(fetched.length, 0);
  });

  // A host that takes a call's posted texts once and puts them back in their declared places,
  // as the shell does.
  function echoingHost(received) {
    return ([name, json, address, counts = []], uploads) => {
      const args = JSON.parse(json);
      const declaration = address === undefined ? { command: name, texts: [] } : JSON.parse(uploads.get(address));
      assert.equal(declaration.command, name);
      assert.equal(counts.length, declaration.texts.length);
      declaration.texts.forEach(([place, length], t) => {
        const slices = Array.from({ length: counts[t] }, (_, n) => {
          const url = `${address}/${t}/${n}`;
          assert.ok(uploads.has(url), `slice ${url} was posted`);
          return uploads.get(url);
        });
        const bytes = new Uint8Array(slices.reduce((size, slice) => size + slice.length, 0));
        slices.reduce((at, slice) => (bytes.set(slice, at), at + slice.length), 0);
        const keys = place.split('/').slice(1);
        let parent = args;
        for (const key of keys.slice(0, -1)) parent = parent[key];
        assert.equal(parent[keys.at(-1)], '', `the place ${place} holds an empty string`);
        parent[keys.at(-1)] = new TextDecoder('utf-8', { ignoreBOM: true }).decode(bytes);
        assert.equal(parent[keys.at(-1)].length, length, 'the declaration tells the length in UTF-16 code units');
      });
      received.push({ name, args, json, address, places: declaration.texts.map(([place]) => place), counts });
      return '1null';
    };
  }

  test('large texts of a request travel as bytes, and the host puts back exactly the arguments', async () => {
    // U+FEFF first, NUL, CR LF, astral characters across the encoder's slice ends, a lone
    // surrogate (its bytes say U+FFFD) and Chinese; a small text and other values stay in the JSON.
    const tricky = '\uFEFF# 标题\r\n\0 NUL 😀 \uD800 lone 中文\r\n';
    const large = tricky + 'ab😀中\0\r\n'.repeat(400_000);
    const drafts = [
      { id: 'draft-1', path: '', text: large, saved_text: tricky.repeat(3000), revision: '', mode: 'edit' },
      { id: 'a/b~c', path: '/a.md', text: 'small\r\n', saved_text: large.slice(1), revision: 'r', mode: 'read' },
    ];
    const received = [];
    const { bridge } = loadBridge({ host: echoingHost(received) });
    let ticks = 0;
    const ticking = setInterval(() => (ticks += 1), 0);
    try {
      assert.equal(await bridge.callCommand('save_recovery', { drafts }), null);
    } finally {
      clearInterval(ticking);
    }
    const [{ args, json, places, address, counts }] = received;
    const wellFormed = (text) => text.replace(/\uD800/g, '\uFFFD');
    assert.ok(
      JSON.stringify(args) === JSON.stringify({ drafts: drafts.map((draft) => ({
        ...draft, text: wellFormed(draft.text), saved_text: wellFormed(draft.saved_text) })) }),
      'the same arguments, lone surrogates replaced',
    );
    assert.equal(args.drafts[0].text.charCodeAt(0), 0xfeff);
    assert.deepEqual(places, ['/drafts/0/text', '/drafts/0/saved_text', '/drafts/1/saved_text']);
    assert.ok(json.length < 400, 'the JSON keeps only the small values');
    // Each large text in slices of a megabyte or so, under the call's own address.
    assert.deepEqual(counts, [4, 1, 4]);
    assert.match(address, /^penvale:\/\/localhost\/\.uploads\/[0-9a-f]{32}$/);
    assert.ok(ticks >= 4, `the page ran between the encoder's slices (${ticks} ticks)`);
    // Another call posts to a new address.
    await bridge.callCommand('save_recovery', { drafts });
    assert.notEqual(received[1].address, address);
  });

  test('a text given with its parts is sent from the parts, exactly, and echoed as the page holds it', async () => {
    const big = 'ab中\r\n'.repeat(300_000);
    const parts = [big + '\uD83D', '', '\uDE00 typed 😀', '', big.slice(7) + '\0 end'];
    const text = parts.join('');
    // A text the same length as its parts but other characters: only the parts say what goes.
    const decoy = 'y'.repeat(text.length);
    const received = [];
    const { bridge } = loadBridge({ host: echoingHost(received) });
    const args = {
      id: 'a',
      text: bridge.textInParts(decoy, parts),
      small: bridge.textInParts('short', ['sh', 'ort']),
      mismatched: bridge.textInParts(big, [big, 'more']),
    };
    await bridge.callCommand('save_document', args);
    assert.ok(received[0].args.text === text, 'the parts joined, the pair split between them whole');
    assert.equal(received[0].args.small, 'short');
    assert.ok(received[0].args.mismatched === big, 'parts that do not make up the text: the text goes');
    assert.deepEqual(received[0].places, ['/text', '/mismatched']);

    const envelope = { answer: { id: 'a', text: '' }, texts: [], echoes: [['/text', '/text']] };
    const echoing = loadBridge({ host: () => '2' + JSON.stringify(envelope) });
    const lone = ['\uDC00 lone'.repeat(5000), 'x'.repeat(40_000)];
    const answers = await Promise.all([
      echoing.bridge.callCommand('save_document', { text: echoing.bridge.textInParts(decoy, parts) }),
      echoing.bridge.callCommand('save_document', { text: echoing.bridge.textInParts(lone.join(''), lone) }),
    ]);
    assert.ok(answers[0].text === decoy, "the page's own text, not read again");
    assert.ok(answers[1].text === lone.join('').replace(/\uDC00/g, '\uFFFD'), 'as its bytes said it');
  });

  test('a saved text the answer names is the one the page sent, not fetched back', async () => {
    const text = '\uFEFFsaved 😀 \uDC00\r\n'.repeat(5000);
    const envelope = {
      answer: { id: 'draft-1', path: '/a.md', text: '', encoding: 'UTF-8', revision: 'r' },
      texts: [],
      echoes: [['/text', '/text']],
    };
    const { bridge, fetched } = loadBridge({ host: () => '2' + JSON.stringify(envelope) });
    const answer = await bridge.callCommand('save_document', { id: 'draft-1', text, expected: '', saveAs: false });
    assert.ok(answer.text === text.replace(/\uDC00/g, '\uFFFD'));
    assert.equal(answer.revision, 'r');
    assert.equal(fetched.length, 0);
  });

  test("a text that cannot be posted, or the host's refusal, fails the call with a plain message", async () => {
    const text = 'x'.repeat(40_000);
    const args = { id: 'a', text, expected: '', saveAs: false };
    const refusing = loadBridge({ upload: () => [404, ''], host: () => assert.fail('no request without its texts') });
    await assert.rejects(refusing.bridge.callCommand('save_document', args),
      (failure) => typeof failure === 'string' && failure.includes('404'));
    const { bridge } = loadBridge({ host: () => '0文档超过32 MB，未写入' });
    await assert.rejects(bridge.callCommand('save_document', args), (failure) => failure === '文档超过32 MB，未写入');
  });

  test("a call the host refuses from its declaration sends no bytes and fails with the host's message", async () => {
    const posted = [];
    const { bridge, uploads } = loadBridge({
      upload: (address, body) => {
        posted.push(address);
        return typeof body === 'string' ? [413, '文档超过32 MB，未写入'] : [200, ''];
      },
      host: () => assert.fail('no request without its texts'),
    });
    const text = bridge.textInParts('中'.repeat(40_000), ['中'.repeat(30_000), '中'.repeat(10_000)]);
    await assert.rejects(bridge.callCommand('save_document', { id: 'a', text, expected: '', saveAs: false }),
      (failure) => failure === '文档超过32 MB，未写入');
    assert.equal(posted.length, 1, 'only the declaration');
    assert.equal(uploads.size, 0);
  });

  test('the host asks a registered callback for a value and gets what it returns', () => {
    const { bridge } = loadBridge({ answers: {} });
    const id = bridge.registerCallback(() => 'the whole selection');
    assert.equal(bridge.__ask(id), 'the whole selection');
    assert.equal(bridge.__ask(id + 1), undefined);
  });
});
