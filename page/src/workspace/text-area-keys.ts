// The keys of a text area that the surface's own handling would get wrong: it lays out only
// the lines near the screen, so the browser alone would stop at the last line laid out.
import type { EditorView, KeyBinding } from '@codemirror/view';
import { measureNow } from './codemirror';
import { cm } from './codemirror-code';

export const textAreaKeys: KeyBinding[] = [
  // At the end of a line the browser's own line break would be read back as two.
  { key: 'Enter', run: insertLineBreak, shift: insertLineBreak },
  { key: 'Mod-a', run: (view) => selectAll(view) },
  { key: 'Mod-Home', run: (view) => moveTo(view, 0, false), shift: (view) => moveTo(view, 0, true) },
  {
    key: 'Mod-End',
    run: (view) => moveTo(view, view.state.doc.length, false),
    shift: (view) => moveTo(view, view.state.doc.length, true),
  },
  { key: 'PageDown', run: (view) => movePage(view, true, false), shift: (view) => movePage(view, true, true) },
  { key: 'PageUp', run: (view) => movePage(view, false, false), shift: (view) => movePage(view, false, true) },
];

export function selectAll(view: EditorView): boolean {
  view.dispatch({ selection: cm().EditorSelection.single(0, view.state.doc.length), userEvent: 'select' });
  return true;
}

// To the start or the end of the text, shown with the padding around it as a text area does.
function moveTo(view: EditorView, head: number, extend: boolean): boolean {
  const anchor = extend ? view.state.selection.main.anchor : head;
  const padding = parseFloat(getComputedStyle(view.contentDOM).paddingTop) || 0;
  view.dispatch({
    selection: cm().EditorSelection.single(anchor, head),
    effects: cm().EditorView.scrollIntoView(head, { yMargin: padding }),
    userEvent: 'select',
  });
  // The caret sits below its line's top by the line spacing, which the padding does not count.
  if (head === 0) {
    measureNow(view);
    view.scrollDOM.scrollTop = 0;
  }
  return true;
}

function insertLineBreak(view: EditorView): boolean {
  view.dispatch(view.state.replaceSelection('\n'), { scrollIntoView: true, userEvent: 'input' });
  return true;
}

// A page moves the caret by the height of the screen less a line, and the view with it, so that
// the caret stays where it was on the screen.
function movePage(view: EditorView, down: boolean, extend: boolean): boolean {
  const { main } = view.state.selection;
  const screen = view.scrollDOM.getBoundingClientRect();
  const line = view.defaultLineHeight;
  const moved = view.moveVertically(main, down, Math.max(line, screen.height - line));
  const caret = view.coordsAtPos(main.head);
  const onScreen = caret && caret.top >= screen.top && caret.bottom <= screen.bottom;
  const fromTop = onScreen ? caret.top - screen.top : screen.height / 2;
  view.dispatch({
    selection: cm().EditorSelection.single(extend ? main.anchor : moved.head, moved.head),
    effects: cm().EditorView.scrollIntoView(moved.head, { y: 'start', yMargin: fromTop }),
    userEvent: 'select',
  });
  return true;
}
