// The keyboard focus across tab changes. A click on a tab leaves the focus where it was, as
// Ctrl+Tab does, so keys typed after it go to the caret of the tab then shown; a tab shown in
// edit mode while nothing has the focus gives it to the editor.
import { store } from '../page-store';
import { editor } from './elements';

/** Keeps a press on the tab strip from taking the focus. */
export function keepFocusOnTabPress(event: MouseEvent): void {
  if (event.button === 0) event.preventDefault();
}

/** After a tab change: the editor of a tab in edit mode takes a focus that nothing holds. */
export function focusShownTab(): void {
  const held = document.activeElement;
  if (store.active?.mode !== 'edit' || (held && held !== document.body)) return;
  editor.focus();
}
