import { test } from 'node:test';
import assert from 'node:assert/strict';
import { plainPieceStarts } from '../../src/preview/plain-pieces.ts';

test('a plain text is cut after the first line break past the piece size; only a long line is cut inside', () => {
  const cases = [
    // text, piece, block, the pieces
    ['', 4, 10, ['']],
    ['abc\n', 4, 10, ['abc\n']],
    ['ab\ncd\nef\n', 4, 10, ['ab\ncd\n', 'ef\n']],
    ['abcd\nef', 4, 10, ['abcd\n', 'ef']],
    ['\n\n\n\n\n\n', 2, 10, ['\n\n', '\n\n', '\n\n']],
    ['a\n' + 'x'.repeat(25) + '\nb', 4, 10, ['a\n' + 'x'.repeat(8), 'x'.repeat(10), 'x'.repeat(7) + '\n', 'b']],
    // A cut at a block's end never parts the halves of a character outside the basic plane.
    ['xxxxxxxxx😀😀', 4, 10, ['xxxxxxxxx', '😀😀']],
  ];
  for (const [text, piece, block, expected] of cases) {
    const starts = plainPieceStarts(text, piece, block);
    const pieces = starts.map((start, i) => text.slice(start, starts[i + 1] ?? text.length));
    assert.deepEqual(pieces, expected, JSON.stringify(text));
  }
});
