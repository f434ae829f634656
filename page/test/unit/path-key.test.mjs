import { test } from 'node:test';
import assert from 'node:assert/strict';
import { fileName, pathKey } from '../../src/path-key.ts';

test('pathKey folds Windows-form paths and keeps POSIX paths exact', () => {
  const cases = [
    [undefined, ''],
    ['', ''],
    ['\\\\?\\C:\\Notes\\A.md', 'c:\\notes\\a.md'],
    ['C:/Notes/A.md', 'c:\\notes\\a.md'],
    ['c:\\notes\\a.md', 'c:\\notes\\a.md'],
    ['\\\\server\\Share\\B.md', '\\\\server\\share\\b.md'],
    // only one extended-length prefix is removed
    ['\\\\?\\\\\\?\\C:\\x.md', '\\\\?\\c:\\x.md'],
    ['/home/ann/Notes/A.md', '/home/ann/Notes/A.md'],
    ['/home/ann/a\\b.md', '/home/ann/a\\b.md'],
  ];
  for (const [path, key] of cases) assert.equal(pathKey(path), key, String(path));
});

test('the same file under differently written Windows paths has one key', () => {
  assert.equal(pathKey('\\\\?\\D:\\Docs\\Plan.MD'), pathKey('d:/docs/plan.md'));
  assert.notEqual(pathKey('/home/ann/Plan.md'), pathKey('/home/ann/plan.md'));
});

test('fileName takes the text after the last separator of the path form', () => {
  const cases = [
    ['/home/ann/notes.md', 'notes.md'],
    ['/home/ann/a\\b.md', 'a\\b.md'],
    ['/home/ann/', ''],
    ['\\\\?\\C:\\Notes\\A.md', 'A.md'],
    ['C:/Notes/A.md', 'A.md'],
    ['C:\\Notes\\', ''],
    ['', ''],
  ];
  for (const [path, name] of cases) assert.equal(fileName(path), name, path);
});
