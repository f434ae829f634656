import { test } from 'node:test';
import assert from 'node:assert/strict';
import { TabStore } from '../../src/tab-store.ts';
import { isDirty, takeFileText } from '../../src/tab.ts';

// The tab with the names of the fields looked up in it since the last `clear`.
function watched(tab) {
  const read = new Set();
  const proxy = new Proxy(tab, { get: (target, key) => (read.add(key), target[key]) });
  return { proxy, read };
}

function storeWithSaves() {
  const answers = [];
  const store = new TabStore({
    save: (args) => new Promise((resolve) => answers.push(() => resolve({ id: args.id, path: '/a.md', text: '', encoding: 'UTF-8', revision: 'r2' }))),
    recovery: async () => null,
    close: async () => null,
  });
  const tab = store.addDocument({ id: 'file-1', path: '/a.md', text: 'base', encoding: 'UTF-8', revision: 'r1' });
  const answer = async () => {
    while (answers.length === 0) await new Promise((resolve) => setTimeout(resolve, 0));
    answers.shift()();
  };
  const done = () => clearTimeout(tab.timer);
  return { store, tab, answer, done };
}

test('a tab saved or read again is clean without its texts being read', async () => {
  const { store, tab, answer, done } = storeWithSaves();
  const { proxy, read } = watched(tab);
  assert.equal(isDirty(proxy), false, 'as opened');
  assert.ok(!read.has('text') && !read.has('savedText'), 'opened: read nothing');

  store.update(tab, 'base and more');
  const saving = store.save(tab);
  await answer();
  assert.equal(await saving, true);
  read.clear();
  assert.equal(isDirty(proxy), false, 'saved');
  assert.ok(!read.has('text') && !read.has('savedText'), 'saved: read nothing');

  store.update(tab, 'typed on');
  takeFileText(tab, { id: 'file-1', path: '/a.md', text: 'from disk\r\n', encoding: 'UTF-8', revision: 'r3' });
  read.clear();
  assert.equal(isDirty(proxy), false, 'read again');
  assert.ok(!read.has('text') && !read.has('savedText'), 'read again: read nothing');
  assert.equal(tab.savedText, 'from disk\n');
  done();
});

test('a tab is dirty exactly when its text differs from the saved one', async () => {
  const cases = [
    ['an edit', (store, tab) => store.update(tab, 'base!'), true],
    ['an edit typed back to the saved text', (store, tab) => (store.update(tab, 'base!'), store.update(tab, 'bas' + 'e')), false],
    ['the same text set again', (store, tab) => store.update(tab, tab.text), false],
  ];
  for (const [name, change, dirty] of cases) {
    const { store, tab, done } = storeWithSaves();
    change(store, tab);
    assert.equal(isDirty(tab), dirty, name);
    done();
  }
});

test('keys typed while a save is under way keep the tab dirty once it is saved', async () => {
  const { store, tab, answer, done } = storeWithSaves();
  store.update(tab, 'first');
  const saving = store.save(tab);
  store.update(tab, 'first and more');
  await answer();
  assert.equal(await saving, true);
  assert.equal(tab.savedText, 'first');
  assert.equal(isDirty(tab), true);
  // A text read again from disk while the save was under way: the save's answer must not make it clean.
  const second = store.save(tab);
  takeFileText(tab, { id: 'file-1', path: '/a.md', text: 'changed elsewhere', encoding: 'UTF-8', revision: 'r9' });
  await answer();
  assert.equal(await second, true);
  assert.equal(tab.savedText, 'first and more');
  assert.equal(isDirty(tab), true);
  done();
});

test('a restored draft is dirty while its texts differ', () => {
  const store = new TabStore({ save: async () => null, recovery: async () => null, close: async () => null });
  assert.equal(isDirty(store.make({ path: '/a.md', text: 'mine', savedText: 'disk' })), true);
  assert.equal(isDirty(store.make({ path: '/b.md', text: 'same', savedText: 'sa' + 'me' })), false);
});
