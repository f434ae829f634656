import { test } from 'node:test';
import assert from 'node:assert/strict';
import { FoldedTexts, findMatches, foldCase, sameText } from '../../src/editor/find.ts';

const ranges = (text, search, matchCase) =>
  findMatches(text, search, matchCase).map(({ start, end }) => [start, end]);

test('matches never overlap and follow each other from the start', () => {
  const cases = [
    ['aaaa', 'aa', true, [[0, 2], [2, 4]]],
    ['aaaaa', 'aa', true, [[0, 2], [2, 4]]],
    ['abcabc', 'abc', false, [[0, 3], [3, 6]]],
    ['abc', '', false, []],
    ['', 'a', false, []],
    ['一二一二', '一二', true, [[0, 2], [2, 4]]],
    ['😀a😀', '😀', false, [[0, 2], [3, 5]]],
  ];
  for (const [text, search, matchCase, expected] of cases) {
    assert.deepEqual(ranges(text, search, matchCase), expected, `${search} in ${text}`);
  }
});

test('letter case counts only when asked', () => {
  const text = 'word Word WORD wOrD';
  assert.deepEqual(ranges(text, 'word', false), [[0, 4], [5, 9], [10, 14], [15, 19]]);
  assert.deepEqual(ranges(text, 'WORD', false).length, 4);
  assert.deepEqual(ranges(text, 'word', true), [[0, 4]]);
  assert.deepEqual(ranges(text, 'Word', true), [[5, 9]]);
});

test('ranges stay on the text when lowering changes a character\'s length', () => {
  // "İ" (U+0130) lowers to "i" and a combining dot: two code units for one.
  const text = 'İstanbul istanbul İİ x';
  assert.deepEqual(ranges(text, 'istanbul', false), [[9, 17]]);
  assert.deepEqual(ranges(text, 'x', false), [[21, 22]]);
  // The lowered form of "İ" matches the whole character, never a part of it.
  assert.deepEqual(ranges(text, 'i̇', false), [[0, 1], [18, 19], [19, 20]]);
  assert.deepEqual(ranges('İ', 'i', false), []);
  assert.deepEqual(ranges('İ', 'İ', false), [[0, 1]]);
  for (const [start, end] of ranges(text, 'İstanbul', false)) {
    assert.equal(foldCase(text.slice(start, end)).text, foldCase('İstanbul').text);
  }
});

test('a capital sigma folds the same at the end of a word as inside it', () => {
  assert.deepEqual(ranges('ΟΔΟΣ οδος', 'οδοσ', false), [[0, 4]]);
  assert.deepEqual(ranges('ΟΔΟΣ', 'Σ', false), [[3, 4]]);
  assert.equal(sameText('ΟΔΟΣ', 'οδοσ', false), true);
});

test('sameText compares exactly or without letter case', () => {
  assert.equal(sameText('Abc', 'abc', false), true);
  assert.equal(sameText('Abc', 'abc', true), false);
  assert.equal(sameText('abc', 'abd', false), false);
});

test('a text searched again without letter case is lowered once, until it changes or is let go', () => {
  const folds = new FoldedTexts();
  const text = 'Ab ab AB '.repeat(1000);
  const first = folds.of(text);
  assert.equal(folds.of(text), first, 'the same copy for the same text');
  assert.deepEqual(findMatches(text, 'AB', false, folds), findMatches(text, 'ab', false));
  const other = text.slice(0, -1) + 'x';
  assert.notEqual(folds.of(other), first, 'another text of the same length');
  assert.equal(folds.of(other).text, foldCase(other).text);
  const again = folds.of(other);
  folds.forget();
  assert.notEqual(folds.of(other), again);
});
