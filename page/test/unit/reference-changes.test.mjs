import { test } from 'node:test';
import assert from 'node:assert/strict';
import { changedText, mappedOffset, occurrences } from '../../src/images/reference-changes.ts';

test('every occurrence of a reference is replaced as a range of its own', () => {
  const text = 'R and R, RR';
  const changes = occurrences(text, 'R', 'Long');
  assert.deepEqual(changes.map(({ from, to }) => [from, to]), [[0, 1], [6, 7], [9, 10], [10, 11]]);
  assert.equal(changedText(text, changes), 'Long and Long, LongLong');
  assert.deepEqual(occurrences(text, 'gone', 'x'), []);
  assert.deepEqual(occurrences(text, '', 'x'), []);
});

test('an offset moves with the text around it; inside a replaced range it goes to its start', () => {
  // "ab[cd]ef[cd]g": both "cd" become "XYZ", one longer each.
  const changes = occurrences('abcdefcdg', 'cd', 'XYZ');
  const cases = [
    [0, 0],
    [2, 2], // before the first range
    [3, 2], // inside it
    [4, 5], // after it
    [6, 7], // before the second
    [7, 7],
    [8, 10], // after the second
    [9, 11], // the end
  ];
  for (const [offset, mapped] of cases) assert.equal(mappedOffset(offset, changes), mapped, `offset ${offset}`);
  // a shorter replacement moves what follows back
  assert.equal(mappedOffset(9, occurrences('abcdefcdg', 'cd', '')), 5);
});
