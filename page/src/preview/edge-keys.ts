// Home and End in the read view, and the jumps to its ends they make.
import { preview } from '../workspace/elements';
import { currentLayout } from './active-layout';
import { schedule } from './follow-screen';

/** Scrolls the read view to the end or the beginning of its document. */
export function scrollToEdge(end: boolean): void {
  preview.scrollTop = end ? preview.scrollHeight : 0;
  const layout = currentLayout();
  if (layout) layout.moved = true;
  schedule();
}

/** Home and End in read mode: the keys that the view's own scrolling takes to its edges. */
export function onEdgeKey(event: KeyboardEvent): void {
  if (event.key !== 'Home' && event.key !== 'End') return;
  if (preview.hidden || event.defaultPrevented || event.isComposing || event.altKey || event.shiftKey || event.metaKey) return;
  const target = event.target instanceof Element ? event.target : null;
  if (target?.closest('input, textarea, select, dialog, [contenteditable]:not([contenteditable="false"])')) return;
  // Without Ctrl the keys scroll what has the focus; the view has it when nothing else does.
  if (!event.ctrlKey && target && target !== document.body && !preview.contains(target)) return;
  event.preventDefault();
  scrollToEdge(event.key === 'End');
}
