import { test } from 'node:test';
import assert from 'node:assert/strict';
import { TabStore } from '../../src/tab-store.ts';

// What the store hands its host operations for a tab whose text the editor joined from parts:
// the parts go with the text while they are that text's, and the text alone once it is not.
test('drafts and saves carry a text with its parts only while the parts are its own', async () => {
  const sent = [];
  const store = new TabStore({
    save: async (args) => (sent.push(['save', args]), { id: args.id, path: '/a.md', text: '', encoding: 'UTF-8', revision: 'r2' }),
    recovery: async (drafts) => sent.push(['recovery', drafts]),
    close: async () => null,
  });
  const tab = store.addDocument({ id: 'file-1', path: '/a.md', text: 'base text', encoding: 'UTF-8', revision: 'r1' });
  const parts = ['base', ' typed', ' text'];
  const joined = { text: parts.join(''), parts };
  store.update(tab, joined.text, joined);

  await store.persistRecovery();
  const [[, [draft]]] = sent;
  assert.equal(draft.text, joined, 'the text with its parts');
  assert.equal(draft.saved_text, 'base text');

  assert.equal(await store.save(tab), true);
  assert.equal(sent[1][1].text, joined);
  assert.equal(tab.savedText, joined.text);

  // Typed on without parts: the text goes alone; the saved text keeps its parts.
  store.update(tab, joined.text + '!');
  await store.persistRecovery();
  const draftAfter = sent.at(-1)[1][0];
  assert.equal(draftAfter.text, joined.text + '!');
  assert.equal(draftAfter.saved_text, joined);
  // Parts of another text of the same length are never sent for this one.
  store.update(tab, 'x'.repeat(joined.text.length + 1), { text: 'y'.repeat(joined.text.length + 1), parts: [] });
  await store.persistRecovery();
  assert.equal(sent.at(-1)[1][0].text, 'x'.repeat(joined.text.length + 1));
  for (const timer of store.tabs.map((each) => each.timer)) if (timer) clearTimeout(timer);
});

test("a save gives the file its own line breaks, also of a text with parts", async () => {
  const saves = [];
  const store = new TabStore({
    save: async (args) => (saves.push(args.text), { id: args.id, path: '/a.md', text: '', encoding: 'UTF-8', revision: 'r2' }),
    recovery: async () => null,
    close: async () => null,
  });
  const cases = [
    ['line feeds', 'a\nb', ['a\n', 'x', 'b'], null],
    ['carriage returns and line feeds', 'a\r\nb\r\n', ['a\n', 'x', 'b\n'], 'a\r\nxb\r\n'],
    ['a carriage return in a part', 'a\nb', ['a\r\n', 'x', 'b'], 'a\nxb'],
  ];
  for (const [name, disk, parts, expected] of cases) {
    const tab = store.addDocument({ id: name, path: `/${name}.md`, text: disk, encoding: 'UTF-8', revision: 'r1' });
    const joined = { text: parts.join(''), parts };
    store.update(tab, joined.text, joined);
    assert.equal(await store.save(tab), true, name);
    assert.deepEqual(saves.at(-1), expected ?? joined, name);
  }
});
