import type { Tab } from '../tab';
import { preview } from './elements';

/**
 * What the editor tools and the Markdown preview add to the workspace. They install their
 * own operations here when they load; until then read mode shows the plain text.
 */
export interface WorkspaceExtensions {
  /** Fills `preview` for the tab and restores its `readScroll`. */
  renderPreview(tab: Tab): Promise<void>;
  /** Fills the outline panel from the tab's text. */
  refreshOutline(tab: Tab): void;
  openFind(): void;
  undoOrRedo(redo: boolean): void;
  applyFormat(kind: 'bold' | 'italic' | 'link'): void;
}

async function renderPlainText(tab: Tab): Promise<void> {
  const body = document.createElement('div');
  body.className = 'plain-text';
  body.textContent = tab.text;
  preview.replaceChildren(body);
  preview.scrollTop = tab.readScroll;
}

export const extensions: WorkspaceExtensions = {
  renderPreview: renderPlainText,
  refreshOutline: () => {},
  openFind: () => {},
  undoOrRedo: () => {},
  applyFormat: () => {},
};

export function installExtensions(parts: Partial<WorkspaceExtensions>): void {
  Object.assign(extensions, parts);
}
