import { test } from 'node:test';
import assert from 'node:assert/strict';
import { detectLineEnding, hostTextLength, toEditorText, toHostText } from '../../src/line-endings.ts';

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

test('hostTextLength is the length of the text as it will be saved', () => {
  const cases = [
    ['', '\r\n', 0],
    ['no break', '\r\n', 8],
    ['a\nb\n', '\n', 4],
    ['a\nb\n', '\r\n', 6],
    ['a\nb\n', '\r', 4],
    ['\n\n\n', '\r\n', 6],
    // stray carriage returns become the document's own line breaks when saved
    ['a\r\nb\rc', '\r\n', 7],
    ['a\r\nb', '\n', 3],
  ];
  for (const [text, ending, length] of cases) {
    assert.equal(hostTextLength(text, ending), length, JSON.stringify([text, ending]));
    assert.equal(toHostText(text, ending).length, length);
    if (!text.includes('\r')) {
      const breaks = text.split('\n').length - 1;
      assert.equal(hostTextLength(text, ending, breaks), length, `${JSON.stringify([text, ending])} with its breaks`);
    }
  }
});
