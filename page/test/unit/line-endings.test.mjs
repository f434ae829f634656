import { test } from 'node:test';
import assert from 'node:assert/strict';
import { detectLineEnding, toEditorText, toHostText } from '../../src/line-endings.ts';

test('detectLineEnding names the line break a text mostly uses', () => {
  const cases = [
    ['', '\n'],
    ['one line', '\n'],
    ['a\nb\n', '\n'],
    ['a\r\nb\r\n', '\r\n'],
    ['a\rb\r', '\r'],
    ['a\r\nb\r\nc\n', '\r\n'],
    ['a\nb\nc\r\n', '\n'],
    ['a\r\nb\n', '\n'],
  ];
  for (const [text, ending] of cases) assert.equal(detectLineEnding(text), ending, JSON.stringify(text));
});

test('toEditorText gives line feeds only, as a text area reports them', () => {
  assert.equal(toEditorText('a\r\nb\rc\nd'), 'a\nb\nc\nd');
  assert.equal(toEditorText('plain'), 'plain');
});

test('a document edited in line-feed form goes back with its own line breaks', () => {
  const disk = '# Title\r\n\r\nfirst line\r\nsecond line\r\n';
  const edited = toEditorText(disk).replace('first', 'First');
  assert.equal(toHostText(edited, detectLineEnding(disk)), disk.replace('first', 'First'));
  assert.equal(toHostText('a\nb', '\r'), 'a\rb');
  assert.equal(toHostText('a\nb', '\n'), 'a\nb');
  // a stray carriage return in the editor text never doubles a line break
  assert.equal(toHostText('a\r\nb', '\r\n'), 'a\r\nb');
});
