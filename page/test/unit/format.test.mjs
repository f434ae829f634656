import { test } from 'node:test';
import assert from 'node:assert/strict';
import { formatEdit } from '../../src/editor/format.ts';

// Applies the edit and gives the new text with the caret after the insertion shown as "|".
function apply(kind, text, start, end = start) {
  const edit = formatEdit(kind, text, start, end);
  const result = text.slice(0, edit.start) + edit.insert + text.slice(edit.end);
  const caret = edit.start + edit.insert.length;
  return result.slice(0, caret) + '|' + result.slice(caret);
}

test('inline formats wrap the selection or a placeholder', () => {
  const cases = [
    ['bold', 'ab', 0, 0, '**加粗文字**|ab'],
    ['bold', 'ab cd', 3, 5, 'ab **cd**|'],
    ['italic', 'x', 1, 1, 'x*斜体文字*|'],
    ['italic', 'xy', 0, 1, '*x*|y'],
    ['link', '', 0, 0, '[链接文字](https://)|'],
    ['link', 'see here', 4, 8, 'see [here](https://)|'],
    ['code', 'a', 0, 1, '\n```\na\n```\n|'],
    ['code', '', 0, 0, '\n```\n\n```\n|'],
  ];
  for (const [kind, text, start, end, expected] of cases) {
    assert.equal(apply(kind, text, start, end), expected, `${kind} on ${JSON.stringify(text)}`);
  }
});

test('line formats prefix every line of the block', () => {
  const cases = [
    // the caret inside the second line: that line only
    ['heading', 'one\ntwo\nthree', 5, 5, 'one\n## two|\nthree'],
    // the caret at offset 0 of a text that begins with a line feed: an empty heading line
    ['heading', '\nabc', 0, 0, '## |\nabc'],
    ['heading', 'abc', 3, 3, '## abc|'],
    // two whole lines with the line feed that ends the second: a third line "- "
    ['list', 'a\nb\nc', 0, 4, '- a\n- b\n- |c'],
    ['quote', 'x\ny', 1, 3, '> x\n> y|'],
    // a line that already carries the prefix gets it again
    ['list', '- a', 1, 1, '- - a|'],
    // a selection starting mid-line takes the line from its start
    ['quote', 'hello world', 6, 11, '> hello world|'],
  ];
  for (const [kind, text, start, end, expected] of cases) {
    assert.equal(apply(kind, text, start, end), expected, `${kind} on ${JSON.stringify(text)}`);
  }
});
