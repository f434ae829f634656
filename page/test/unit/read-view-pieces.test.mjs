import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { longestPackageDocuments } from '../documents.mjs';
import { documentStructure, firstPiece } from '../../src/preview/structure.ts';
import { pieceStarts } from '../../src/preview/pieces.ts';

const commonmark = await readFile(new URL('../fixtures/documents/commonmark.md', import.meta.url), 'utf8');
const documents = [commonmark, ...(await longestPackageDocuments()).map((d) => d.text)];

test('block starts are where markdown-it begins a top-level block, with CR LF and CR line ends too', () => {
  const cases = [
    ['# a\ntext\nmore\n# b\n- x\n- y\n\n```\nz\n```\n', ['# a', 'text', '# b', '- x', '```']],
    ['# a\r\ntext\r\n\r\n> q\r\n> r\r\n\r\nend', ['# a', 'text', '> q', 'end']],
    ['# a\rtext\r\r[d]: /u\r\rend\r', ['# a', 'text', '[d]: /u', 'end']],
    ['```md\n# not a heading\n\n[x]: /inside\n```\n[x]\n\n[x]: /outside', ['```md', '[x]\n', '[x]: /outside']],
  ];
  for (const [text, expected] of cases) {
    const { blockStarts } = documentStructure(text);
    assert.deepEqual(
      blockStarts.map((offset, i) => text.slice(offset, offset + expected[i].length)),
      expected,
      JSON.stringify(text),
    );
  }
  const { references, headingStarts, outline } = documentStructure('[a]:\n/first "t"\n\n> # q *x*\n\n[a]: /second\n# [a] &amp;');
  assert.deepEqual(references, { A: { href: '/first', title: 't' } });
  assert.equal(headingStarts.length, 2);
  assert.deepEqual(outline.map((item) => [item.id, item.level, item.text]), [
    ['heading-1', 1, 'q x'],
    ['heading-2', 1, 'a &'],
  ]);
});

test('pieces begin only where a top-level block begins, once long enough; only a long block is cut inside', () => {
  const paragraphs = Array.from({ length: 40 }, (_, i) => `para ${i} ${'x'.repeat(i % 7)}`).join('\n\n');
  const long = '```\n' + Array.from({ length: 200 }, (_, i) => `line ${i}`).join('\n') + '\n```\n';
  for (const text of [paragraphs, `${paragraphs}\n\n${long}\n${paragraphs}`, `# h\n${long}`, ...documents]) {
    const { blockStarts } = documentStructure(text);
    const sizes = { first: 50, piece: 100, block: 1000 };
    const starts = pieceStarts(text, blockStarts, 0, sizes);
    assert.equal(starts[0], 0);
    const ends = [...starts.slice(1), text.length];
    starts.forEach((start, i) => {
      const end = ends[i];
      assert.ok(end > start);
      if (blockStarts.includes(end) || end === text.length) {
        // A piece of whole blocks is as long as needed and no longer: it ends at the first start past the size.
        const inner = blockStarts.filter((b) => b > start && b < end);
        assert.ok(inner.every((b) => b - start < sizes.piece), `piece ${i} runs past a block start it could end at`);
      } else {
        // Cut inside a block: only in one longer than the limit, and after a line break.
        const before = blockStarts.filter((b) => b < end).at(-1) ?? 0;
        const after = blockStarts.find((b) => b > end) ?? text.length;
        assert.ok(after - before > sizes.block, `cut at ${end} inside a block of ${after - before}`);
        assert.match(text[end - 1], /[\n\r]/);
      }
    });
  }
  const single = 'a'.repeat(5000);
  assert.deepEqual(pieceStarts(single, [0], 0, { first: 50, piece: 100, block: 1000 }), [0]);
});

test('the first piece found from a prefix ends where a block of the whole text begins', () => {
  const hostile = [
    '```inline``` code\n# x\n```\ncode\n# comment\n```\n',
    'line\n'.repeat(50) + '| a | b |\n|---|---|\n| c | d |\n',
    '- a\n\n  b\n'.repeat(20) + 'after\n',
    '> quote\n'.repeat(30) + 'lazy\n# h\n',
    '[d]: /u\n"title"\n'.repeat(20) + 'para\n',
    'text\n'.repeat(30) + '===\n',
  ];
  for (const text of [...hostile, ...documents]) {
    const { blockStarts } = documentStructure(text);
    for (let size = 20; size < Math.min(text.length, 30000); size = Math.ceil(size * 1.07) + 3) {
      const first = firstPiece(text, size);
      if (first) assert.ok(blockStarts.includes(first.end), `size ${size}: ${JSON.stringify(text.slice(first.end - 20, first.end + 20))}`);
    }
  }
});
