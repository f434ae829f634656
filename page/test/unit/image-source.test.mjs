import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { isRemoteSource, resolveLocalImage } from '../../src/preview/image-source.ts';
import { markdownRenderer } from '../../src/preview/markdown-renderer.ts';
import { insertedImage, rewrittenReference, webImageReferences } from '../../src/images/reference.ts';

describe('image sources of the read view', () => {
  test('web, embedded, blob and file sources are remote in any letter case, after trimming', () => {
    const cases = [
      ['http://a/b.png', true],
      ['  HTTPS://a/b.png', true],
      ['data:image/png;base64,AA', true],
      ['Blob:abc', true],
      ['file:///etc/passwd', true],
      ['img/http:.png', false],
      ['/home/u/a.png', false],
      ['ftp://a/b.png', false],
      ['', false],
    ];
    for (const [source, remote] of cases) assert.equal(isRemoteSource(source), remote, source);
  });

  test('resolveLocalImage follows the folder of the document; absolute paths stay as written', () => {
    const doc = '/home/u/notes/a.md';
    const cases = [
      ['img/b.png', doc, '/home/u/notes/img/b.png'],
      ['./img//b.png', doc, '/home/u/notes/img/b.png'],
      ['<img/b.png>', doc, '/home/u/notes/img/b.png'],
      ['  img/b.png  ', doc, '/home/u/notes/img/b.png'],
      ['../pics/c.png', doc, '/home/u/pics/c.png'],
      // ".." stops at the root
      ['../../../../../x.png', doc, '/x.png'],
      ['../../x.png', '/a.md', '/x.png'],
      ['x.png', '/a.md', '/x.png'],
      // an absolute source is taken as it is, without "." or ".." processing
      ['/pics/a%20b.png', doc, '/pics/a b.png'],
      ['/pics/../a.png', '', '/pics/../a.png'],
      // escapes are UTF-8; a malformed one leaves the text undecoded
      ['%E5%9B%BE.png', doc, '/home/u/notes/图.png'],
      ['100%.png', doc, '/home/u/notes/100%.png'],
      // a backslash is part of a file name on Linux
      ['a\\b.png', doc, '/home/u/notes/a\\b.png'],
      // no document: only absolute sources
      ['img/b.png', '', null],
      ['http://a/b.png', doc, null],
      ['data:image/png;base64,AA', doc, null],
      ['file:///x.png', doc, null],
      ['', doc, null],
      ['<>', doc, null],
      ['.', '/', null],
      ['img/b.png', 'relative.md', null],
    ];
    for (const [source, document, expected] of cases) {
      assert.equal(resolveLocalImage(source, document), expected, `${source} in ${document}`);
    }
    assert.equal(resolveLocalImage(undefined, doc), null);
    assert.equal(resolveLocalImage(null, doc), null);
  });
});

describe('image references the page writes', () => {
  const renderedSource = (markdown) => {
    const match = /<img src="([^"]*)"/.exec(markdownRenderer.render(markdown));
    return match && match[1].replace(/&amp;/g, '&').replace(/&quot;/g, '"');
  };

  test('every stored path reads back as itself through the renderer and the path rules', () => {
    const paths = [
      '/home/u/Pictures/penvale/0a1b.png',
      '/home/u/图片 目录/a.png',
      '/tmp/a>b/c.png',
      '/tmp/a<b/c.png',
      '/tmp/x)>(/c.png',
      '/tmp/line\nbreak/c.png',
      '/tmp/cr\rlf/c.png',
      '/tmp/100%25/c.png',
      '/tmp/back\\slash\\>/c.png',
      '/tmp/[bracket]/c.png',
      '/tmp/amp&quot"/c.png',
    ];
    for (const path of paths) {
      const inserted = insertedImage(path);
      assert.match(inserted, /^\n!\[图片\]\(<[^<>\n\r]*>\)\n$/, JSON.stringify(path));
      assert.equal(resolveLocalImage(renderedSource(inserted), '/home/u/doc.md'), path, JSON.stringify(path));
    }
  });

  test('an ordinary path is written unchanged', () => {
    assert.equal(insertedImage('/home/u/img/ab.png'), '\n![图片](</home/u/img/ab.png>)\n');
  });

  test('a rewritten reference keeps its alt text and points at the stored file', () => {
    assert.equal(
      rewrittenReference('![a [x]](<https://h/a.png>)', '/p/a>b.png'),
      '![a [x]](</p/a%3Eb.png>)',
    );
  });

  test('the web images of a text are the pointed-bracket references with a lower-case scheme', () => {
    const text = [
      '![a](<https://h/1.png>) ![](<http://h/2.png?x=1&y=2>)',
      '![b](<HTTPS://h/3.png>) ![c](https://h/4.png) ![d](<ftp://h/5.png>)',
      '![e](<https://h/6.png>)',
    ].join('\n');
    assert.deepEqual(webImageReferences(text), [
      { source: 'https://h/1.png', reference: '![a](<https://h/1.png>)' },
      { source: 'http://h/2.png?x=1&y=2', reference: '![](<http://h/2.png?x=1&y=2>)' },
      { source: 'https://h/6.png', reference: '![e](<https://h/6.png>)' },
    ]);
  });
});
