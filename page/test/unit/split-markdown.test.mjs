import { test } from 'node:test';
import assert from 'node:assert/strict';
import { splitMarkdown } from '../../src/preview/split-markdown.ts';

const paragraphs = (count, width = 8) => Array.from({ length: count }, (_, i) => `p${i}`.padEnd(width, '.')).join('\n\n');

test('a short text is one piece, unchanged', () => {
  assert.deepEqual(splitMarkdown('# a\n\nb', 100), ['# a\n\nb']);
  assert.deepEqual(splitMarkdown('', 1), ['']);
});

test('pieces are at least the size, end before a block, and join to the text', () => {
  const text = paragraphs(50);
  const pieces = splitMarkdown(text, 100);
  assert.ok(pieces.length >= 4, `${pieces.length} pieces`);
  assert.equal(pieces.join(''), text);
  for (const piece of pieces.slice(0, -1)) {
    assert.ok(piece.length >= 100);
    assert.ok(piece.endsWith('\n\n'), JSON.stringify(piece.slice(-12)));
  }
  for (const piece of pieces.slice(1)) assert.match(piece, /^p\d/);
});

test('no cut inside a fenced block, before an indented line, or without a blank line before', () => {
  const cases = [
    ['fenced block with blank lines', '```js\n' + 'x = 1\n\nnext\n'.repeat(40) + '```\n'],
    ['tilde fence closed only by its own kind', '~~~\n' + 'a\n\nb\n```\n'.repeat(40) + '~~~\n'],
    ['longer fence', '````\n' + 'a\n\n```\nb\n'.repeat(40) + '````\n'],
    ['indented continuation', '- item\n' + '\n    more\n'.repeat(80)],
    ['lines without blank lines', 'line\n'.repeat(100)],
  ];
  for (const [name, block] of cases) {
    const text = 'start\n\n' + block + '\nafter\n\nend\n';
    const pieces = splitMarkdown(text, 20);
    assert.equal(pieces.join(''), text, name);
    assert.ok(pieces[0].includes(block), `${name}: ${JSON.stringify(pieces.map((p) => p.slice(0, 10)))}`);
  }
});

test('link reference definitions are appended to every piece', () => {
  const text = '[a][r]\n\n' + paragraphs(30) + '\n\n[r]: https://example.com/r "T"\n   [s]: /s\n';
  const pieces = splitMarkdown(text, 60);
  assert.ok(pieces.length > 2);
  for (const piece of pieces) assert.ok(piece.endsWith('\n\n[r]: https://example.com/r "T"\n   [s]: /s\n'));
  const inFence = '```\n[r]: /not-a-definition\n```\n\n' + paragraphs(30);
  assert.equal(splitMarkdown(inFence, 60).join(''), inFence);
});
