// What a user does to the page in the real window, through WebDriver: clicks, typed keys
// (real key events, so the page's own input and shortcut handlers run) and screenshots.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { waitFor } from './harness.mjs';

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

// WebDriver's key codes. A modifier stays down until it comes again (WebKitWebDriver does not
// take NULL as the release of every key).
export const keys = {
  ctrl: '\uE009',
  shift: '\uE008',
  enter: '\uE007',
  backspace: '\uE003',
  delete: '\uE017',
  pageUp: '\uE00E',
  pageDown: '\uE00F',
  home: '\uE011',
  end: '\uE010',
  up: '\uE013',
  right: '\uE014',
  down: '\uE015',
};

// The element of the editing area that takes the focus and the keys.
export const EDITOR = '#editor .cm-content';

export async function element(session, selector) {
  const found = await session.request('POST', `/session/${session.id}/element`, {
    using: 'css selector',
    value: selector,
  });
  return found[ELEMENT];
}

export async function click(session, selector) {
  const id = await element(session, selector);
  await session.request('POST', `/session/${session.id}/element/${id}/click`, {});
}

export async function sendKeys(session, selector, text) {
  const id = await element(session, selector);
  // WebKitWebDriver refuses keys for an element that is not focused yet.
  await session.execute('arguments[0].focus()', [{ [ELEMENT]: id }]);
  await session.request('POST', `/session/${session.id}/element/${id}/value`, { text });
}

/** Types `text` (characters and key codes) where the editor's caret is. */
export function type(session, text) {
  return sendKeys(session, EDITOR, text);
}

/** Types `text` at the end of the editor's text. */
export function typeAtEnd(session, text) {
  return type(session, keys.ctrl + keys.end + keys.ctrl + text);
}

/** Ctrl+<letter> in the editor. */
export function shortcut(session, letter) {
  return type(session, keys.ctrl + letter + keys.ctrl);
}

/** Finds `text` as a user does (Ctrl+F, the text, Enter): until the editor, focused, selects it. */
export async function findThroughPanel(session, text) {
  await shortcut(session, 'f');
  await waitFor('the find field', () => session.execute("return document.activeElement === document.querySelector('#find-text')"));
  await sendKeys(session, '#find-text', text + keys.enter);
  await waitFor('the match selected in the editor', () =>
    session.execute('return document.activeElement === document.querySelector(arguments[0]) && getSelection().toString() === arguments[1]', [EDITOR, text]),
  );
}

/** Empties the editor as a user does: selects everything and deletes it. */
export function clearEditor(session) {
  return type(session, keys.ctrl + 'a' + keys.ctrl + keys.delete);
}

/** Switches the active tab to the editor (the mode button), and waits until it shows. */
export async function editMode(session) {
  // While a large document is still loading, its beginning shows in the read view with the
  // mode button disabled: only the whole text makes a tab.
  await waitFor('a tab', () => session.execute("return !document.querySelector('#toggle').disabled && (!document.querySelector('#editor').hidden || !document.querySelector('#preview').hidden)"), { timeout: 45000 });
  if (await session.execute("return document.querySelector('#editor').hidden")) await click(session, '#toggle');
  await waitFor('the editor', () => session.execute("return !document.querySelector('#editor').hidden"));
}

/**
 * The editor's text as it shows it. The editing area puts only the lines near the screen in the
 * page, so this serves short texts only: one element a line, the one holding the placeholder
 * of an empty text counting as empty.
 */
export function editorValue(session) {
  return session.execute(`return [...document.querySelectorAll('#editor .cm-line')]
    .map((line) => (line.querySelector('.cm-placeholder') ? '' : line.textContent))
    .join('\\n');`);
}

/** The text of the footer's status line. */
export function status(session) {
  return session.execute("return document.querySelector('#status').textContent");
}

/** Waits for the question dialog and gives its title. */
export function question(session) {
  return waitFor('the question', () =>
    session.execute("const d = document.querySelector('#confirm'); return d.open && document.querySelector('#confirm-title').textContent"),
  );
}

/**
 * Answers the open question with one of its buttons: 'save', 'discard' or 'cancel'. An answer
 * that ends the program may end it before WebDriver replies: the caller checks the end instead.
 */
export async function answer(session, choice, { ends = false } = {}) {
  const clicked = click(session, `#confirm button[data-choice="${choice}"]`);
  if (ends) return clicked.catch(() => {});
  await clicked;
  await waitFor('the question to close', async () => !(await session.execute("return document.querySelector('#confirm').open")));
}

/** The screen as the user sees it, as PNG bytes; kept under PENVALE_E2E_SCREENSHOTS when set. */
export async function screenshot(session, name) {
  // Two frames, so that what changed last (an image just decoded) is painted.
  await session.request('POST', `/session/${session.id}/execute/async`, {
    script: 'const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));',
    args: [],
  });
  // From the X server: WebDriver's own screenshot waits forever when WebKit renders without
  // DMA-BUF, as it does on machines without a GPU.
  const dir = mkdtempSync('/tmp/penvale-e2e-shot-');
  try {
    const grabbed = spawnSync(process.env.PENVALE_GRAB_SCREEN, [`${dir}/screen.png`], { timeout: 15000 });
    assert.equal(grabbed.status, 0, `grab_screen: ${grabbed.stderr}`);
    const png = readFileSync(`${dir}/screen.png`);
    if (process.env.PENVALE_E2E_SCREENSHOTS) writeFileSync(`${process.env.PENVALE_E2E_SCREENSHOTS}/${name}.png`, png);
    return png;
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}
