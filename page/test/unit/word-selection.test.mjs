import { test } from 'node:test';
import assert from 'node:assert/strict';
import { EditorState } from '@codemirror/state';
import { wordAt } from '../../src/workspace/word-selection.ts';

test('the word under a double click: words of Chinese and English, the side of the click, runs between words', () => {
  const line = '0000001 这里写下一些中文文字 and some English words';
  const doc = `first\n${line}\n\nlast`;
  const state = EditorState.create({ doc });
  const base = doc.indexOf(line);
  const word = (pos, side) => {
    const { from, to } = wordAt(state, pos, side);
    return doc.slice(from, to);
  };
  const cases = [
    // position in the line, the side of it clicked, the word
    [line.indexOf('中'), 1, '中文'],
    [line.indexOf('中') + 1, -1, '中文'],
    [line.indexOf('文字'), -1, '中文'],
    [line.indexOf('文字'), 1, '文字'],
    [line.indexOf('写'), 1, '写下'],
    [line.indexOf('English') + 3, 1, 'English'],
    [line.indexOf(' and'), 1, ' '],
    [0, 1, '0000001'],
    [line.length, -1, 'words'],
  ];
  assert.deepEqual(
    cases.map(([pos, side]) => [pos, side, word(base + pos, side)]),
    cases,
  );
  // An empty line holds no word; the last line's end takes its last word.
  assert.deepEqual(wordAt(state, doc.indexOf('\n\n') + 1, 1), { from: doc.indexOf('\n\n') + 1, to: doc.indexOf('\n\n') + 1 });
  assert.equal(word(doc.length, 1), 'last');
});

test('in a line of a megabyte, only the stretch around the click is looked at', () => {
  const doc = 'word '.repeat(200_000) + 'tail';
  const state = EditorState.create({ doc });
  assert.deepEqual(wordAt(state, 500_002, 1), { from: 500_000, to: 500_004 });
  assert.deepEqual(wordAt(state, doc.length, -1), { from: doc.length - 4, to: doc.length });
});
