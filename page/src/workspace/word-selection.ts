// A double click selects a word as the engine breaks words, as it does for a text area and for
// Ctrl+Shift+Right. The surface's own takes a run of letters, which in Chinese without spaces
// is the whole clause up to the next punctuation.
import type { EditorState, Extension } from '@codemirror/state';
import type { EditorView } from '@codemirror/view';
import type { CodeMirror } from './codemirror';

// Characters of the line looked at on either side of the click: a word is never longer, and a
// line of a megabyte is not broken into words whole.
const REACH = 200;

let segmenter: Intl.Segmenter | null = null;

/** The word (or the run of spaces or punctuation) holding the character at `pos`. */
export function wordAt(state: EditorState, pos: number, side: -1 | 1): { from: number; to: number } {
  const line = state.doc.lineAt(pos);
  if (line.length === 0) return { from: pos, to: pos };
  // The character on the side of the position that was clicked, within the line.
  let offset = pos - line.from;
  if (side < 0 && offset > 0) offset--;
  offset = Math.min(offset, line.length - 1);
  const start = Math.max(0, offset - REACH);
  const text = state.sliceDoc(line.from + start, Math.min(line.to, line.from + offset + REACH));
  segmenter ??= new Intl.Segmenter(undefined, { granularity: 'word' });
  const segment = segmenter.segment(text).containing(offset - start);
  if (!segment) return { from: pos, to: pos };
  const from = line.from + start + segment.index;
  return { from, to: from + segment.segment.length };
}

/** Double clicks, and drags that start with one, select whole words. */
export function wordSelection(cm: CodeMirror): Extension {
  return cm.EditorView.mouseSelectionStyle.of((view: EditorView, event: MouseEvent) => {
    // Extending or adding a selection is left to the surface.
    if (event.detail !== 2 || event.button !== 0 || event.shiftKey || event.ctrlKey || event.metaKey || event.altKey) {
      return null;
    }
    const start = view.posAndSideAtCoords({ x: event.clientX, y: event.clientY }, false);
    return {
      update(update) {
        if (update.docChanged) start.pos = update.changes.mapPos(start.pos, start.assoc);
      },
      get(current) {
        const at = view.posAndSideAtCoords({ x: current.clientX, y: current.clientY }, false);
        const first = wordAt(view.state, start.pos, start.assoc);
        const last = wordAt(view.state, at.pos, at.assoc);
        const from = Math.min(first.from, last.from);
        const to = Math.max(first.to, last.to);
        const range = at.pos < start.pos ? cm.EditorSelection.range(to, from) : cm.EditorSelection.range(from, to);
        return cm.EditorSelection.create([range]);
      },
    };
  });
}
