// Up and Down move the caret one line on screen from where it is. The browser moves it over what
// is laid out, and the surface lays out a long line only around the screen: with the caret
// scrolled away from it, the browser's own move lands thousands of characters away.
import type { EditorView, KeyBinding } from '@codemirror/view';
import { measureNow, type CodeMirror } from './codemirror';

/** The key bindings of Up and Down, with Shift extending the selection. */
export function lineMoves(cm: CodeMirror): KeyBinding[] {
  const move = (down: boolean, extend: boolean) => (view: EditorView) => moveLine(cm, view, down, extend);
  return [
    { key: 'ArrowDown', run: move(true, false), shift: move(true, true) },
    { key: 'ArrowUp', run: move(false, false), shift: move(false, true) },
  ];
}

function moveLine(cm: CodeMirror, view: EditorView, down: boolean, extend: boolean): boolean {
  const { main } = view.state.selection;
  // Off screen, the line next to the caret may not be laid out, and a move into what is not
  // laid out lands on an estimate: the caret is shown first.
  const caret = view.coordsAtPos(main.head, main.assoc || -1);
  const screen = view.scrollDOM.getBoundingClientRect();
  if (!caret || caret.top < screen.top || caret.bottom > screen.bottom) {
    view.dispatch({ effects: cm.EditorView.scrollIntoView(main.head, { y: 'center' }) });
    measureNow(view);
  }
  const moved = view.moveVertically(main, down);
  const range = extend ? cm.EditorSelection.range(main.anchor, moved.head, moved.goalColumn) : moved;
  view.dispatch({ selection: cm.EditorSelection.create([range]), scrollIntoView: true, userEvent: 'select' });
  // Scrolled now rather than in the next frame: a key repeated before it would find the caret
  // off screen and bring it to the middle.
  measureNow(view);
  return true;
}
