import { test } from 'node:test';
import assert from 'node:assert/strict';
import { changedRange } from '../../src/workspace/changed-range.ts';

const apply = (old, { from, to, insert }) => old.slice(0, from) + insert + old.slice(to);
const long = 'a'.repeat(70_000);
const at = (text, index, character) => text.slice(0, index) + character + text.slice(index + 1);

test('the changed range gives the new text and keeps the longest common start and end', () => {
  const cases = [
    ['equal', 'same', 'same', { from: 4, to: 4, insert: '' }],
    ['from empty', '', 'new', { from: 0, to: 0, insert: 'new' }],
    ['to empty', 'old', '', { from: 0, to: 3, insert: '' }],
    ['insert in the middle', 'ac', 'abc', { from: 1, to: 1, insert: 'b' }],
    ['delete at the end', 'abc', 'ab', { from: 2, to: 3, insert: '' }],
    ['replace', 'a-b', 'a+b', { from: 1, to: 2, insert: '+' }],
    // The common start is taken first, so the end never overlaps it.
    ['repeated letters', 'aaa', 'aaaa', { from: 3, to: 3, insert: 'a' }],
    ['one astral character for another', 'x😀y', 'x😁y', { from: 2, to: 3, insert: '\uDE01' }],
    ['past a whole chunk', long, at(long, 65_536, 'b'), { from: 65_536, to: 65_537, insert: 'b' }],
    ['last unit of a chunk', long, at(long, 65_535, 'b'), { from: 65_535, to: 65_536, insert: 'b' }],
    ['near the end of a long text', long, at(long, 69_999, 'b'), { from: 69_999, to: 70_000, insert: 'b' }],
    ['near the start of a long text', long, at(long, 3, 'b'), { from: 3, to: 4, insert: 'b' }],
    ['a long text grown in front', long, 'b' + long, { from: 0, to: 0, insert: 'b' }],
  ];
  for (const [name, old, text, expected] of cases) {
    const range = changedRange(old, text);
    assert.deepEqual(range, expected, name);
    assert.equal(apply(old, range), text, name);
  }
});
