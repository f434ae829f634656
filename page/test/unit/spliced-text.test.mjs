import { test } from 'node:test';
import assert from 'node:assert/strict';
import { SplicedText } from '../../src/workspace/spliced-text.ts';

const splice = (text, from, to, insert) => text.slice(0, from) + insert + text.slice(to);

test('changes give the text a plain splice gives, near and far apart', () => {
  const long = 'abcdefghij'.repeat(20_000);
  const cases = [
    ['typing in one place', long, [[1000, 1000, 'x'], [1001, 1001, 'y'], [1002, 1002, 'z']]],
    ['backspace before the stretch', long, [[500, 500, 'ab'], [499, 500, ''], [498, 499, '']]],
    ['delete after the stretch', long, [[500, 500, 'a'], [501, 503, ''], [501, 510, '']]],
    ['a change across the stretch', long, [[100, 100, 'q'], [90, 120, 'r']]],
    ['far apart: the text is based again', long, [[10, 10, 'a'], [150_000, 150_010, 'b'], [11, 11, 'c']]],
    ['widened past the limit in steps', long, [[0, 0, 'a'], [40_000, 40_000, 'b'], [80_000, 80_000, 'c']]],
    ['at both ends', 'short', [[0, 0, '['], [6, 6, ']'], [0, 7, '']]],
    ['into an empty text', '', [[0, 0, 'line\n'], [5, 5, 'next']]],
    ['the half of an astral character', 'a😀b', [[2, 2, 'x'], [1, 2, '']]],
    ['typing into a long insertion', long, [[500, 500, 'y'.repeat(70_000)], [30_000, 30_000, 'z'], [30_000, 30_001, '']]],
  ];
  for (const [name, start, changes] of cases) {
    const text = new SplicedText(start);
    let expected = start;
    for (const [from, to, insert] of changes) {
      text.replace(from, to, insert);
      expected = splice(expected, from, to, insert);
      assert.equal(text.value, expected, `${name}: after ${from}..${to}`);
      const { text: joined, parts } = text.parts;
      assert.ok(joined === text.value && parts.join('') === expected && parts.length <= 3, `${name}: its parts`);
    }
  }
});

test('a long run of random changes stays equal to plain splices', () => {
  let seed = 7;
  const random = (n) => ((seed = (seed * 1103515245 + 12345) % 2 ** 31) % n);
  let expected = 'line of text\n'.repeat(10_000);
  const text = new SplicedText(expected);
  for (let step = 0; step < 3000; step++) {
    // Mostly near the last change, as typing is; now and then anywhere.
    const around = step % 50 === 0 ? random(expected.length + 1) : Math.min(expected.length, 60_000 + random(200));
    const to = Math.min(expected.length, around + random(4));
    const insert = ['', 'a', '中', '\n', '😀', 'p'.repeat(70_000)][step % 500 === 0 ? 5 : random(5)];
    text.replace(around, to, insert);
    expected = splice(expected, around, to, insert);
  }
  assert.equal(text.value, expected);
});
