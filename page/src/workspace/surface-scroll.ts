// Scrolling the editing area to an exact place: lines off screen have estimated heights until
// they are measured, which moves what was scrolled to.
import type { EditorView } from '@codemirror/view';
import { measureNow } from './codemirror';

/** After a scroll that put `from` `margin` pixels below the top of the screen, holds it there. */
export function holdNearTop(view: EditorView, from: number, margin: number): void {
  measureNow(view);
  // Laid out once scrolled to, the text above may be taller or shorter than estimated, which
  // moves the match: its place is checked and set again until it holds.
  for (let attempt = 0; attempt < 3; attempt++) {
    const caret = view.coordsAtPos(from, 1);
    if (!caret) break;
    const off = caret.top - view.scrollDOM.getBoundingClientRect().top - margin;
    if (Math.abs(off) < 1) break;
    view.scrollDOM.scrollTop += off;
    measureNow(view);
  }
}

/**
 * Scrolls to an offset in pixels. Once the lines above the offset are measured the surface would
 * keep the same line at the top, so the offset is set again until it holds.
 */
export function scrollExactly(view: EditorView, offset: number): void {
  for (let attempt = 0; attempt < 3 && view.scrollDOM.scrollTop !== offset; attempt++) {
    view.scrollDOM.scrollTop = offset;
    measureNow(view);
  }
}

/** Has every line measured anew, now or, while hidden, once shown. */
export function measureAnew(view: EditorView, hidden: boolean): void {
  // What the surface does itself once a font has loaded; a hidden surface measures on showing.
  (view as unknown as { viewState: { mustMeasureContent: boolean | 'refresh' } }).viewState.mustMeasureContent =
    'refresh';
  if (!hidden) view.requestMeasure();
}
