import { test } from 'node:test';
import assert from 'node:assert/strict';
import { parsePreferences, zoomLabel } from '../../src/preferences.ts';

test('stored preferences are laid over the defaults and the font size is clamped', () => {
  const cases = [
    [null, { theme: 'light', fontSize: 16 }],
    ['not json', { theme: 'light', fontSize: 16 }],
    ['[1,2]', { theme: 'light', fontSize: 16 }],
    ['"text"', { theme: 'light', fontSize: 16 }],
    ['{"fontSize":40}', { theme: 'light', fontSize: 28 }],
    ['{"fontSize":5}', { theme: 'light', fontSize: 12 }],
    ['{"fontSize":0}', { theme: 'light', fontSize: 16 }],
    ['{"fontSize":"big"}', { theme: 'light', fontSize: 16 }],
    ['{"fontSize":"18"}', { theme: 'light', fontSize: 18 }],
    ['{"fontSize":13.5}', { theme: 'light', fontSize: 13.5 }],
    ['{"fontSize":null}', { theme: 'light', fontSize: 16 }],
    ['{"theme":"sepia"}', { theme: 'sepia', fontSize: 16 }],
    ['{"theme":"dark","fontSize":20,"extra":[1]}', { theme: 'dark', fontSize: 20, extra: [1] }],
  ];
  for (const [stored, expected] of cases) assert.deepEqual(parsePreferences(stored), expected, String(stored));
});

test('the zoom label rounds a half up', () => {
  const cases = [
    [12, '75%'],
    [13.5, '84%'],
    [14, '88%'],
    [16, '100%'],
    [18, '113%'],
    [28, '175%'],
  ];
  for (const [size, label] of cases) assert.equal(zoomLabel(size), label, String(size));
});
