// An input method shows what the user is composing inside the text before it is committed, and
// the surface changes its text with every key of it. None of that is the user's text yet: the
// changes are held back until the composition ends, and then given as one change, which is
// nothing at all when the composition was cancelled.
import type { ChangeSet } from '@codemirror/state';
import type { EditorView, ViewUpdate } from '@codemirror/view';

export class HeldComposition {
  private changes: ChangeSet | null = null;

  /** Whether a composition's changes are held back, so the surface's text is ahead of the page's. */
  get holding(): boolean {
    return this.changes !== null;
  }

  /**
   * Takes an update of the user's: gives the changes to announce now (possibly empty, when a
   * composition was cancelled), or null when there are none or they are held.
   */
  pass(update: ViewUpdate): ChangeSet | null {
    if (update.docChanged) {
      if (update.view.compositionStarted) {
        this.changes = this.changes ? this.changes.compose(update.changes) : update.changes;
        return null;
      }
      const changes = this.changes ? this.changes.compose(update.changes) : update.changes;
      this.changes = null;
      return changes;
    }
    return this.ended(update.view);
  }

  /**
   * The held changes once the composition has ended, or null. A commit that leaves the text as
   * the composition showed it changes nothing, so the end is also checked after its event.
   */
  ended(view: EditorView): ChangeSet | null {
    if (!this.changes || view.compositionStarted) return null;
    const changes = this.changes;
    this.changes = null;
    return changes;
  }

  /** Forgets the held changes: the page has replaced the text they were made to. */
  drop(): void {
    this.changes = null;
  }
}
