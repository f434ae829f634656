// The editing area driven as a user drives it: focus by a click, the caret and the selection
// moved by key presses, so that the page learns of them only through the editor's own events.

/** The editing area's text, selection (UTF-16 code units) and focus. */
export function editorState(page) {
  return page.evaluate(() => {
    const editor = window.__penvale.editor;
    return { value: editor.value, start: editor.selectionStart, end: editor.selectionEnd, focused: editor.hasFocus };
  });
}

/** Gives the editing area the focus with a click on its first line on screen, unless it has it. */
export async function focusEditor(page) {
  if (await page.evaluate(() => window.__penvale.editor.hasFocus)) return;
  await page.locator('#editor .cm-line').first().click();
}

// Arrow presses that cross `text`: one per character the user sees, so an astral character
// (two code units) or a line break is one press.
const presses = (text) => [...new Intl.Segmenter().segment(text)].length;

/**
 * Puts the caret at `start` and selects on to `end` with the keys: Ctrl+Home, then the arrows,
 * with Shift for the selected part. Offsets are in UTF-16 code units, as the page counts them.
 */
export async function selectWithKeys(page, start, end = start) {
  await focusEditor(page);
  const { value } = await editorState(page);
  await page.keyboard.press('Control+Home');
  for (let i = presses(value.slice(0, start)); i > 0; i--) await page.keyboard.press('ArrowRight');
  for (let i = presses(value.slice(start, end)); i > 0; i--) await page.keyboard.press('Shift+ArrowRight');
  await caughtUp(page, start, end);
}

/**
 * The browser moves the caret for the arrow keys itself, and the editor reads the new place
 * from the selectionchange event that follows: waits a while for it to hold `start`..`end`.
 * A selection that never gets there is left for the test's own assertion to show.
 */
async function caughtUp(page, start, end) {
  const deadline = Date.now() + 2000;
  while (Date.now() < deadline) {
    const state = await editorState(page);
    if (state.start === start && state.end === end) return;
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
}
