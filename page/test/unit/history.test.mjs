import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { pushHistory, stepHistory } from '../../src/editor/history.ts';

const newTab = (text = '') => ({ text });
const texts = (list) => (list ?? []).map((entry) => entry.text);

describe('undo history', () => {
  test('edits within 700 ms form one step; a longer pause starts a new one', () => {
    const tab = newTab();
    pushHistory(tab, '', 0, 0, false, 1000);
    pushHistory(tab, 'a', 1, 1, false, 1500);
    pushHistory(tab, 'ab', 2, 2, false, 2100);
    assert.deepEqual(texts(tab.undo), ['']);
    pushHistory(tab, 'abc', 3, 3, false, 2801);
    assert.deepEqual(texts(tab.undo), ['', 'abc']);
    // exactly 700 ms still joins
    pushHistory(tab, 'abcd', 4, 4, false, 3501);
    assert.deepEqual(texts(tab.undo), ['', 'abc']);
  });

  test('a forced edit is a step of its own and typing right after it joins that step', () => {
    const tab = newTab();
    pushHistory(tab, 'x', 0, 0, false, 1000);
    pushHistory(tab, 'xy', 1, 1, true, 1100);
    pushHistory(tab, 'xy**b**', 7, 7, false, 1200);
    assert.deepEqual(texts(tab.undo), ['x', 'xy']);
  });

  test('every recorded edit empties the redo list, also one that joins the step', () => {
    const tab = newTab('b');
    pushHistory(tab, 'a', 0, 0, false, 1000);
    stepHistory(tab, false, { text: 'b', start: 1, end: 1 });
    assert.deepEqual(texts(tab.redo), ['b']);
    tab.lastEdit = 1000; // as if the undo had not ended the step
    pushHistory(tab, 'a', 0, 0, false, 1100);
    assert.deepEqual(texts(tab.redo), []);
    assert.deepEqual(texts(tab.undo), []);
  });

  test('undo and redo move states between the lists and end the step', () => {
    const tab = newTab();
    pushHistory(tab, 'one', 0, 3, true, 1000);
    pushHistory(tab, 'two', 1, 2, true, 1100);
    const undone = stepHistory(tab, false, { text: 'three', start: 5, end: 5 });
    assert.deepEqual(undone, { text: 'two', start: 1, end: 2 });
    assert.equal(tab.lastEdit, 0);
    assert.deepEqual(texts(tab.undo), ['one']);
    assert.deepEqual(texts(tab.redo), ['three']);
    const redone = stepHistory(tab, true, { text: 'two', start: 1, end: 1 });
    assert.deepEqual(redone, { text: 'three', start: 5, end: 5 });
    assert.deepEqual(texts(tab.undo), ['one', 'two']);
    assert.equal(stepHistory(newTab(), false, { text: '', start: 0, end: 0 }), null);
    assert.equal(stepHistory(tab, true, { text: '', start: 0, end: 0 }), null);
  });

  test('at most 100 entries, the oldest dropped first', () => {
    const tab = newTab();
    for (let i = 0; i < 130; i++) pushHistory(tab, `t${i}`, 0, 0, true, 1000 + i);
    assert.equal(tab.undo.length, 100);
    assert.equal(tab.undo[0].text, 't30');
    assert.equal(tab.undo[99].text, 't129');
  });

  test('the texts together stay within 16,000,000 characters; a single entry stays whatever its size', () => {
    const tab = newTab();
    const huge = 'x'.repeat(20_000_000);
    pushHistory(tab, huge, 0, 0, true, 1000);
    assert.equal(tab.undo.length, 1);
    pushHistory(tab, 'small', 0, 0, true, 1100);
    assert.deepEqual(texts(tab.undo), ['small']);

    const even = newTab();
    const eight = 'y'.repeat(8_000_000);
    pushHistory(even, eight, 0, 0, true, 1000);
    pushHistory(even, eight, 0, 0, true, 1100);
    assert.equal(even.undo.length, 2, 'exactly 16,000,000 is kept');
    pushHistory(even, 'z', 0, 0, true, 1200);
    assert.deepEqual(even.undo.map((e) => e.text.length), [8_000_000, 1]);
  });
});
