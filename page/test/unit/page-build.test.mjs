import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import path from 'node:path';
import { describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { brotliDecompressSync, deflateSync } from 'node:zlib';
import { encodePng, render } from '../../../packaging/icons/draw-icons.mjs';
import { buildPage, defaultInputs } from '../../build/build.mjs';
import { bundle } from '../../build/bundle.mjs';
import { build } from 'esbuild';
import { patchPackages } from '../../build/package-patches.mjs';
import { cppTable, pathHash, pathSlot, perfectHash, slotCount } from '../../build/cpp-table.mjs';
import { mediaType, pack } from '../../build/pack.mjs';
import { pageDocument } from '../../build/page-document.mjs';
import { pngToRgba } from '../../build/png-rgba.mjs';

const fixtures = fileURLToPath(new URL('../fixtures/page-build/', import.meta.url));
const assets = { entry: '/assets/index-E.js', stylesheet: '/assets/index-S.css', icon: '/assets/icon-I.png' };

describe('page document', () => {
  const template = [
    '<!doctype html>',
    '<html lang="zh-CN"><head>',
    '  <link rel="icon" href="/packaging/icon.png" />',
    '  <script type="module" crossorigin src="/src/main.ts"></script>',
    '  <link rel="stylesheet" crossorigin href="/src/styles.css" />',
    '</head><body><div id="app"></div></body></html>',
  ].join('\n');

  test('the three asset references get the hashed paths and nothing else changes', () => {
    const html = pageDocument(template, assets);
    assert.equal(
      html,
      template
        .replace('/packaging/icon.png', assets.icon)
        .replace('/src/main.ts', assets.entry)
        .replace('/src/styles.css', assets.stylesheet),
    );
  });

  test('quoting styles of the template are understood', () => {
    const html = pageDocument(
      "<link rel='icon' href='a.png'><script src=/m.ts type=module></script><link href=s.css rel=stylesheet>",
      assets,
    );
    assert.equal(
      html,
      `<link rel='icon' href="${assets.icon}"><script src="${assets.entry}" type=module></script>` +
        `<link href="${assets.stylesheet}" rel=stylesheet>`,
    );
  });

  const refused = [
    ['an inline script', template.replace('</head>', '<script>alert(1)</script></head>'), /inline script/],
    ['a classic script', template.replace('type="module" ', ''), /only the module entry script/],
    ['a second module script', template.replace('</head>', '<script type="module" src="/b.js"></script></head>'), /exactly one script/],
    ['a module script with a body', template.replace('src="/src/main.ts"></script>', 'src="/m.ts">go()</script>'), /inline script/],
    ['no stylesheet', template.replace(/<link rel="stylesheet"[^>]*>/, ''), /exactly one stylesheet/],
    ['no icon', template.replace(/<link rel="icon"[^>]*>/, ''), /exactly one icon/],
  ];
  for (const [what, html, message] of refused) {
    test(`a template with ${what} is refused`, () => {
      assert.throws(() => pageDocument(html, assets), message);
    });
  }
});

describe('packing', () => {
  const png = encodePng(16, render(16));
  const files = [
    { path: '/index.html', bytes: Buffer.from('<!doctype html>') },
    { path: '/assets/purify.es-AAAAAAAA.js', bytes: Buffer.from('purify') },
    { path: '/assets/preview-AAAAAAAA.js', bytes: Buffer.from('preview') },
    { path: '/assets/index-AAAAAAAA.js', bytes: Buffer.from('index') },
    { path: '/assets/index-AAAAAAAA.css', bytes: Buffer.from('body{}') },
    { path: '/assets/icon-AAAAAAAA.png', bytes: png },
    { path: '/assets/clipboard-ZZZZZZZZ.js', bytes: Buffer.from('clipboard') },
  ];

  test('every file becomes one Brotli stream with its media type, in path order', () => {
    const { files: packed } = pack(files);
    assert.deepEqual(packed.map((f) => f.path), files.map((f) => f.path).sort());
    for (const file of packed) {
      assert.deepEqual(brotliDecompressSync(file.brotli), Buffer.from(file.bytes));
    }
    assert.deepEqual(
      Object.fromEntries(packed.map((f) => [path.extname(f.path), f.mediaType])),
      { '.png': 'image/png', '.css': 'text/css', '.js': 'text/javascript', '.html': 'text/html' },
    );
  });

  test('script hashes are the policy sources of the scripts in file-name order', () => {
    const { scriptHashes } = pack(files);
    const expected = ['clipboard', 'index', 'preview', 'purify'].map(
      (text) => `'sha256-${createHash('sha256').update(text).digest('base64')}'`,
    );
    assert.deepEqual(scriptHashes, expected);
    for (const hash of scriptHashes) assert.equal(hash.length, 53);
  });

  test('the PNG signature decides before the file name', () => {
    assert.equal(mediaType('/assets/odd.js', png), 'image/png');
    assert.equal(mediaType('/page.html', Buffer.from('png')), 'text/html');
    assert.throws(() => mediaType('/notes.txt', Buffer.from('x')), /no media type/);
  });
});

describe('C++ table', () => {
  test('the perfect hash gives every page path a slot of its own', () => {
    const paths = ['/index.html', '/assets/index-A.js', '/assets/index-A.css', '/assets/icon-A.png',
      '/assets/preview-A.js', '/assets/clipboard-A.js', '/assets/purify.es-A.js'];
    const { seed, slots } = perfectHash(paths);
    paths.forEach((p, index) => assert.equal(slots[pathSlot(p, seed)], index));
    assert.equal(slots.filter((slot) => slot === -1).length, slotCount - paths.length);
  });

  test('the path hash is 32-bit FNV-1a over UTF-8 from the seed', () => {
    assert.equal(pathHash('', 0), 0x811c9dc5);
    assert.equal(pathHash('a', 0), 0xe40c292c);
    assert.equal(pathHash('foobar', 0), 0xbf9cf968);
    assert.notEqual(pathHash('foobar', 1), pathHash('foobar', 0));
  });

  test('stream literals give back every byte value, also next to digits and question marks', () => {
    const bytes = Buffer.from([...Array(256).keys(), 0, 0x31, 0x37, 0x3f, 0x3f, 0x3d, 0x5c, 0x22, 0x0a, 0x39]);
    const cpp = cppTable({
      files: [{ path: '/x', bytes, brotli: bytes, mediaType: 'text/html' }],
      scriptHashes: [],
      iconPath: '/assets/icon-A.png',
      windowIcon: new Uint8Array(1024),
    });
    const literal = cpp.match(/stream_0\{\n([\s\S]*?)\n\s*, (\d+)\};/);
    assert.equal(Number(literal[2]), bytes.length);
    assert.deepEqual(decodeCppLiterals(literal[1]), bytes);
    assert.doesNotMatch(cpp, /\?\?/);
  });
});

// The C++ meaning of adjacent "..." literals made of plain characters and \ooo escapes.
function decodeCppLiterals(text) {
  const out = [];
  for (const [, body] of text.matchAll(/"((?:[^"\\]|\\[0-7]{3})*)"/g)) {
    for (let i = 0; i < body.length; i++) {
      if (body[i] === '\\') {
        out.push(parseInt(body.slice(i + 1, i + 4), 8));
        i += 3;
      } else {
        out.push(body.charCodeAt(i));
      }
    }
  }
  return Buffer.from(out);
}

describe('window icon', () => {
  test('the drawn icon reads back pixel for pixel', () => {
    const { width, height, rgba } = pngToRgba(encodePng(16, render(16)));
    assert.deepEqual([width, height], [16, 16]);
    assert.deepEqual(rgba, render(16));
  });

  test('rows stored with any of the five PNG filters read back the same', () => {
    const size = 5;
    const pixels = render(size);
    const png = pngWithFilters(size, pixels);
    assert.deepEqual(pngToRgba(png).rgba, pixels);
  });

  test('other PNG kinds are refused', () => {
    const grey = encodePng(4, Buffer.alloc(64));
    grey[8 + 8 + 9] = 0; // colour type: grey
    assert.throws(() => pngToRgba(grey), /8-bit RGBA/);
    assert.throws(() => pngToRgba(Buffer.from('GIF89a')), /not a PNG/);
  });
});

// A PNG whose row y uses filter y % 5, for the decoder's sake.
function pngWithFilters(size, rgba) {
  const stride = size * 4;
  const rows = [];
  const at = (x, y) => (x < 0 || y < 0 ? 0 : rgba[y * stride + x]);
  for (let y = 0; y < size; y++) {
    const filter = y % 5;
    const line = [filter];
    for (let x = 0; x < stride; x++) {
      const [left, up, upLeft] = [at(x - 4, y), at(x, y - 1), at(x - 4, y - 1)];
      const p = left + up - upLeft;
      const paeth =
        Math.abs(p - left) <= Math.abs(p - up) && Math.abs(p - left) <= Math.abs(p - upLeft)
          ? left
          : Math.abs(p - up) <= Math.abs(p - upLeft) ? up : upLeft;
      const predictor = [0, left, up, (left + up) >> 1, paeth][filter];
      line.push((rgba[y * stride + x] - predictor) & 0xff);
    }
    rows.push(...line);
  }
  const png = encodePng(size, rgba);
  // Swap the IDAT of the plain encoding for the filtered rows.
  const idat = png.indexOf(Buffer.from('IDAT'));
  const length = png.readUInt32BE(idat - 4);
  const head = png.subarray(0, idat - 4);
  const tail = png.subarray(idat + 4 + length + 4);
  const data = deflateSync(Buffer.from(rows));
  const chunk = Buffer.alloc(data.length + 12);
  chunk.writeUInt32BE(data.length, 0);
  chunk.write('IDAT', 4, 'ascii');
  data.copy(chunk, 8);
  return Buffer.concat([head, chunk, tail]); // the reader checks no CRC
}

describe('whole build', () => {
  test('the same sources build to the same bytes, seven files with four scripts', async () => {
    const [first, second] = [await buildPage(), await buildPage()];
    assert.equal(first.cpp, second.cpp);
    assert.deepEqual(first.files.map((f) => f.path), second.files.map((f) => f.path));
    assert.equal(first.files.length, 7);
    assert.equal(first.scriptHashes.length, 4);
    assert.match(first.iconPath, /^\/assets\/icon-[A-Z0-9]{8}\.png$/);
    const entry = first.files.find((f) => /^\/assets\/index-.*\.js$/.test(f.path));
    assert.ok(Buffer.from(entry.bytes).includes(first.iconPath), 'the entry script knows the icon path');
  });

  test('a page module shared by the entry script and a lazy module is refused', async () => {
    const dir = path.join(fixtures, 'shared-helper');
    await assert.rejects(
      bundle({
        ...defaultInputs,
        entry: path.join(dir, 'main.ts'),
        lazyModules: { ...defaultInputs.lazyModules, preview: path.join(dir, 'preview.ts') },
      }),
      /shares page modules with another script: test\/fixtures\/page-build\/shared-helper\/helper\.ts \(also in preview\)/,
    );
  });

  test('an entry script that loads the sanitiser at start-up is refused', async () => {
    await assert.rejects(
      bundle({ ...defaultInputs, entry: path.join(fixtures, 'eager-sanitiser', 'main.ts') }),
      /must not load the sanitiser/,
    );
  });

  test('an entry script that imports a lazy module at start-up is refused', async () => {
    await assert.rejects(
      bundle({ ...defaultInputs, entry: path.join(fixtures, 'eager-preview', 'main.ts') }),
      /preview must be loaded with import\(\), not imported at start-up/,
    );
  });

  test('the lazy modules import the one sanitiser file and the entry script loads them by path', async () => {
    const built = await bundle(defaultInputs);
    const script = (stem) => built.files.find((f) => f.path.startsWith(`/assets/${stem}-`) && f.path.endsWith('.js'));
    const text = (stem) => Buffer.from(script(stem).bytes).toString();
    const purify = built.files.find((f) => f.path.startsWith('/assets/purify.es-')).path;
    for (const stem of ['preview', 'clipboard']) {
      assert.ok(text(stem).includes(`from"${purify}"`), stem);
      const lazy = script(stem).path;
      assert.ok(text('index').includes(`import("${lazy}")`), `index loads ${stem}`);
    }
    assert.doesNotMatch(text('index'), /\bfrom"\/assets\//, 'the entry script imports nothing at start-up');
    for (const file of built.files.filter((f) => !f.path.endsWith('.png'))) {
      assert.match(file.path, /^\/assets\/(index|preview|clipboard|purify\.es)-[A-Z2-7]{8}\.(js|css)$/);
    }
  });
});

describe('editor code', () => {
  test('the entry script holds CodeMirror once, from its ES modules', async () => {
    const built = await bundle(defaultInputs);
    const entry = built.files.find((f) => /^\/assets\/index-.*\.js$/.test(f.path));
    const text = Buffer.from(entry.bytes).toString();
    // A message of @codemirror/state's that minifying keeps: once per copy of the package.
    assert.equal(text.split('Selection points outside of document').length - 1, 1);
    assert.doesNotMatch(text, /\bexports\.EditorView\b/, 'no CommonJS build');
  });
});

describe('package patches', () => {
  const bundleView = (patches) =>
    build({
      stdin: { contents: "export { EditorView } from '@codemirror/view';", resolveDir: path.resolve(fixtures, '../../..') },
      bundle: true,
      write: false,
      logLevel: 'silent',
      plugins: [patchPackages(patches)],
    });

  test('a patch replaces its text in the package it names', async () => {
    const find = 'let margin = wrapping ? 10000 /* LG.MarginWrap */';
    const result = await bundleView([{ file: '@codemirror/view/dist/index.js', find, replace: 'let margin = wrapping ? 4321' }]);
    assert.match(result.outputFiles[0].text, /wrapping \? 4321/);
  });

  test('every patch of one file applies, and the patches as shipped all find their text', async () => {
    const file = '@codemirror/view/dist/index.js';
    const result = await bundleView([
      { file, find: 'let margin = wrapping ? 10000 /* LG.MarginWrap */', replace: 'let margin = wrapping ? 4321' },
      { file, find: ', halfMargin = margin >> 1', replace: ', halfMargin = margin >> 3' },
    ]);
    assert.match(result.outputFiles[0].text, /wrapping \? 4321/);
    assert.match(result.outputFiles[0].text, /halfMargin = margin >> 3/);
    await bundleView(undefined);
  });

  test('a package that no longer holds the text to patch fails the build', async () => {
    await assert.rejects(
      bundleView([{ file: '@codemirror/view/dist/index.js', find: 'a text no version holds', replace: '' }]),
      /@codemirror\/view\/dist\/index\.js no longer holds the text to patch/,
    );
  });
});

describe('identity', () => {
  test('the version is one text in the host, the page package and the CMake project', async () => {
    const { readFile } = await import('node:fs/promises');
    const read = (file) => readFile(new URL(`../../../${file}`, import.meta.url), 'utf8');
    const identity = await read('packaging/identity.hpp');
    const constant = (name) => identity.match(new RegExp(`${name} = "?([^";]*)"?;`))[1];
    const version = constant('version');
    assert.equal(version, '0.2.1');
    assert.equal([constant('version_major'), constant('version_minor'), constant('version_patch')].join('.'), version);
    assert.equal(JSON.parse(await read('page/package.json')).version, version);
    assert.match(await read('CMakeLists.txt'), new RegExp(`project\\(penvale VERSION ${version.replaceAll('.', '\\.')}\\b`));
  });
});
